#!/bin/bash
# GIF results beside ImageMagick's 256-colour GIFs of the same pictures:
# each photo (and a smooth two-dimensional gradient made here) is halved by
# verkleinern into a PNG and into a GIF, ImageMagick makes its GIF of the
# PNG, and bench/gif_quality compares both GIFs with the PNG and times our
# encoding of it.
#   bench/gif_quality.sh BUILD_DIR PHOTO...
# BUILD_DIR is a build with FV_BENCHMARKS=ON.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
convert=/usr/bin/convert-im6.q16
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

$convert -size 1600x1000 xc: -sparse-color Bilinear \
    '0,0 #ff2000 1599,0 #ffe060 0,999 #1030c0 1599,999 #103010' "$work/gradient.png"

for source in "$work/gradient.png" "$@"; do
    file=$(basename "$source")
    name=${file%.*}
    mkdir -p "$work/$name"
    cp "$source" "$work/$name/"
    "$build/src/cli/verkleinern" -p 50 --to png "$work/$name/$file" > /dev/null 2>&1
    "$build/src/cli/verkleinern" -p 50 --to gif "$work/$name/$file" > /dev/null 2>&1
    $convert "$work/$name/Neu/$name.png" "$work/$name/Neu/$name-im.gif"
    echo "== $name"
    (cd "$work/$name/Neu" && "$build/bench/gif_quality" "$name.png" "$name.gif" "$name-im.gif")
    ls -l "$work/$name/Neu" | awk 'NR > 1 { print $9 ": " $5 " bytes" }'
done

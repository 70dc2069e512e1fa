#!/usr/bin/env bash
# Lossless WebP and JPEG XL results against `cwebp -lossless -z 3` and
# `cjxl -d 0 -e 3` of the same pixels, and the time the run takes: three
# photos of the corpus, the PNG one, and a screenshot (text beside the
# program's window, made here), each made a lossless WebP and JPEG XL file
# and halved in its own format with one worker.
#   bench/lossless_sizes.sh [CORPUS_DIR] [ROUNDS] [VERKLEINERN]
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(realpath -m "${1:-/tmp/fv-photo-corpus}")
rounds=${2:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$project/bench/timing.sh"
need_tools cwebp:webp dwebp:webp cjxl:libjxl-tools djxl:libjxl-tools convert-im6.q16:imagemagick
need_corpus
if [ -n "${3:-}" ]; then
    bin=$(realpath "$3")
else
    build_bench verkleinern
    bin=$project/build/bench/src/cli/verkleinern
fi

mkdir -p "$work/png" "$work/webp" "$work/jxl"
for name in path autumn cold-ripple; do
    convert-im6.q16 "$corpus/$name.jpg" "$work/png/$name.png"
done
cp "$corpus/kite.png" "$work/png/kite.png"
lines=()
y=80
while IFS= read -r line; do
    lines+=(-annotate "+34+$y" "$line")
    y=$((y + 20))
done < <(sed -n 1,45p "$project/README.md" | cut -c1-90 | tr -d '`|@')
convert-im6.q16 -size 1600x1000 xc:'#f3f3f3' -fill '#2b579a' -draw 'rectangle 0,0 1600,40' \
    -fill white -draw 'rectangle 20,60 900,980' -fill '#202020' -font DejaVu-Sans -pointsize 13 "${lines[@]}" \
    "$project/docs/window-en.png" -geometry +930+60 -composite \
    "$project/docs/window-de.png" -geometry +920+525 -composite -depth 8 "$work/png/screen.png"
for png in "$work"/png/*.png; do
    name=$(basename "${png%.png}")
    cwebp -quiet -lossless -z 1 "$png" -o "$work/webp/$name.webp"
    cjxl -d 0 -e 1 "$png" "$work/jxl/$name.jxl" >/dev/null 2>&1
done

for format in webp jxl; do
    mkdir -p "$work/in"
    rm -rf "$work/in"/*
    cp "$work/$format"/* "$work/in/"
    # The last round's results stay for the comparison.
    run "$format folder, -j 1" "$bin" -j 1 -p 50 "$work/in"
    for result in "$work/in/Neu"/*."$format"; do
        name=$(basename "${result%.*}")
        if [ "$format" = webp ]; then
            dwebp -quiet "$result" -o "$work/same.png"
            cwebp -quiet -lossless -z 3 "$work/same.png" -o "$work/reference"
        else
            djxl "$result" "$work/same.png" >/dev/null 2>&1
            cjxl -d 0 -e 3 "$work/same.png" "$work/reference" >/dev/null 2>&1
        fi
        ours=$(stat -c %s "$result")
        reference=$(stat -c %s "$work/reference")
        printf '%-5s %-12s %9d bytes, reference %9d bytes, %s\n' "$format" "$name" "$ours" "$reference" \
            "$(ratio "$ours" "$reference")"
    done
done

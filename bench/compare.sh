#!/usr/bin/env bash
# Times verkleinern against ImageMagick on the same corpus, halving every
# image. Run from the project root after a release build.
#   bench/compare.sh CORPUS_DIR
set -euo pipefail
corpus=$(realpath "${1:?usage: $0 CORPUS_DIR}")
bin=$(realpath build/release/src/cli/verkleinern)
command -v hyperfine >/dev/null || { apt-get update && apt-get install -y --no-install-recommends hyperfine; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
hyperfine --warmup 1 --runs 3 \
    -n verkleinern "$bin -q --percent 50 --folder Neu $corpus" \
    -n 'mogrify -scale 50% (1 thread)' "MAGICK_THREAD_LIMIT=1 mogrify -path $out -scale 50% $corpus/*.jpg $corpus/*.jpeg $corpus/*.png $corpus/*.bmp" \
    -n 'mogrify -scale 50%' "mogrify -path $out -scale 50% $corpus/*.jpg $corpus/*.jpeg $corpus/*.png $corpus/*.bmp" \
    -n 'mogrify -resize 50%' "mogrify -path $out -resize 50% $corpus/*.jpg $corpus/*.jpeg $corpus/*.png $corpus/*.bmp"
rm -rf "$corpus/Neu"

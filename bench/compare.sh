#!/usr/bin/env bash
# Times verkleinern against the tools people use, on real photographs, in one
# run: every tool works on the same files, several rounds each; the table
# gives the median time, the peak memory and the ratios. Builds what it needs
# and installs the peers when missing.
#   bench/compare.sh [CORPUS_DIR] [ROUNDS]
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(realpath -m "${1:-/tmp/fv-photo-corpus}")
rounds=${2:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$project/bench/timing.sh"
need_tools gm:graphicsmagick vips:libvips-tools convert-im6.q16:imagemagick time:time
need_corpus
build_bench verkleinern jpeg_floor mean_error
bin=$project/build/bench/src/cli/verkleinern
floor=$project/build/bench/bench/jpeg_floor
mean_error=$project/build/bench/bench/mean_error
cores=$(nproc)

mkdir -p "$work/photos"
cp "$corpus"/*.jpg "$corpus"/*.jpeg "$work/photos/"
# Relative names: gm mogrify puts a full path under its output folder.
cd "$work/photos"
photos=(*)
megapixels=$(identify -format '%w %h\n' "${photos[@]}" | awk '{s += $1 * $2} END {printf "%.0f", s / 1e6}')

# The floor in one process per core, and vips resize file by file, as scripts for time to run.
{
    echo 'pids=()'
    for ((c = 0; c < cores; c++)); do
        share=()
        for ((i = c; i < ${#photos[@]}; i += cores)); do share+=("${photos[i]}"); done
        ((${#share[@]})) && printf '%q 50 %s & pids+=($!)\n' "$floor" "$(printf '%q ' "${share[@]}")"
    done
    echo 'wait "${pids[@]}"'
} >"$work/per_core_floor"
for f in "${photos[@]}"; do printf 'vips resize %q %q 0.5\n' "$f" "$work/out/$(basename "$f")[Q=90]"; done >"$work/vips_resize"

run "verkleinern -p 50" "$bin" -q -p 50 "$work/photos"
cp -r "$work/photos/Neu" "$work/default"
run "verkleinern -p 50 -j 1" "$bin" -q -j 1 -p 50 "$work/photos"
run "floor, one process" "$floor" 50 "${photos[@]}"
run "floor, one process per core" bash "$work/per_core_floor"
run "mogrify -resize 50%" mogrify -path "$work/out" -quality 90 -resize 50% "${photos[@]}"
run "gm mogrify -resize 50%" gm mogrify -output-directory "$work/out" -quality 90 -resize 50% "${photos[@]}"
run "vips resize 0.5" bash -e "$work/vips_resize"
run "verkleinern -x 1200" "$bin" -q -x 1200 "$work/photos"
cp -r "$work/photos/Neu" "$work/full-1200"
run "verkleinern --fast -x 1200" "$bin" -q --fast -x 1200 "$work/photos"
cp -r "$work/photos/Neu" "$work/fast-1200"
run "vipsthumbnail -s 1200" vipsthumbnail -s 1200 -o "$work/out/%s.jpg[Q=90]" "${photos[@]}"

error=$(for f in "$work"/fast-1200/*; do "$mean_error" "$f" "$work/full-1200/$(basename "$f")"; done |
    awk '{s += $1; n++} END {printf "%.2f", s / n}')

echo
echo "${#photos[@]} JPEG photographs, $megapixels megapixels in all, $cores cores, $rounds rounds (median time, peak memory)"
echo
echo "| command | time | peak memory |"
echo "|---|---|---|"
for name in "verkleinern -p 50" "verkleinern -p 50 -j 1" "floor, one process" "floor, one process per core" \
    "mogrify -resize 50%" "gm mogrify -resize 50%" "vips resize 0.5" "verkleinern -x 1200" \
    "verkleinern --fast -x 1200" "vipsthumbnail -s 1200"; do
    printf '| %s | %.2f s | %d MB |\n' "$name" "${seconds[$name]}" $((memory[$name] / 1024))
done
echo
echo "| ratio | value |"
echo "|---|---|"
echo "| default ÷ -j 1 (time) | $(ratio "${seconds["verkleinern -p 50"]}" "${seconds["verkleinern -p 50 -j 1"]}") |"
echo "| default ÷ floor per core | $(ratio "${seconds["verkleinern -p 50"]}" "${seconds["floor, one process per core"]}") |"
echo "| -j 1 ÷ floor, one process | $(ratio "${seconds["verkleinern -p 50 -j 1"]}" "${seconds["floor, one process"]}") |"
echo "| default ÷ mogrify | $(ratio "${seconds["verkleinern -p 50"]}" "${seconds["mogrify -resize 50%"]}") |"
echo "| default ÷ gm mogrify | $(ratio "${seconds["verkleinern -p 50"]}" "${seconds["gm mogrify -resize 50%"]}") |"
echo "| default ÷ vips resize | $(ratio "${seconds["verkleinern -p 50"]}" "${seconds["vips resize 0.5"]}") |"
echo "| --fast -x 1200 ÷ vipsthumbnail | $(ratio "${seconds["verkleinern --fast -x 1200"]}" "${seconds["vipsthumbnail -s 1200"]}") |"
echo "| memory: default ÷ vipsthumbnail | $(ratio "${memory["verkleinern -p 50"]}" "${memory["vipsthumbnail -s 1200"]}") |"
echo "| memory: default -x 1200 ÷ vipsthumbnail | $(ratio "${memory["verkleinern -x 1200"]}" "${memory["vipsthumbnail -s 1200"]}") |"
echo "| --fast mean error against the full decode | $error levels |"

#!/usr/bin/env bash
# Times verkleinern against the libjpeg floor and the tools people use, on
# real photographs, in one run: every command once a round, the rounds one
# after another, so that a busy spell of the machine falls on all of them;
# the tables give the median time, the median processor time (user + system)
# and the peak memory, and the ratios. Builds what it needs and installs the
# peers when missing.
#   bench/compare.sh [CORPUS_DIR] [ROUNDS]
# BEFORE names another verkleinern binary (an earlier build) to time beside
# this one on the photos.
#
# The floor (bench/jpeg_floor) decodes at full size, keeps every other pixel
# and encodes at quality 90, a progressive source's result progressive, as
# verkleinern must write it; "floor, baseline" writes every result baseline,
# which for a progressive source skips work verkleinern may not skip (the
# result's scans coded twice), and is shown beside it. Every command is timed
# by bench/measured, to the microsecond. Wall times need a quiet machine;
# processor times are fair on a busy one as long as it is not swapping.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(realpath -m "${1:-/tmp/fv-photo-corpus}")
rounds=${2:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$project/bench/timing.sh"
need_tools gm:graphicsmagick vips:libvips-tools convert-im6.q16:imagemagick
need_corpus
build_bench verkleinern jpeg_floor mean_error
bin=$project/build/bench/src/cli/verkleinern
floor=$project/build/bench/bench/jpeg_floor
mean_error=$project/build/bench/bench/mean_error
cores=$(nproc)

# The corpus's JPEGs; the largest (progressive) and the largest baseline one
# alone; and the JPEGs four times over, for more photos than cores.
mkdir -p "$work/photos" "$work/large" "$work/baseline" "$work/many"
cp "$corpus"/*.jpg "$corpus"/*.jpeg "$work/photos/"
cp "$corpus/elephants-18mp.jpg" "$work/large/"
cp "$corpus/honeywave.jpeg" "$work/baseline/"
for copy in 1 2 3 4; do
    for f in "$work"/photos/*; do cp "$f" "$work/many/$copy-$(basename "$f")"; done
done
# Relative names: gm mogrify puts a full path under its output folder.
cd "$work/photos"
photos=(*)
megapixels=$(identify -format '%w %h\n' "${photos[@]}" | awk '{s += $1 * $2} END {printf "%.0f", s / 1e6}')

# per_core FOLDER [--baseline]: a script that runs the floor over the folder's
# photos in one process per core, each taking every cores-th photo.
per_core() {
    local folder=$1 baseline=${2:-} files c i share
    files=("$folder"/*)
    {
        echo 'pids=()'
        for ((c = 0; c < cores; c++)); do
            share=()
            for ((i = c; i < ${#files[@]}; i += cores)); do share+=("${files[i]}"); done
            ((${#share[@]})) && printf '%q %s 50 %s & pids+=($!)\n' "$floor" "$baseline" "$(printf '%q ' "${share[@]}")"
        done
        echo 'wait "${pids[@]}"'
    }
}
per_core "$work/photos" >"$work/floor_photos"
per_core "$work/photos" --baseline >"$work/floor_photos_baseline"
per_core "$work/many" >"$work/floor_many"
per_core "$work/many" --baseline >"$work/floor_many_baseline"
for f in "${photos[@]}"; do printf 'vips resize %q %q 0.5\n' "$f" "$work/out/$(basename "$f")[Q=90]"; done >"$work/vips_resize"

names=()
declare -A commands
add() {
    names+=("$1")
    commands[$1]=$(printf '%q ' "${@:2}")
}
add "18 MP progressive: verkleinern -j 1" "$bin" -q -j 1 -p 50 "$work/large"
add "18 MP progressive: floor" "$floor" 50 "$work/large/elephants-18mp.jpg"
add "18 MP progressive: floor, baseline" "$floor" --baseline 50 "$work/large/elephants-18mp.jpg"
add "15 MP baseline: verkleinern -j 1" "$bin" -q -j 1 -p 50 "$work/baseline"
add "15 MP baseline: floor" "$floor" 50 "$work/baseline/honeywave.jpeg"
add "photos: verkleinern -j 1" "$bin" -q -j 1 -p 50 "$work/photos"
add "photos: floor, one process" "$floor" 50 "${photos[@]}"
add "photos: floor, baseline, one process" "$floor" --baseline 50 "${photos[@]}"
add "photos: verkleinern" "$bin" -q -p 50 "$work/photos"
add "photos: floor, one process per core" bash "$work/floor_photos"
add "photos: floor, baseline, per core" bash "$work/floor_photos_baseline"
add "4 × photos: verkleinern" "$bin" -q -p 50 "$work/many"
add "4 × photos: floor, one process per core" bash "$work/floor_many"
add "4 × photos: floor, baseline, per core" bash "$work/floor_many_baseline"
if [ -n "${BEFORE:-}" ]; then
    add "18 MP progressive: before, -j 1" "$BEFORE" -q -j 1 -p 50 "$work/large"
    add "photos: before, -j 1" "$BEFORE" -q -j 1 -p 50 "$work/photos"
    add "photos: before" "$BEFORE" -q -p 50 "$work/photos"
    add "4 × photos: before" "$BEFORE" -q -p 50 "$work/many"
fi
add "mogrify -resize 50%" mogrify -path "$work/out" -quality 90 -resize 50% "${photos[@]}"
add "gm mogrify -resize 50%" gm mogrify -output-directory "$work/out" -quality 90 -resize 50% "${photos[@]}"
add "vips resize 0.5" bash -e "$work/vips_resize"
add "verkleinern -x 1200" "$bin" -q -x 1200 "$work/photos"
add "verkleinern --fast -x 1200" "$bin" -q --fast -x 1200 "$work/photos"
add "vipsthumbnail -s 1200" vipsthumbnail -s 1200 -o "$work/out/%s.jpg[Q=90]" "${photos[@]}"

for ((r = 0; r < rounds; r++)); do
    for name in "${names[@]}"; do
        eval "measure \"\$name\" ${commands[$name]}"
        # The two results whose mean error --fast is judged by.
        case $name in
        "verkleinern -x 1200") rm -rf "$work/full-1200" && cp -r "$work/photos/Neu" "$work/full-1200" ;;
        "verkleinern --fast -x 1200") rm -rf "$work/fast-1200" && cp -r "$work/photos/Neu" "$work/fast-1200" ;;
        esac
    done
done
for name in "${names[@]}"; do summarize "$name"; done

error=$(for f in "$work"/fast-1200/*; do "$mean_error" "$f" "$work/full-1200/$(basename "$f")"; done |
    awk '{s += $1; n++} END {printf "%.2f", s / n}')

echo
echo "${#photos[@]} JPEG photographs, $megapixels megapixels in all, $cores cores, $rounds interleaved rounds"
echo "(median time, median processor time, peak memory); 4 × photos is each photo four times"
echo
echo "| command | time | processor | peak memory |"
echo "|---|---|---|---|"
for name in "${names[@]}"; do
    printf '| %s | %.3f s | %.3f s | %d MB |\n' "$name" "${seconds[$name]}" "${processor[$name]}" $((memory[$name] / 1024))
done
# against NAME OTHER KIND: a row of the ratio of NAME's to OTHER's time
# (KIND wall) or processor time (KIND processor).
against() {
    local values
    if [ "$3" = wall ]; then values=("${seconds[$1]}" "${seconds[$2]}"); else values=("${processor[$1]}" "${processor[$2]}"); fi
    echo "| $1 ÷ $2 ($3) | $(ratio "${values[@]}") |"
}
echo
echo "| ratio | value |"
echo "|---|---|"
against "18 MP progressive: verkleinern -j 1" "18 MP progressive: floor" processor
against "15 MP baseline: verkleinern -j 1" "15 MP baseline: floor" processor
against "photos: verkleinern -j 1" "photos: floor, one process" processor
against "photos: verkleinern" "photos: floor, one process per core" wall
against "4 × photos: verkleinern" "4 × photos: floor, one process per core" wall
against "18 MP progressive: verkleinern -j 1" "18 MP progressive: floor, baseline" processor
against "photos: verkleinern -j 1" "photos: floor, baseline, one process" processor
against "photos: verkleinern" "photos: floor, baseline, per core" wall
against "4 × photos: verkleinern" "4 × photos: floor, baseline, per core" wall
if [ -n "${BEFORE:-}" ]; then
    against "18 MP progressive: verkleinern -j 1" "18 MP progressive: before, -j 1" processor
    against "photos: verkleinern -j 1" "photos: before, -j 1" processor
    against "photos: verkleinern" "photos: before" wall
    against "4 × photos: verkleinern" "4 × photos: before" wall
fi
against "photos: verkleinern" "photos: verkleinern -j 1" wall
against "photos: verkleinern" "mogrify -resize 50%" wall
against "photos: verkleinern" "gm mogrify -resize 50%" wall
against "photos: verkleinern" "vips resize 0.5" wall
against "verkleinern --fast -x 1200" "vipsthumbnail -s 1200" wall
echo "| memory: photos: verkleinern ÷ vipsthumbnail | $(ratio "${memory["photos: verkleinern"]}" "${memory["vipsthumbnail -s 1200"]}") |"
echo "| memory: verkleinern -x 1200 ÷ vipsthumbnail | $(ratio "${memory["verkleinern -x 1200"]}" "${memory["vipsthumbnail -s 1200"]}") |"
echo "| --fast mean error against the full decode | $error levels |"

#!/usr/bin/env bash
# Three sizes of every photo (1920 fit, 800 fit, 320 fill) in one run, which
# decodes each source once, against three runs one after another, one size
# each: over the photo corpus's JPEGs and over the same photos made HEIC.
# Wall and processor time (the fair measure on a shared machine), and a check
# that the one run's results are byte for byte the three runs'.
#   bench/several_sizes.sh [CORPUS_DIR] [ROUNDS]
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(realpath -m "${1:-/tmp/fv-photo-corpus}")
rounds=${2:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$project/bench/timing.sh"
need_tools heif-enc:libheif-examples
need_corpus
build_bench verkleinern
bin=$project/build/bench/src/cli/verkleinern

# The HEIC set is made as bench/formats_compare.sh makes it, and kept beside
# the corpus in the same place.
heic=$corpus-formats/heic
if [ ! -d "$heic" ]; then
    mkdir -p "$heic.new"
    for photo in "$corpus"/*.jpg "$corpus"/*.jpeg; do
        name=$(basename "${photo%.*}")
        heif-enc -q 52 -o "$heic.new/$name.heic" "$photo" >/dev/null
    done
    mv "$heic.new" "$heic"
fi

sizes=(1920x1920 800x800 '320x320^')
one_run=("$bin" -q)
for size in "${sizes[@]}"; do one_run+=(-s "$size"); done
# The three runs as one command for time to run; each names its results as
# the one run does, so that all three go side by side into one folder.
for size in "${sizes[@]}"; do
    printf '%q -q -s %q --name %q %q\n' "$bin" "$size" '{name}-{size}' "$work/in"
done >"$work/three_runs"

# same_results A B: "yes" and the count when both folders hold the same
# names with the same bytes.
same_results() {
    [ "$(ls "$1")" = "$(ls "$2")" ] || { echo "no (other files)"; return; }
    local f n=0
    for f in "$1"/*; do
        cmp -s "$f" "$2/$(basename "$f")" || { echo "no ($(basename "$f") differs)"; return; }
        n=$((n + 1))
    done
    echo "yes, $n results"
}

sets=(jpg heic)
declare -A counts identical
for set in "${sets[@]}"; do
    rm -rf "$work/in"
    mkdir -p "$work/in"
    if [ "$set" = jpg ]; then cp "$corpus"/*.jpg "$corpus"/*.jpeg "$work/in/"; else cp "$heic"/* "$work/in/"; fi
    counts[$set]=$(find "$work/in" -type f | wc -l)
    # The last round's results stay for the comparison.
    run "one run, three sizes ($set)" "${one_run[@]}" "$work/in"
    mv "$work/in/Neu" "$work/one-$set"
    run "three runs, one size each ($set)" bash -e "$work/three_runs"
    identical[$set]=$(same_results "$work/one-$set" "$work/in/Neu")
done

echo
echo "Sizes ${sizes[*]}; $(nproc) cores, $rounds rounds (median wall and processor time, user + system; peak memory)"
echo
echo "| set | one run: wall | processor | memory | three runs: wall | processor | memory | ratio (wall) | ratio (processor) | done once per source (processor) | identical |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for set in "${sets[@]}"; do
    one="one run, three sizes ($set)"
    three="three runs, one size each ($set)"
    # The one run does once per source what the three runs do three times
    # (process start, reading, decoding), and the same scaling and encoding,
    # so that share is half the difference.
    once=$(awk -v a="${processor[$three]}" -v b="${processor[$one]}" \
        'BEGIN {if (a == "nan" || b == "nan" || b == 0) print "-"; else printf "%.0f %%", 50 * (a - b) / b}')
    printf '| %s (%d photos) | %s s | %s s | %d MB | %s s | %s s | %d MB | %s | %s | %s | %s |\n' "$set" "${counts[$set]}" \
        "${seconds[$one]}" "${processor[$one]}" $((memory[$one] / 1024)) \
        "${seconds[$three]}" "${processor[$three]}" $((memory[$three] / 1024)) \
        "$(ratio "${seconds[$one]}" "${seconds[$three]}")" "$(ratio "${processor[$one]}" "${processor[$three]}")" \
        "$once" "${identical[$set]}"
done

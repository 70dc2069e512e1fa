#!/usr/bin/env bash
# Checks --max-size on the photo corpus: every result is within the limit,
# and it is the very file that the highest quality whose result fits gives
# (found here by trying every quality from --quality down), so no further
# quality step would have fitted. Times the run against the plain one.
#   bench/max_size_check.sh [CORPUS_DIR] [LIMIT] [OPTIONS...]
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(realpath -m "${1:-/tmp/fv-photo-corpus}")
limit=${2:-200K}
shift 2 || true
options=("$@")
source "$project/bench/timing.sh"
need_corpus
build_bench verkleinern
bin=$project/build/bench/src/cli/verkleinern

case $limit in
*K | *k) bytes=$((${limit%?} * 1024)) ;;
*M | *m) bytes=$((${limit%?} * 1024 * 1024)) ;;
*) bytes=$limit ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos"
cp "$corpus"/* "$work/photos/"

timed() {  # timed FOLDER_NAME ARGS...: seconds of one run, results moved to FOLDER_NAME
    local name=$1
    shift
    rm -rf "$work/photos/Neu"
    local start end
    start=$(date +%s.%N)
    "$bin" -q --keep-going "${options[@]}" "$@" "$work/photos" >/dev/null 2>"$work/messages" || true
    end=$(date +%s.%N)
    mv "$work/photos/Neu" "$work/$name"
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}'
}

plain=$(timed plain)
limited=$(timed limited --max-size "$limit")
cat "$work/messages"
echo "plain run: $plain s; with --max-size $limit: $limited s ($(awk -v a="$limited" -v b="$plain" 'BEGIN {printf "%.2f", a / b}') x)"

# Every quality from 90 (the default --quality) down, as far as some file still needs it.
declare -A best
for ((q = 90; q >= 5; q--)); do
    timed "q$q" --quality "$q" >/dev/null
    for f in "$work/q$q"/*; do
        name=$(basename "$f")
        [ -n "${best[$name]:-}" ] && continue
        (($(stat -c %s "$f") <= bytes)) && best[$name]=$q
    done
    all=1
    for f in "$work/plain"/*; do [ -n "${best[$(basename "$f")]:-}" ] || all=0; done
    ((all)) && break
done

failures=0
for f in "$work/plain"/*; do
    name=$(basename "$f")
    if [ ! -e "$work/limited/$name" ]; then
        echo "$name: no result (${best[$name]:-no quality} fits)"
        [ -z "${best[$name]:-}" ] || failures=$((failures + 1))
        continue
    fi
    size=$(stat -c %s "$work/limited/$name")
    q=${best[$name]:-}
    # Lossless results have one size: within the limit is all there is to check.
    same=1
    case ${name,,} in
    *.png | *.gif | *.bmp) ;;
    *) [ -n "$q" ] && cmp -s "$work/limited/$name" "$work/q$q/$name" || same=0 ;;
    esac
    if ((size > bytes)) || [ -z "$q" ] || ((!same)); then
        echo "$name: $size bytes, highest fitting quality ${q:-none}: WRONG"
        failures=$((failures + 1))
    else
        if ((q == 90)); then
            echo "$name: $size bytes at quality 90, the highest asked for"
        else
            echo "$name: $size bytes at quality $q (quality $((q + 1)) does not fit)"
        fi
    fi
done
echo "$failures wrong"
((failures == 0))

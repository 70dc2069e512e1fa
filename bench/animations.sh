#!/usr/bin/env bash
# Animations halved by verkleinern and by the tools people use for it, in one
# run: time, peak memory, size, and the mean and lowest PSNR of the frames
# against the source's frames as a viewer shows them, box-scaled to half.
# The animations are made from Debian's wallpapers (see photo_corpus.sh): a
# photo pan of 30 frames, a screen recording of small changes optimised by
# gifsicle, and a long pan of 120 frames of 800 × 450.
#   bench/animations.sh [CORPUS_DIR]
# ROUNDS (default 3) sets how often each command is timed; JOBS (default 1)
# the workers of verkleinern.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(realpath -m "${1:-/tmp/fv-photo-corpus}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rounds=${ROUNDS:-3}
source "$project/bench/timing.sh"
need_tools gifsicle:gifsicle convert-im6.q16:imagemagick vipsthumbnail:libvips-tools
need_corpus
convert=/usr/bin/convert-im6.q16
compare=/usr/bin/compare-im6.q16
build_bench verkleinern
verkleinern=$project/build/bench/src/cli/verkleinern

# pan NAME PHOTO FRAMES WIDTH HEIGHT: a window of WIDTH × HEIGHT moving across the photo.
pan() {
    local name=$1 photo=$2 frames=$3 width=$4 height=$5
    mkdir -p "$work/frames-$name"
    "$convert" "$photo" -resize "$((width * 2))x" "$work/frames-$name/whole.png"
    local whole_height
    whole_height=$("$convert" "$work/frames-$name/whole.png" -format '%h' info:)
    for ((i = 0; i < frames; i++)); do
        "$convert" "$work/frames-$name/whole.png" \
            -crop "${width}x${height}+$((i * width / frames))+$((i * (whole_height - height) / frames))" +repage \
            "$work/frames-$name/$(printf %04d "$i").png"
    done
    "$convert" -delay 4 -loop 0 "$work/frames-$name"/0*.png "$work/sources/$name.gif"
}

# A screen recording: a page of text typed line by line, with a blinking cursor.
recording() {
    mkdir -p "$work/frames-recording"
    local text=""
    for ((i = 0; i < 40; i++)); do
        text+="line $i: the quick brown fox jumps over the lazy dog"$'\n'
        "$convert" -size 800x600 xc:'#f0f0f0' -fill '#202020' -font DejaVu-Sans-Mono -pointsize 13 \
            -annotate +10+20 "$text" -fill '#3060c0' -draw "rectangle 0,580 $((i * 20)),600" \
            "$work/frames-recording/$(printf %04d "$i").png"
    done
    "$convert" -delay 10 -loop 0 "$work/frames-recording"/0*.png "$work/recording-im.gif"
    gifsicle -O3 "$work/recording-im.gif" -o "$work/sources/recording.gif"
}

mkdir -p "$work/sources"
pan photo-pan "$corpus/autumn.jpg" 30 640 360
recording
pan long-pan "$corpus/volna.jpg" 120 800 450

# psnr SOURCE RESULT: the mean and lowest PSNR of the result's frames against
# the source's, both coalesced, the source box-scaled to the result's size.
psnr() {
    local source=$1 result=$2 size
    rm -rf "$work/cmp" && mkdir -p "$work/cmp"
    size=$("$convert" "$result[0]" -format '%wx%h' info:)
    "$convert" "$source" -coalesce -scale "$size!" "$work/cmp/s-%04d.png"
    "$convert" "$result" -coalesce "$work/cmp/r-%04d.png"
    for s in "$work/cmp"/s-*.png; do
        "$compare" -metric PSNR "$s" "${s/s-/r-}" null: 2>&1 || true
        echo
    done | awk '{ v = ($1 == "inf" ? 99 : $1); sum += v; n++; if (n == 1 || v < low) low = v }
               END { printf "%.1f dB mean, %.1f dB lowest, %d frames", sum / n, low, n }'
}

printf '%-12s %-14s %8s %9s %10s  %s\n' animation tool seconds 'peak MB' 'size KB' quality
for source in "$work/sources"/*.gif; do
    name=$(basename "$source" .gif)
    width=$("$convert" "$source[0]" -format '%w' info:)
    mkdir -p "$work/in" && rm -f "$work/in"/* && cp "$source" "$work/in/"
    declare -A made=(
        [verkleinern]="$work/in/Neu/$name.gif"
        [gifsicle]="$work/out/gifsicle.gif"
        [imagemagick]="$work/out/im.gif"
        [vipsthumbnail]="$work/out/vips.gif"
    )
    for tool in verkleinern gifsicle imagemagick vipsthumbnail; do
        case $tool in
        verkleinern) run "$name $tool" "$verkleinern" -q -j "${JOBS:-1}" -p 50 "$work/in" ;;
        gifsicle) run "$name $tool" sh -c "gifsicle --scale 0.5 -O2 '$source' -o '${made[$tool]}'" ;;
        imagemagick)
            run "$name $tool" sh -c "'$convert' '$source' -coalesce -scale 50% -layers Optimize '${made[$tool]}'" ;;
        vipsthumbnail)
            run "$name $tool" sh -c "vipsthumbnail '$source[n=-1]' -s $((width / 2))x -o '${made[$tool]}'" ;;
        esac
        # run empties the output folders before each round: make the result once more to look at.
        case $tool in
        verkleinern) "$verkleinern" -q -p 50 "$work/in" >/dev/null ;;
        gifsicle) gifsicle --scale 0.5 -O2 "$source" -o "${made[$tool]}" ;;
        imagemagick) "$convert" "$source" -coalesce -scale 50% -layers Optimize "${made[$tool]}" ;;
        vipsthumbnail) vipsthumbnail "$source[n=-1]" -s "$((width / 2))x" -o "${made[$tool]}" ;;
        esac
        printf '%-12s %-14s %8.2f %9d %10d  %s\n' "$name" "$tool" "${seconds[$name $tool]}" \
            "$((memory[$name $tool] / 1024))" "$(($(stat -c %s "${made[$tool]}") / 1024))" \
            "$(psnr "$source" "${made[$tool]}")"
    done
    unset made
done

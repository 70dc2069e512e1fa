#!/usr/bin/env bash
# GIF animations halved: our reader, stretch and writer (bench program
# gif_animation, one thread) against gifsicle --scale 0.5 -O2, on animations
# made from Debian's wallpaper photos: pans of 30 and 120 frames of
# 800 x 450, and a screen-recording-like one (small changes on a still
# photo on one palette, optimised by gifsicle). Size, PSNR against the source frames
# box-scaled, time and peak memory.
#   bench/gif_animation.sh BUILD_DIR [WORK_DIR]
# BUILD_DIR is a build with -DFV_BENCHMARKS=ON.
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR [WORK_DIR]}")
work=$(realpath -m "${2:-$(mktemp -d)}")
tool=$build/bench/gif_animation
convert=/usr/bin/convert-im6.q16
need=()
command -v gifsicle >/dev/null || need+=(gifsicle)
command -v $convert >/dev/null || need+=(imagemagick)
if ((${#need[@]})); then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi
mkdir -p "$work" && cd "$work"
if [ ! -d root ]; then
    apt-get download mate-backgrounds >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get download mate-backgrounds >/dev/null; }
    dpkg -x mate-backgrounds_*.deb root
fi
photos=root/usr/share/backgrounds/mate/nature

# A pan over a photo: frames of 800 x 450 cut from it, step pixels apart.
pan() {  # NAME PHOTO FRAMES STEP
    [ -f "$1.gif" ] && return
    rm -rf frames && mkdir frames
    $convert "$2" -resize 2400x -crop 2400x450+0+300 +repage frames/wide.png
    for ((i = 0; i < $3; i++)); do
        $convert frames/wide.png -crop 800x450+$((i * $4))+0 +repage frames/$(printf %03d $i).png
    done
    $convert -delay 4 -loop 0 frames/[0-9]*.png "$1.gif"
}
pan pan30 $photos/Garden.jpg 30 20
pan pan120 $photos/LadyBird.jpg 120 12

# A still photo with a small window moving over it and a counter changing.
if [ ! -f screen.gif ]; then
    rm -rf frames && mkdir frames
    $convert $photos/Dune.jpg -resize 800x450^ -gravity center -extent 800x450 frames/back.png
    for ((i = 0; i < 60; i++)); do
        $convert frames/back.png -fill '#2050a0' -draw "rectangle $((40 + 8 * i)),$((60 + 3 * i)) $((140 + 8 * i)),$((120 + 3 * i))" \
            -fill white -draw "rectangle 600,400 780,440" -fill black -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 24 -draw "text 610,430 'frame $i'" \
            frames/$(printf %03d $i).png
    done
    # One palette and no dithering, so that what stays still stays the same.
    $convert frames/back.png +dither -colors 255 frames/palette.png
    $convert -delay 10 -loop 0 frames/[0-9]*.png +dither -remap frames/palette.png screen-raw.gif
    gifsicle -O2 screen-raw.gif -o screen.gif
fi

measure() {  # COMMAND...: user seconds and peak kilobytes
    /usr/bin/time -v "$@" 2> time.txt >/dev/null
    awk '/User time/ {t=$NF} /Maximum resident/ {m=$NF} END {print t, m}' time.txt
}

printf '%-8s %-9s %9s %7s %7s %8s %8s\n' source tool bytes mean lowest seconds peak_MB
for name in pan30 pan120 screen; do
    for who in gifsicle ours; do
        if [ $who = gifsicle ]; then
            read -r elapsed peak < <(measure gifsicle --scale 0.5 -O2 "$name.gif" -o "$name-gifsicle.gif")
        else
            read -r elapsed peak < <(measure "$tool" halve "$name.gif" "$name-ours.gif")
        fi
        read -r _ _ _ mean _ _ lowest _ < <("$tool" psnr "$name.gif" "$name-$who.gif")
        printf '%-8s %-9s %9d %7s %7s %8s %8.1f\n' $name $who $(stat -c %s "$name-$who.gif") "$mean" "$lowest" \
            "$elapsed" "$(echo "$peak / 1024" | bc -l)"
    done
done

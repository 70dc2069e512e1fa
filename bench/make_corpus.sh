#!/usr/bin/env bash
# Makes a folder of camera-sized test photos with ImageMagick (installed when
# missing): JPEG baseline and progressive, PNG and BMP.
#   bench/make_corpus.sh DIR [COUNT]
set -euo pipefail
dir=${1:?usage: $0 DIR [COUNT]}
count=${2:-8}
command -v convert >/dev/null || { apt-get update && apt-get install -y --no-install-recommends imagemagick; }
mkdir -p "$dir"
for i in $(seq 1 "$count"); do
    # Plasma gives smooth areas and fine detail, much like a photo.
    convert -seed "$i" -size 1000x750 plasma:fractal -resize 4000x3000! -attenuate 0.3 +noise Gaussian "$dir/base$i.ppm"
    convert "$dir/base$i.ppm" -quality 90 "$dir/photo$i.jpg"
    convert "$dir/base$i.ppm" -quality 90 -interlace Plane "$dir/progressive$i.jpeg"
    rm "$dir/base$i.ppm"
done
convert "$dir/photo1.jpg" "$dir/screenshot.png"
convert "$dir/photo2.jpg" -type TrueColor "$dir/scan.bmp"

#!/usr/bin/env bash
# Builds a folder of real photographs from Debian's wallpaper packages: eight
# JPEGs of 4 to 18 megapixels (four progressive, four baseline, 83 MP in all),
# plus a PNG and a GIF made from two more with ImageMagick. Installs what it
# needs when missing.
#   bench/photo_corpus.sh DIR
set -euo pipefail
dir=$(realpath -m "${1:?usage: $0 DIR}")
need=()
command -v /usr/bin/convert-im6.q16 >/dev/null || need+=(imagemagick)
if ((${#need[@]})); then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi
convert=/usr/bin/convert-im6.q16

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download plasma-workspace-wallpapers mate-backgrounds >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get download plasma-workspace-wallpapers mate-backgrounds >/dev/null; })
for deb in "$work"/*.deb; do dpkg -x "$deb" "$work/root"; done
plasma=$work/root/usr/share/wallpapers
mate=$work/root/usr/share/backgrounds/mate

mkdir -p "$dir"
cp "$mate/abstract/Elephants_5640x3172.jpg" "$dir/elephants-18mp.jpg"
cp "$mate/abstract/Elephants_3840x2160.jpg" "$dir/elephants-8mp.jpg"
cp "$plasma/Volna/contents/images/5120x2880.jpg" "$dir/volna.jpg"
cp "$plasma/SafeLanding/contents/images/5120x2880.jpg" "$dir/safe-landing.jpg"
cp "$plasma/Honeywave/contents/images/5120x2880.jpg" "$dir/honeywave.jpeg"
cp "$plasma/Autumn/contents/images/2560x1600.jpg" "$dir/autumn.jpg"
cp "$plasma/Path/contents/images/2560x1600.jpg" "$dir/path.jpg"
cp "$plasma/ColdRipple/contents/images/2560x1600.jpg" "$dir/cold-ripple.jpg"
"$convert" "$plasma/Kite/contents/images/2560x1600.jpg" "$dir/kite.png"
"$convert" "$plasma/FallenLeaf/contents/images/2560x1600.jpg" "$dir/fallen-leaf.gif"
ls -l "$dir"

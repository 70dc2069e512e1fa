#!/usr/bin/env bash
# Halving a folder of HEIC, AVIF, WebP and JPEG XL photos: verkleinern against
# vips resize (file by file, the same libraries underneath), vipsthumbnail
# and ImageMagick, and each against halving the same photos as JPEG. The sets
# are made from the photo corpus with Debian's own tools; peers and tools are
# installed when missing.
#   bench/formats_compare.sh [CORPUS_DIR] [ROUNDS]
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(realpath -m "${1:-/tmp/fv-photo-corpus}")
rounds=${2:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$project/bench/timing.sh"
need_tools heif-enc:libheif-examples cwebp:webp cjxl:libjxl-tools vips:libvips-tools convert-im6.q16:imagemagick
need_corpus
build_bench verkleinern
bin=$project/build/bench/src/cli/verkleinern

# The sets are kept beside the corpus: making AVIF files takes a while.
sets=$corpus-formats
if [ ! -d "$sets/avif" ]; then
    mkdir -p "$sets"/{jpg,heic,avif,webp,jxl}
    for photo in "$corpus"/*.jpg "$corpus"/*.jpeg; do
        name=$(basename "${photo%.*}")
        cp "$photo" "$sets/jpg/$name.jpg"
        heif-enc -q 52 -o "$sets/heic/$name.heic" "$photo" >/dev/null
        heif-enc -A -q 82 -p speed=6 -o "$sets/avif/$name.avif" "$photo" >/dev/null
        cwebp -quiet -q 90 "$photo" -o "$sets/webp/$name.webp"
        cjxl -d 1 -e 3 "$photo" "$sets/jxl/$name.jxl" 2>/dev/null
    done
fi

formats=(jpg heic avif webp jxl)
for format in "${formats[@]}"; do
    rm -rf "$work/in"
    cp -r "$sets/$format" "$work/in"
    cd "$work/in"
    files=(*)
    for f in "${files[@]}"; do printf 'vips resize %q %q 0.5\n' "$f" "$work/out/$f"; done >"$work/vips_$format"
    for f in "${files[@]}"; do
        width=$(vipsheader -f width "$f")
        printf 'vipsthumbnail %q -s %d -o %q\n' "$f" $((width / 2)) "$work/out/%s.$format"
    done >"$work/thumb_$format"
    run "verkleinern -p 50 ($format)" "$bin" -q -p 50 "$work/in"
    run "vips resize 0.5 ($format)" bash -e "$work/vips_$format"
    run "vipsthumbnail half width ($format)" bash -e "$work/thumb_$format"
    [ "$format" = jxl ] || run "mogrify -resize 50% ($format)" mogrify -path "$work/out" -resize 50% "${files[@]}"
    cd "$project"
done

echo
echo "8 photographs in each format, $(nproc) cores, $rounds rounds (median time, peak memory)"
echo
echo "| format | verkleinern | vips resize | vipsthumbnail | mogrify | ÷ vips resize (time) | ÷ vips (memory) | ÷ the JPEG set (time) |"
echo "|---|---|---|---|---|---|---|---|"
for format in "${formats[@]}"; do
    ours=${seconds["verkleinern -p 50 ($format)"]}
    vips=${seconds["vips resize 0.5 ($format)"]}
    printf '| %s | %s s, %d MB | %s s, %d MB | %s s | %s s | %s | %s | %s |\n' "$format" \
        "$ours" $((memory["verkleinern -p 50 ($format)"] / 1024)) \
        "$vips" $((memory["vips resize 0.5 ($format)"] / 1024)) \
        "${seconds["vipsthumbnail half width ($format)"]}" "${seconds["mogrify -resize 50% ($format)"]:-}" \
        "$(ratio "$ours" "$vips")" \
        "$(ratio "${memory["verkleinern -p 50 ($format)"]}" "${memory["vips resize 0.5 ($format)"]}")" \
        "$(ratio "$ours" "${seconds["verkleinern -p 50 (jpg)"]}")"
done

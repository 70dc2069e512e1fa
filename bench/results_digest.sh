#!/usr/bin/env bash
# Runs one verkleinern binary over every test corpus and the photo sets with a
# fixed list of option sets, and prints a digest of every result (PNG without
# its tIME chunk, and an AVIF sequence without the times in its movie, track
# and media headers: both hold the time of writing) and of every message, so
# that two builds can be compared byte for byte:
#   bench/results_digest.sh BINARY OUT_FILE [CORPUS_DIR]
#   diff before.digest after.digest
# CORPUS_DIR is the photo corpus (made when missing); its phone and web
# formats and an orientation set are made beside it with Debian's tools.
# FIXTURES names another folder of test files in place of tests/fixtures.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:?usage: $0 BINARY OUT_FILE [CORPUS_DIR]}")
out=$(realpath -m "${2:?usage: $0 BINARY OUT_FILE [CORPUS_DIR]}")
corpus=$(realpath -m "${3:-/tmp/fv-photo-corpus}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rounds=1
source "$project/bench/timing.sh"
need_tools heif-enc:libheif-examples cwebp:webp cjxl:libjxl-tools convert-im6.q16:imagemagick \
    exiftool:libimage-exiftool-perl
need_corpus
convert=/usr/bin/convert-im6.q16

# Small copies of the photos in every format, and the eight EXIF orientations.
sets=$corpus-digest
if [ ! -d "$sets/orient" ]; then
    mkdir -p "$sets"/{phone,orient}
    for photo in "$corpus"/*.jpg; do
        name=$(basename "${photo%.*}")
        "$convert" "$photo" -resize 800x800 -quality 92 "$sets/phone/$name.jpg"
        heif-enc -q 52 -o "$sets/phone/$name.heic" "$sets/phone/$name.jpg" >/dev/null
        heif-enc -A -q 82 -p speed=8 -o "$sets/phone/$name.avif" "$sets/phone/$name.jpg" >/dev/null
        cwebp -quiet -q 90 "$sets/phone/$name.jpg" -o "$sets/phone/$name.webp"
        cwebp -quiet -lossless "$sets/phone/$name.jpg" -o "$sets/phone/$name-lossless.webp"
        cjxl -d 1 -e 3 "$sets/phone/$name.jpg" "$sets/phone/$name.jxl" 2>/dev/null
        cjxl -d 0 -e 2 "$sets/phone/$name.jpg" "$sets/phone/$name-lossless.jxl" 2>/dev/null
    done
    "$convert" "$corpus/autumn.jpg" -resize 600x400 -quality 90 "$work/base.jpg"
    for o in 1 2 3 4 5 6 7 8; do
        cp "$work/base.jpg" "$sets/orient/orient-$o.jpg"
        exiftool -q -overwrite_original -n -Orientation=$o "$sets/orient/orient-$o.jpg"
    done
fi

# digest_tree DIR: one line per result file below DIR, its path and checksum
# (a PNG's without its tIME chunk, an AVIF sequence's without its header times).
digest_tree() {
    /usr/bin/python3 - "$1" <<'PYTHON'
import hashlib, os, struct, sys

def without_time(data):
    out, at = [data[:8]], 8
    while at + 12 <= len(data):
        size = struct.unpack(">I", data[at:at + 4])[0]
        end = min(at + 12 + size, len(data))
        if data[at + 4:at + 8] != b"tIME":
            out.append(data[at:end])
        at = end
    out.append(data[at:])
    return b"".join(out)

# The creation and modification times of mvhd, tkhd and mdhd (in moov,
# trak and mdia), zeroed.
def without_header_times(data):
    data = bytearray(data)
    def walk(at, end):
        while at + 8 <= end:
            size = struct.unpack(">I", data[at:at + 4])[0]
            kind = bytes(data[at + 4:at + 8])
            header = 8
            if size == 1 and at + 16 <= end:
                size, header = struct.unpack(">Q", data[at + 8:at + 16])[0], 16
            elif size == 0:
                size = end - at
            if size < header or at + size > end:
                return
            body = at + header
            if kind in (b"moov", b"trak", b"mdia"):
                walk(body, at + size)
            elif kind in (b"mvhd", b"tkhd", b"mdhd") and body + 4 <= at + size:
                length = 16 if data[body] == 1 else 8
                if body + 4 + length <= at + size:
                    data[body + 4:body + 4 + length] = bytes(length)
            at += size
    walk(0, len(data))
    return bytes(data)

top = sys.argv[1]
found = []
for folder, _, files in os.walk(top):
    for name in files:
        relative = "./" + os.path.relpath(os.path.join(folder, name), top)
        if "/Neu/" in relative or name.startswith("klein_"):
            found.append(relative)
for relative in sorted(found):
    data = open(os.path.join(top, relative), "rb").read()
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        data = without_time(data)
    elif data[4:8] == b"ftyp" and b"moov" in data:
        data = without_header_times(data)
    print(relative, hashlib.sha256(data).hexdigest()[:16])
PYTHON
}

option_sets=(
    "-p 50" "-p 13" "-x 300" "-y 200" "-x 300 -y 200" "-x 300 --only-shrink"
    "--to jpg" "--to png" "--to webp" "--to avif" "--to heic" "--to jxl" "--to bmp" "--to gif"
    "--keep-metadata" "--strip" "--auto-orient" "--auto-orient -x 200" "--keep-transparency"
    "--fast -p 20" "--max-size 20K" "--quality 60" "--prefix klein"
    "--fill 100x100" "--fill 300x120" "--fill 90x250 --keep-transparency" "--fill 64x64 --fast"
    "-s 300x300^ -s 50% -s 120x80^"
)
corpora=(
    "fixtures:${FIXTURES:-$project/tests/fixtures}"
    "photos:$sets/phone"
    "orient:$sets/orient"
)
: >"$out"
for entry in "${corpora[@]}"; do
    label=${entry%%:*}
    source_dir=${entry#*:}
    for options in "${option_sets[@]}"; do
        # The German messages once per corpus: the texts, not the results, differ.
        langs=(en)
        [ "$options" != "-p 50" ] || langs+=(de)
        for lang in "${langs[@]}"; do
            rm -rf "$work/in"
            cp -r "$source_dir" "$work/in"
            status=0
            # shellcheck disable=SC2086
            "$bin" -q -r --keep-going --lang "$lang" $options "$work/in" >"$work/stdout" 2>"$work/stderr" || status=$?
            {
                echo "== $label [$options] --lang $lang: exit $status"
                sed "s|$work/in|IN|g" "$work/stdout" "$work/stderr" | sort
            } >>"$out"
        done
        digest_tree "$work/in" >>"$out"
    done
done
echo "digest of $(grep -c '^\./' "$out") results in $out" >&2

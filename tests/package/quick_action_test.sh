#!/usr/bin/env bash
# The file managers' quick action as installed: it runs verkleinern beside it
# on the paths it is given, each one untouched, and tells the end through
# notify-send.
#   quick_action_test.sh BUILD_DIR JPEG_FILE_TOOL
set -euo pipefail
build=$1
jpeg_file=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$scratch/dest cmake --install "$build" --prefix /usr >/dev/null
quick=$scratch/dest/usr/bin/fotos-verkleinern-quick

# A notify-send that writes down its arguments, one a line, and a record of nothing yet.
fakes=$scratch/fakes
mkdir -p "$fakes"
cat >"$fakes/notify-send" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$scratch/notified"
EOF
chmod +x "$fakes/notify-send"
export PATH="$fakes:$PATH" LC_ALL=C
unset LANG LC_MESSAGES

notified() { cat "$scratch/notified" 2>/dev/null; }
ran() {  # ran EXPECTED_STATUS ARGS...: runs the quick action from inside the photos folder
    local expected=$1
    shift
    rm -f "$scratch/notified"
    local status=0
    (cd "$scratch/photos" && "$quick" "$@") 2>"$scratch/stderr" || status=$?
    ((status == expected)) || { cat "$scratch/stderr"; fail "status $status instead of $expected for: $*"; }
}

# A folder whose name starts with a dash and holds quotes and a command
# substitution, given relatively so that the dash leads the argument.
folder='-Urlaub "2024" it'\''s $(touch pwned) `touch pwned`'
mkdir -p "$scratch/photos/$folder"
"$jpeg_file" write "$scratch/photos/$folder/Bild 1.jpg" 64 32

ran 0 -p 50 -- "$folder"
result="$scratch/photos/$folder/Neu/Bild 1.jpg"
if [[ -f $result ]]; then
    [[ $("$jpeg_file" size "$result") == "32 16" ]] || fail "the result is $("$jpeg_file" size "$result")"
else
    fail "no result at $result"
fi
[[ $(notified) == *"Image Resizer: done"*"All images have been resized."* ]] || fail "notified: $(notified)"
[[ $(notified) == *"--urgency=normal"* ]] || fail "a success notified as: $(notified)"
find "$scratch" -name pwned | grep -q . && fail "a file name was run as a command"

# A failure says so, and file names in the body cannot pass for markup.
broken='a<b>&c.jpg'
mkdir -p "$scratch/photos/broken"
printf 'not a JPEG' >"$scratch/photos/broken/$broken"
# Every failed file is named, and one does not stop the others.
"$jpeg_file" write "$scratch/photos/broken/good.jpg" 64 32
printf 'not a JPEG either' >"$scratch/photos/broken/z.jpg"
ran 1 -p 50 -- broken
[[ -f $scratch/photos/broken/Neu/good.jpg ]] || fail "a damaged file stopped the others"
[[ $(notified) == *"z.jpg: JPEG error"* ]] || fail "the second failure is not named: $(notified)"
[[ $(notified) == *"Image Resizer: failed"* ]] || fail "a failure notified as: $(notified)"
[[ $(notified) == *"--urgency=critical"* ]] || fail "a failure notified as: $(notified)"
[[ $(notified) == *"a&lt;b&gt;&amp;c.jpg: JPEG error"* ]] || fail "the body: $(notified)"
grep -qF "$broken: JPEG error" "$scratch/stderr" || fail "verkleinern's words are not passed on"

# German where the programs speak German.
LC_ALL=de_DE.UTF-8 ran 1 -p 50 -- broken
[[ $(notified) == *"Fotos verkleinern: fehlgeschlagen"* ]] || fail "in German: $(notified)"
# LANGUAGE comes first, as gettext reads it, but not under the C locale.
LC_ALL=en_US.UTF-8 LANGUAGE=fr:de:en ran 1 -p 50 -- broken
[[ $(notified) == *"Fotos verkleinern: fehlgeschlagen"* ]] || fail "by LANGUAGE: $(notified)"
LC_ALL=de_DE.UTF-8 LANGUAGE=en ran 1 -p 50 -- broken
[[ $(notified) == *"Image Resizer: failed"* ]] || fail "by LANGUAGE: $(notified)"
LANGUAGE=de ran 1 -p 50 -- broken
[[ $(notified) == *"Image Resizer: failed"* ]] || fail "LANGUAGE under C: $(notified)"

# Without paths nothing runs: verkleinern would take the current folder.
ran 2 -p 50 --
ran 2 -p 50
[[ -z $(notified) ]] || fail "notified without a run: $(notified)"
[[ ! -e $scratch/photos/Neu ]] || fail "the current folder was resized"

# Every argument reaches verkleinern as it came, recorded here by a stand-in.
stand_in=$scratch/stand-in
mkdir -p "$stand_in"
cp "$quick" "$stand_in/"
cat >"$stand_in/verkleinern" <<EOF
#!/bin/sh
printf '%s\0' "\$@" >"$scratch/arguments"
EOF
chmod +x "$stand_in/verkleinern"
names=("a b.jpg" "it's \"quoted\".jpg" '$(touch pwned).jpg' '`touch pwned`.jpg' '-r.jpg' '--lang=de'
    $'line\nbreak.jpg' '*.jpg' '%F')
quick=$stand_in/fotos-verkleinern-quick
ran 0 -x 1920 -- "${names[@]}"
mapfile -d '' received <"$scratch/arguments"
expected=(--quiet --keep-going -x 1920 -- "${names[@]}")
[[ ${#received[@]} == "${#expected[@]}" ]] || fail "${#received[@]} arguments instead of ${#expected[@]}"
for i in "${!expected[@]}"; do
    [[ ${received[i]-} == "${expected[i]}" ]] || fail "argument $i is '${received[i]-}', not '${expected[i]}'"
done
find "$scratch" -name pwned | grep -q . && fail "a file name was run as a command"

if ((failures)); then
    echo "$failures failed" >&2
    exit 1
fi
echo "quick action checks passed"

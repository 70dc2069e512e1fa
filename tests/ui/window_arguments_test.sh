#!/usr/bin/env bash
# fotos-verkleinern's own options as a terminal sees them: help and the
# version print and end without any display, a wrong option ends with status 2
# before a window opens, and a failed write is no success.
#   window_arguments_test.sh PROGRAM
set -uo pipefail
program=$1

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# No display of any kind: Qt would abort if it were asked for one.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

output=$(headless LC_ALL=C "$program" --version) || fail "--version exits with $?"
[[ $output == "fotos-verkleinern "[0-9]* ]] || fail "--version prints: $output"

output=$(headless LC_ALL=C "$program" --help) || fail "--help exits with $?"
[[ $output == Usage:*--version* ]] || fail "--help prints: $output"
output=$(headless LC_ALL=de_DE.UTF-8 "$program" -h) || fail "-h exits with $?"
[[ $output == Aufruf:* ]] || fail "German --help prints: $output"

headless LC_ALL=C "$program" --help >/dev/full 2>/dev/null && fail "--help into a full disk succeeds"

# A wrong option, with or without a file, is refused before a window opens.
for arguments in "--bogus" "-Urlaub.jpg" "a.jpg --bogus"; do
    # shellcheck disable=SC2086
    errors=$(LC_ALL=C QT_QPA_PLATFORM=offscreen timeout 20 "$program" $arguments 2>&1 >/dev/null)
    status=$?
    [[ $status == 2 ]] || fail "$arguments exits with $status"
    [[ $errors == *"unknown option"* ]] || fail "$arguments says: $errors"
done

if ((failures)); then
    echo "$failures failed" >&2
    exit 1
fi
echo "window argument checks passed"

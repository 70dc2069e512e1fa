#!/usr/bin/env bash
# The installed files pass the desktop's validators and agree on the image
# types; the Debian package holds every file, computes its dependencies and
# runs from where it is unpacked.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
id=example.fotos_verkleinern.FotosVerkleinern

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- cmake --install into a scratch root -------------------------------------
dest=$scratch/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
share=$dest/usr/share

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$scratch/validate.log" ||
    { cat "$scratch/validate.log"; fail "appstreamcli validate"; }
# The tree check also finds the desktop entry the metainfo launches.
appstreamcli validate-tree --no-net "$dest" >"$scratch/validate-tree.log" ||
    { cat "$scratch/validate-tree.log"; fail "appstreamcli validate-tree"; }

newest_release=$(grep -o '<release version="[^"]*"' "$share/metainfo/$id.metainfo.xml" | head -n 1 | cut -d'"' -f2)
[[ $newest_release == "$version" ]] || fail "the metainfo's newest release is $newest_release, the project's version $version"

# Every file that offers the program for images names the same types.
entry_of() {  # entry_of FILE KEY: the key's first value, as it stands
    awk -v key="$2" 'index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}
value_of() {  # value_of FILE KEY: the key's first value, its list sorted one a line
    entry_of "$1" "$2" | tr ';' '\n' | sed '/^$/d' | sort
}
types=$(value_of "$share/applications/$id.desktop" MimeType)
[[ -n $types ]] || fail "the desktop entry names no MimeType"
with_folders=$(printf '%s\ninode/directory\n' "$types" | sort)
servicemenu=$share/kio/servicemenus/fotos-verkleinern.desktop
[[ $(value_of "$servicemenu" MimeType) == "$with_folders" ]] || fail "the service menu's MimeType differs"
for action in "$share"/nemo/actions/*.nemo_action; do
    [[ $(value_of "$action" Mimetypes) == "$with_folders" ]] || fail "$(basename "$action")'s Mimetypes differ"
done
provided=$(grep -o '<mediatype>[^<]*' "$share/metainfo/$id.metainfo.xml" | cut -d'>' -f2 | sort)
[[ $provided == "$types" ]] || fail "the metainfo provides other media types"

entry=$share/applications/$id.desktop
grep -qx 'Exec=fotos-verkleinern %F' "$entry" || fail "the desktop entry's Exec"
# English untranslated, so that every locale but German sees English; the
# generic name says what kind of program it is; the dock finds the window by
# its class, which Qt takes from the application name.
for expected in 'Name=Image Resizer' 'Name[de]=Fotos verkleinern' 'StartupWMClass=fotos-verkleinern'; do
    grep -qxF "$expected" "$entry" || fail "the desktop entry lacks $expected"
done
for language in '' '[de]'; do
    name=$(entry_of "$entry" "Name$language")
    generic=$(entry_of "$entry" "GenericName$language")
    [[ -n $generic && $generic != "$name" ]] || fail "GenericName$language is \"$generic\" beside Name$language \"$name\""
    for keyword in HEIC WebP AVIF 'JPEG XL'; do
        value_of "$entry" "Keywords$language" | grep -qxF "$keyword" || fail "Keywords$language lack $keyword"
    done
done

# Dolphin: every listed action exists and hands the selection over as arguments.
grep -qx 'Type=Service' "$servicemenu" || fail "the service menu's Type"
for action in $(value_of "$servicemenu" Actions); do
    exec_line=$(sed -n "/^\[Desktop Action $action\]/,/^\[/p" "$servicemenu" | grep -m 1 '^Exec=') ||
        { fail "service menu action $action has no Exec"; continue; }
    [[ $exec_line == *' %F' ]] || fail "service menu action $action: $exec_line"
done
for expected in 'Exec=fotos-verkleinern %F' 'Exec=fotos-verkleinern-quick -p 50 -- %F' \
    'Exec=fotos-verkleinern-quick -x 1920 --only-shrink -- %F' 'Name[de]=Auf 50 % verkleinern' 'Name=Resize images …'; do
    grep -qxF "$expected" "$servicemenu" || fail "the service menu lacks $expected"
done
# Nemo: the window and both quick actions.
for expected in 'Exec=fotos-verkleinern %F' 'Exec=fotos-verkleinern-quick -p 50 -- %F' \
    'Exec=fotos-verkleinern-quick -x 1920 --only-shrink -- %F'; do
    grep -qxF "$expected" "$share"/nemo/actions/*.nemo_action || fail "no Nemo action has $expected"
done
for action in "$share"/nemo/actions/*.nemo_action; do
    [[ $(head -n 1 "$action") == '[Nemo Action]' ]] || fail "$(basename "$action") is no Nemo action"
    grep -qE '^Selection=(any|notnone)$' "$action" || fail "$(basename "$action")'s Selection"
done

# --- cpack -G DEB ---------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; fail "cpack"; exit 1; }
deb=$scratch/package/fotos-verkleinern_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { ls "$scratch/package"; fail "no $(basename "$deb")"; exit 1; }

dpkg-deb -c "$deb" | awk '{ print $1, $6 }' >"$scratch/contents"
for file in bin/fotos-verkleinern bin/verkleinern bin/fotos-verkleinern-quick \
    share/man/man1/{verkleinern,fotos-verkleinern,fotos-verkleinern-quick}.1.gz \
    share/doc/fotos-verkleinern/{copyright,changelog.gz} share/lintian/overrides/fotos-verkleinern \
    "share/applications/$id.desktop" share/icons/hicolor/{48x48,128x128,256x256}/apps/fotos-verkleinern.png \
    share/kio/servicemenus/fotos-verkleinern.desktop share/nemo/actions/fotos-verkleinern.nemo_action \
    share/nemo/actions/fotos-verkleinern-percent50.nemo_action \
    share/nemo/actions/fotos-verkleinern-width1920.nemo_action "share/metainfo/$id.metainfo.xml"; do
    grep -q " \./usr/$file\$" "$scratch/contents" || fail "the package lacks /usr/$file"
done
for file in bin/fotos-verkleinern bin/verkleinern bin/fotos-verkleinern-quick; do
    grep -q "^-rwxr-xr-x \./usr/$file\$" "$scratch/contents" || fail "/usr/$file is not executable in the package"
done
# Dolphin trusts a service menu root owns; the run bit is for the user's own folder.
grep -q "^-rw-r--r-- \./usr/share/kio/servicemenus/fotos-verkleinern.desktop\$" "$scratch/contents" ||
    fail "the service menu is not a plain file in the package"
grep -v ' \./usr/' "$scratch/contents" | grep -v ' \./$' && fail "the package installs outside /usr"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == fotos-verkleinern ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == graphics ]] || fail "Section: $(field Section)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
# Computed from the binaries, not listed by hand.
for library in libjpeg62-turbo libpng16-16 libqt6widgets6 libc6; do
    [[ $(field Depends) == *"$library"* ]] || fail "Depends lacks $library: $(field Depends)"
done
# The window is laid out for Liberation's metrics.
[[ $(field Depends) == *"fonts-liberation2 | fonts-liberation"* ]] || fail "Depends lacks the Liberation fonts"

# The package as a distribution checks it: no error, no warning, pedantic
# ones included; the one override is for the German word "Programm".
if command -v lintian >/dev/null; then
    lintian -i -I -E --pedantic "$deb" >"$scratch/lintian.log" 2>&1
    if grep -E '^[EW]: ' "$scratch/lintian.log"; then
        fail "lintian finds errors or warnings"
    fi
else
    fail "lintian is not installed"
fi
newest_change=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/fotos-verkleinern/changelog.gz | zcat |
    head -n 1 | sed -n 's/^fotos-verkleinern (\([^)]*\)).*/\1/p')
[[ $newest_change == "$version" ]] || fail "the changelog's newest version is $newest_change, the project's $version"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
version_text=$("$root/usr/bin/verkleinern" --version) || fail "verkleinern --version from the package"
[[ $version_text == *"$version"* ]] || fail "verkleinern --version says: $version_text"

if ((failures)); then
    echo "$failures failed" >&2
    exit 1
fi
echo "package checks passed"

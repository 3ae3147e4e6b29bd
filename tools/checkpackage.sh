#!/usr/bin/env bash
# Checks the Debian package a build made (cpack -G DEB): its name, its file list, its
# dependencies, and the install itself, unpacked into a throwaway root: the programs start from
# there without a display, the desktop entry is valid, the map type is known by name and by
# content, the icons have their sizes.
#   tools/checkpackage.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: tools/checkpackage.sh BUILD_DIR}"
deb="$build/veldmap_1.13~beta_amd64.deb"
fail() {
  echo "package: $*" >&2
  exit 1
}
[ -f "$deb" ] || fail "$deb was not made"

sizes=(16 22 24 32 48 64 128 256)
expected_files=(
  ./usr/bin/veldmap
  ./usr/bin/veldmap-cli
  ./usr/share/applications/veldmap.desktop
  ./usr/share/icons/hicolor/scalable/apps/veldmap.svg
  ./usr/share/man/man1/veldmap-cli.1.gz
  ./usr/share/man/man1/veldmap.1.gz
  ./usr/share/mime/packages/veldmap.xml
)
for side in "${sizes[@]}"; do
  expected_files+=("./usr/share/icons/hicolor/${side}x${side}/apps/veldmap.png")
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
want=$(printf '%s\n' "${expected_files[@]}" | sort)
if [ "$files" != "$want" ]; then
  diff <(echo "$want") <(echo "$files") >&2 || true
  fail "the file list differs from the expected one (< expected, > in the package)"
fi

# Depends: what the programs link, found by dpkg-shlibdeps, and what Qt loads at run time.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
want_names=$(printf '%s\n' fonts-dejavu-core libc6 libgcc-s1 libqt6core6 libqt6gui6 \
  libpq5 libqt6widgets6 libsqlite3-0 libstdc++6 libxlsxwriter4 qt6-qpa-plugins qt6-translations-l10n | sort)
if [ "$names" != "$want_names" ]; then
  diff <(echo "$want_names") <(echo "$names") >&2 || true
  fail "Depends is \"$depends\" (< expected, > in the package)"
fi
echo "$depends" | grep -q 'libqt6widgets6 (>= ' || fail "Depends names no Qt version: $depends"
[ "$(dpkg-deb -f "$deb" Version)" = "1.13~beta" ] || fail "the version is not 1.13~beta"
[ "$(dpkg-deb -f "$deb" Architecture)" = "amd64" ] || fail "the architecture is not amd64"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/veldmap" --version)
[ "$version" = "veldmap 1.13 beta" ] || fail "veldmap --version printed \"$version\""
"$root/usr/bin/veldmap-cli" --help | grep -q '^Usage: veldmap-cli' || fail "veldmap-cli --help"
# The desktop entry: valid, and without a warning or a hint (tools/deps.sh installs the
# validator).
command -v desktop-file-validate >/dev/null ||
  fail "desktop-file-validate is missing (desktop-file-utils)"
validation=$(desktop-file-validate "$root/usr/share/applications/veldmap.desktop" 2>&1) ||
  fail "the desktop entry is not valid: $validation"
[ -z "$validation" ] || fail "the desktop entry draws remarks: $validation"
if command -v update-mime-database >/dev/null; then
  mkdir -p "$root/mime/packages"
  cp "$root/usr/share/mime/packages/veldmap.xml" "$root/mime/packages/"
  # (It notes that the folder is not one the desktop searches; that is the point here.)
  update-mime-database "$root/mime" >/dev/null 2>&1 ||
    fail "update-mime-database refuses the map type"
  grep -q '^50:application/x-veldmap-map:\*\.qdm$' "$root/mime/globs2" ||
    fail "the map type has no *.qdm glob"
  grep -q 'application/x-veldmap-map' "$root/mime/magic" || fail "the map type has no magic"
fi
for side in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${side}x${side}/apps/veldmap.png"
  # The PNG header: width and height as big-endian 32-bit numbers at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w $h" = "$side $side" ] || fail "$png is $w x $h"
done
echo "package: $(basename "$deb") checked"

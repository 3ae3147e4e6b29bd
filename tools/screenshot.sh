#!/usr/bin/env bash
# Takes docs/screenshot.png: veldmap with a small sample map, on a virtual X screen.
# Installs what it needs through tools/deps.sh (with a virtual X server, a window manager so the
# window can start maximised, ImageMagick to capture the screen), builds the program, makes the sample map with
# the project's own map writer (veldmap-cli convert of an XML map written here), starts the
# program in a scratch folder, waits and captures the screen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
VELDMAP_EXTRA_PACKAGES="xvfb openbox imagemagick" bash tools/deps.sh
build="$(realpath -m "${BUILD_DIR:-build}")"
[ -f "$build/CMakeCache.txt" ] || cmake --preset plain -B "$build" >/dev/null
cmake --build "$build" --target veldmap veldmap-cli -j "$(nproc)"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The sample world around the centre: grass with fields of rocks and sand, crossing roads,
# a radiation spot, a barrier, domes, buildings with their descriptions and a portal.
cat > "$work/sample.utf8.xml" <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<map>
<terrain>
<t type="1">
<p x1="-60" x2="60" y1="-60" y2="60"/>
</t>
<t type="2">
<p x1="5" x2="25" y1="-20" y2="-6"/>
<p x1="-30" x2="-17" y1="7" y2="25"/>
<lx x1="-12" x2="-4" y="6"/>
</t>
<t type="3">
<p x1="-26" x2="-6" y1="-22" y2="-10"/>
<p x1="9" x2="30" y1="9" y2="22"/>
</t>
</terrain>
<roads>
<p x1="-40" x2="40" y1="0" y2="0"/>
<p x1="0" x2="0" y1="-40" y2="40"/>
<p x1="-18" x2="18" y1="-18" y2="18"/>
<p x1="-16" x2="16" y1="16" y2="-16"/>
<p x1="4" x2="20" y1="5" y2="5"/>
<p x1="20" x2="20" y1="5" y2="18"/>
<o x="-9" y="-15"/>
</roads>
<radiation>
<r val="6">
<p x1="12" x2="16" y1="-16" y2="-12"/>
<r val="14">
<p x1="14" x2="15" y1="-15" y2="-14"/>
</radiation>
<barrier>
<level l="0">
<p x1="-14" x2="-8" y1="11" y2="16"/>
</barrier>
<cupola>
<p x1="-3" x2="-2" y1="-4" y2="-3"/>
<o x="9" y="-9"/>
</cupola>
<buildings>
<m x="0" y="0">
<b t="1" n="Перекрёсток" h="двух больших дорог"/>
</m>
<m x="4" y="-3">
<b t="2" n="Шахта" h="медь"/>
</m>
<m x="-7" y="4">
<b t="4" n="Завод" h="броня"/>
</m>
<m x="6" y="8">
<b t="5" n="Лаба" h="оружие"/>
</m>
<m x="-5" y="-8">
<b t="3" n="Офис" h="торговля"/>
</m>
<m x="12" y="3">
<b t="7" n="Склад" h=""/>
</m>
<m x="-10" y="-2">
<b1 x="40" y="-40" n="Северный" c="100"/>
</m>
<m x="10" y="12">
<b1 x="-40" y="40" n="Южный" c="150"/>
</m>
</buildings>
</map>
XML
iconv -f UTF-8 -t CP1251 "$work/sample.utf8.xml" > "$work/sample.xml"
"$build/veldmap-cli" convert "$work/sample.xml" -o "$work/map.qdm"

display=":97"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
DISPLAY="$display" openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
(cd "$work" && DISPLAY="$display" QT_QPA_PLATFORM=xcb exec "$build/veldmap") &
pids+=($!)
sleep "${SCREENSHOT_WAIT:-4}"
mkdir -p docs
DISPLAY="$display" import -window root docs/screenshot.png
echo "docs/screenshot.png written"

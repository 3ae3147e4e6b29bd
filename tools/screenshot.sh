#!/usr/bin/env bash
# Takes docs/screenshot.png: veldmap with a small sample map, on a virtual X screen.
# `tools/screenshot.sh clan` takes docs/clan.png instead: two programs side by side in one clan
# on a private PostgreSQL server (tools/pgserver.sh), anna's map pushed, boris's empty map filled
# by the clan, and an edit that reaches both while they run.
# Installs what it needs through tools/deps.sh (with a virtual X server, a window manager so the
# window can start maximised, ImageMagick to capture the screen), builds the program, makes the sample map with
# the project's own map writer (veldmap-cli convert of an XML map written here), starts the
# program in a scratch folder, waits and captures the screen.
set -euo pipefail
mode="${1:-}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
VELDMAP_EXTRA_PACKAGES="xvfb openbox imagemagick xdotool" bash tools/deps.sh
build="$(realpath -m "${BUILD_DIR:-build}")"
[ -f "$build/CMakeCache.txt" ] || cmake --preset plain -B "$build" >/dev/null
cmake --build "$build" --target veldmap veldmap-cli -j "$(nproc)"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ "$mode" != clan ] || bash "$root/tools/pgserver.sh" stop "$work/pg"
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
if [ "$mode" != clan ]; then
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
  exit 0
fi

# The clan: a server of its own, a database "clan" with two players.
cli="$build/veldmap-cli"
bash tools/pgserver.sh start "$work/pg"
admin="$(cat "$work/pg/admin.conninfo")"
psql "$admin" -qc "CREATE DATABASE clan" >/dev/null
for player in anna boris; do
  echo "secret-$player" > "$work/$player.password"
  "$cli" clan init "$admin dbname=clan" >/dev/null
  "$cli" clan add-player "$admin dbname=clan" "$player" --password-file "$work/$player.password"
done
# Each player is a user of their own: settings, device and password file apart.
address="$(echo "$admin" | sed 's/user=[^ ]*//; s/dbname=[^ ]*//') dbname=clan"
mkdir -p "$work/boris"
"$cli" clan init "$work/empty.db" >/dev/null
"$cli" clan pull "$work/empty.db" -o "$work/boris/map.qdm"
mv "$work/map.qdm" "$work/anna.qdm"
mkdir -p "$work/anna" && mv "$work/anna.qdm" "$work/anna/map.qdm"
for player in anna boris; do
  home="$work/$player/home"
  mkdir -p "$home/.config/veldmap"
  printf '*:*:clan:clan_%s:secret-%s\n' "$player" "$player" > "$home/pgpass"
  chmod 600 "$home/pgpass"
  # The map file remembers its clan, so the program joins at start without asking.
  cat > "$home/.config/veldmap/veldmap.conf" <<CONF
[clan]
player=$player
store=$address user=clan_$player

[clanMaps]
1\\file=$work/$player/map.qdm
1\\joined=true
1\\player=$player
1\\store=$address user=clan_$player
size=1
CONF
done
run_cli() {
  local player="$1"
  shift
  HOME="$work/$player/home" XDG_CONFIG_HOME="$work/$player/home/.config" \
    XDG_DATA_HOME="$work/$player/home/.local/share" PGPASSFILE="$work/$player/home/pgpass" "$@"
}
run_cli anna "$cli" clan push "$address user=clan_anna" "$work/anna/map.qdm" --as anna

# Each program on a screen of its own, maximised there as a player starts it; the two screens are
# put side by side in the picture.
screen=97
for player in anna boris; do
  Xvfb ":$screen" -screen 0 960x900x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  DISPLAY=":$screen" openbox >/dev/null 2>&1 &
  pids+=($!)
  (cd "$work/$player" && DISPLAY=":$screen" QT_QPA_PLATFORM=xcb \
    run_cli "$player" "$build/veldmap" map.qdm) &
  pids+=($!)
  screen=$((screen + 1))
done
sleep "${SCREENSHOT_WAIT:-4}"
# Boris turns the age tint on: the location menu's last item.
DISPLAY=:98 xdotool mousemove 700 600 click 3
sleep 1
DISPLAY=:98 xdotool key Up Return
sleep 1
# Meanwhile boris, from another device, finds a depot by the crossing: both windows show it
# within a second, with who saw it.
cat > "$work/depot.utf8.xml" <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<map>
<terrain><t type="1"><p x1="2" x2="3" y1="1" y2="2"/></t></terrain>
<buildings><m x="2" y="1"><b t="7" n="Склад" h="патроны"/></m></buildings>
</map>
XML
iconv -f UTF-8 -t CP1251 "$work/depot.utf8.xml" > "$work/depot.xml"
"$cli" convert "$work/depot.xml" -o "$work/depot.qdm"
run_cli boris "$cli" clan push "$address user=clan_boris" "$work/depot.qdm" --as boris >/dev/null
sleep "${SCREENSHOT_WAIT:-4}"
mkdir -p docs
DISPLAY=:97 import -window root "$work/anna.png"
DISPLAY=:98 import -window root "$work/boris.png"
convert "$work/anna.png" "$work/boris.png" -background black -splice 4x0 +append -chop 4x0 \
  docs/clan.png
echo "docs/clan.png written"

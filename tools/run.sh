#!/usr/bin/env bash
# Sets up everything veldmap needs, builds it and starts it in the folder this command was run
# from: the program keeps its map ("map.qdm") and its settings ("config.cfg") there.
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/deps.sh
cmake --preset plain >/dev/null
cmake --build build -j "$(nproc)"
cd "$here"
exec "$root/build/veldmap" "$@"

#!/usr/bin/env bash
# Sets up everything veldmap needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/veldmap ]; then
  exec build/veldmap "$@"
else
  exec build/veldmap-cli --help
fi

#!/usr/bin/env bash
# The core and its tests built for Windows with MinGW-w64 (cmake/mingw-w64.cmake, the core-only
# build in build-win/) and run under Wine through ctest, one Wine process per test program.
# One wine server runs for the whole stage, in a Wine prefix of its own under build-win/.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
jobs=$(nproc)
build=build-win
# -O1: about a quarter less compile time than -O2 for the same tests; -g keeps Wine's
# backtrace of a crash readable.
cmake -S . -B "$build" -G Ninja --toolchain cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" -j "$jobs"

export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: the prefix is made without asking to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8
unset DISPLAY
mkdir -p "$WINEPREFIX"
# One server for every test program (each would otherwise start and stop its own), stopped
# however the stage ends.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Made (or brought up to date) once, before the tests start side by side.
wine wineboot -i >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
echo "windows stage: $((SECONDS - start)) s"

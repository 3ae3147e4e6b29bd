#!/usr/bin/env bash
# Every check of veldmap, in order: the formatting of the sources (clang-format), a plain build
# with all its tests, the core and its tests built for Windows and run under Wine
# (tools/wintest.sh), the naming rule (clang-tidy), the Debian package (tools/checkpackage.sh), a
# build with AddressSanitizer and UndefinedBehaviorSanitizer with all its tests, and the fuzzing
# stage (tools/fuzz.sh). Any failure, sanitizer report or missing stage fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
# Leaks the sanitizer reports in system libraries, not in ours (see the file).
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== format"
files=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
        'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp' 2>/dev/null || true)
if [ -n "$files" ]; then
  clang-format --dry-run --Werror $files
fi

echo "== plain build"
cmake --preset plain
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== windows"
tools/wintest.sh

echo "== names"
# The naming rule of the README's layout section (.clang-tidy), on every source of the program;
# the plain build gives the compile commands.
git ls-files 'src/*.cpp' ':(exclude)src/*_windows.cpp' |
  xargs -P "$jobs" -n 8 clang-tidy -p build --quiet
# The Windows sources with the Windows stage's compile commands and MinGW's C++ library.
mingw_cxx=$(echo /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++)
git ls-files 'src/*_windows.cpp' | xargs -r -P "$jobs" -n 8 clang-tidy -p build-win --quiet \
  --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-isystem"$mingw_cxx" \
  --extra-arg=-isystem"$mingw_cxx/x86_64-w64-mingw32"

echo "== package"
rm -f build/veldmap_*.deb
(cd build && cpack -G DEB >/dev/null)
bash tools/checkpackage.sh build

echo "== sanitizer build"
cmake --preset asan
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzzing"
if [ ! -x tools/fuzz.sh ]; then
  echo "tools/fuzz.sh is missing or not executable" >&2
  exit 1
fi
# Two targets at a time, one a core, 40 seconds each, so the whole run stays well within 35 minutes
# on two cores.
FUZZ_JOBS=${FUZZ_JOBS:-2} FUZZ_SECONDS=${FUZZ_SECONDS:-40} tools/fuzz.sh

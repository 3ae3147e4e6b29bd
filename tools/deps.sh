#!/usr/bin/env bash
# Installs what veldmap needs to build, test and run on Debian 12, unless it is already there;
# VELDMAP_EXTRA_PACKAGES names more packages for a caller that needs them.
set -euo pipefail
# qt6-translations-l10n gives Qt's own texts in Russian; dpkg-dev (dpkg-shlibdeps) and
# desktop-file-utils are for building and checking the Debian package; MinGW-w64, GoogleTest's
# sources and Wine for the Windows stage (tools/wintest.sh); SQLite for the clan map's store;
# libpq for its PostgreSQL store, and the server the tests start for themselves
# (tools/pgserver.sh; its binaries stay off the PATH, no system service is used).
packages=(cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang-format clang-tidy fonts-dejavu-core qt6-translations-l10n dpkg-dev
          desktop-file-utils libxlsxwriter-dev libminizip-dev g++-mingw-w64-x86-64-posix googletest
          wine wine64 libsqlite3-dev libpq-dev postgresql-15)
# A caller that needs more (the screenshot's virtual screen) names it here.
read -r -a extra <<< "${VELDMAP_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

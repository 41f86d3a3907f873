#!/usr/bin/env bash
# The Windows check: cross-builds what needs neither Qt nor GDAL/GEOS/PROJ/ICU
# (the platform layer's Windows side, the number forms and the map-build script
# writer) with mingw-w64, and runs its tests under Wine.
# Installs what it needs on Debian 12 when missing.
# Usage: scripts/windows-check.sh [build-dir]   (default: build-windows/check)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-windows/check}

scripts/ensure-packages.sh cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest locales

# Windows's cmd.exe reads a batch file in the console's code page, which the
# map-build script switches to UTF-8 with "chcp 65001". Wine's cmd reads it in
# the system's code page whatever chcp says (and without a console chcp does
# nothing), so Wine runs here under a locale whose Windows code page is UTF-8:
# Hindi, one of the locales Windows has no legacy code page for.
WINE_LOCALE=hi_IN.UTF-8
if ! locale -a 2>/dev/null | grep -qx "hi_IN.utf8"; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i hi_IN -f UTF-8 "$WINE_LOCALE"
fi

LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S tests/windows -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

# Debian's wine64 package keeps its loader and server out of PATH.
export PATH="/usr/lib/wine:$PATH"
# A Wine prefix of its own, made once per build folder, without Mono or Gecko
# (nothing here needs them) and without any window.
export WINEPREFIX="$PWD/$BUILD_DIR/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
export LC_ALL=$WINE_LOCALE
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix in $WINEPREFIX"
  wine64 wineboot --init >/dev/null 2>&1
  wineserver -w
fi
status=0
wine64 "$BUILD_DIR/bin/vellaro_windows_tests.exe" --gtest_color=no || status=$?
wineserver -w
exit "$status"

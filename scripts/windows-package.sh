#!/usr/bin/env bash
# Makes the Windows x64 program: cross-builds vellaro.exe and vellaro-convert.exe
# with mingw-w64 against the libraries of scripts/windows-deps.sh (built first
# when missing or out of date), lays out the program folder and packs it as
# build-windows/vellaro-windows-x64.zip and an installer,
# build-windows/vellaro-windows-x64-setup.exe. Also builds the test runner that
# scripts/windows-wine-check.sh runs beside the program
# (build-windows/program/bin/vellaro_windows_library_tests.exe).
# Usage: scripts/windows-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
OUT=$REPO/build-windows
BUILD=$OUT/program
FOLDER=$OUT/Vellaro
ZIP=$OUT/vellaro-windows-x64.zip
SETUP=$OUT/vellaro-windows-x64-setup.exe
CACHE=${VELLARO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellaro-windows}
PREFIX=$CACHE/prefix
HOST=x86_64-w64-mingw32

scripts/windows-deps.sh
scripts/ensure-packages.sh nsis zip qt6-translations-l10n binutils-mingw-w64-x86-64

start=$SECONDS
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export VELLARO_WINDOWS_PREFIX=$PREFIX
# A build folder configured against another library cache starts afresh: the
# packages found there (Qt6_DIR, GDAL_DIR, ...) stay in CMake's cache otherwise.
if [ -f "$BUILD/CMakeCache.txt" ] &&
  ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$PREFIX" "$BUILD/CMakeCache.txt"; then
  echo "The Windows libraries are now in $PREFIX: $BUILD is configured anew"
  rm -rf "$BUILD/CMakeCache.txt" "$BUILD/CMakeFiles"
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-w64-dll.cmake" "${LAUNCHER[@]}" \
  -DCMAKE_PREFIX_PATH="$PREFIX" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_TESTING=OFF \
  -DVELLARO_PROJ_DATA="$PREFIX/share/proj" -DVELLARO_GDAL_DATA="$PREFIX/share/gdal" \
  -DCMAKE_INSTALL_PREFIX="$FOLDER" >/dev/null
cmake --build "$BUILD" -j"${VELLARO_WINDOWS_JOBS:-$(nproc)}" --target vellaro vellaro-convert vellaro_windows_library_tests
rm -rf "$FOLDER" "$ZIP" "$SETUP"
cmake --install "$BUILD" --strip >/dev/null

# Every DLL the programs and the plug-in import, and what those import in
# turn, from the libraries' folders; what none of them holds is Windows's own.
DLL_DIRS=("$PREFIX/bin" "/usr/lib/gcc/$HOST/12-posix" "/usr/$HOST/lib")
declare -A seen=()
system_dlls=()
add_imports() {
  local dll found dir
  while read -r dll; do
    [ -n "${seen[${dll,,}]:-}" ] && continue
    seen[${dll,,}]=1
    found=""
    for dir in "${DLL_DIRS[@]}"; do
      if [ -f "$dir/$dll" ]; then
        found=$dir/$dll
        break
      fi
    done
    if [ -z "$found" ]; then
      system_dlls+=("$dll")
      continue
    fi
    install -m644 "$found" "$FOLDER/$dll"
    "$HOST-strip" --strip-unneeded "$FOLDER/$dll"
    add_imports "$FOLDER/$dll"
  done < <("$HOST-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p')
}
shopt -s nullglob
for binary in "$FOLDER"/*.exe "$FOLDER"/platforms/*.dll "$FOLDER"/styles/*.dll; do
  add_imports "$binary"
done
echo "From Windows itself: $(printf '%s\n' "${system_dlls[@]}" | sort -f | tr '\n' ' ')"
echo "Program built and laid out in $((SECONDS - start)) s: $FOLDER"

# The zip: the folder as it is, unpacked anywhere.
(cd "$OUT" && zip -qr9 "$ZIP" "$(basename "$FOLDER")")

# The installer: NSIS installs and removes exactly the folder's files.
lists=$OUT/nsis
rm -rf "$lists" && mkdir -p "$lists"
(
  cd "$FOLDER"
  find . -type d ! -name . | sort | sed 's|^\./||' | while read -r d; do
    printf 'CreateDirectory "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
  find . -type f | sort | sed 's|^\./||' | while read -r f; do
    printf 'File "/oname=%s" "%s"\n' "${f//\//\\}" "$FOLDER/$f"
  done
) >"$lists/installed.nsh"
(
  cd "$FOLDER"
  find . -type f | sort | sed 's|^\./||' | while read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done
  # Deepest first; a folder holding anything else stays.
  find . -type d ! -name . | sort -r | sed 's|^\./||' | while read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
) >"$lists/removed.nsh"
version=$(scripts/project-version.sh)
makensis -V2 -INPUTCHARSET UTF8 -DSOURCE_DIR="$FOLDER" -DFILE_LISTS="$lists" \
  -DMARKER="$REPO/packaging/vellaro-installed" -DICON="$REPO/packaging/icons/vellaro.ico" \
  -DVERSION="$version" -DOUT_FILE="$SETUP" \
  packaging/windows/vellaro.nsi

echo "Program folder: $FOLDER ($(find "$FOLDER" -type f | wc -l) files, $(du -sh "$FOLDER" | cut -f1))"
echo "Zip: $ZIP ($(du -h "$ZIP" | cut -f1))"
echo "Installer: $SETUP ($(du -h "$SETUP" | cut -f1))"

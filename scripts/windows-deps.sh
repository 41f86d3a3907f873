#!/usr/bin/env bash
# Builds the Windows x64 libraries the program needs (SQLite, PROJ, GEOS, GDAL,
# ICU, Qt's qtbase) as DLLs with mingw-w64, from Debian bookworm's own source
# packages, into a cache folder outside the checkout.
#
# Each library is built once and kept: its stamp in the cache records its key
# (the source package's version, the text of its recipe below, the toolchain
# file and the keys of the libraries it builds on). A library whose key changed
# is built again, with whatever builds on it; the others are reused.
#
# Usage: scripts/windows-deps.sh [library...]   (default: all, in order)
#        scripts/windows-deps.sh --check   exit 0 when every library is ready
#        scripts/windows-deps.sh --prepare   installs the tools and fetches the
#          sources only (what needs apt), so that the builds can run beside
#          other work that installs packages
# Environment: VELLARO_WINDOWS_CACHE   the cache folder
#              (default: ${XDG_CACHE_HOME:-$HOME/.cache}/vellaro-windows)
#              VELLARO_WINDOWS_JOBS    parallel compile jobs (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD

CACHE=${VELLARO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellaro-windows}
PREFIX=$CACHE/prefix
SRC=$CACHE/src
WORK=$CACHE/work
STAMPS=$CACHE/stamps
JOBS=${VELLARO_WINDOWS_JOBS:-$(nproc)}
# The toolchain files are copied into the cache, so a build left half done by
# one checkout goes on from another (build trees remember the file's path).
TOOLCHAIN=$CACHE/toolchain/mingw-w64-dll.cmake
# The toolchain searches the cache's prefix too (for the libraries built before).
export VELLARO_WINDOWS_PREFIX=$PREFIX
HOST=x86_64-w64-mingw32

# Debian bookworm's source packages, exact versions.
declare -A VERSION=(
  [sqlite3]=3.40.1-2+deb12u2
  [proj]=9.1.1-1
  [geos]=3.11.1-1
  [gdal]=3.6.2+dfsg-1
  [icu]=72.1-3+deb12u1
  [qt6-base]=6.4.2+dfsg-10
)
# Build order, and what each library builds on.
LIBRARIES=(sqlite3 proj geos gdal icu qt6-base)
declare -A NEEDS=([sqlite3]="" [proj]="sqlite3" [geos]="" [gdal]="proj geos" [icu]="" [qt6-base]="")

[[ "${1:-}" == --* ]] || echo "Windows libraries cache: $CACHE"

# --- What the builds need on this machine ----------------------------------

ensure_tools() {
  scripts/ensure-packages.sh dpkg-dev patch cmake ninja-build make perl python3 tcl sqlite3 \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    qt6-base-dev-tools icu-devtools
  # Source packages: a deb-src entry for bookworm beside the binary one.
  local list=/etc/apt/sources.list.d/vellaro-bookworm-src.sources
  if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ /etc/apt/sources.list; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Adding Debian bookworm's source packages to apt ($list)"
    $sudo tee "$list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    $sudo apt-get update -qq
  fi
}

# The unpacked source of package $1 (with Debian's patches applied), fetched once.
source_dir() {
  local pkg=$1 version=${VERSION[$1]}
  local upstream=${version%-*}
  upstream=${upstream#*:}
  local dir=$SRC/$pkg-$upstream
  if [ ! -d "$dir" ]; then
    mkdir -p "$SRC"
    (cd "$SRC" && apt-get source -qq "$pkg=$version" >&2)
  fi
  echo "$dir"
}

# Our own fixes to package $1, packaging/windows/patches/$1-*.patch, applied
# once to its unpacked source in $2 (a patch found applied is left alone).
apply_patches() {
  local patch
  for patch in "$REPO"/packaging/windows/patches/"$1"-*.patch; do
    [ -f "$patch" ] || continue
    patch -d "$2" -p1 -R -s -f --dry-run <"$patch" >/dev/null 2>&1 ||
      patch -d "$2" -p1 -s -N <"$patch"
  done
}

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DBUILD_SHARED_LIBS=ON "$@"
}

# --- Recipes: each builds in $WORK/<library> and installs into $PREFIX -----

build_sqlite3() {
  local src
  src=$(source_dir sqlite3)
  # The single-file form made on this machine, compiled as a DLL.
  mkdir -p native && (cd native && "$src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  "$HOST-gcc-posix" -O2 -shared -o libsqlite3-0.dll native/sqlite3.c \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_RTREE -DSQLITE_ENABLE_COLUMN_METADATA \
    -DSQLITE_API='__declspec(dllexport)' -Wl,--out-implib,libsqlite3.dll.a
  install -D -m644 native/sqlite3.h native/sqlite3ext.h -t "$PREFIX/include"
  install -D -m644 libsqlite3.dll.a -t "$PREFIX/lib"
  install -D -m755 libsqlite3-0.dll -t "$PREFIX/bin"
}

build_proj() {
  local src
  src=$(source_dir proj)
  cmake_cross -S "$src" -B . -DENABLE_TIFF=OFF -DENABLE_CURL=OFF -DBUILD_APPS=OFF \
    -DBUILD_TESTING=OFF -DEXE_SQLITE3=/usr/bin/sqlite3 \
    -DSQLITE3_INCLUDE_DIR="$PREFIX/include" -DSQLITE3_LIBRARY="$PREFIX/lib/libsqlite3.dll.a" >/dev/null
  cmake --build . -j"$JOBS"
  cmake --install . >/dev/null
}

build_geos() {
  local src
  src=$(source_dir geos)
  cmake_cross -S "$src" -B . -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
  cmake --build . -j"$JOBS"
  cmake --install . >/dev/null
}

build_gdal() {
  local src
  src=$(source_dir gdal)
  # OGR's core and the shapefile driver (GDAL 3.6 always adds GTiff, with
  # its own libtiff and libgeotiff); no optional outside library.
  cmake_cross -S "$src" -B . -DGDAL_BUILD_OPTIONAL_DRIVERS=OFF -DOGR_BUILD_OPTIONAL_DRIVERS=OFF \
    -DOGR_ENABLE_DRIVER_SHAPE=ON -DGDAL_USE_EXTERNAL_LIBS=OFF -DGDAL_USE_GEOS=ON \
    -DGDAL_USE_ZLIB_INTERNAL=ON -DGDAL_USE_TIFF_INTERNAL=ON -DGDAL_USE_GEOTIFF_INTERNAL=ON \
    -DGDAL_USE_JSONC_INTERNAL=ON -DGDAL_USE_ICONV=OFF -DBUILD_APPS=OFF -DBUILD_TESTING=OFF \
    -DBUILD_PYTHON_BINDINGS=OFF -DBUILD_JAVA_BINDINGS=OFF -DBUILD_CSHARP_BINDINGS=OFF \
    -DENABLE_IPO=OFF -DPROJ_DIR="$PREFIX/lib/cmake/proj" -DGEOS_DIR="$PREFIX/lib/cmake/GEOS" >/dev/null
  cmake --build . -j"$JOBS"
  cmake --install . >/dev/null
}

# ICU's data trimmed to what the program opens: the converter aliases, the
# Korean converters (Encoding.cpp: windows-949-2000, which extends ibm-1363,
# and EUC-KR = ibm-970), the root bundle and the small Unicode tables (the
# character properties, case and normalisation data are built into the
# library). 30 MB become 1 MB; icupkg refuses a set missing a dependency.
ICU_DATA_ITEMS="cnvalias.icu windows-949-2000.cnv ibm-1363_P11B-1998.cnv
ibm-970_P110_P110-2006_U2.cnv root.res pool.res res_index.res unames.icu ulayout.icu
uemoji.icu nfkc.nrm nfkc_cf.nrm uts46.nrm"

build_icu() {
  local src
  src=$(source_dir icu)
  rm -rf tree && cp -a "$src/source" tree
  cp "$src/LICENSE" . # installed from beside the source folder
  local dat=tree/data/in/icudt72l.dat
  tr ' ' '\n' <<<"$ICU_DATA_ITEMS" | sed '/^$/d' >kept.txt
  icupkg -l "$dat" | grep -vxF -f kept.txt >removed.txt
  # The package's name comes from its file name: trimmed/icudt72l.dat.
  mkdir -p trimmed
  icupkg -r removed.txt "$dat" trimmed/icudt72l.dat
  mv trimmed/icudt72l.dat "$dat"
  # The build tools of the same ICU, from Debian's icu-devtools, stand in for
  # a build of ICU for this machine.
  mkdir -p host/bin host/config
  local tool
  for tool in $(dpkg -L icu-devtools | grep -E '/s?bin/[^/]+$'); do
    ln -sf "$tool" host/bin/
  done
  printf '%s\n' "CROSS_ICU_VERSION=72.1" "TOOLEXEEXT=" 'TOOLBINDIR=$(cross_buildroot)/bin' \
    'TOOLLIBDIR=/usr/lib/x86_64-linux-gnu' "INVOKE=" "PKGDATA_INVOKE=" >host/config/icucross.mk
  echo "CURR_FULL_DIR?=\$(shell pwd | sed 's/ /\\\\ /g')" >host/config/icucross.inc
  mkdir -p cross
  (cd cross && ../tree/configure --host="$HOST" --with-cross-build="$PWD/../host" \
     --prefix="$PREFIX" --disable-tests --disable-samples --disable-extras --disable-icuio \
     --disable-layoutex --disable-tools --with-data-packaging=library \
     CC="$HOST-gcc-posix" CXX="$HOST-g++-posix" CXXFLAGS="-O2 -std=c++17" >/dev/null &&
   make -j"$JOBS" >/dev/null && make install >/dev/null)
}

build_qt6-base() {
  local src
  src=$(source_dir qt6-base)
  apply_patches qt6-base "$src"
  # Qt 6.4 builds its DirectWrite font database only with Direct2D, while the
  # Windows plug-in asks for it whenever DirectWrite 3 is there: without
  # Direct2D the plug-in must not ask (it then uses the GDI font database).
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$src/src/plugins/platforms/windows/qwindowsintegration.cpp"
  # Core, Gui, Widgets and the qwindows platform plug-in, painted by the raster
  # engine (no OpenGL, no Direct2D plug-in), without the widgets and text
  # formats the program does not use. Without OpenGL there is no dynamic
  # OpenGL either: the Windows plug-in would still ask for it otherwise. Debian's source leaves out Wintab, so no
  # tablet events (the Windows plug-in's tablet support needs Wintab's header).
  cmake_cross -S "$src" -B . -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_testlib=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_pkg_config=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_freetype=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_direct2d=OFF -DFEATURE_pdf=OFF \
    -DFEATURE_movie=OFF -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF \
    -DFEATURE_textmarkdownwriter=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF \
    -DFEATURE_datetimeedit=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF -DFEATURE_wizard=OFF \
    -DFEATURE_undoview=OFF -DFEATURE_columnview=OFF -DFEATURE_fontcombobox=OFF \
    -DFEATURE_keysequenceedit=OFF -DFEATURE_commandlinkbutton=OFF -DFEATURE_splashscreen=OFF \
    >/dev/null
  cmake --build . -j"$JOBS"
  cmake --install . >/dev/null
}

# --- Keys, stamps and the build loop ---------------------------------------

declare -A KEY=()
key_of() {
  local lib=$1 deps="" d
  for d in ${NEEDS[$lib]}; do deps+="${KEY[$d]} "; done
  local recipe
  recipe=$(declare -f "build_$lib")
  [ "$lib" = icu ] && recipe+=$ICU_DATA_ITEMS
  recipe+=$(cat "$REPO"/packaging/windows/patches/"$lib"-*.patch 2>/dev/null || true)
  printf '%s\n' "$lib ${VERSION[$lib]}" "$recipe" "$deps" "$(cat "$REPO/cmake/mingw-w64-dll.cmake" "$REPO/cmake/mingw-w64.cmake")" |
    sha256sum | cut -c1-16
}

if [ "${1:-}" = "--keys" ]; then
  for lib in "${LIBRARIES[@]}"; do
    KEY[$lib]=$(key_of "$lib")
    echo "$lib ${KEY[$lib]}"
  done
  exit 0
fi
if [ "${1:-}" = "--check" ]; then
  # Whether every library is built and up to date; nothing is built or installed.
  for lib in "${LIBRARIES[@]}"; do
    KEY[$lib]=$(key_of "$lib")
    if [ "$(cat "$STAMPS/$lib" 2>/dev/null)" != "${KEY[$lib]}" ]; then
      echo "Windows libraries: $lib is missing or out of date in $CACHE"
      exit 1
    fi
  done
  exit 0
fi

ensure_tools
if [ "${1:-}" = "--prepare" ]; then
  for lib in "${LIBRARIES[@]}"; do source_dir "$lib" >/dev/null; done
  echo "Windows libraries: tools and sources ready"
  exit 0
fi
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${LIBRARIES[@]}")
mkdir -p "$PREFIX" "$WORK" "$STAMPS" "$CACHE/toolchain"
cp "$REPO/cmake/mingw-w64-dll.cmake" "$REPO/cmake/mingw-w64.cmake" "$CACHE/toolchain/"
for lib in "${LIBRARIES[@]}"; do
  KEY[$lib]=$(key_of "$lib")
  [[ " ${wanted[*]} " == *" $lib "* ]] || continue
  if [ "$(cat "$STAMPS/$lib" 2>/dev/null)" = "${KEY[$lib]}" ]; then
    echo "$lib ${VERSION[$lib]}: up to date"
    continue
  fi
  rm -f "$STAMPS/$lib"
  # An interrupted build of the same key goes on where it stopped.
  if [ "$(cat "$WORK/$lib/.key" 2>/dev/null)" = "${KEY[$lib]}" ]; then
    echo "$lib ${VERSION[$lib]}: building on"
  else
    echo "$lib ${VERSION[$lib]}: building"
    rm -rf "${WORK:?}/$lib" && mkdir -p "$WORK/$lib"
    echo "${KEY[$lib]}" >"$WORK/$lib/.key"
  fi
  start=$SECONDS
  (cd "$WORK/$lib" && "build_$lib")
  echo "${KEY[$lib]}" >"$STAMPS/$lib"
  # The build tree is not needed once installed.
  rm -rf "${WORK:?}/$lib"
  echo "$lib ${VERSION[$lib]}: built in $((SECONDS - start)) s"
done
echo "Windows libraries in $PREFIX: ${wanted[*]} ready"

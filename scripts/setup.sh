#!/usr/bin/env bash
# Installs what the project needs on Debian 12 (when missing) and builds it.
# Usage: scripts/setup.sh [build-dir [extra cmake arguments...]]
# (CXX picks the compiler of a new build folder, as with cmake itself.)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
shift || true

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n libgl-dev libgdal-dev libgeos-dev libproj-dev libicu-dev
  libgtest-dev
  osmosis libmapsforge-java default-jre-headless default-jdk-headless
  fonts-nanum fonts-noto-color-emoji xdg-utils
  file dpkg-dev # CPack's Debian package (scripts/debian-package.sh)
)

# apt's and dpkg's progress goes to a log in the build folder.
mkdir -p "$BUILD_DIR"
VELLARO_APT_LOG=${VELLARO_APT_LOG:-$(realpath "$BUILD_DIR")/setup-apt.log} \
  scripts/ensure-packages.sh "${PACKAGES[@]}"

# ccache, where a developer has it, keeps rebuilds of other checkouts short.
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" "$@" >/dev/null
# VELLARO_BUILD_TARGETS, when set, limits the build to those targets. Ninja
# prints only what the compiler says (a clean build prints nothing).
echo "Building in $BUILD_DIR ($(nproc) at once)"
cmake --build "$BUILD_DIR" -j"$(nproc)" ${VELLARO_BUILD_TARGETS:+--target $VELLARO_BUILD_TARGETS} \
  -- --quiet

#!/usr/bin/env bash
# Builds the Debian package in one command: installs what is missing (with
# file and dpkg-dev, which CPack's Debian generator needs), builds the
# programs in a build folder without the tests (CPack installs the whole
# build), packs.
# Usage: scripts/debian-package.sh [build-dir]   (default: build-deb)
# Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-deb}
scripts/setup.sh "$BUILD_DIR" -DBUILD_TESTING=OFF
(cd "$BUILD_DIR" && rm -f vellaro_*.deb && cpack -G DEB >/dev/null)
ls "$PWD/$BUILD_DIR"/vellaro_*.deb

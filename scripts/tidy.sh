#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy, warnings as errors) over every C++
# source file of the project, using the compile commands of the build folder
# (default: build, as ./test.sh makes it). Exits non-zero on any warning.
# Usage: scripts/tidy.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
scripts/ensure-packages.sh clang-tidy clang-tools
[ -f "$BUILD_DIR/compile_commands.json" ] || scripts/setup.sh "$BUILD_DIR"

# The project's own sources (generated files and the fuzz targets, which are
# built by Clang in their own folder, are not in this build's database).
mapfile -t files < <(git ls-files '*.cpp' | grep -v '^fuzz/')
run-clang-tidy -quiet -p "$BUILD_DIR" -j"$(nproc)" "${files[@]/#/$PWD/}" > "$BUILD_DIR/tidy.log" 2>&1 \
  || { grep -E "(warning|error):" "$BUILD_DIR/tidy.log" | sort -u | head -100; echo "clang-tidy: findings above (full log: $BUILD_DIR/tidy.log)"; exit 1; }
echo "clang-tidy: ${#files[@]} files, no finding."

#!/usr/bin/env bash
# Checks that every C++ source file is as clang-format (.clang-format at the
# root) writes it; lists the files that are not and exits non-zero.
# `clang-format -i FILE` puts one right.
# Usage: scripts/format-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}" 2> format.log; then
  grep -E "^[^ ]+:[0-9]+:[0-9]+: (warning|error):" format.log | cut -d: -f1 | sort -u
  rm -f format.log
  echo "clang-format: the files above differ from the house style (clang-format -i FILE)"
  exit 1
fi
rm -f format.log
echo "clang-format: ${#files[@]} files as the house style has them."

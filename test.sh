#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build
echo "Testing in build ($(nproc) at once)"
exec scripts/run-tests.sh build "$@"

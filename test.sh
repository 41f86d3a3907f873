#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build
cd build
echo "Testing in build ($(nproc) at once)"
# A test that times out runs once more. One that ran long left a report of
# where it stood (tests/support/watch): shown here, whatever the outcome.
rm -rf hang-reports
status=0
ctest --output-on-failure -j"$(nproc)" --repeat after-timeout:2 "$@" || status=$?
if [ -d hang-reports ]; then
  echo "A test ran long; where it stood then:"
  cat hang-reports/*.txt
fi
exit "$status"

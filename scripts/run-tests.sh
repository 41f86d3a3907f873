#!/usr/bin/env bash
# Runs every test of a build folder under ctest, one per core. A test that
# times out runs once more; one that ran long left a report of where it stood
# (tests/support/watch), shown here whatever the outcome.
# Usage: scripts/run-tests.sh build-dir [extra ctest arguments...]
set -euo pipefail
cd "$1"
shift
rm -rf hang-reports
status=0
ctest --output-on-failure -j"$(nproc)" --repeat after-timeout:2 "$@" || status=$?
if [ -d hang-reports ]; then
  echo "A test ran long; where it stood then:"
  cat hang-reports/*.txt
fi
exit "$status"

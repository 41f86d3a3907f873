#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (build folder build-fuzz), writes their seed
# corpora and runs each target for a bounded time. A crash, a hang or a failed
# property stops the run with the reproducer in build-fuzz/artifacts/<target>/;
# copy it into fuzz/regressions/<target>/ once fixed, and the test suite replays it.
# Usage: scripts/fuzz.sh [seconds per target (default 60) [target...]]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
shift || true

scripts/ensure-packages.sh clang libclang-rt-14-dev
CXX=clang++ VELLARO_BUILD_TARGETS=fuzz_targets scripts/setup.sh build-fuzz -DVELLARO_FUZZ=ON

cd build-fuzz
targets=("$@")
((${#targets[@]})) || mapfile -t targets < fuzz-targets.txt
rm -rf seeds && bin/vellaro-fuzz-seeds seeds
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${targets[@]}"; do
  [ -n "$t" ] || continue
  mkdir -p "corpus/$t" "artifacts/$t"
  echo "== fuzz_$t: ${SECONDS_PER_TARGET} s"
  # -timeout: one input taking longer than 10 s counts as a hang.
  "bin/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="artifacts/$t/" "corpus/$t" "seeds/$t" \
    $( [ -d "../fuzz/regressions/$t" ] && echo "../fuzz/regressions/$t" ) 2>"fuzz_$t.log" \
    || { tail -n 60 "fuzz_$t.log"; echo "fuzz_$t failed; reproducer in build-fuzz/artifacts/$t/"; exit 1; }
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "fuzz_$t.log" | sed "s/^/   /"
done
echo "Fuzzing: ${#targets[@]} targets, no finding."

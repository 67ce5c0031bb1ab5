#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit, integration, render
# and end-to-end tests with the g++ build under AddressSanitizer and UBSan, then the short fuzz
# runs with a clang build.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
globe_install_missing "${GLOBE_BUILD_PACKAGES[@]}" "${GLOBE_TEST_PACKAGES[@]}"

jobs=$(globe_jobs)
status=0
# The house style is checked first: it takes seconds and a failure names the files.
tools/check-format.sh || status=1

cmake --preset ci
cmake --build --preset ci -j "$jobs"
mkdir -p build
rm -f build/ctest-ci.log build/ctest-fuzz.log
ctest --preset ci -j "$jobs" 2>&1 | tee build/ctest-ci.log || status=1

# ctest runs each case in a process of its own, which hides a case that leans on what another
# left behind. Every test binary runs once more with all its cases in one process, shuffled and
# repeated; a binary that fails shows the end of its output.
shuffle_log=build/ci/shuffled-runs
rm -rf "$shuffle_log"
mkdir -p "$shuffle_log"
shuffled_run() {
  local bin=$1 log
  log="$2/$(basename "$(dirname "$bin")")-$(basename "$bin").log"
  if ! (cd "$(dirname "$bin")" && "$bin" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1) >"$log" 2>&1; then
    echo "shuffled run failed: $bin"
    tail -n 60 "$log"
    return 1
  fi
}
export -f shuffled_run
# The sanitizer settings the ci test preset gives ctest, but without the leak check at exit:
# ctest has already checked every case for leaks in a process of its own, and these runs look
# for cases that lean on each other. (The leak checker's tracer can also crash on the GL
# driver's threads at exit, which would fail a run whose every case passed.)
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=0:check_initialization_order=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
gtest_binaries=$(ctest --preset ci -N -V | sed -n 's/^[0-9]*: Test command: \([^ ]*\) .*--gtest_filter=.*/\1/p' | sort -u)
if [ -z "$gtest_binaries" ]; then
  echo "no test binaries found for the shuffled runs"
  status=1
else
  echo "$gtest_binaries" | xargs -P "$jobs" -I{} bash -c 'shuffled_run "$1" "$2"' _ {} "$PWD/$shuffle_log" || status=1
  echo "shuffled runs: $(echo "$gtest_binaries" | wc -l) binaries, every case twice in one process, in two orders"
fi

if command -v clang++ >/dev/null 2>&1; then
  cmake --preset fuzz
  cmake --build --preset fuzz --target fuzz_all -j "$jobs"
  ctest --preset fuzz -j "$jobs" 2>&1 | tee build/ctest-fuzz.log || status=1
else
  echo "clang++ not found: fuzz runs skipped"
fi

# One closing line over both ctest runs.
passed=0
failed=0
for log in build/ctest-ci.log build/ctest-fuzz.log; do
  [ -f "$log" ] || continue
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  [ -n "$line" ] || { failed=$((failed + 1)); continue; }
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  t=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  passed=$((passed + t - f))
  failed=$((failed + f))
done
[ $status -eq 0 ] || [ $failed -gt 0 ] || failed=1
echo "summary: $passed passed, $failed failed"
exit $status

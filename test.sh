#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit, integration, render
# and end-to-end tests with the g++ build under AddressSanitizer and UBSan, then the short fuzz
# runs with a clang build.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
globe_install_missing "${GLOBE_BUILD_PACKAGES[@]}" "${GLOBE_TEST_PACKAGES[@]}"

jobs=$(globe_jobs)
cmake --preset ci
cmake --build --preset ci -j "$jobs"
status=0
ctest --preset ci -j "$jobs" || status=$?

# ctest runs each case in a process of its own, which hides a case that leans on what another
# left behind. Every test binary runs once more with all its cases in one process, shuffled and
# repeated; a binary that fails shows the end of its output.
shuffle_log=build/ci/shuffled-runs
rm -rf "$shuffle_log"
mkdir -p "$shuffle_log"
shuffled_run() {
  local bin=$1 log
  log="$2/$(basename "$(dirname "$bin")")-$(basename "$bin").log"
  if ! (cd "$(dirname "$bin")" && "$bin" --gtest_shuffle --gtest_repeat=3 --gtest_brief=1) >"$log" 2>&1; then
    echo "shuffled run failed: $bin"
    tail -n 60 "$log"
    return 1
  fi
}
export -f shuffled_run
# The same sanitizer settings as the ci test preset gives ctest.
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
gtest_binaries=$(ctest --preset ci -N -V | sed -n 's/^[0-9]*: Test command: \([^ ]*\) .*--gtest_filter=.*/\1/p' | sort -u)
if [ -z "$gtest_binaries" ]; then
  echo "no test binaries found for the shuffled runs"
  status=1
else
  echo "$gtest_binaries" | xargs -P "$jobs" -I{} bash -c 'shuffled_run "$1" "$2"' _ {} "$PWD/$shuffle_log" || status=1
  echo "shuffled runs: $(echo "$gtest_binaries" | wc -l) binaries, every case three times in one process"
fi

if command -v clang++ >/dev/null 2>&1; then
  cmake --preset fuzz
  cmake --build --preset fuzz -j "$jobs"
  ctest --preset fuzz -j "$jobs" || status=$?
else
  echo "clang++ not found: fuzz runs skipped"
fi
exit $status

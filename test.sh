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

if command -v clang++ >/dev/null 2>&1; then
  cmake --preset fuzz
  cmake --build --preset fuzz -j "$jobs"
  ctest --preset fuzz -j "$jobs" || status=$?
else
  echo "clang++ not found: fuzz runs skipped"
fi
exit $status

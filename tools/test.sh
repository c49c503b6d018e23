#!/usr/bin/env bash
# Builds everything and runs every test: the fuzzers of what the plug-ins read from
# outside (a bounded time each), the thread stress tests under ThreadSanitizer, the
# unit tests with AddressSanitizer and UndefinedBehaviorSanitizer, then the unit
# tests and the plug-in harness (under a virtual X display). The benchmarks are
# built, not run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${CORVANE_JOBS:-$(nproc)}"
build="${CORVANE_BUILD_DIR:-$here/build}"
asan="${CORVANE_ASAN_BUILD_DIR:-$here/build-asan}"

"$here/tools/deps.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON -DCORVANE_LINE_TABLES=ON
cmake --build "$build" -j "$jobs"

cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_LINE_TABLES=ON \
      -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_PLUGINS=OFF -DCORVANE_BUILD_BENCH=OFF
cmake --build "$asan" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
"$here/tools/fuzz.sh" || status=1
"$here/tools/tsan.sh" || status=1
(cd "$asan" && xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
(cd "$build" && xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
exit $status

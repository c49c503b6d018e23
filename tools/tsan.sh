#!/usr/bin/env bash
# Runs the stress tests of the job rings, the asynchronous update queue, the single-job
# worker, the meter channel, the equaliser's design worker, the painter records'
# hand-over to the render thread and the DSP wrapper's instance swap under ThreadSanitizer.
# Builds in its own folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${CORVANE_JOBS:-$(nproc)}"

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$here/tools/tsan" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" > /dev/null
cmake --build "$build" -j "$jobs" --target tsan_core_threads

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$build/tsan_core_threads" --gtest_filter='JobRing.*:XQVLockFreeAsyncUpdateQueue.*:CVNSingleFunctionWorkThread.*:MeterMessaging.*:CVNFAMEQ.DesignOnTheWorker*:CVNFAMEQ.ResetHandsOver*:CVNDataMover.*:CVNPublicDSP.*'

#!/usr/bin/env bash
# Runs the stress tests of the job rings, the asynchronous update queue, the single-job
# worker, the meter channel, the equaliser's design worker, the painter records'
# hand-over to the render thread, the DSP wrapper's instance swap, the sketch host and
# TK27's, RSQA's and RSQA Soft Ruve's sketches while the processor is prepared again under ThreadSanitizer. Builds in
# its own folder. The sketch tests draw on a GL context under a virtual display when
# xvfb-run is there, else they run their frames without drawing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${CORVANE_JOBS:-$(nproc)}"

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$here/tools/tsan" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" > /dev/null
cmake --build "$build" -j "$jobs" --target tsan_core_threads tsan_sketch_threads

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$build/tsan_core_threads" --gtest_filter='JobRing.*:XQVLockFreeAsyncUpdateQueue.*:CVNSingleFunctionWorkThread.*:MeterMessaging.*:CVNFAMEQ.DesignOnTheWorker*:CVNFAMEQ.ResetHandsOver*:CVNDataMover.*:CVNPublicDSP.*'

display=()
if command -v xvfb-run > /dev/null; then
    display=(xvfb-run -a)
fi
TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$here/tools/tsan/mesa.supp" \
    "${display[@]}" "$build/tsan_sketch_threads" --gtest_filter='SketchHostStress.*:TK27SketchStress.*:SoftRuveSketchStress.*:RSQASketchStress.*'

#!/usr/bin/env bash
# Fuzzes what a plug-in reads from outside (the host chunk, the MIDI map text, the
# installed translation table, the preset files, a pasted settings URL) with libFuzzer
# under AddressSanitizer and UndefinedBehaviorSanitizer, each target for a bounded time (CORVANE_FUZZ_SECONDS,
# default 60, the targets side by side). Needs clang; builds in its own folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${CORVANE_FUZZ_SECONDS:-60}"
# A fixed seed makes a run repeatable; set CORVANE_FUZZ_SEED=0 for a random one.
seed="${CORVANE_FUZZ_SEED:-1}"
jobs="${CORVANE_JOBS:-$(nproc)}"

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$here/tools/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" > /dev/null
cmake --build "$build" -j "$jobs" --target fuzz_host_chunk fuzz_midi_map_json fuzz_translation_table fuzz_preset_file fuzz_settings_url

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The targets run side by side, each for its bounded time, so the whole step takes
# about one target's time; each one's output is printed whole once all have ended.
logs="$build/logs"
mkdir -p "$logs"
targets=(host_chunk midi_map_json translation_table preset_file settings_url)
pids=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    "$build/fuzz_$target" -seed="$seed" -max_total_time="$seconds" -dict="$here/tools/fuzz/$target.dict" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts-$target-" "$corpus" "$here/tools/fuzz/seeds/$target" > "$logs/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    result=0
    wait "${pids[$i]}" || result=$?
    echo "== fuzz_${targets[$i]} for ${seconds}s: $([ "$result" -eq 0 ] && echo passed || echo "FAILED ($result)")"
    if [ "$result" -ne 0 ]; then
        cat "$logs/${targets[$i]}.log"
        status=1
    else
        grep -E "^(Done|stat::)" "$logs/${targets[$i]}.log" || true
    fi
done
exit $status

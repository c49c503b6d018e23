#include "framework/core/XQVAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_ProcessorPassThrough (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::XQVAudioProcessor processor ({ "Bench", false });
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessorPassThrough)->Arg (64)->Arg (512);
} // namespace

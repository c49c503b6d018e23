/*
 * Times processBlock on a TK27 processor with stereo blocks of 64 and 512 samples. The processor
 * gets its DSP through a factory callback and is prepared once at 48 kHz, before timing. The same
 * buffer, silent at first, then passes through repeatedly with no MIDI events added.
 */
#include "framework/core/XQVAudioProcessor.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include <benchmark/benchmark.h>

namespace
{
// The whole block road of TK27's processor, host buffer in and out.
void BM_ProcessorBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::XQVAudioProcessor processor (tk27::product(), [] (const CVNAbstractDSP::HostConfig& config, unsigned oversampling)
    {
        return std::make_shared<CVN0352DSP> (config, oversampling);
    });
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
BENCHMARK (BM_ProcessorBlock)->Arg (64)->Arg (512);
} // namespace

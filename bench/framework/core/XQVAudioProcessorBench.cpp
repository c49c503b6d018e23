// The audio road of one block: jobs, MIDI segments, every parameter handed to the
// wrapper, the wrapper and TK27's DSP form that passes audio.

#include "framework/core/XQVAudioProcessor.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include <benchmark/benchmark.h>

namespace
{
void processBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto mappedEvents = static_cast<int> (state.range (1));

    // Declared before the processor so that it is destroyed after it: JUCE's message system has to
    // outlive the objects that use it.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::XQVAudioProcessor processor (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
    processor.prepareToPlay (48000.0, blockSize);
    // Controller 1 is the one the events below send, so each of them meets a mapping.
    processor.setMidiMap ({ { { juce::XQVMidiMessageType::controller, 1 }, tk27::Feedback } });

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    // Spreads the events evenly over the block: 8 events in 512 samples fall at 0, 64, 128 and so
    // on up to 448. With none, the loop is skipped.
    for (int e = 0; e < mappedEvents; ++e)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, e % 128), e * blockSize / std::max (1, mappedEvents));

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

// Pairs of block size and event count; the two 512 cases differ only in their MIDI.
BENCHMARK (processBlock)->Args ({ 64, 0 })->Args ({ 512, 0 })->Args ({ 512, 8 })->Args ({ 2048, 32 });

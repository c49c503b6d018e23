#pragma once

// Small steps the processor and harness tests take with any juce::AudioProcessor: the bus
// layout with a sidechain, and blocks of a constant input.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

namespace corvane::test
{

/** Main input and output with a sidechain input. */
inline juce::AudioProcessor::BusesLayout busesOf (juce::AudioChannelSet in, juce::AudioChannelSet out, juce::AudioChannelSet sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (out);
    return layout;
}

/** Runs blocks of n samples of a constant value on every channel through the processor;
    returns channel 0 of the last. */
inline std::vector<float> runConstant (juce::AudioProcessor& processor, int blocks, float value, int n = 256)
{
    juce::AudioBuffer<float> buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), n);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, n);
        processor.processBlock (buffer, midi);
    }
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}

} // namespace corvane::test

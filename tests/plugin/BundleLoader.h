#pragma once

// What the product harness tests do as a host does: load a built VST3 bundle, find its
// parameters by their VST3 ids, read our chunk out of the host's state and time an impulse
// (bus layouts: support/ProcessorRuns.h).

#include "support/ProcessorRuns.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace corvane::test
{
/** The one plug-in of a VST3 bundle, made as a host makes it; null (and a test failure)
    when the bundle holds none or it cannot be made. */
inline std::unique_ptr<juce::AudioPluginInstance> loadVST3Bundle (const juce::String& path, double rate = 48000.0, int maxBlock = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    if (types.size() != 1)
    {
        ADD_FAILURE() << "no plug-in in " << path;
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, maxBlock, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

inline juce::HostedAudioProcessorParameter* hosted (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
}

/** The host's parameter with VST3 id hostNumber. */
inline juce::AudioProcessorParameter* byHostNumber (juce::AudioPluginInstance& instance, int hostNumber)
{
    for (auto* p : instance.getParameters())
        if (auto* h = hosted (p); h != nullptr && h->getParameterID() == juce::String (hostNumber))
            return p;
    ADD_FAILURE() << "no parameter with id " << hostNumber;
    return nullptr;
}

/** Our chunk's XML inside the host's VST3 state. */
inline std::unique_ptr<juce::XmlElement> ourChunk (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (outer == nullptr || outer->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock ours;
    ours.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText());
    // Magic, length L, L bytes of XML, a zero; the wrapper's own data follow.
    const auto length = (size_t) *reinterpret_cast<const uint32_t*> (static_cast<const char*> (ours.getData()) + 4);
    return juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) (length + 9));
}

/** Where an impulse of amplitude on channels 0 and 1 comes out of channel 1: the sample of
    the largest magnitude within length samples. */
inline int measuredDelay (juce::AudioPluginInstance& instance, int block, int length = 4096, float amplitude = 1.0f)
{
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int done = 0; done < length; done += block)
    {
        buffer.clear();
        if (done == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, 0, amplitude);
        instance.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
    }
    const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return (int) (peak - out.begin());
}

} // namespace corvane::test

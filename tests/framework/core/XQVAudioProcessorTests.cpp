#include "framework/core/XQVAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using juce::AudioChannelSet;

struct LayoutCase
{
    AudioChannelSet in, out;
    bool supported;
};

TEST (XQVAudioProcessor, AcceptsMonoOrStereoIntoStereo)
{
    juce::XQVAudioProcessor processor ({ "Test", false });

    const LayoutCase cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::mono(), AudioChannelSet::mono(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (XQVAudioProcessor, MonoInputFeedsBothOutputs)
{
    juce::XQVAudioProcessor processor ({ "Test", false });
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (AudioChannelSet::mono());
    layout.outputBuses.add (AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.01f * (float) i);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (1, i), 0.01f * (float) i);
}

TEST (XQVAudioProcessor, ForeignChunkLeavesStateAlone)
{
    juce::XQVAudioProcessor processor ({ "Test", false });
    const char garbage[] = "not a chunk at all";
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (nullptr, 0);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MYPLUGINSETTINGS"));
}
} // namespace

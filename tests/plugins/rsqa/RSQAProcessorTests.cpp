// RSQA's descriptor in the framework's processor: the host's list in host-number order,
// everything of ours by index, the chunk by index, the link of the soft-clip gains.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVHostChunk.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

namespace
{
using juce::XQVAudioParameter;
using juce::XQVAudioProcessor;
using namespace rsqa;

std::unique_ptr<XQVAudioProcessor> makeRSQA()
{
    return std::make_unique<XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0347DSP> (c, os);
    });
}

TEST (RSQAProcessor, HostListsTheParametersByHostNumber)
{
    auto processor = makeRSQA();
    const auto& list = processor->getParameters();
    ASSERT_EQ (list.size(), 57);

    for (int k = 0; k < 57; ++k)
    {
        auto* p = dynamic_cast<XQVAudioParameter*> (list[k]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getIndex(), parameterFocusOrder[(size_t) k]) << k;
        EXPECT_EQ (p->getParameterIndex(), k);
        // The identifier stays the index.
        EXPECT_EQ (p->getParameterID(), juce::String (p->getIndex()));
        EXPECT_EQ (parameterDefinitions[(size_t) p->getIndex()].focusPosition, k);
    }
    EXPECT_EQ (list[0]->getName (64), "GR Meter Range");
    EXPECT_EQ (list[14]->getName (64), "Master On/Off");
    EXPECT_EQ (list[56]->getName (64), "Adv Page");

    for (unsigned i = 0; i < numParameters; ++i)
        EXPECT_EQ (processor->getParameterPointer (i)->getIndex(), (int) i);
}

TEST (RSQAProcessor, ChunkKeepsEveryParameterByIndex)
{
    auto processor = makeRSQA();
    processor->getParameterPointer (Threshold)->setValueNotifyingHost (toNormalised (Threshold, -20.0f));
    processor->getParameterPointer (SidechainFreqLow)->setValueNotifyingHost (toNormalised (SidechainFreqLow, 1230.0f));

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto xml = juce::XQVHostChunk::decode (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);

    std::set<juce::String> names;
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        if (xml->getAttributeName (a).startsWith ("_"))
            names.insert (xml->getAttributeName (a));
    ASSERT_EQ (names.size(), 57u);
    for (unsigned i = 0; i < numParameters; ++i)
        EXPECT_EQ (names.count ("_" + juce::String (i)), 1u) << i;
    EXPECT_NEAR (xml->getDoubleAttribute ("_3"), toNormalised (Threshold, -20.0f), 1.0e-6);

    auto other = makeRSQA();
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (other->getParameterPointer (Threshold)->getPlainValue(), -20.0f);
    EXPECT_EQ (other->getParameterPointer (SidechainFreqLow)->getPlainValue(), 1230.0f);
}

TEST (RSQAProcessor, OutputFollowsTheInputInvertedWhileLinked)
{
    auto processor = makeRSQA();
    auto* link = processor->getParameterPointer (SoftRuveInOutLink);
    auto* input = processor->getParameterPointer (SoftRuveInput);
    auto* output = processor->getParameterPointer (SoftRuveOutput);

    input->setValueNotifyingHost (toNormalised (SoftRuveInput, 6.0f));
    EXPECT_EQ (output->getPlainValue(), 0.0f);

    link->setValueNotifyingHost (1.0f);
    input->setValueNotifyingHost (toNormalised (SoftRuveInput, 7.5f));
    EXPECT_NEAR (output->getPlainValue(), -7.5f, 1.0e-4f);
    input->setValueNotifyingHost (toNormalised (SoftRuveInput, -12.0f));
    EXPECT_NEAR (output->getPlainValue(), 12.0f, 1.0e-4f);
}

TEST (RSQAProcessor, AAXPublishesTheGainReductionBehindTheParameters)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeRSQA();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto& list = aax->getParameters();
    ASSERT_EQ (list.size(), 58);
    auto* meter = dynamic_cast<juce::AudioParameterFloat*> (list[57]);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getParameterID(), "57");
    EXPECT_EQ (meter->getName (64), "Gain Reduction");
    EXPECT_EQ (meter->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
}

TEST (RSQAProcessor, PassesAudioWithItsTrimsAndEveryParameterSet)
{
    auto processor = makeRSQA();
    processor->prepareToPlay (48000.0, 256);
    const int channels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    ASSERT_GE (channels, 2);

    // Every parameter moved (the trims to 0 dB), and the output trim to -6 dB afterwards.
    for (unsigned i = 0; i < numParameters; ++i)
        if (i != MasterOnOff && i != PreprocessInputGain && i != PostprocessOutputGain && i != HQMode)
            processor->getParameterPointer (i)->setValueNotifyingHost (0.3f);
    processor->getParameterPointer (PostprocessOutputGain)->setValueNotifyingHost (toNormalised (PostprocessOutputGain, -6.0f));

    juce::AudioBuffer<float> buffer (channels, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 200; ++b)
    {
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);
        processor->processBlock (buffer, midi);
    }
    const auto expected = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (buffer.getSample (ch, 255), expected, 1.0e-4f) << ch;
}

// A host's automation as the wrappers apply it on the audio thread: each changed value set
// and its listeners told (the parameter manager among them), then the block. Neither our
// listener nor the block allocates or takes a lock there.
TEST (RSQAProcessor, AutomatingEveryParameterOnTheAudioThreadNeitherAllocatesNorLocks)
{
    auto processor = makeRSQA();
    processor->prepareToPlay (48000.0, 512);
    const int channels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());

    corvane::test::RealTimeCounts listener, block;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        const auto& list = processor->getParameters();
        for (int b = 0; b < 40; ++b)
        {
            buffer.clear();
            for (int k = 0; k < 57; ++k)
            {
                const auto index = rsqa::parameterFocusOrder[(size_t) k];
                if (index == MasterOnOff || index == HQMode || index == ResetMeters)
                    continue;
                const auto v = std::fmod (0.37f + 0.113f * float (k) + 0.0173f * float (b), 1.0f);
                list[k]->setValue (v);
                const corvane::test::RealTimeProbe probe;
                processor->parameterManager.audioProcessorParameterChanged (processor.get(), k, v);
                listener += probe.counts();
            }
            const corvane::test::RealTimeProbe probe;
            processor->processBlock (buffer, midi);
            // The first block hands the wrapper's spare instance to its worker (the
            // wrapper's business); from then on the road is what is counted.
            if (b > 0)
                block += probe.counts();
        }
    });
    audio.join();

    EXPECT_EQ (listener.heap(), 0) << listener;
    EXPECT_EQ (listener.blocking(), 0) << listener;
    EXPECT_EQ (block.heap(), 0) << block;
    if (corvane::test::RealTimeProbe::countsWaits())
    {
        EXPECT_EQ (block.blocking(), 0) << block;
    }
}
} // namespace

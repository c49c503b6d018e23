// RSQA through its VST3 bundle, as a host sees it: its 57 parameters in host-number order
// (the VST3 ids are the host numbers) with names, defaults, steps and texts, the ones the
// host cannot automate, and the chunk, which keeps every parameter by index; its bus
// layouts (a switched-off sidechain included); a reported latency that is the delay its
// audio takes, at the usual rates, HQ on and off, mono, stereo and 5.1; the output
// ceiling on loud material; HQ switches that keep the settings; faults that stay in their
// block; and processing that allocates nothing of its own.

#include "dsp/library/CVNPublicDSP.h"
#include "framework/core/MessagePump.h"
#include "framework/core/XQVAudioParameter.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "support/RealTimeProbe.h"
#include "BundleLoader.h"
#include "HostedRuns.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using corvane::test::busesOf;
using corvane::test::byHostNumber;
using corvane::test::hosted;
using corvane::test::ourChunk;
using corvane::test::correlationPeak;
using corvane::test::largest;
using corvane::test::loudMaterial;
using corvane::test::runThrough;

std::unique_ptr<juce::AudioPluginInstance> loadRSQA (double rate = 48000.0, int block = 512)
{
    return corvane::test::loadVST3Bundle (CORVANE_RSQA_VST3, rate, block);
}

TEST (RSQAHarness, ListsItsParametersByHostNumber)
{
    auto instance = loadRSQA();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 57);

    const auto& product = rsqa::product();
    for (int k = 0; k < 57; ++k)
    {
        const auto index = (unsigned) rsqa::parameterFocusOrder[(size_t) k];
        const auto& d = product.definition (index);
        auto* p = hosted (params[k]);
        ASSERT_NE (p, nullptr) << k;
        SCOPED_TRACE (d.identifier);

        EXPECT_EQ (p->getParameterID(), juce::String (k));
        EXPECT_EQ (p->getName (128), juce::String::fromUTF8 (d.displayName));

        juce::XQVAudioParameter local (product, index, d.defaultValue);
        EXPECT_NEAR (p->getDefaultValue(), local.getDefaultValue(), 1.0e-6f);
        EXPECT_NEAR (p->getValue(), local.getDefaultValue(), 1.0e-6f);
        EXPECT_EQ (p->isDiscrete(), d.discrete == 1);
        EXPECT_EQ (p->isAutomatable(), d.discrete != 2);
        if (d.discrete == 1)
        {
            EXPECT_EQ (p->getNumSteps(), (int) d.numSteps);
        }
        for (float v : { 0.0f, 0.25f, 0.5f, 1.0f, local.getDefaultValue() })
            EXPECT_EQ (p->getText (v, 128), local.getText (v, 128)) << "at " << v;
    }

    EXPECT_EQ (params[0]->getName (64), "GR Meter Range");
    EXPECT_EQ (params[14]->getName (64), "Master On/Off");
    EXPECT_EQ (params[56]->getName (64), "Adv Page");
    EXPECT_EQ (params[1]->getText (params[1]->getDefaultValue(), 64), "3.0:1");
}

TEST (RSQAHarness, FourParametersAreNotAutomatable)
{
    auto instance = loadRSQA();
    ASSERT_NE (instance, nullptr);
    for (int index : { rsqa::GRMeterRange, rsqa::Apply, rsqa::SidechainScale, rsqa::AdvPage })
    {
        auto* p = byHostNumber (*instance, rsqa::parameterDefinitions[(size_t) index].focusPosition);
        ASSERT_NE (p, nullptr);
        EXPECT_FALSE (p->isAutomatable()) << index;
    }
    EXPECT_TRUE (byHostNumber (*instance, rsqa::parameterDefinitions[rsqa::HQMode].focusPosition)->isAutomatable());
    EXPECT_TRUE (byHostNumber (*instance, rsqa::parameterDefinitions[rsqa::HQMode].focusPosition)->isDiscrete());
}

TEST (RSQAHarness, TheChunkKeepsEveryParameterByIndex)
{
    auto instance = loadRSQA();
    ASSERT_NE (instance, nullptr);

    // Host number 3 is Threshold (index 3), 14 is Master On/Off (index 0), 32 is Sidechain
    // Freq Low (index 30).
    byHostNumber (*instance, 3)->setValueNotifyingHost (rsqa::toNormalised (rsqa::Threshold, -24.0f));
    byHostNumber (*instance, 14)->setValueNotifyingHost (0.0f);
    byHostNumber (*instance, 32)->setValueNotifyingHost (rsqa::toNormalised (rsqa::SidechainFreqLow, 2500.0f));
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));

    const auto xml = ourChunk (*instance);
    ASSERT_NE (xml, nullptr);
    int attributes = 0;
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        attributes += xml->getAttributeName (a).startsWith ("_") ? 1 : 0;
    EXPECT_EQ (attributes, 57);
    for (unsigned i = 0; i < rsqa::numParameters; ++i)
        EXPECT_TRUE (xml->hasAttribute ("_" + juce::String (i))) << i;

    EXPECT_NEAR (xml->getDoubleAttribute ("_3"), rsqa::toNormalised (rsqa::Threshold, -24.0f), 1.0e-6);
    EXPECT_EQ (xml->getDoubleAttribute ("_0", -1.0), 0.0);
    EXPECT_NEAR (xml->getDoubleAttribute ("_30"), rsqa::toNormalised (rsqa::SidechainFreqLow, 2500.0f), 1.0e-6);
    EXPECT_NEAR (xml->getDoubleAttribute ("_14"), rsqa::toNormalised (rsqa::VUMeterRefLevel, 0.0f), 1.0e-6);

    // Into another instance, where the host finds the values under the same host numbers.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto second = loadRSQA();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));
    EXPECT_NEAR (byHostNumber (*second, 3)->getValue(), rsqa::toNormalised (rsqa::Threshold, -24.0f), 1.0e-6f);
    EXPECT_EQ (byHostNumber (*second, 14)->getValue(), 0.0f);
    EXPECT_EQ (byHostNumber (*second, 32)->getText (byHostNumber (*second, 32)->getValue(), 64), "2.50 kHz");
}

TEST (RSQAHarness, AcceptsTheSameLayoutInAndOutWithASidechainLikeTheInputMonoOrOff)
{
    auto instance = loadRSQA();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getBusCount (true), 2);
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 1), juce::AudioChannelSet::stereo());

    using S = juce::AudioChannelSet;
    struct Case { const char* name; S in, out, sidechain; bool supported; };
    const Case cases[] = {
        { "stereo, stereo sidechain", S::stereo(), S::stereo(), S::stereo(), true },
        { "stereo, mono sidechain", S::stereo(), S::stereo(), S::mono(), true },
        { "stereo, 5.1 sidechain", S::stereo(), S::stereo(), S::create5point1(), false },
        { "5.1, 5.1 sidechain", S::create5point1(), S::create5point1(), S::create5point1(), true },
        { "5.1, mono sidechain", S::create5point1(), S::create5point1(), S::mono(), true },
        { "stereo into 5.1", S::stereo(), S::create5point1(), S::stereo(), false },
        { "two discrete channels", S::discreteChannels (2), S::discreteChannels (2), S::discreteChannels (2), false },
        { "stereo, sidechain off", S::stereo(), S::stereo(), S::disabled(), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (instance->checkBusesLayoutSupported (busesOf (c.in, c.out, c.sidechain)), c.supported) << c.name;
}

//==============================================================================
// Signal tests through the bundle.

const corvane::test::HostedProduct& hostedRSQA()
{
    static const corvane::test::HostedProduct p { CORVANE_RSQA_VST3,
                                                  [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0347DSP> (c, os); },
                                                  rsqa::product().oversamplingFactor,
                                                  rsqa::HQMode,
                                                  [] (int index) { return rsqa::parameterDefinitions[(size_t) index].focusPosition; },
                                                  [] (unsigned index, float plain) { return rsqa::toNormalised (index, plain); } };
    return p;
}

void setPlain (juce::AudioPluginInstance& instance, int index, float plain)
{
    hostedRSQA().setPlain (instance, index, plain);
}

std::unique_ptr<juce::AudioPluginInstance> preparedRSQA (double rate, int block, int channels, bool hq,
                                                        std::initializer_list<std::pair<int, float>> settings = {})
{
    return hostedRSQA().prepared (rate, block, channels, hq, settings);
}

class RSQAHarnessRates : public ::testing::TestWithParam<double>
{
};

TEST_P (RSQAHarnessRates, ReportedLatencyIsTheMeasuredDelayInEveryLayoutHQOnAndOff)
{
    const double rate = GetParam();
    constexpr int block = 512;
    for (const int channels : { 1, 2, 6 })
        for (const bool hq : { false, true })
        {
            SCOPED_TRACE (juce::String (rate) + (hq ? " HQ " : " normal ") + juce::String (channels) + " channels");
            auto instance = preparedRSQA (rate, block, channels, hq);
            ASSERT_NE (instance, nullptr);
            const int latency = instance->getLatencySamples();
            ASSERT_GT (latency, 0);

            // At the defaults the compressor, saturation and clipper colour the sound: the
            // output is the input's best match at the latency.
            juce::Random random (7);
            std::vector<float> noise (8192 + (size_t) latency);
            for (auto& v : noise)
                v = 0.2f * (random.nextFloat() - 0.5f);
            const auto y = runThrough (*instance, { noise });
            for (const int ch : { 0, channels - 1 })
                EXPECT_EQ (correlationPeak (noise, y[(size_t) ch], latency + 256), latency) << "channel " << ch;

            // A click with Compression and Soft Ruve off comes out at the latency.
            setPlain (*instance, rsqa::CompressionOnOff, 0.0f);
            setPlain (*instance, rsqa::SoftRuveOnOff, 0.0f);
            runThrough (*instance, { std::vector<float> ((size_t) (0.3 * rate), 0.0f) });
            std::vector<float> click ((size_t) (latency + 2048), 0.0f);
            click[0] = 0.5f;
            const auto z = runThrough (*instance, { click });
            for (const int ch : { 0, channels - 1 })
            {
                const auto& out = z[(size_t) ch];
                const auto at = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
                EXPECT_EQ ((int) (at - out.begin()), latency) << "channel " << ch;
                // In HQ the converters' band limit takes the top of the click's spectrum.
                if (hq)
                    EXPECT_GT (*at, 0.3f) << "channel " << ch;
                else
                    EXPECT_NEAR (*at, 0.5f, 1.0e-4f) << "channel " << ch;
            }
            instance->releaseResources();
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, RSQAHarnessRates, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

TEST (RSQAHarness, LoudMaterialStaysUnderTheCeilingTimesTheOutputGainAndPassesUnclampedWhileListening)
{
    constexpr double rate = 48000.0;
    const std::vector<int> sizes { 512, 37, 1, 200, 511, 64, 3, 300 };
    const auto x = loudMaterial (2, (size_t) (rate * 2), rate);
    for (const bool hq : { false, true })
        for (const float outputDb : { 0.0f, -6.0f })
        {
            SCOPED_TRACE (juce::String (hq ? "HQ" : "normal") + ", Soft Ruve Output " + juce::String (outputDb));
            auto instance = preparedRSQA (rate, 512, 2, hq, { { rsqa::SoftRuveOutput, outputDb } });
            ASSERT_NE (instance, nullptr);
            const auto y = runThrough (*instance, x, sizes);
            const float limit = float (0.9988493699365049 * std::pow (10.0, outputDb / 20.0));
            EXPECT_LE (largest (y, 0), limit);
            EXPECT_GT (largest (y, 0), 0.9f * limit);

            // Listening to the sidechain, the ceiling fades out and the loud signal passes.
            setPlain (*instance, rsqa::SidechainListen, 1.0f);
            const auto z = runThrough (*instance, x, sizes);
            EXPECT_GT (largest (z, (size_t) (0.5 * rate)), 5.0f);
        }
}

TEST (RSQAHarness, TogglingHQKeepsTheSettings)
{
    constexpr double rate = 48000.0;
    std::vector<float> tone ((size_t) rate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float (0.5 * std::sin (2.0 * M_PI * 440.0 * double (i) / rate));
    const auto level = [&] (juce::AudioPluginInstance& instance)
    {
        const auto y = runThrough (instance, { tone });
        double sum = 0.0;
        for (size_t i = y[0].size() / 2; i < y[0].size(); ++i)
            sum += double (y[0][i]) * double (y[0][i]);
        return 10.0 * std::log10 (sum / double (y[0].size() / 2));
    };

    auto plain = preparedRSQA (rate, 512, 2, false);
    ASSERT_NE (plain, nullptr);
    const double atDefaults = level (*plain);

    const std::initializer_list<std::pair<int, float>> settings { { rsqa::Threshold, -30.0f }, { rsqa::Ratio, 8.0f },
                                                                  { rsqa::SoftRuveOutput, -9.0f }, { rsqa::SoftRuveDrive, 40.0f } };
    auto instance = preparedRSQA (rate, 512, 2, false, settings);
    ASSERT_NE (instance, nullptr);
    const double normal = level (*instance);
    EXPECT_LT (normal, atDefaults - 6.0);

    for (const bool hq : { true, false })
    {
        const int before = instance->getLatencySamples();
        setPlain (*instance, rsqa::HQMode, hq ? 1.0f : 0.0f);
        juce::AudioBuffer<float> silence (4, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 400 && instance->getLatencySamples() == before; ++b)
        {
            silence.clear();
            instance->processBlock (silence, midi);
            corvane::test::pumpMessagesFor (std::chrono::milliseconds (1));
        }
        EXPECT_EQ (instance->getLatencySamples(), hostedRSQA().wrapperLatency (rate, 512, 2, hq));
        EXPECT_NEAR (level (*instance), normal, 0.5) << (hq ? "HQ" : "back to normal");
        for (const auto& [index, value] : settings)
            EXPECT_NEAR (byHostNumber (*instance, rsqa::parameterDefinitions[(size_t) index].focusPosition)->getValue(),
                         rsqa::toNormalised ((unsigned) index, value), 1.0e-6f) << index;
    }
}

TEST (RSQAHarness, NonFiniteInputStaysInItsOwnBlockHQOnAndOff)
{
    // In HQ the wrapper's converters carry the fault into the next block; RSQA's DSP meets
    // it there as silence, so nothing after the faulty block is affected.
    for (const bool hq : { false, true })
        for (const float fault : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            auto instance = preparedRSQA (48000.0, 512, 2, hq);
            ASSERT_NE (instance, nullptr);
            juce::AudioBuffer<float> buffer (4, 512);
            juce::MidiBuffer midi;
            juce::Random random (3);
            for (int b = 0; b < 40; ++b)
            {
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, b == 10 && i == 100 ? fault : 0.5f * (random.nextFloat() - 0.5f));
                instance->processBlock (buffer, midi);
                if (b < 10)
                    continue;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)))
                            << (hq ? "HQ " : "") << fault << ": block " << b << " channel " << ch << " sample " << i;
            }
        }
}

TEST (RSQAHarness, ProcessingAllocatesNoMoreThanTheWrapperItself)
{
    // The wrapper copies a channel mapping per bus on every block: measured on the bare
    // plug-in with RSQA's buses. HQ Mode is among the automation.
    auto instance = loadRSQA();
    ASSERT_NE (instance, nullptr);
    long share = 0;
    EXPECT_EQ (corvane::test::allocationsBeyondTheWrapper (*instance, 3000, share), 0) << "the wrapper's own share is " << share << " per block";
}
} // namespace

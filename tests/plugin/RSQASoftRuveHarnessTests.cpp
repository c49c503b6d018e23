// RSQA Soft Ruve through its VST3 bundle, as a host sees it: its 40 parameters in
// host-number order (the VST3 ids are the host numbers) with names, defaults, steps and
// texts, the two the host cannot automate, and the chunk, which keeps every parameter by
// index; its bus layouts (a switched-off sidechain included); a reported latency that is the
// delay its audio takes, at 44.1 to 192 kHz, HQ on and off, mono, stereo and 5.1; the output
// ceiling on loud material; HQ switches that keep the settings; faults that stay in their
// block; and processing that allocates nothing of its own.

#include "framework/core/MessagePump.h"
#include "framework/core/XQVAudioParameter.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "BundleLoader.h"
#include "HostedRuns.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace rsqasoftruve;
using corvane::test::busesOf;
using corvane::test::hosted;

// Serves the parameter, layout and allocation tests; the signal tests hand the bundle's path on
// through hostedSoftRuve instead.
std::unique_ptr<juce::AudioPluginInstance> loadSoftRuve (double rate = 48000.0, int block = 512)
{
    return corvane::test::loadVST3Bundle (CORVANE_RSQA_SOFT_RUVE_VST3, rate, block);
}

/** The host's parameter of a parameter index (its VST3 id is the index's host number). */
juce::AudioProcessorParameter* hostParameter (juce::AudioPluginInstance& instance, unsigned index)
{
    // The definitions are ordered by index, so the index must be below 40. Emphasis Trim, for
    // example, has index 25 and is found under host number 18.
    return corvane::test::byHostNumber (instance, parameterDefinitions[index].focusPosition);
}

TEST (RSQASoftRuveHarness, ListsItsFortyParametersByHostNumber)
{
    auto instance = loadSoftRuve();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Cvn RSQA Soft Ruve 3");
    const auto& params = instance->getParameters();
    // The loop needs 40 entries to index safely; the wrapper's own parameters may make the list
    // longer.
    ASSERT_GE (params.size(), 40);

    const auto& p = product();
    for (int k = 0; k < 40; ++k)
    {
        const auto index = (unsigned) parameterFocusOrder[(size_t) k];
        const auto& d = p.definition (index);
        auto* h = hosted (params[k]);
        ASSERT_NE (h, nullptr) << k;
        SCOPED_TRACE (d.identifier);

        EXPECT_EQ (h->getParameterID(), juce::String (k));
        EXPECT_EQ (h->getName (128), juce::String::fromUTF8 (d.displayName));

        // The expected side: it turns the plain default into the normalised value the host works
        // with and formats the texts compared below. The instance is newly loaded, so its current
        // value has to equal that default too.
        juce::XQVAudioParameter local (p, index, d.defaultValue);
        EXPECT_NEAR (h->getDefaultValue(), local.getDefaultValue(), 1.0e-6f);
        EXPECT_NEAR (h->getValue(), local.getDefaultValue(), 1.0e-6f);
        EXPECT_EQ (h->isDiscrete(), d.discrete == 1);
        EXPECT_EQ (h->isAutomatable(), d.discrete != 2);
        if (d.discrete == 1)
        {
            EXPECT_EQ (h->getNumSteps(), (int) d.numSteps);
        }
        // Besides both ends, 0.25 and 0.5 can fall between the steps of a stepped parameter, so
        // the way its text rounds is compared as well.
        for (float v : { 0.0f, 0.25f, 0.5f, 1.0f, local.getDefaultValue() })
            EXPECT_EQ (h->getText (v, 128), local.getText (v, 128)) << "at " << v;
    }

    // The loop above compares the bundle's formatting with the same code run here, so a change to
    // that code would pass it. These cases pin the texts themselves, starting from plain values.
    struct TextCase { unsigned index; float plain; const char* text; };
    // The cases sit where the format changes: 125 stays in Hz while 4000 becomes "4.00 kHz", -96
    // dB reads "mute", and +1.5 dB carries a sign that 0.0 dB does not. Postprocess Output Gain
    // shows no unit at all.
    const TextCase texts[] = {
        { EmphasisFreqLow, 125.0f, "125 Hz" }, { EmphasisFreqHigh, 4000.0f, "4.00 kHz" }, { EmphasisTrim, -96.0f, "mute" },
        { EmphasisTilt, 1.5f, "+1.5 dB" }, { SoftRuveInput, 0.0f, "0.0 dB" }, { VUMeterMode, 0.0f, "LMTR" },
        { SoftRuveMode, 1.0f, "Rødovre" }, { AdvPage, 0.0f, "Emphasis" }, { SoftRuveReadout, 0.0f, "LMTR GR" },
        { PostprocessOutputGain, 0.0f, "0.0" },
    };
    // getText takes a normalised value, hence the conversion. The expected text is read as UTF-8
    // because "Rødovre" is not plain ASCII.
    for (const auto& t : texts)
        EXPECT_EQ (hostParameter (*instance, t.index)->getText (toNormalised (t.index, t.plain), 64), juce::String::fromUTF8 (t.text)) << t.index;

    EXPECT_EQ (params[0]->getName (64), "Soft Ruve Saturation On/Off");
    EXPECT_EQ (params[15]->getName (64), "Master On/Off");
    EXPECT_EQ (params[39]->getName (64), "Adv Page");
    for (unsigned i : { EmphasisScale, AdvPage })
        EXPECT_FALSE (hostParameter (*instance, i)->isAutomatable()) << i;
    EXPECT_TRUE (hostParameter (*instance, HQMode)->isDiscrete());
}

// Changes three parameters, looks for them in the chunk by index, then restores the state into a
// second instance and reads them back through hostParameter.
TEST (RSQASoftRuveHarness, TheChunkKeepsEveryParameterByIndex)
{
    auto instance = loadSoftRuve();
    ASSERT_NE (instance, nullptr);

    hostParameter (*instance, EmphasisTrim)->setValueNotifyingHost (toNormalised (EmphasisTrim, -24.0f));
    hostParameter (*instance, MasterOnOff)->setValueNotifyingHost (0.0f);
    hostParameter (*instance, EmphasisFreqLow)->setValueNotifyingHost (toNormalised (EmphasisFreqLow, 2500.0f));
    // Lets whatever the changes posted to the message thread run before the state is read.
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));

    const auto xml = corvane::test::ourChunk (*instance);
    ASSERT_NE (xml, nullptr);
    int attributes = 0;
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        attributes += xml->getAttributeName (a).startsWith ("_") ? 1 : 0;
    EXPECT_EQ (attributes, 40);
    // The key 25 is the index of Emphasis Trim. Under its host number, 18, the chunk has to hold
    // Emphasis Freq Low instead, as checked two lines down; a chunk keyed by host number would
    // fail both.
    EXPECT_NEAR (xml->getDoubleAttribute ("_25"), toNormalised (EmphasisTrim, -24.0f), 1.0e-6);
    // Without the fallback of -1 a missing key would read as 0 and pass for a switched-off Master.
    EXPECT_EQ (xml->getDoubleAttribute ("_0", -1.0), 0.0);
    EXPECT_NEAR (xml->getDoubleAttribute ("_18"), toNormalised (EmphasisFreqLow, 2500.0f), 1.0e-6);
    // Host number 18 is Emphasis Trim; index 18 is Emphasis Freq Low.
    EXPECT_EQ (parameterFocusOrder[18], (int) EmphasisTrim);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    // A new instance starts from the defaults, so the changed values read from it below must come
    // from the state.
    auto second = loadSoftRuve();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));
    EXPECT_NEAR (hostParameter (*second, EmphasisTrim)->getValue(), toNormalised (EmphasisTrim, -24.0f), 1.0e-6f);
    EXPECT_EQ (hostParameter (*second, MasterOnOff)->getValue(), 0.0f);
    auto* freq = hostParameter (*second, EmphasisFreqLow);
    EXPECT_EQ (freq->getText (freq->getValue(), 64), "2.50 kHz");
}

TEST (RSQASoftRuveHarness, AcceptsTheSameLayoutInAndOutWithASidechainLikeTheInputMonoOrOff)
{
    auto instance = loadSoftRuve();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getBusCount (true), 2);
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 1), juce::AudioChannelSet::stereo());

    using S = juce::AudioChannelSet;
    struct Case { const char* name; S in, out, sidechain; bool supported; };
    // Output has to equal input, and the sidechain has to equal the input, be mono or be off.
    // "mono into stereo" has a sidechain that fits, so the unequal main buses alone refuse it; 7.1
    // with a mono sidechain shows that the mono exception holds for wide layouts too.
    const Case cases[] = {
        { "stereo, stereo sidechain", S::stereo(), S::stereo(), S::stereo(), true },
        { "stereo, mono sidechain", S::stereo(), S::stereo(), S::mono(), true },
        { "mono, mono sidechain", S::mono(), S::mono(), S::mono(), true },
        { "stereo, 5.1 sidechain", S::stereo(), S::stereo(), S::create5point1(), false },
        { "5.1, 5.1 sidechain", S::create5point1(), S::create5point1(), S::create5point1(), true },
        { "7.1, mono sidechain", S::create7point1(), S::create7point1(), S::mono(), true },
        { "stereo into 5.1", S::stereo(), S::create5point1(), S::stereo(), false },
        { "mono into stereo", S::mono(), S::stereo(), S::mono(), false },
        { "two discrete channels", S::discreteChannels (2), S::discreteChannels (2), S::discreteChannels (2), false },
        { "stereo, sidechain off", S::stereo(), S::stereo(), S::disabled(), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (instance->checkBusesLayoutSupported (busesOf (c.in, c.out, c.sidechain)), c.supported) << c.name;

    // It runs with the sidechain switched off.
    ASSERT_TRUE (instance->setBusesLayout (busesOf (S::stereo(), S::stereo(), S::disabled())));
    // With the sidechain off, the main bus provides all the input channels, so the two-channel
    // buffer below is complete for processBlock.
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    // Comes after the layout change, because the plug-in has to be prepared for the buses it will
    // run with.
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The sine's phase goes on across blocks: block 1 starts at sample 512, where block 0 left
    // off. processBlock writes its output over the input, so the buffer is filled anew each time.
    // The channels peak at 0.25 and 0.5.
    for (int b = 0; b < 4; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.25f * float (ch + 1) * std::sin (0.01f * float (b * 512 + i)));
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << b << " " << ch << " " << i;
    }
    instance->releaseResources();
}

//==============================================================================
// Signal tests through the bundle.

const corvane::test::HostedProduct& hostedSoftRuve()
{
    // Built once, at the first call, and shared by the signal tests. It pairs the bundle with a
    // factory for CVN0348DSP in this process, and its last two lambdas allow settings to be given
    // by product index and plain value.
    static const corvane::test::HostedProduct p { CORVANE_RSQA_SOFT_RUVE_VST3,
                                                  [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0348DSP> (c, os); },
                                                  product().oversamplingFactor,
                                                  HQMode,
                                                  [] (int index) { return parameterDefinitions[(size_t) index].focusPosition; },
                                                  [] (unsigned index, float plain) { return toNormalised (index, plain); } };
    return p;
}

class RSQASoftRuveHarnessRates : public ::testing::TestWithParam<double>
{
};

TEST_P (RSQASoftRuveHarnessRates, ReportedLatencyIsTheMeasuredDelayInEveryLayoutHQOnAndOff)
{
    // At Mix 0 the section passes its delayed input: a click comes out whole.
    corvane::test::expectLatencyIsTheMeasuredDelay (hostedSoftRuve(), GetParam(), { { SoftRuveMix, 0.0f } });
}

// The cast drops the decimals, since a test name may not contain a dot: 9600.0 gives "9600".
INSTANTIATE_TEST_SUITE_P (Rates, RSQASoftRuveHarnessRates, ::testing::Values (9600.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

TEST (RSQASoftRuveHarness, LoudMaterialStaysUnderTheCeilingTimesTheOutputGainAndPassesUnclampedWhileListening)
{
    // Both rates run within one test, so the ceiling is checked at a low and at a high rate.
    for (const double rate : { 44100.0, 192000.0 })
        corvane::test::expectTheCeilingOnLoudMaterial (hostedSoftRuve(), rate, 1.2, SoftRuveOutput, EmphasisListen);
}

TEST (RSQASoftRuveHarness, TogglingHQKeepsTheSettings)
{
    corvane::test::expectHQSwitchesKeepTheSettings (hostedSoftRuve(), { { SoftRuveInput, 12.0f }, { SoftRuveOutput, -12.0f },
                                                                      { SoftRuveDrive, 160.0f }, { EmphasisTilt, 6.0f } });
}

TEST (RSQASoftRuveHarness, NonFiniteInputStaysInItsOwnBlockHQOnAndOff)
{
    corvane::test::expectNonFiniteInputStaysInItsBlock (hostedSoftRuve());
}

class RSQASoftRuveHarnessFaults : public ::testing::TestWithParam<std::tuple<bool, bool>>
{
};

TEST_P (RSQASoftRuveHarnessFaults, LeaveEveryLaterBlockFiniteUnderTheCeilingAndBackToItsLevel)
{
    // The order is that of the tuple: fault on the sidechain first, HQ second. As both are bool, a
    // swap would compile unnoticed.
    const auto [onSidechain, hq] = GetParam();
    // On the sidechain the emphasis detector listens to it.
    std::vector<std::pair<int, float>> defaults, everyStage { { EmphasisTilt, 6.0f }, { EmphasisFreqLow, 200.0f },
                                                              { EmphasisSlopeLow, 100.0f }, { EmphasisResonanceLow, 24.0f },
                                                              { EmphasisSlopeHigh, 60.0f }, { EmphasisResonanceHigh, 12.0f },
                                                              { SoftRuveMode, 3.0f }, { SoftRuveSatSlew, 40.0f }, { SoftRuveDrive, 180.0f },
                                                              { SoftRuveLimiterSlew, 150.0f }, { SoftRuveInput, 6.0f } };
    // The entry is added to both lists before they are passed on, so the detector hears the faulty
    // bus in the run at the defaults as well.
    if (onSidechain)
        for (auto* s : { &defaults, &everyStage })
            s->push_back ({ EmphasisSource, 1.0f });
    for (const auto& settings : { corvane::test::FaultSettings { "defaults", defaults }, corvane::test::FaultSettings { "every stage on", everyStage } })
        corvane::test::expectFaultsLeaveNoTrace (hostedSoftRuve(), onSidechain, hq, settings, 0.9988493699365049f, 0.75);
}

// Combine yields four tests: MainNormal, MainHQ, SidechainNormal and SidechainHQ.
INSTANTIATE_TEST_SUITE_P (Buses, RSQASoftRuveHarnessFaults, ::testing::Combine (::testing::Bool(), ::testing::Bool()),
                          [] (const auto& info) { return std::string (std::get<0> (info.param) ? "Sidechain" : "Main") + (std::get<1> (info.param) ? "HQ" : "Normal"); });

TEST (RSQASoftRuveHarness, ProcessingAllocatesNoMoreThanTheWrapperItself)
{
    auto instance = loadSoftRuve();
    ASSERT_NE (instance, nullptr);
    // An output of the helper. It is streamed after the call has returned, so a failure prints the
    // measured share and not this 0.
    long share = 0;
    EXPECT_EQ (corvane::test::allocationsBeyondTheWrapper (*instance, 3000, share), 0) << "the wrapper's own share is " << share << " per block";
}
} // namespace

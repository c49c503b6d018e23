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
#include <string>
#include <tuple>
#include <vector>

namespace
{
using corvane::test::busesOf;
using corvane::test::byHostNumber;
using corvane::test::hosted;
using corvane::test::ourChunk;

// Callers own the instance and check it for null before use.
std::unique_ptr<juce::AudioPluginInstance> loadRSQA (double rate = 48000.0, int block = 512)
{
    return corvane::test::loadVST3Bundle (CORVANE_RSQA_VST3, rate, block);
}

// Walks the host's list in its own order, finds the product index behind each host number and
// compares the hosted parameter with a local XQVAudioParameter built from the same definition.
// Expected defaults and texts are thus computed in this process instead of being written out 57
// times.
TEST (RSQAHarness, ListsItsParametersByHostNumber)
{
    auto instance = loadRSQA();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    // A lower bound, because the wrapper may add parameters of its own to the host's list. It is
    // an ASSERT since the loop indexes params up to 56.
    ASSERT_GE (params.size(), 57);

    const auto& product = rsqa::product();
    for (int k = 0; k < 57; ++k)
    {
        // The table runs from host number to product index: k = 14 gives index 0, Master On/Off.
        // The focusPosition used in later tests runs the other way, from index to host number.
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
        // One field decides both properties: 1 is stepped and automatable, 2 is not automatable
        // and not reported as discrete. A plain test for non-zero would mix the two cases.
        EXPECT_EQ (p->isDiscrete(), d.discrete == 1);
        EXPECT_EQ (p->isAutomatable(), d.discrete != 2);
        if (d.discrete == 1)
        {
            EXPECT_EQ (p->getNumSteps(), (int) d.numSteps);
        }
        for (float v : { 0.0f, 0.25f, 0.5f, 1.0f, local.getDefaultValue() })
            EXPECT_EQ (p->getText (v, 128), local.getText (v, 128)) << "at " << v;
    }

    // Written-out names and one text, because the loop takes both the order and the expected
    // values from the product's own table. A table changed by mistake could still agree with
    // itself there, but not here.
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
        // Passing the index straight to byHostNumber could find another parameter: index 0 is
        // Master On/Off, but host number 0 is GR Meter Range.
        auto* p = byHostNumber (*instance, rsqa::parameterDefinitions[(size_t) index].focusPosition);
        ASSERT_NE (p, nullptr);
        EXPECT_FALSE (p->isAutomatable()) << index;
    }
    EXPECT_TRUE (byHostNumber (*instance, rsqa::parameterDefinitions[rsqa::HQMode].focusPosition)->isAutomatable());
    EXPECT_TRUE (byHostNumber (*instance, rsqa::parameterDefinitions[rsqa::HQMode].focusPosition)->isDiscrete());
}

// Sets three parameters by host number, reads them from the chunk by index, then loads the state
// into a second instance and reads them by host number again. Two of the three have an index that
// differs from their host number, which tells the two keys apart.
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
    // Just the names that begin with an underscore count, so other attributes of the element do
    // not matter. The count catches surplus keys, the loop after it names each missing index.
    int attributes = 0;
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        attributes += xml->getAttributeName (a).startsWith ("_") ? 1 : 0;
    EXPECT_EQ (attributes, 57);
    for (unsigned i = 0; i < rsqa::numParameters; ++i)
        EXPECT_TRUE (xml->hasAttribute ("_" + juce::String (i))) << i;

    EXPECT_NEAR (xml->getDoubleAttribute ("_3"), rsqa::toNormalised (rsqa::Threshold, -24.0f), 1.0e-6);
    // The fallback of -1 is needed because a missing attribute would otherwise read as 0, the very
    // value expected of a switched-off Master.
    EXPECT_EQ (xml->getDoubleAttribute ("_0", -1.0), 0.0);
    EXPECT_NEAR (xml->getDoubleAttribute ("_30"), rsqa::toNormalised (rsqa::SidechainFreqLow, 2500.0f), 1.0e-6);
    // Nothing has set index 14, VU Meter Ref Level, so it is expected at its plain 0. Host number
    // 14 is Master On/Off, so a chunk keyed by host number would show Master's value in this
    // place.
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
    // Has to hold before bus 1 is touched, since getBus returns null for a bus that does not
    // exist.
    ASSERT_EQ (instance->getBusCount (true), 2);
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 1), juce::AudioChannelSet::stereo());

    using S = juce::AudioChannelSet;
    struct Case { const char* name; S in, out, sidechain; bool supported; };
    // The first refusal is a 5.1 sidechain beside a stereo input, the second a 5.1 output from a
    // stereo input whose sidechain would fit. The two discrete channels agree on all buses and are
    // still refused, so the kind of layout counts and not just the number of channels.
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
    // Built at the first call and shared by reference afterwards. The factory makes a CVN0347DSP
    // in this process, apart from the one inside the bundle. The last two lambdas turn an index
    // into a host number and a plain value into a normalised one, so the signal tests can give
    // settings by index in plain units.
    static const corvane::test::HostedProduct p { CORVANE_RSQA_VST3,
                                                  [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0347DSP> (c, os); },
                                                  rsqa::product().oversamplingFactor,
                                                  rsqa::HQMode,
                                                  [] (int index) { return rsqa::parameterDefinitions[(size_t) index].focusPosition; },
                                                  [] (unsigned index, float plain) { return rsqa::toNormalised (index, plain); } };
    return p;
}

class RSQAHarnessRates : public ::testing::TestWithParam<double>
{
};

TEST_P (RSQAHarnessRates, ReportedLatencyIsTheMeasuredDelayInEveryLayoutHQOnAndOff)
{
    // A click with Compression and Soft Ruve off passes whole.
    corvane::test::expectLatencyIsTheMeasuredDelay (hostedRSQA(), GetParam(), { { rsqa::CompressionOnOff, 0.0f }, { rsqa::SoftRuveOnOff, 0.0f } });
}

// A test name may not contain a dot, so the rate becomes an integer first: 44100.0 gives "44100".
// The rates are whole numbers, so no two names collide.
INSTANTIATE_TEST_SUITE_P (Rates, RSQAHarnessRates, ::testing::Values (9600.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

TEST (RSQAHarness, LoudMaterialStaysUnderTheCeilingTimesTheOutputGainAndPassesUnclampedWhileListening)
{
    corvane::test::expectTheCeilingOnLoudMaterial (hostedRSQA(), 48000.0, 2.0, rsqa::SoftRuveOutput, rsqa::SidechainListen);
}

TEST (RSQAHarness, TogglingHQKeepsTheSettings)
{
    corvane::test::expectHQSwitchesKeepTheSettings (hostedRSQA(), { { rsqa::Threshold, -30.0f }, { rsqa::Ratio, 8.0f },
                                                                  { rsqa::SoftRuveOutput, -9.0f }, { rsqa::SoftRuveDrive, 40.0f } });
}

TEST (RSQAHarness, NonFiniteInputStaysInItsOwnBlockHQOnAndOff)
{
    corvane::test::expectNonFiniteInputStaysInItsBlock (hostedRSQA());
}

class RSQAHarnessFaults : public ::testing::TestWithParam<std::tuple<bool, bool>>
{
};

TEST_P (RSQAHarnessFaults, LeaveEveryLaterBlockFiniteUnderTheCeilingAndBackToItsLevel)
{
    using namespace rsqa;
    // Both members are bool, so exchanging the names would still compile; their order has to match
    // the name generator below.
    const auto [onSidechain, hq] = GetParam();
    // On the sidechain the compressor's detector listens to it.
    std::vector<std::pair<int, float>> defaults, everyStage { { Threshold, -20.0f }, { Ratio, 4.0f }, { MakeupGain, 6.0f },
                                                              { SidechainTilt, 6.0f }, { SidechainFreqLow, 200.0f },
                                                              { SidechainSlopeLow, 100.0f }, { SidechainResonanceLow, 24.0f },
                                                              { SidechainSlopeHigh, 60.0f }, { SidechainResonanceHigh, 12.0f },
                                                              { SoftRuveMode, 2.0f }, { SoftRuveSatSlew, 40.0f }, { SoftRuveDrive, 150.0f },
                                                              { SoftRuveLimiterSlew, 150.0f }, { SoftRuveInput, 6.0f } };
    // Goes through pointers so that the entry lands in the two vectors themselves, before they are
    // handed on. For a fault on the main input "defaults" stays empty and the product runs as
    // loaded.
    if (onSidechain)
        for (auto* s : { &defaults, &everyStage })
            s->push_back ({ SidechainSource, 1.0f });
    for (const auto& settings : { corvane::test::FaultSettings { "defaults", defaults }, corvane::test::FaultSettings { "every stage on", everyStage } })
        corvane::test::expectFaultsLeaveNoTrace (hostedRSQA(), onSidechain, hq, settings, 0.9988493699365049f, 0.75);
}

INSTANTIATE_TEST_SUITE_P (Buses, RSQAHarnessFaults, ::testing::Combine (::testing::Bool(), ::testing::Bool()),
                          [] (const auto& info) { return std::string (std::get<0> (info.param) ? "Sidechain" : "Main") + (std::get<1> (info.param) ? "HQ" : "Normal"); });

TEST (RSQAHarness, ProcessingAllocatesNoMoreThanTheWrapperItself)
{
    // The wrapper copies a channel mapping per bus on every block: measured on the bare
    // plug-in with RSQA's buses. HQ Mode is among the automation.
    auto instance = loadRSQA();
    ASSERT_NE (instance, nullptr);
    // Filled by the helper and used just for the failure text. The message is streamed after the
    // call has returned, so it shows the filled value and not 0.
    long share = 0;
    EXPECT_EQ (corvane::test::allocationsBeyondTheWrapper (*instance, 3000, share), 0) << "the wrapper's own share is " << share << " per block";
}
} // namespace

// Two instances with equal settings get the same input; one has a section switched on, off and on
// again, the other is left alone as the reference. Both run through all three states, so their
// histories stay aligned in time.
TEST (RSQAHarness, SectionsSwitchedOffComeBackAsIfNeverOff)
{
    // Through the bundle, compressing and limiting hard: Master, Compression or Soft Ruve off
    // for a second, then on; once its fade has ended the output is the never-switched
    // instance's, sample for sample. Master off plays the input delayed by the latency.
    const double rate = 48000.0;
    const int block = 512;
    const auto& product = hostedRSQA();
    const auto x = corvane::test::loudMaterial (2, size_t (rate), rate);
    const std::initializer_list<std::pair<int, float>> settings { { rsqa::Threshold, -30.0f }, { rsqa::Ratio, 4.0f },
                                                                  { rsqa::SoftRuveDrive, 200.0f }, { rsqa::SoftRuveInput, 6.0f } };
    for (const int section : { rsqa::MasterOnOff, rsqa::CompressionOnOff, rsqa::SoftRuveOnOff })
    {
        SCOPED_TRACE (section);
        // A new pair for each section, so nothing left over from switching one section can reach
        // the next comparison.
        auto switched = product.prepared (rate, block, 2, false, settings), never = product.prepared (rate, block, 2, false, settings);
        ASSERT_TRUE (switched != nullptr && never != nullptr);
        // The soft-clip section follows what the compressor gives it: off in both here.
        if (section == rsqa::CompressionOnOff)
            for (auto* p : { switched.get(), never.get() })
                product.setPlain (*p, rsqa::SoftRuveOnOff, 0.0f);
        const auto latency = size_t (switched->getLatencySamples());
        // Indexed by instance (0 switched, 1 never), channel and sample. Runs are appended, so
        // each channel ends up with 3 x 48000 = 144000 samples.
        std::vector<std::vector<float>> y[2];
        for (const float state : { 1.0f, 0.0f, 1.0f })
        {
            product.setPlain (*switched, section, state);
            for (int k = 0; k < 2; ++k)
            {
                const auto part = corvane::test::runThrough (k == 0 ? *switched : *never, x);
                y[k].resize (2);
                for (size_t c = 0; c < 2; ++c)
                    y[k][c].insert (y[k][c].end(), part[c].begin(), part[c].end());
            }
        }
        const auto second = x[0].size();
        for (size_t c = 0; c < 2; ++c)
        {
            // The last half second of each run, every fade over.
            EXPECT_TRUE (std::equal (y[0][c].end() - long (second / 2), y[0][c].end(), y[1][c].end() - long (second / 2))) << "channel " << c;
            // Has a body to run for Master alone, over the second half of the off run, i from
            // 72000 to 95999. The input restarted at 48000, so with a latency of L, i = 72000 is
            // compared with x at 24000 - L. L must not exceed 24000, or the unsigned index would
            // wrap. The comparison is exact: Master off has to pass the input bit for bit.
            for (size_t i = second + second / 2; i < 2 * second && section == rsqa::MasterOnOff; ++i)
                ASSERT_EQ (y[0][c][i], x[c][i - second - latency]) << "channel " << c << " sample " << i;
        }
    }
}

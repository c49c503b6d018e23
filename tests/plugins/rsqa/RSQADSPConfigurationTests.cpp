// The DSP wrapper as RSQA's processor configures it, around recording DSPs: the channel
// rule of the link parameters, the sidechain in the wrapper's input, the trims in dB with
// the master switch, HQ swaps keeping every entry, the HQ latency, and RSQA's own DSP base.

#include "dsp/library/CVNSRC.h"
#include "framework/core/XQVAudioProcessor.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "support/ProcessorRuns.h"
#include "RSQARecordingDSP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

namespace
{
using juce::AudioChannelSet;
using juce::XQVAudioProcessor;
using namespace rsqa;
using rsqa::test::activeRecorder;
using rsqa::test::makeRecordingRSQA;
using rsqa::test::RecordingDSP;

/** A processor prepared for in -> out with a sidechain like the input (or mono). */
std::unique_ptr<XQVAudioProcessor> preparedFor (AudioChannelSet in, AudioChannelSet out, double rate = 48000.0, int block = 256)
{
    auto processor = makeRecordingRSQA();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    EXPECT_TRUE (processor->setBusesLayout (layout)) << in.getDescription() << " -> " << out.getDescription();
    processor->prepareToPlay (rate, block);
    EXPECT_FALSE (processor->hasPrepareFailed()) << processor->getLastPrepareError();
    return processor;
}

/** A value for each link parameter that is neither 0 nor its default. */
float linkTestValue (unsigned index)
{
    switch (index)
    {
        case CompLinkMode: return 1.0f;
        case SoftRuveLimiterLink: return 2.0f;
        case CompLinkSideGain: case SoftRuveLinkSideGain: case LFELinkTrim: case CenterLinkTrim: return -6.0f;
        default: return 75.0f;
    }
}

TEST (RSQADSPConfiguration, LinkParametersPassOnlyWhereTheChannelsGiveThemMeaning)
{
    struct Case { const char* name; AudioChannelSet set; std::set<unsigned> passing; };
    const Case cases[] = {
        { "mono", AudioChannelSet::mono(), {} },
        { "stereo", AudioChannelSet::stereo(), { 41, 42, 43, 46, 47 } },
        { "5.1", AudioChannelSet::create5point1(), { 44, 45, 46, 48, 49, 50, 51 } },
        { "quad", AudioChannelSet::quadraphonic(), { 44, 45, 46, 50, 51 } },
        { "LCRS", AudioChannelSet::createLCRS(), { 44, 45, 46, 50, 51 } },
        { "9.0.6", XQVAudioProcessor::channelSetForLayoutCode (22), { 44, 45, 46, 50, 51 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = preparedFor (c.set, c.set);
        auto& wrapper = *processor->getPublicDSP();
        ASSERT_EQ (wrapper.getConfig().numInputChannels, c.set.size());
        for (unsigned i = CompLinkMode; i <= CenterLinkTrim; ++i)
        {
            wrapper.setParameter (i, linkTestValue (i));
            const auto expected = c.passing.count (i) != 0 ? linkTestValue (i) : 0.0f;
            EXPECT_EQ (wrapper.getActive().parameters[i].value, expected) << i;
        }
        // Other parameters never pass through the rule.
        wrapper.setParameter (Threshold, -20.0f);
        EXPECT_EQ (wrapper.getActive().parameters[Threshold].value, -20.0f);
    }
}

TEST (RSQADSPConfiguration, LinkRuleCountsChannelsNotLayouts)
{
    struct Case { int in, out; std::set<unsigned> passing; };
    const Case cases[] = {
        { 3, 3, { 44, 46, 50, 51 } },                      // LCR: no front and back
        { 7, 7, { 44, 45, 46, 48, 49, 50, 51 } },          // 6.1 and the 7.0 sets alike
        { 16, 16, { 44, 45, 46, 48, 49, 50, 51 } },
        { 17, 17, { 46 } },
        { 9, 9, { 44, 45, 46, 50, 51 } },                  // 7.0.2: no LFE
        { 2, 6, { 46 } },                                  // out must equal in
        { 1, 2, { 46 } },
        { 0, 0, { 46 } },
    };
    for (const auto& c : cases)
        for (unsigned i = 40; i <= 52; ++i)
        {
            const auto passes = i < CompLinkMode || i > CenterLinkTrim || c.passing.count (i) != 0;
            EXPECT_EQ (linkParameterValueForLayout (i, 0.5f, c.in, c.out), passes ? 0.5f : 0.0f) << c.in << "/" << c.out << " " << i;
        }
}

TEST (RSQADSPConfiguration, SidechainChannelsFollowTheInputInTheWrappersBuffer)
{
    auto processor = preparedFor (AudioChannelSet::stereo(), AudioChannelSet::stereo());
    auto& wrapper = *processor->getPublicDSP();
    ASSERT_EQ (wrapper.getInputBuffer().numChannels, 4u);

    std::vector<std::vector<float>> main (2, std::vector<float> (64)), sidechain (2, std::vector<float> (64)), out (2, std::vector<float> (64));
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 64; ++i)
        {
            main[ch][i] = 0.1f * float (ch + 1) + 0.001f * float (i);
            sidechain[ch][i] = -0.1f * float (ch + 1) - 0.001f * float (i);
        }
    std::vector<float*> in { main[0].data(), main[1].data() }, sc { sidechain[0].data(), sidechain[1].data() }, o { out[0].data(), out[1].data() };

    auto& recorder = activeRecorder (*processor);
    for (const bool given : { true, false })
    {
        recorder.clearRecord();
        wrapper.processBuffers (in, o, sc, 64, given);
        const auto calls = recorder.recorded();
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].hasSidechain, given);
        ASSERT_EQ (calls[0].sidechainChannels, 2u);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 64; ++i)
                ASSERT_EQ (calls[0].sidechain[ch][i], given ? sidechain[ch][i] : 0.0f) << given << " " << ch << " " << i;
        EXPECT_EQ (out[1][40], main[1][40]);
    }
}

using corvane::test::runConstant;

TEST (RSQADSPConfiguration, TrimsAreDecibelsAndTheMasterSwitchOffLeavesTheDrySignal)
{
    auto processor = preparedFor (AudioChannelSet::stereo(), AudioChannelSet::stereo());
    auto* input = processor->getParameterPointer (PreprocessInputGain);
    auto* output = processor->getParameterPointer (PostprocessOutputGain);
    auto* master = processor->getParameterPointer (MasterOnOff);
    input->setValue (toNormalised (PreprocessInputGain, 6.0f));
    output->setValue (toNormalised (PostprocessOutputGain, -12.0f));

    // 0.4 through +6 dB and -12 dB (the DSP passes its input).
    const auto trimmed = 0.4f * std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_NEAR (runConstant (*processor, 40, 0.4f).back(), trimmed, 1.0e-5f);

    // Off: the bypass fade brings the dry input back, and the trims go to 0 dB meanwhile.
    master->setValue (0.0f);
    const auto off = runConstant (*processor, 40, 0.4f);
    EXPECT_FLOAT_EQ (off.front(), 0.4f);
    EXPECT_FLOAT_EQ (off.back(), 0.4f);

    // On again: the trims start from 0 dB, so the processed signal equals the dry one at
    // first and moves to the trimmed level only as the trims ramp (12 dB in 50 ms).
    master->setValue (1.0f);
    const auto on = runConstant (*processor, 1, 0.4f, 64);
    EXPECT_NEAR (on.front(), 0.4f, 2.0e-3f);
    EXPECT_GT (on.back(), trimmed + 0.05f);
    EXPECT_NEAR (runConstant (*processor, 40, 0.4f).back(), trimmed, 1.0e-5f);
}

/** Every parameter of RSQA set through the processor to a value of its range that is not
    its default (Master On/Off stays on, HQ Mode as asked, Reset Meters off). */
void moveEveryParameter (XQVAudioProcessor& processor)
{
    for (unsigned i = 0; i < numParameters; ++i)
    {
        if (i == MasterOnOff || i == HQMode || i == ResetMeters || i == Apply)
            continue;
        auto* p = processor.getParameterPointer (i);
        p->setValue (p->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
    }
}

TEST (RSQADSPConfiguration, OnlyHQModeSwitchesTheInstanceAndTheNewOneKeepsEveryEntry)
{
    auto processor = preparedFor (AudioChannelSet::stereo(), AudioChannelSet::stereo());
    const auto first = processor->getPublicDSP()->getActiveDSP();
    moveEveryParameter (*processor);
    runConstant (*processor, 2, 0.1f);
    // No parameter but HQ Mode changes the instance.
    EXPECT_EQ (processor->getPublicDSP()->getActiveDSP(), first);
    const auto before = processor->getPublicDSP()->getActive().parameters;

    for (const bool hq : { true, false })
    {
        processor->getParameterPointer (HQMode)->setValue (hq ? 1.0f : 0.0f);
        auto wrapper = processor->getPublicDSP();
        // A worker builds the instance swapped in, which a loaded machine may take long for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while ((wrapper->isActiveHQ() != hq || wrapper->isSwapPending()) && std::chrono::steady_clock::now() < deadline)
        {
            runConstant (*processor, 1, 0.1f);
            juce::Thread::sleep (1);
        }
        ASSERT_EQ (wrapper->isActiveHQ(), hq);
        auto& active = activeRecorder (*processor);
        EXPECT_EQ (active.oversampling, hq ? 2u : 0u);
        for (unsigned i = 0; i < numParameters; ++i)
            EXPECT_EQ (active.parameters[i].value, i == HQMode ? (hq ? 1.0f : 0.0f) : before[i].value) << (hq ? "HQ " : "normal ") << i;
    }
}

/** The converter latency the wrapper's HQ road adds, from converters set up as it does. */
double converterLatency (double rate, int block, unsigned channels)
{
    CVNSRC<double> up, down;
    up.setup (rate, (unsigned) block, 2.0 * rate, channels, 0, 0);
    down.setup (2.0 * rate, 2u * (unsigned) block, rate, channels, 0, 0);
    return up.getLatency() / 2.0 + down.getLatency();
}

TEST (RSQADSPConfiguration, HQLatencyIsHalfTheDSPsAndTheConvertersWhateverTheSidechain)
{
    // Own latencies in internal samples: 5 at the host rate, 26 at twice the rate.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& sidechain : { AudioChannelSet::disabled(), AudioChannelSet::mono(), AudioChannelSet::stereo() })
        {
            SCOPED_TRACE (juce::String (rate) + " " + sidechain.getDescription());
            auto processor = makeRecordingRSQA (5, 26);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (AudioChannelSet::stereo());
            layout.inputBuses.add (sidechain);
            layout.outputBuses.add (AudioChannelSet::stereo());
            ASSERT_TRUE (processor->setBusesLayout (layout));
            processor->getParameterPointer (HQMode)->setValue (1.0f);
            processor->prepareToPlay (rate, 512);
            auto wrapper = processor->getPublicDSP();
            ASSERT_TRUE (wrapper->isActiveHQ());

            const auto expected = (int) (26.0 / 2.0 + converterLatency (rate, 512, 2));
            EXPECT_EQ (wrapper->getReportedLatency(), expected);
            EXPECT_EQ (processor->getLatencySamples(), expected);

            processor->getParameterPointer (HQMode)->setValue (0.0f);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
            while ((wrapper->isActiveHQ() || wrapper->isSwapPending()) && std::chrono::steady_clock::now() < deadline)
            {
                runConstant (*processor, 1, 0.0f, 512);
                juce::Thread::sleep (1);
            }
            ASSERT_FALSE (wrapper->isActiveHQ());
            EXPECT_EQ (wrapper->getReportedLatency(), 5);
        }
}

TEST (RSQADSPConfiguration, RSQAsDSPStartsFromTheDefaultsWithTenMetersAndOneHostMeter)
{
    CVNAbstractDSP::HostConfig config;
    config.maxBlockSize = 128;
    config.sampleRate = 48000.0;
    config.numInputChannels = config.numOutputChannels = 2;
    config.numSidechainChannels = 2;
    for (const unsigned os : { 0u, 2u })
    {
        CVN0347DSP dsp (config, os);
        ASSERT_EQ (dsp.parameters.size(), 57u);
        for (unsigned i = 0; i < 57; ++i)
        {
            const auto& e = dsp.parameters[i];
            EXPECT_EQ (e.value, parameterStepInfos[i].defaultValue) << i;
            EXPECT_EQ (e.previous, e.value) << i;
            EXPECT_TRUE (e.changed) << i;
            EXPECT_FALSE (e.jumpNext || e.wentUp || e.wentDown) << i;
        }
        EXPECT_EQ (dsp.meters->getMeterCount(), 10u);
        EXPECT_EQ (dsp.meters->getFifoSlots(), 46u);
        EXPECT_EQ (dsp.hostMeterValues, std::vector<float> (1, 0.0f));
        EXPECT_EQ (dsp.blockSize, os == 0 ? 128u : 256u);
        EXPECT_EQ (dsp.sampleRate, os == 0 ? 48000.0 : 96000.0);
    }
}
} // namespace

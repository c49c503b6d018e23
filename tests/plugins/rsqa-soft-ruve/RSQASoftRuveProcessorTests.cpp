// RSQA Soft Ruve's descriptor in the framework's processor: the host's list in host-number
// order, everything of ours by index, the chunk by index, the link of the soft-clip gains,
// the AAX meter; and, with a recording DSP, the processor's road as the product configures
// it: buses and sidechain, HQ Mode the only instance switch and never MIDI-learned, Reset
// Meters the wrapper's meter reset, the trims, and the channel rule of the link parameters.

#include "framework/core/MessagePump.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVHostChunk.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "support/ProcessorRuns.h"
#include "support/RealTimeProbe.h"
#include "RSQASoftRuveRecordingDSP.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace
{
using juce::AudioChannelSet;
using juce::XQVAudioParameter;
using juce::XQVAudioProcessor;
using namespace rsqasoftruve;
using rsqasoftruve::test::activeRecorder;
using rsqasoftruve::test::makeRecordingSoftRuve;

// Uses the real DSP. Tests that need to see what reaches the DSP use makeRecordingSoftRuve()
// instead.
std::unique_ptr<XQVAudioProcessor> makeSoftRuve()
{
    return std::make_unique<XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0348DSP> (c, os);
    });
}

TEST (RSQASoftRuveProcessor, HostListsTheParametersByHostNumber)
{
    auto processor = makeSoftRuve();
    EXPECT_EQ (processor->getName(), "RSQA Soft Ruve");
    EXPECT_EQ (processor->getAlternateDisplayNames()[0], "Cvn RSQA Soft Ruve 3");
    const auto& list = processor->getParameters();
    ASSERT_EQ (list.size(), 40);

    for (int k = 0; k < 40; ++k)
    {
        auto* p = dynamic_cast<XQVAudioParameter*> (list[k]);
        ASSERT_NE (p, nullptr);
        // Two numberings meet here: getIndex() is the product's own index, getParameterIndex() the
        // position in the host's list. parameterFocusOrder leads from position to index.
        EXPECT_EQ (p->getIndex(), parameterFocusOrder[(size_t) k]) << k;
        EXPECT_EQ (p->getParameterIndex(), k);
        // The identifier stays the index.
        EXPECT_EQ (p->getParameterID(), juce::String (p->getIndex()));
        // focusPosition is the reverse mapping, so the two tables must be changed together.
        EXPECT_EQ (parameterDefinitions[(size_t) p->getIndex()].focusPosition, k);
    }
    EXPECT_EQ (list[0]->getName (64), "Soft Ruve Saturation On/Off");
    EXPECT_EQ (list[15]->getName (64), "Master On/Off");
    EXPECT_EQ (list[18]->getName (64), "Emphasis Trim");
    EXPECT_EQ (list[39]->getName (64), "Adv Page");

    // Lookup by pointer takes the product's index, not the host position.
    for (unsigned i = 0; i < numParameters; ++i)
        EXPECT_EQ (processor->getParameterPointer (i)->getIndex(), (int) i);
}

TEST (RSQASoftRuveProcessor, ChunkKeepsEveryParameterByIndex)
{
    auto processor = makeSoftRuve();
    processor->getParameterPointer (EmphasisTrim)->setValueNotifyingHost (toNormalised (EmphasisTrim, -48.0f));
    processor->getParameterPointer (EmphasisFreqLow)->setValueNotifyingHost (toNormalised (EmphasisFreqLow, 1230.0f));

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto xml = juce::XQVHostChunk::decode (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);

    // Only attributes with a leading underscore are parameters. Forty distinct names, each index
    // then found among them, leave no room for a stray one.
    std::set<juce::String> names;
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        if (xml->getAttributeName (a).startsWith ("_"))
            names.insert (xml->getAttributeName (a));
    ASSERT_EQ (names.size(), 40u);
    for (unsigned i = 0; i < numParameters; ++i)
        EXPECT_EQ (names.count ("_" + juce::String (i)), 1u) << i;
    // Emphasis Trim has index 25 but host position 18, so finding it under "_25" shows that the
    // chunk does not depend on the host's order. The stored value is normalised.
    EXPECT_NEAR (xml->getDoubleAttribute ("_25"), toNormalised (EmphasisTrim, -48.0f), 1.0e-6);

    // The lock states travel as a JSON text inside the plugin state, with one entry per parameter.
    const auto locks = nlohmann::json::parse (processor->pluginState.getAttribute (juce::XQVPluginState::parameterLockStatesAttribute).toStdString());
    EXPECT_EQ (locks.size(), 40u);

    // A second processor, still at its defaults, proves that the values come from the chunk and
    // not from state left in the first.
    auto other = makeSoftRuve();
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (other->getParameterPointer (EmphasisTrim)->getPlainValue(), -48.0f);
    EXPECT_EQ (other->getParameterPointer (EmphasisFreqLow)->getPlainValue(), 1230.0f);
}

TEST (RSQASoftRuveProcessor, OutputFollowsTheInputInvertedWhileLinked)
{
    auto processor = makeSoftRuve();
    auto* link = processor->getParameterPointer (SoftRuveInOutLink);
    auto* input = processor->getParameterPointer (SoftRuveInput);
    auto* output = processor->getParameterPointer (SoftRuveOutput);

    // With the link still off, moving the input must leave the output at 0.
    input->setValueNotifyingHost (toNormalised (SoftRuveInput, 6.0f));
    EXPECT_EQ (output->getPlainValue(), 0.0f);

    link->setValueNotifyingHost (1.0f);
    // Once linked, each input change sets the output to its negative: 7.5 gives -7.5. The
    // tolerance covers the conversion through normalised values.
    input->setValueNotifyingHost (toNormalised (SoftRuveInput, 7.5f));
    EXPECT_NEAR (output->getPlainValue(), -7.5f, 1.0e-4f);
    input->setValueNotifyingHost (toNormalised (SoftRuveInput, -12.0f));
    EXPECT_NEAR (output->getPlainValue(), 12.0f, 1.0e-4f);
}

TEST (RSQASoftRuveProcessor, AAXPublishesTheGainReductionBehindTheParameters)
{
    // The wrapper type is read while the processor is being built, so it must be set before
    // construction, and put back straight after so that later processors in this run are not made
    // as AAX ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeRecordingSoftRuve();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto& list = aax->getParameters();
    // The 40 parameters keep their positions and the meter comes after them, at position 40, so no
    // parameter number shifts in AAX.
    ASSERT_EQ (list.size(), 41);
    auto* meter = dynamic_cast<juce::AudioParameterFloat*> (list[40]);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getParameterID(), "40");
    EXPECT_EQ (meter->getName (64), "Gain Reduction");
    EXPECT_EQ (meter->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);

    // The meter shows the DSP's value (kept to 0..1); the chunk holds the 40 parameters only.
    aax->prepareToPlay (48000.0, 64);
    auto& recorder = activeRecorder (*aax);
    ASSERT_EQ (recorder.hostMeterValues.size(), 1u);
    // Four channels hold the stereo input and the stereo sidechain.
    juce::AudioBuffer<float> buffer (4, 64);
    juce::MidiBuffer midi;
    for (const auto& [value, shown] : { std::pair { 0.25f, 0.25f }, std::pair { 1.5f, 1.0f }, std::pair { -0.5f, 0.0f } })
    {
        // The DSP's value is set before the block because the processor passes it to the meter
        // while processing.
        recorder.hostMeterValues[0] = value;
        buffer.clear();
        aax->processBlock (buffer, midi);
        // AudioParameterFloat makes getValue() private, hence the cast to the base class, where it
        // is public.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (meter)->getValue(), shown) << value;
    }
    juce::MemoryBlock chunk;
    aax->getStateInformation (chunk);
    const auto xml = juce::XQVHostChunk::decode (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    // "_39" is the last real parameter. A "_40" would mean that the meter had been saved as if it
    // were one.
    EXPECT_TRUE (xml->hasAttribute ("_39"));
    EXPECT_FALSE (xml->hasAttribute ("_40"));
}

using corvane::test::runConstant;
// The arguments are the input, output and sidechain layouts, in that order.
const auto layoutOf = corvane::test::busesOf;

TEST (RSQASoftRuveProcessor, DeclaresInputSidechainAndOutputAndAcceptsASwitchedOffSidechain)
{
    auto processor = makeRecordingSoftRuve();
    ASSERT_EQ (processor->getBusCount (true), 2);
    ASSERT_EQ (processor->getBusCount (false), 1);
    const std::tuple<bool, int, const char*> buses[] = { { true, 0, "Input" }, { false, 0, "Output" }, { true, 1, "Sidechain" } };
    for (const auto& [input, index, name] : buses)
    {
        auto* bus = processor->getBus (input, index);
        EXPECT_EQ (bus->getName(), name);
        EXPECT_EQ (bus->getCurrentLayout(), AudioChannelSet::stereo()) << name;
    }

    using S = AudioChannelSet;
    struct Case { const char* name; S in, out, sidechain; bool supported; };
    // Input and output must match. The sidechain may match them, be mono or be off, but a 5.1
    // sidechain on a stereo main bus is refused.
    const Case cases[] = {
        { "stereo, stereo sidechain", S::stereo(), S::stereo(), S::stereo(), true },
        { "mono, mono sidechain", S::mono(), S::mono(), S::mono(), true },
        { "5.1, mono sidechain", S::create5point1(), S::create5point1(), S::mono(), true },
        { "stereo, sidechain off", S::stereo(), S::stereo(), S::disabled(), true },
        { "stereo into 5.1", S::stereo(), S::create5point1(), S::stereo(), false },
        { "stereo, 5.1 sidechain", S::stereo(), S::stereo(), S::create5point1(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor->checkBusesLayoutSupported (layoutOf (c.in, c.out, c.sidechain)), c.supported) << c.name;

    // Acceptance alone is not enough: the layout is also applied and prepared, and the DSP must be
    // told of zero sidechain channels.
    ASSERT_TRUE (processor->setBusesLayout (layoutOf (S::stereo(), S::stereo(), S::disabled())));
    processor->prepareToPlay (48000.0, 256);
    ASSERT_FALSE (processor->hasPrepareFailed()) << processor->getLastPrepareError();
    EXPECT_EQ (processor->getPublicDSP()->getConfig().numSidechainChannels, 0);
    // The recording DSP passes audio through, so an unchanged 0.3 shows that the missing sidechain
    // does not disturb the main bus.
    EXPECT_EQ (runConstant (*processor, 2, 0.3f).back(), 0.3f);
}

TEST (RSQASoftRuveProcessor, PreparationBuildsHQOnlyAtHQModeOneAndHandsNoTempo)
{
    for (const float hq : { 0.0f, 1.0f })
    {
        auto processor = makeRecordingSoftRuve();
        // HQ Mode is set before preparing, so the right instance is built at once and no later
        // swap is involved.
        processor->getParameterPointer (HQMode)->setValue (hq);
        processor->prepareToPlay (44100.0, 128);
        const auto wrapper = processor->getPublicDSP();
        EXPECT_EQ (wrapper->isActiveHQ(), hq == 1.0f);
        // Oversampling is 2 in HQ and 0 otherwise, where 0 means that the sample rate is left as
        // it is.
        EXPECT_EQ (wrapper->getActive().oversampling, hq == 1.0f ? 2u : 0u);
        EXPECT_EQ (wrapper->getActive().bpm, 0.0);
    }
}

TEST (RSQASoftRuveProcessor, OnlyHQModeSwitchesTheInstanceAndTheNewOneKeepsEveryEntry)
{
    auto processor = makeRecordingSoftRuve();
    processor->prepareToPlay (48000.0, 256);
    const auto first = processor->getPublicDSP()->getActiveDSP();
    for (unsigned i = 0; i < numParameters; ++i)
    {
        // HQ Mode is tested on its own below. The master switch and the meter reset act on the
        // processing itself, so they stay at their defaults.
        if (i == MasterOnOff || i == HQMode || i == ResetMeters)
            continue;
        auto* p = processor->getParameterPointer (i);
        // Each value moves at least 0.3 from its default and across the middle: a default of 0
        // goes to 0.8, one of 0.5 or 1 to 0.2. A replacement instance that fell back to defaults
        // would therefore show.
        p->setValue (p->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
    }
    runConstant (*processor, 2, 0.1f);
    // The same pointer after all those changes means that none of them replaced the instance.
    EXPECT_EQ (processor->getPublicDSP()->getActiveDSP(), first);
    // This is a copy, needed because the instance it comes from is about to be replaced.
    const auto before = processor->getPublicDSP()->getActive().parameters;

    // Both directions are tried, since returning to normal needs a swap just as entering HQ does.
    for (const bool hq : { true, false })
    {
        processor->getParameterPointer (HQMode)->setValue (hq ? 1.0f : 0.0f);
        auto wrapper = processor->getPublicDSP();
        // A worker builds the instance swapped in, which a loaded machine may take long for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        // Both conditions count: the wanted mode must be active and no swap may still be pending.
        // Blocks keep running meanwhile, as they would in a host.
        while ((wrapper->isActiveHQ() != hq || wrapper->isSwapPending()) && std::chrono::steady_clock::now() < deadline)
        {
            runConstant (*processor, 1, 0.1f);
            juce::Thread::sleep (1);
        }
        // If the deadline passed, the test fails here instead of waiting forever.
        ASSERT_EQ (wrapper->isActiveHQ(), hq);
        // The recorder must be fetched again after each swap, because the earlier one belongs to
        // the replaced instance.
        auto& active = activeRecorder (*processor);
        EXPECT_EQ (active.oversampling, hq ? 2u : 0u);
        // Only the HQ Mode entry may differ, following the switch; the rest must equal the copy
        // taken before the first swap.
        for (unsigned i = 0; i < numParameters; ++i)
            EXPECT_EQ (active.parameters[i].value, i == HQMode ? (hq ? 1.0f : 0.0f) : before[i].value) << (hq ? "HQ " : "normal ") << i;
    }
}

TEST (RSQASoftRuveProcessor, AResetMetersPulseResetsTheDSPsMetersOnce)
{
    auto processor = makeRecordingSoftRuve();
    processor->prepareToPlay (48000.0, 256);
    runConstant (*processor, 2, 0.0f);
    auto& recorder = activeRecorder (*processor);
    ASSERT_EQ (recorder.meterResets, 0);

    auto* reset = processor->getParameterPointer (ResetMeters);
    // The parameter goes up and down again before any block runs, so looking at its value at the
    // start of a block would miss the press.
    reset->setValueNotifyingHost (1.0f);
    reset->setValueNotifyingHost (0.0f);
    runConstant (*processor, 1, 0.0f);
    EXPECT_EQ (recorder.meterResets, 1);
    // Further blocks must not repeat a reset that has already been carried out.
    runConstant (*processor, 3, 0.0f);
    EXPECT_EQ (recorder.meterResets, 1);

    // Held at 1 over several blocks, the button still resets once, and letting go adds nothing:
    // the count goes from 1 to 2.
    reset->setValueNotifyingHost (1.0f);
    runConstant (*processor, 3, 0.0f);
    reset->setValueNotifyingHost (0.0f);
    runConstant (*processor, 3, 0.0f);
    EXPECT_EQ (recorder.meterResets, 2);
}

TEST (RSQASoftRuveProcessor, MidiLearnNeverMapsHQMode)
{
    // EmphasisTilt is the control case. Without it, an empty map for HQ Mode could simply mean
    // that learning did not work at all.
    for (const auto target : { HQMode, EmphasisTilt })
    {
        auto processor = makeRecordingSoftRuve();
        processor->prepareToPlay (48000.0, 64);
        processor->midiLearnTarget = (int32_t) target;
        processor->midiLearnActive = true;
        juce::AudioBuffer<float> buffer (4, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        // One controller event, number 20 on channel 1, is what an active learn would bind to the
        // target.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 3);
        processor->processBlock (buffer, midi);
        // The message loop gets time to run before the map is read, so that work handed to the
        // message thread can still show up.
        corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));
        EXPECT_EQ (processor->getMidiMap().empty(), target == HQMode) << target;
    }
}

TEST (RSQASoftRuveProcessor, TrimsAreDecibelsAndTheMasterSwitchOffLeavesTheDrySignal)
{
    auto processor = makeRecordingSoftRuve();
    processor->prepareToPlay (48000.0, 256);
    processor->getParameterPointer (PreprocessInputGain)->setValue (toNormalised (PreprocessInputGain, 6.0f));
    processor->getParameterPointer (PostprocessOutputGain)->setValue (toNormalised (PostprocessOutputGain, -12.0f));

    // The trims add up in decibels: +6 and -12 make -6 dB, a factor of about 0.501, so 0.4 becomes
    // about 0.2005.
    const auto trimmed = 0.4f * std::pow (10.0f, -6.0f / 20.0f);
    // Only the last sample is compared, so a gradual gain change at the start would not matter.
    EXPECT_NEAR (runConstant (*processor, 40, 0.4f).back(), trimmed, 1.0e-5f);

    // Both trims stay set while the master is off, yet 0.4 must come out as 0.4: the dry signal
    // skips them too.
    processor->getParameterPointer (MasterOnOff)->setValue (0.0f);
    const auto off = runConstant (*processor, 40, 0.4f);
    EXPECT_FLOAT_EQ (off.back(), 0.4f);
}

/** A value for each link parameter that is neither 0 nor its default. */
float linkTestValue (unsigned index)
{
    // The gate replaces a blocked value with 0, and a value equal to the default might have been
    // there already. Avoiding both makes a passed value unmistakable.
    switch (index)
    {
        case SoftRuveLimiterLink: return 2.0f;
        case SoftRuveLinkSideGain: case LFELinkTrim: case CenterLinkTrim: return -6.0f;
        default: return 75.0f;
    }
}

TEST (RSQASoftRuveProcessor, TheWrapperGatesTheLinkParametersByTheChannels)
{
    // The numbers in passing are parameter indices; 29 to 34 run from SoftRuveLimiterLink to
    // CenterLinkTrim.
    struct Case { const char* name; AudioChannelSet set; std::set<unsigned> passing; };
    // This rule goes by channel count, not by speakers. Quad therefore passes the centre
    // parameters 33 and 34 although it has no centre channel; the processor itself holds such a
    // control at 0, as LinkControlsTheLayoutCannotUseStayAtZero checks.
    const Case cases[] = {
        { "mono", AudioChannelSet::mono(), {} },
        { "stereo", AudioChannelSet::stereo(), { 29, 30 } },
        { "LCR", AudioChannelSet::createLCR(), { 29, 33, 34 } },
        { "5.1", AudioChannelSet::create5point1(), { 29, 31, 32, 33, 34 } },
        { "7.1", AudioChannelSet::create7point1(), { 29, 31, 32, 33, 34 } },
        { "quad", AudioChannelSet::quadraphonic(), { 29, 33, 34 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeRecordingSoftRuve();
        ASSERT_TRUE (processor->setBusesLayout (layoutOf (c.set, c.set, c.set)));
        processor->prepareToPlay (48000.0, 256);
        ASSERT_FALSE (processor->hasPrepareFailed()) << processor->getLastPrepareError();
        auto& wrapper = *processor->getPublicDSP();
        for (unsigned i = SoftRuveLimiterLink; i <= CenterLinkTrim; ++i)
        {
            // Setting the value on the wrapper directly goes round the processor's own handling of
            // the controls, so the wrapper's gate is tested alone.
            wrapper.setParameter (i, linkTestValue (i));
            // A blocked parameter arrives at the DSP as 0 and is not merely left at its previous
            // value.
            EXPECT_EQ (wrapper.getActive().parameters[i].value, c.passing.count (i) != 0 ? linkTestValue (i) : 0.0f) << i;
        }
        // Other parameters never pass through the rule.
        for (const auto i : { EmphasisBlend, AdvPage, EmphasisTilt })
        {
            wrapper.setParameter (i, 1.0f);
            EXPECT_EQ (wrapper.getActive().parameters[i].value, 1.0f) << i;
        }
    }
}

// The link controls a layout makes meaningless are held at 0 and disabled once the
// processor is prepared on it; the others keep their value.
TEST (RSQASoftRuveProcessor, LinkControlsTheLayoutCannotUseStayAtZero)
{
    using S = AudioChannelSet;
    // The two lists name the controls checked for a layout and need not cover all six: mono, for
    // example, leaves out CenterLinkTrim.
    struct Case { const char* name; S set; std::vector<unsigned> held, free; };
    const Case cases[] = {
        { "mono", S::mono(), { SoftRuveLimiterLink, SoftRuveLinkSideGain, LFELinkAmount, LFELinkTrim, CenterLinkAmount }, {} },
        { "stereo", S::stereo(), { LFELinkAmount, CenterLinkTrim }, { SoftRuveLimiterLink, SoftRuveLinkSideGain } },
        { "quad", S::quadraphonic(), { SoftRuveLinkSideGain, LFELinkAmount, CenterLinkAmount }, { SoftRuveLimiterLink } },
        { "5.1", S::create5point1(), { SoftRuveLinkSideGain }, { SoftRuveLimiterLink, LFELinkAmount, LFELinkTrim, CenterLinkAmount } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeRecordingSoftRuve();
        ASSERT_TRUE (processor->setBusesLayout (layoutOf (c.set, c.set, c.set)));
        // The controls are moved away from 0 before preparing, so a 0 found afterwards must come
        // from the layout rule.
        for (unsigned i = SoftRuveLimiterLink; i <= CenterLinkTrim; ++i)
            processor->getParameterPointer (i)->setValueNotifyingHost (0.7f);
        processor->prepareToPlay (48000.0, 256);

        for (const auto i : c.held)
        {
            EXPECT_EQ (processor->getParameterPointer (i)->getPlainValue(), 0.0f) << i;
            EXPECT_FALSE (processor->getParameterPointer (i)->isEnabled()) << i;
        }
        for (const auto i : c.free)
        {
            // A usable control keeps exactly what 0.7 means in its own range, and stays enabled.
            EXPECT_EQ (processor->getParameterPointer (i)->getPlainValue(), fromNormalisedRounded (i, 0.7f)) << i;
            EXPECT_TRUE (processor->getParameterPointer (i)->isEnabled()) << i;
        }
    }
}

TEST (RSQASoftRuveProcessor, LinkGateCountsChannels)
{
    struct Case { int in, out; std::set<unsigned> passing; };
    // Unequal counts pass only 29, as 6 in and 8 out shows. With equal counts, 30 needs exactly 2
    // channels, 33 and 34 need from 3 to 16, and 31 and 32 pass at 6, 7, 12 and 16 but not at 9.
    // Mono passes nothing, while 0 and 17 channels fall back to 29 alone.
    const Case cases[] = {
        { 1, 1, {} },
        { 1, 2, { 29 } },
        { 2, 2, { 29, 30 } },
        { 2, 1, { 29 } },
        { 3, 3, { 29, 33, 34 } },
        { 6, 6, { 29, 31, 32, 33, 34 } },
        { 6, 8, { 29 } },
        { 7, 7, { 29, 31, 32, 33, 34 } },
        { 9, 9, { 29, 33, 34 } },
        { 12, 12, { 29, 31, 32, 33, 34 } },
        { 16, 16, { 29, 31, 32, 33, 34 } },
        { 17, 17, { 29 } },
        { 0, 0, { 29 } },
    };
    // The loop runs to 44, beyond the last parameter index of 39, because an index outside the
    // link range must come back unchanged whatever it is.
    for (const auto& c : cases)
        for (unsigned i = 0; i < 45; ++i)
        {
            // An index outside 29 to 34 passes regardless of the channels; one inside must be
            // named by the case.
            const auto passes = i < SoftRuveLimiterLink || i > CenterLinkTrim || c.passing.count (i) != 0;
            EXPECT_EQ (linkParameterValueForLayout (i, 0.5f, c.in, c.out), passes ? 0.5f : 0.0f) << c.in << "/" << c.out << " " << i;
        }
}

TEST (RSQASoftRuveProcessor, ItsDSPStartsFromTheDefaultsWithFourMetersAndOneHostMeter)
{
    // The DSP is built directly, without a processor or wrapper, so these are its own starting
    // values.
    CVNAbstractDSP::HostConfig config;
    config.maxBlockSize = 128;
    config.sampleRate = 48000.0;
    config.numInputChannels = config.numOutputChannels = 2;
    config.numSidechainChannels = 2;
    for (const unsigned os : { 0u, 2u })
    {
        CVN0348DSP dsp (config, os);
        ASSERT_EQ (dsp.parameters.size(), 40u);
        for (unsigned i = 0; i < 40; ++i)
        {
            const auto& e = dsp.parameters[i];
            EXPECT_EQ (e.value, parameterStepInfos[i].defaultValue) << i;
            // Every entry starts marked as changed, so the defaults are still due to be taken up
            // and not assumed to be in effect.
            EXPECT_TRUE (e.changed) << i;
        }
        EXPECT_EQ (dsp.meters->getMeterCount(), 4u);
        EXPECT_EQ (dsp.meters->getFifoSlots(), 46u);
        EXPECT_EQ (dsp.hostMeterValues, std::vector<float> (1, 0.0f));
        // The DSP works at the oversampled rate: 48000 stays as it is at 0 and doubles to 96000 at
        // 2.
        EXPECT_EQ (dsp.sampleRate, os == 0 ? 48000.0 : 96000.0);
    }
}

// A host's automation as the wrappers apply it on the audio thread: each changed value set
// and its listeners told, then the block. Neither allocates nor takes a lock there.
TEST (RSQASoftRuveProcessor, AutomatingEveryParameterOnTheAudioThreadNeitherAllocatesNorLocks)
{
    auto processor = makeSoftRuve();
    processor->prepareToPlay (48000.0, 512);
    // The processing buffer is shared by inputs and outputs, so it needs the larger of the two
    // channel counts.
    const int channels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());

    // Listener calls and blocks are counted apart, so a failure shows which of the two allocated
    // or waited.
    corvane::test::RealTimeCounts listener, block;
    std::thread audio ([&]
    {
        // The buffers are created before any probe exists, so their own allocation is not counted.
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        const auto& list = processor->getParameters();
        for (int b = 0; b < 40; ++b)
        {
            buffer.clear();
            for (int k = 0; k < 40; ++k)
            {
                // The host position k is turned into the product's index to leave out three
                // switches. HQ Mode in particular would have a new instance built, which is not
                // what is measured here.
                const auto index = parameterFocusOrder[(size_t) k];
                if (index == MasterOnOff || index == HQMode || index == ResetMeters)
                    continue;
                // Values differ between parameters and from block to block, wrapping below 1: in
                // the first block, position 0 gets 0.37 and position 6 gets 0.048, from 1.048.
                const auto v = std::fmod (0.37f + 0.113f * float (k) + 0.0173f * float (b), 1.0f);
                list[k]->setValue (v);
                // The probe starts after setValue(), so the counts cover the listener call and
                // nothing before it.
                const corvane::test::RealTimeProbe probe;
                processor->parameterManager.audioProcessorParameterChanged (processor.get(), k, v);
                listener += probe.counts();
            }
            const corvane::test::RealTimeProbe probe;
            processor->processBlock (buffer, midi);
            // The first block is run but not counted, which keeps one-time work out of the result;
            // the other 39 are added up.
            if (b > 0)
                block += probe.counts();
        }
    });
    // The counters are plain values written by the audio thread, so they may be read only after it
    // has ended.
    audio.join();

    EXPECT_EQ (listener.heap(), 0) << listener;
    EXPECT_EQ (listener.blocking(), 0) << listener;
    EXPECT_EQ (block.heap(), 0) << block;
    // Where the probe cannot count waits, a zero for the block would prove nothing, so this check
    // is left out there.
    if (corvane::test::RealTimeProbe::countsWaits())
    {
        EXPECT_EQ (block.blocking(), 0) << block;
    }
}
} // namespace

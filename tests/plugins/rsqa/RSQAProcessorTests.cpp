// RSQA's descriptor in the framework's processor: the host's list in host-number order,
// everything of ours by index, the chunk by index, the link of the soft-clip gains; and,
// with a recording DSP, the processor's road as RSQA configures it: buses and sidechain,
// preparation, meter reset, bypass, reset, segment times, MIDI learn and the AAX meter;
// with RSQA's DSP, the AAX meter's value, Apply and the meter blocks of an HQ instance.

#include "framework/core/MessagePump.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVHostChunk.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "support/ProcessorRuns.h"
#include "support/RealTimeProbe.h"
#include "RSQARecordingDSP.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace
{
using juce::AudioChannelSet;
using juce::XQVAudioParameter;
using juce::XQVAudioProcessor;
using namespace rsqa;
using rsqa::test::activeRecorder;
using rsqa::test::makeRecordingRSQA;

// Builds the processor around the real CVN0347DSP, for tests that depend on what the DSP computes.
// Tests that examine the calls reaching the DSP use makeRecordingRSQA instead.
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
        // Two numbers must be kept apart: getIndex is the product's own index, getParameterIndex
        // the position in the host's list. At k = 14 the first is MasterOnOff and the second 14.
        EXPECT_EQ (p->getIndex(), parameterFocusOrder[(size_t) k]) << k;
        EXPECT_EQ (p->getParameterIndex(), k);
        // The identifier stays the index.
        EXPECT_EQ (p->getParameterID(), juce::String (p->getIndex()));
        EXPECT_EQ (parameterDefinitions[(size_t) p->getIndex()].focusPosition, k);
    }
    EXPECT_EQ (list[0]->getName (64), "GR Meter Range");
    EXPECT_EQ (list[14]->getName (64), "Master On/Off");
    EXPECT_EQ (list[56]->getName (64), "Adv Page");

    // getParameterPointer takes the product index, so it is unaffected by the host order and may
    // be used with the enumerators.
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
    // Only attributes starting with an underscore are parameters, so the chunk may carry others
    // without upsetting the count.
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        if (xml->getAttributeName (a).startsWith ("_"))
            names.insert (xml->getAttributeName (a));
    ASSERT_EQ (names.size(), 57u);
    for (unsigned i = 0; i < numParameters; ++i)
        EXPECT_EQ (names.count ("_" + juce::String (i)), 1u) << i;
    // The chunk holds the normalised value, unlike the preset file, which holds the plain one. The
    // small tolerance allows for the way through text.
    EXPECT_NEAR (xml->getDoubleAttribute ("_3"), toNormalised (Threshold, -20.0f), 1.0e-6);

    auto other = makeRSQA();
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The comparison is exact: a value restored into a fresh processor must read as the same plain
    // number and not as a near neighbour.
    EXPECT_EQ (other->getParameterPointer (Threshold)->getPlainValue(), -20.0f);
    EXPECT_EQ (other->getParameterPointer (SidechainFreqLow)->getPlainValue(), 1230.0f);
}

TEST (RSQAProcessor, OutputFollowsTheInputInvertedWhileLinked)
{
    auto processor = makeRSQA();
    auto* link = processor->getParameterPointer (SoftRuveInOutLink);
    auto* input = processor->getParameterPointer (SoftRuveInput);
    auto* output = processor->getParameterPointer (SoftRuveOutput);

    // Moving the input first with the link off shows that the output stays at 0 by itself, so the
    // later changes can only come from the link.
    input->setValueNotifyingHost (toNormalised (SoftRuveInput, 6.0f));
    EXPECT_EQ (output->getPlainValue(), 0.0f);

    link->setValueNotifyingHost (1.0f);
    input->setValueNotifyingHost (toNormalised (SoftRuveInput, 7.5f));
    // On the linear range of -30 to 30, 7.5 normalises to 37.5 / 60 = 0.625. Its inversion is
    // 0.375, which reads as 22.5 - 30 = -7.5.
    EXPECT_NEAR (output->getPlainValue(), -7.5f, 1.0e-4f);
    input->setValueNotifyingHost (toNormalised (SoftRuveInput, -12.0f));
    EXPECT_NEAR (output->getPlainValue(), 12.0f, 1.0e-4f);
}

TEST (RSQAProcessor, AAXPublishesTheGainReductionBehindTheParameters)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeRSQA();
    // The wrapper type is a setting for the next processor to be constructed, so it is put back at
    // once; otherwise processors made later in the same run could take themselves for AAX ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto& list = aax->getParameters();
    ASSERT_EQ (list.size(), 58);
    // The meter comes after the 57 product parameters, at position 57, and its identifier is that
    // number too. It is a plain float parameter and not one of the product's own class.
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
    // A gain of -6 dB is about 0.501, so the constant input of 0.5 has to leave at about 0.2506.
    processor->getParameterPointer (PostprocessOutputGain)->setValueNotifyingHost (toNormalised (PostprocessOutputGain, -6.0f));

    juce::AudioBuffer<float> buffer (channels, 256);
    juce::MidiBuffer midi;
    // 200 blocks of 256 samples are about 1.07 seconds at 48 kHz. Only the last sample is
    // compared, so whatever happens while the values settle does not count.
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

    // The listener and the block are counted apart, so a failure tells which of the two allocated
    // or waited.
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
                // These three are left alone here. The sidechain test further down moves them: HQ
                // Mode and Reset Meters by value, Master On/Off through the host bypass.
                if (index == MasterOnOff || index == HQMode || index == ResetMeters)
                    continue;
                // fmod keeps the value in [0, 1): for k = 10 and b = 0, 0.37 + 1.13 = 1.5 becomes
                // 0.5. The term in b gives each parameter a new value in each block, so the
                // listener has a real change to handle.
                const auto v = std::fmod (0.37f + 0.113f * float (k) + 0.0173f * float (b), 1.0f);
                list[k]->setValue (v);
                // The probe starts after setValue, so only the listener's call is counted. Its
                // scope ends with the loop body, before the block gets a probe of its own.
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
    // Where the probe cannot count waits, a zero would prove nothing, so the check is made only
    // where it can.
    if (corvane::test::RealTimeProbe::countsWaits())
    {
        EXPECT_EQ (block.blocking(), 0) << block;
    }
}
const auto layoutOf = corvane::test::busesOf;

/** A host buffer for the current buses: every input channel (main, then sidechain) holds
    value + channel / 16 + sample / 65536, so each sample says where it came from. */
juce::AudioBuffer<float> markedBuffer (const XQVAudioProcessor& processor, int n)
{
    juce::AudioBuffer<float> buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), n);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, 0.25f + float (ch) / 16.0f + float (i) / 65536.0f);
    // All the terms are sums of binary fractions that fit a float exactly, so tests may compare
    // these samples with equality.
    return buffer;
}

// Each block gets a new buffer with the same marks, because processing writes into it. The buffer
// is allocated here, so this helper must not run inside a real-time probe.
void runBlocks (XQVAudioProcessor& processor, int blocks, int n, bool bypassed = false)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        auto buffer = markedBuffer (processor, n);
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }
}

TEST (RSQAProcessor, DeclaresStereoInputOutputAndSidechain)
{
    auto processor = makeRSQA();
    ASSERT_EQ (processor->getBusCount (true), 2);
    ASSERT_EQ (processor->getBusCount (false), 1);
    const std::tuple<bool, int, const char*> buses[] = { { true, 0, "Input" }, { false, 0, "Output" }, { true, 1, "Sidechain" } };
    for (const auto& [input, index, name] : buses)
    {
        auto* bus = processor->getBus (input, index);
        EXPECT_EQ (bus->getName(), name);
        EXPECT_EQ (bus->getCurrentLayout(), AudioChannelSet::stereo()) << name;
        EXPECT_TRUE (bus->isEnabled()) << name;
    }
    // Both numbers are layout codes, and 1 is the code that the sidechain test below expects for
    // stereo.
    EXPECT_EQ (XQVAudioProcessor::defaultLayoutPair (product()), (std::pair<int32_t, int32_t> { 1, 1 }));
    EXPECT_EQ (processor->getName(), "RSQA");
    EXPECT_EQ (processor->getAlternateDisplayNames()[0], "Cvn RSQA 3");
}

TEST (RSQAProcessor, SidechainSamplesArriveBehindTheInputAndASwitchedOffOneRunsAsNone)
{
    // The count and the code are separate: mono is one channel with code 0, so a missing sidechain
    // needs -1 to differ from it.
    struct Case { AudioChannelSet sidechain; int channels, code; };
    const Case cases[] = { { AudioChannelSet::stereo(), 2, 1 }, { AudioChannelSet::mono(), 1, 0 }, { AudioChannelSet::disabled(), 0, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sidechain.getDescription());
        auto processor = makeRecordingRSQA();
        ASSERT_TRUE (processor->setBusesLayout (layoutOf (AudioChannelSet::stereo(), AudioChannelSet::stereo(), c.sidechain)));
        processor->prepareToPlay (48000.0, 256);
        ASSERT_FALSE (processor->hasPrepareFailed()) << processor->getLastPrepareError();
        const auto& config = processor->getPublicDSP()->getConfig();
        EXPECT_EQ (config.numSidechainChannels, c.channels);
        EXPECT_EQ (config.sidechainLayoutCode, c.code);

        auto& recorder = activeRecorder (*processor);
        // Cleared after preparation, so that the record holds only the one block sent below.
        recorder.clearRecord();
        auto buffer = markedBuffer (*processor, 200);
        ASSERT_EQ (buffer.getNumChannels(), 2 + c.channels);
        // The block is processed in place, so the input is copied first to have something to
        // compare with afterwards.
        const auto host = buffer;
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        const auto calls = recorder.recorded();
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].hasSidechain, c.channels > 0);
        ASSERT_EQ (calls[0].sidechainChannels, (unsigned) c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ (calls[0].sidechain[(size_t) ch][(size_t) i], host.getSample (2 + ch, i)) << ch << " " << i;
        // The main input passes; the sidechain is not mixed in.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (buffer.getSample (ch, 150), host.getSample (ch, 150));
    }
}

TEST (RSQAProcessor, ANewSidechainCountOrCodeBuildsANewWrapper)
{
    auto processor = makeRecordingRSQA();
    processor->prepareToPlay (48000.0, 256);
    const auto stereo = processor->getPublicDSP();
    processor->prepareToPlay (48000.0, 256);
    // Preparing again with nothing changed must keep the wrapper; without this check the
    // inequalities below would also hold if each preparation built a new one.
    EXPECT_EQ (processor->getPublicDSP(), stereo);   // same configuration: reset only

    struct Case { AudioChannelSet sidechain; int channels, code; };
    // Each step differs from the one before it, including the last, which returns to the stereo
    // sidechain that the test began with.
    const Case cases[] = { { AudioChannelSet::mono(), 1, 0 }, { AudioChannelSet::disabled(), 0, -1 }, { AudioChannelSet::stereo(), 2, 1 } };
    auto previous = stereo;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (processor->setBusesLayout (layoutOf (AudioChannelSet::stereo(), AudioChannelSet::stereo(), c.sidechain)));
        processor->prepareToPlay (48000.0, 256);
        const auto wrapper = processor->getPublicDSP();
        EXPECT_NE (wrapper, previous) << c.sidechain.getDescription();
        EXPECT_EQ (wrapper->getConfig().numSidechainChannels, c.channels);
        EXPECT_EQ (wrapper->getConfig().sidechainLayoutCode, c.code);
        EXPECT_EQ (wrapper->getActive().numSidechainChannels, c.channels);
        previous = wrapper;
    }
}

TEST (RSQAProcessor, PreparationBuildsHQOnlyAtHQModeOneAndHandsNoTempo)
{
    for (const float hq : { 0.0f, 1.0f })
    {
        auto processor = makeRecordingRSQA();
        // HQ Mode is set before preparation, because the test is about which instance preparation
        // itself builds and not about a later switch.
        processor->getParameterPointer (HQMode)->setValue (hq);
        processor->prepareToPlay (44100.0, 128);
        const auto wrapper = processor->getPublicDSP();
        EXPECT_EQ (wrapper->isActiveHQ(), hq == 1.0f);
        EXPECT_EQ (wrapper->getActive().oversampling, hq == 1.0f ? 2u : 0u);

        // Nothing follows the host tempo: the DSP keeps its constructor's transport.
        const auto& dsp = wrapper->getActive();
        EXPECT_EQ (dsp.bpm, 0.0);
        EXPECT_EQ (dsp.ppqPosition, 0.0);
        // tempoChanged stays true because no transport was handed over; it would be cleared or
        // accompanied by a tempo if preparation passed one on.
        EXPECT_TRUE (dsp.tempoChanged);
    }
}

TEST (RSQAProcessor, AResetMetersPulseInsideOneBlockResetsOnce)
{
    auto processor = makeRecordingRSQA();
    processor->prepareToPlay (48000.0, 256);
    runBlocks (*processor, 2, 256);
    auto& recorder = activeRecorder (*processor);
    ASSERT_EQ (recorder.meterResets, 0);

    // Press and release between two blocks, as a click in the editor does.
    auto* reset = processor->getParameterPointer (ResetMeters);
    reset->setValueNotifyingHost (1.0f);
    // By the time the next block runs, the value is back at 0. A block that only looked at the
    // current value would miss the press, so the reset has to be remembered from the moment it
    // happened.
    reset->setValueNotifyingHost (0.0f);
    runBlocks (*processor, 1, 256);
    EXPECT_EQ (recorder.meterResets, 1);
    runBlocks (*processor, 3, 256);
    EXPECT_EQ (recorder.meterResets, 1);

    // Held down over several blocks, then released: still one reset per press.
    reset->setValueNotifyingHost (1.0f);
    // Three blocks see the button held down, and the count rises by one only, from 1 to 2. The
    // reset therefore belongs to the press and not to the level.
    runBlocks (*processor, 3, 256);
    reset->setValueNotifyingHost (0.0f);
    runBlocks (*processor, 3, 256);
    EXPECT_EQ (recorder.meterResets, 2);
    EXPECT_EQ (recorder.parameters[ResetMeters].value, 0.0f);
}

/** RSQA with controller 7 mapped to Threshold, the map already on the audio thread. */
std::unique_ptr<XQVAudioProcessor> mappedRecordingRSQA (int block)
{
    auto processor = makeRecordingRSQA();
    processor->prepareToPlay (48000.0, block);
    processor->setMidiMap ({ { { XQVAudioProcessor::MidiMessageType::controller, 7 }, (unsigned) Threshold } });
    // This block lets the audio side take over the new map. It also leaves a call in the record,
    // so a test that counts calls has to clear the record first.
    runBlocks (*processor, 1, block);
    return processor;
}

// Puts one event for controller 7 at each position, with values 30, 50, 70 and so on. The values
// rise, so a test can tell from Threshold which event a segment has already seen.
juce::MidiBuffer controllerAt (std::initializer_list<int> positions)
{
    juce::MidiBuffer midi;
    int value = 10;
    for (const auto p : positions)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value += 20), p);
    return midi;
}

TEST (RSQAProcessor, SegmentsSeeTheBlockTimePlusTheirOffset)
{
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSeconds (12.5);
            info.setIsPlaying (true);
            return info;
        }
    } playHead;

    auto processor = mappedRecordingRSQA (512);
    processor->setPlayHead (&playHead);
    auto& recorder = activeRecorder (*processor);
    recorder.clearRecord();

    auto buffer = markedBuffer (*processor, 512);
    // The events split the 512 samples into 0 to 100, 100 to 300 and 300 to 512, that is 100, 200
    // and 212 samples. The event at 0 opens the first segment and does not produce an empty one
    // before it.
    auto midi = controllerAt ({ 0, 100, 300 });
    processor->processBlock (buffer, midi);

    const auto calls = recorder.recorded();
    ASSERT_EQ (calls.size(), 3u);
    // A segment's time is the block's 12.5 seconds plus its start divided by the sample rate: the
    // second begins 100 / 48000 later, about 2.1 ms.
    const std::pair<unsigned, double> expected[] = { { 100, 12.5 }, { 200, 12.5 + 100.0 / 48000.0 }, { 212, 12.5 + 300.0 / 48000.0 } };
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (calls[k].numSamples, expected[k].first) << k;
        EXPECT_DOUBLE_EQ (calls[k].timeInSeconds, expected[k].second) << k;
    }
    // Each segment carries its own controller value.
    EXPECT_LT (calls[0].entries[Threshold].value, calls[1].entries[Threshold].value);
    EXPECT_LT (calls[1].entries[Threshold].value, calls[2].entries[Threshold].value);
    // The play head is a local object of this test, so the processor is told to let go of it.
    processor->setPlayHead (nullptr);
}

TEST (RSQAProcessor, HostBypassSendsMasterOffInEverySegmentAndResetSendsAllButIt)
{
    auto processor = mappedRecordingRSQA (512);
    auto& recorder = activeRecorder (*processor);
    recorder.clearRecord();

    auto buffer = markedBuffer (*processor, 512);
    auto midi = controllerAt ({ 100, 300 });
    processor->processBlockBypassed (buffer, midi);
    const auto calls = recorder.recorded();
    // Two events inside the block make three segments. The off state must reach each of them,
    // since a segment that took the parameter's own value would let the effect in for part of the
    // block.
    ASSERT_EQ (calls.size(), 3u);
    for (const auto& call : calls)
        EXPECT_EQ (call.entries[MasterOnOff].value, 0.0f);
    // Bypass changes only what is sent to the DSP; the user's parameter keeps its value.
    EXPECT_EQ (processor->getParameterPointer (MasterOnOff)->getPlainValue(), 1.0f);

    // A reset hands every value over but Master On/Off's: the DSP keeps the off it had.
    processor->getParameterPointer (Threshold)->setValue (toNormalised (Threshold, -33.0f));
    processor->getParameterPointer (PostprocessOutputGain)->setValue (toNormalised (PostprocessOutputGain, -4.0f));
    processor->reset();
    // This is a reference into the running DSP, so the last check below, after another block, sees
    // the new value without fetching it again.
    const auto& entries = processor->getPublicDSP()->getActive().parameters;
    EXPECT_EQ (entries[Threshold].value, -33.0f);
    EXPECT_EQ (entries[PostprocessOutputGain].value, -4.0f);
    EXPECT_EQ (entries[MasterOnOff].value, 0.0f);

    // The first normal block sends Master On/Off again, which ends the off state that the reset
    // had left in place.
    runBlocks (*processor, 1, 512);
    EXPECT_EQ (entries[MasterOnOff].value, 1.0f);
}

TEST (RSQAProcessor, MidiLearnNeverMapsHQMode)
{
    // Threshold is the counter-example: it shows that learning works with exactly these steps, so
    // the empty map for HQMode is a refusal and not a failure of the test's own set-up.
    for (const auto target : { HQMode, Threshold })
    {
        auto processor = makeRecordingRSQA();
        processor->prepareToPlay (48000.0, 64);
        processor->midiLearnTarget = (int32_t) target;
        processor->midiLearnActive = true;
        auto buffer = markedBuffer (*processor, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 3);
        processor->processBlock (buffer, midi);
        // Gives messages posted during the block time to be handled before the map is read.
        corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));
        EXPECT_EQ (processor->getMidiMap().empty(), target == HQMode) << target;
    }
}

TEST (RSQAProcessor, AAXMeterFollowsTheDSPsValueAndTheStateStaysAtFiftySeven)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeRecordingRSQA();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (aax->getParameters().size(), 58);

    // A fresh state locks nothing, one flag per product parameter.
    const auto locks = nlohmann::json::parse (aax->pluginState.getAttribute (juce::XQVPluginState::parameterLockStatesAttribute).toStdString());
    ASSERT_EQ (locks.size(), 57u);
    for (unsigned i = 0; i < 57; ++i)
        EXPECT_EQ (locks.at (std::to_string (i)), false) << i;

    // Collects what a host would be told. The test looks at the last value only, so more than one
    // notification in a block does no harm.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } listener;
    auto* meter = aax->getParameters()[57];
    EXPECT_EQ (meter->getDefaultValue(), 0.0f);
    meter->addListener (&listener);

    aax->prepareToPlay (48000.0, 64);
    auto& recorder = activeRecorder (*aax);
    ASSERT_EQ (recorder.hostMeterValues.size(), 1u);
    // Pairs of the DSP's value and the value shown: 1.5 is limited to 1 and -0.5 to 0, while 0.25
    // and 0.625 pass. All are exact in float, so equality may be used.
    for (const auto& [value, shown] : { std::pair { 0.25f, 0.25f }, std::pair { 1.5f, 1.0f }, std::pair { -0.5f, 0.0f }, std::pair { 0.625f, 0.625f } })
    {
        recorder.hostMeterValues[0] = value;
        listener.values.clear();
        runBlocks (*aax, 1, 64);
        EXPECT_EQ (meter->getValue(), shown) << value;
        ASSERT_FALSE (listener.values.empty()) << value;
        EXPECT_EQ (listener.values.back(), shown) << value;
    }
    // The listener is declared after the processor and so is destroyed before it; left registered,
    // the meter would keep a pointer to a dead object.
    meter->removeListener (&listener);

    // The chunk holds the 57 product parameters, not the meter.
    juce::MemoryBlock chunk;
    aax->getStateInformation (chunk);
    const auto xml = juce::XQVHostChunk::decode (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    int attributes = 0;
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        attributes += xml->getAttributeName (a).startsWith ("_") ? 1 : 0;
    EXPECT_EQ (attributes, 57);
    EXPECT_FALSE (xml->hasAttribute ("_57"));
}

TEST (RSQAProcessor, ProcessingWithASidechainAllocatesAndLocksNothing)
{
    auto processor = makeRSQA();
    processor->prepareToPlay (48000.0, 256);
    processor->setMidiMap ({ { { XQVAudioProcessor::MidiMessageType::controller, 1 }, (unsigned) Threshold } });
    // One block runs before counting starts, so that the map and the first block's one-time work
    // are out of the way.
    runBlocks (*processor, 1, 256);
    ASSERT_EQ (processor->getTotalNumInputChannels(), 4);

    auto buffer = markedBuffer (*processor, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    // The fixed seed makes the random sequence the same in each run. What still varies is the
    // timing between the two threads.
    juce::Random random (11);
    auto& params = processor->getParameters();
    auto* hq = processor->getParameterPointer (HQMode);
    auto* reset = processor->getParameterPointer (ResetMeters);

    // A host's audio thread with the message thread running: random automation, HQ Mode
    // toggled (instance swaps), meter resets pressed and released, host bypass now and then.
    corvane::test::RealTimeCounts counts;
    std::atomic<bool> done { false };
    int swaps = 0;
    std::thread audio ([&]
    {
        bool wasHQ = false;
        for (int block = 0; block < 3000; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), random.nextInt (256));
            params[random.nextInt (params.size())]->setValue (random.nextFloat());
            // In 3000 blocks this flips HQ Mode 20 times, in addition to changes from the random
            // automation. The swap is finished with the message thread's help, so not each flip
            // need lead to one.
            if (block % 150 == 0)
                hq->setValue (hq->getValue() < 0.5f ? 1.0f : 0.0f);
            // Pressed in blocks 0, 40, 80 and so on, and released in the block after each, so the
            // reset path is taken many times within the counted calls.
            if (block % 40 == 0)
                reset->setValue (1.0f);
            if (block % 40 == 1)
                reset->setValue (0.0f);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            // The probe begins after the events, values and samples have been prepared, so that
            // only the processor's own work is counted.
            const corvane::test::RealTimeProbe probe;
            if (block % 13 == 0)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
            counts += probe.counts();

            const bool isHQ = processor->getPublicDSP()->isActiveHQ();
            swaps += isHQ != wasHQ ? 1 : 0;
            wasHQ = isHQ;
            // A short pause after some blocks leaves the message thread time to prepare instances;
            // without it the loop could end before enough swaps had taken place.
            if (block % 10 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
    });
    // The test thread acts as the message thread here and must keep handling messages while the
    // audio runs. The wait ends when the flag is set or after 60 seconds, and join then makes
    // swaps and counts readable without a lock.
    corvane::test::pumpMessagesUntil ([&] { return done.load(); }, std::chrono::milliseconds (60000));
    audio.join();
    // A lower bound, because the number of swaps depends on timing. It guards the zero counts
    // below from passing merely because no swap took place.
    EXPECT_GE (swaps, 4);
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_EQ (counts.blocking(), 0) << counts;
}

//==============================================================================
// With RSQA's own DSP.

CVN0347DSP& activeRSQA (XQVAudioProcessor& processor)
{
    // The cast is unchecked, so this may be used only with a processor whose factory makes a
    // CVN0347DSP, as makeRSQA does.
    return static_cast<CVN0347DSP&> (processor.getPublicDSP()->getActive());
}

/** n samples of a sine on both main channels, the sidechain silent. */
void runTone (XQVAudioProcessor& processor, int blocks, int n, float amplitude, double rate = 48000.0)
{
    juce::AudioBuffer<float> buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), n);
    juce::MidiBuffer midi;
    // The phase is counted in samples and kept between calls, so that consecutive calls continue
    // one sine with no jump at the join. It is also shared between tests, and none may rely on
    // starting at zero.
    static double phase = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < n; ++i, phase += 1.0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, amplitude * float (std::sin (2.0 * M_PI * 440.0 * phase / rate)));
        processor.processBlock (buffer, midi);
    }
}

TEST (RSQAProcessor, AAXMeterIsOneMinusTheTotalGainReductionAsAGainAndZeroInSilence)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeRSQA();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto* meter = aax->getParameters()[57];
    ASSERT_EQ (dynamic_cast<juce::AudioParameterFloat*> (meter)->getParameterID(), "57");
    aax->prepareToPlay (48000.0, 256);

    runTone (*aax, 100, 256, 0.0f);
    EXPECT_EQ (meter->getValue(), 0.0f);

    aax->getParameterPointer (Threshold)->setValueNotifyingHost (toNormalised (Threshold, -24.0f));
    // Input gain is raised so that the limiter can take part as well, since the meter is to show
    // the sum of both reductions.
    aax->getParameterPointer (SoftRuveInput)->setValueNotifyingHost (toNormalised (SoftRuveInput, 18.0f));
    for (int b = 0; b < 40; ++b)
    {
        runTone (*aax, 5, 256, 0.7f);
        const auto& m = activeRSQA (*aax).hostMeters;
        ASSERT_LT (m.compressorGainReduction, 0.0f);
        // The two reductions are negative decibels and are added before conversion: -2 and -4 make
        // -6, a gain of 0.501, and the meter shows 0.499.
        const auto expected = 1.0 - std::pow (10.0, (m.limiterGainReduction + m.compressorGainReduction) / 20.0);
        EXPECT_NEAR (meter->getValue(), expected, 1.0e-5) << b;
    }
    // 0.3 corresponds to about 3.1 dB of reduction, so the agreement above was tested with a
    // reading well away from zero.
    EXPECT_GT (meter->getValue(), 0.3f);
}

TEST (RSQAProcessor, ApplySetsMakeupGainToTheSuggestionOnceThereIsOne)
{
    auto processor = makeRSQA();
    processor->prepareToPlay (48000.0, 512);
    auto* apply = processor->getParameterPointer (Apply);
    auto* makeup = processor->getParameterPointer (MakeupGain);
    // Apply is momentary, so a press consists of both edges; leaving it at 1 would give the next
    // press no rising edge.
    const auto press = [&]
    {
        apply->setValueNotifyingHost (1.0f);
        apply->setValueNotifyingHost (0.0f);
    };

    // Silence from the start: no suggestion, nothing changes.
    runTone (*processor, 100, 512, 0.0f);
    press();
    // Without a suggestion the press must leave the gain alone and not write a zero or an
    // undefined number over it.
    EXPECT_EQ (makeup->getPlainValue(), 0.0f);

    processor->getParameterPointer (Threshold)->setValueNotifyingHost (toNormalised (Threshold, -36.0f));
    processor->getParameterPointer (Ratio)->setValueNotifyingHost (toNormalised (Ratio, 4.0f));
    runTone (*processor, 400, 512, 0.5f);
    const auto suggested = activeRSQA (*processor).hostMeters.suggestedMakeup();
    ASSERT_TRUE (suggested.has_value());
    // A sine of 0.5 peaks at about -6 dB, 30 dB above the threshold. A plain 4:1 curve takes away
    // 30 × 3 / 4 = 22.5 dB, so 10 is a loose bound that leaves room for detector and timing.
    EXPECT_GT (*suggested, 10.0f);
    press();
    EXPECT_NEAR (makeup->getPlainValue(), *suggested, 1.0e-3f);
    // The DSP hears of it with the next block.
    runTone (*processor, 1, 512, 0.5f);
    EXPECT_NEAR (activeRSQA (*processor).parameters[MakeupGain].value, *suggested, 1.0e-3f);
}

TEST (RSQAProcessor, InHQEveryMeterBlockArrivesWholeAtTheDSPRate)
{
    auto processor = makeRSQA();
    processor->getParameterPointer (HQMode)->setValueNotifyingHost (1.0f);
    processor->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (processor->getPublicDSP()->isActiveHQ());

    // What a sketch learns of the running DSP sizes its slots.
    const auto& record = processor->uiParams[1].read();
    ASSERT_NE (record.meters, nullptr);
    // HQ runs the DSP at twice the host's rate, so a block of 512 at 48000 becomes 1024 at 96000.
    // Slots sized for the host's block would hold only half of it.
    EXPECT_EQ (record.dspBlockSize, 1024);
    EXPECT_EQ (record.dspSampleRate, 96000.0);
    auto& hub = *record.meters;
    std::map<unsigned, unsigned> samples;
    for (const unsigned m : { SidechainMeter, VUMeter, SidechainSignalMeter })
    {
        // The payload gives the sample type, channel count and capacity from the DSP's sizes. The
        // subscription has to use the matching type, hence the two branches below.
        const auto p = meterPayload (m, 0, (uint32_t) record.dspBlockSize, (uint32_t) record.numOutputChannels);
        // m is captured by value because the listener runs after the loop has moved on; samples is
        // captured by reference and outlives the dispatch.
        const auto listener = [&samples, m] (const MeterData& d)
        {
            if (auto* f = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>*> (&d))
                samples[m] = f->numSamples;
            else if (auto* g = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<double>*> (&d))
                samples[m] = g->numSamples;
        };
        if (p.kind == MeterPayload::doubleAudio)
            hub.subscribe<SharedMeterTypes::CVNAudioBufferMeter<double>> (m, 0, listener, p.channels, p.capacity);
        else
            hub.subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (m, 0, listener, p.channels, p.capacity);
    }
    hub.setDisabled (false);
    processor->getParameterPointer (VUMeterMode)->setValueNotifyingHost (toNormalised (VUMeterMode, 2.0f));
    runTone (*processor, 4, 512, 0.3f);
    // The listeners are called from here, after the audio has run, so the map is filled on the
    // test's own thread.
    hub.dispatch();
    for (const unsigned m : { SidechainMeter, VUMeter, SidechainSignalMeter })
        EXPECT_EQ (samples[m], 1024u) << m;
}
} // namespace

namespace
{
// One processor is prepared at four rates in turn: HQ possible, only the normal instance possible,
// nothing possible, and HQ again. Reusing it is the point, since latency and text must follow each
// preparation and keep nothing from the one before.
TEST (RSQAProcessor, WhereHQCannotRunTheNormalInstanceRunsAndTheHostHearsItsLatency)
{
    // Under 10 kHz the saturation's converters refuse the oversampled rates: HQ Mode on
    // changes nothing there and its text says so; where preparation fails altogether the
    // silent processor reports no latency.
    auto processor = makeRSQA();
    auto* hq = processor->getParameterPointer (HQMode);
    hq->setValueNotifyingHost (1.0f);
    processor->prepareToPlay (48000.0, 256);
    ASSERT_FALSE (processor->hasPrepareFailed()) << processor->getLastPrepareError();
    EXPECT_TRUE (processor->getPublicDSP()->isHQAvailable());
    const int hqLatency = processor->getLatencySamples();
    EXPECT_EQ (hqLatency, processor->getPublicDSP()->getReportedLatency());
    EXPECT_EQ (hq->getText (1.0f, 64), "On");

    processor->prepareToPlay (9600.0, 256);
    ASSERT_FALSE (processor->hasPrepareFailed()) << processor->getLastPrepareError();
    const auto& wrapper = *processor->getPublicDSP();
    EXPECT_FALSE (wrapper.isHQAvailable());
    EXPECT_FALSE (wrapper.isActiveHQ());
    // With HQ on but not available, the host must hear the latency of the instance that actually
    // runs, which is the normal one.
    EXPECT_EQ (processor->getLatencySamples(), wrapper.getLatencySamples (wrapper.getActiveDSP()));
    EXPECT_GT (processor->getLatencySamples(), 0);
    EXPECT_EQ (hq->getText (1.0f, 64), "On (not at this rate)");
    // The remark is added to both states, so the user learns of the limit before switching HQ on.
    EXPECT_EQ (hq->getText (0.0f, 64), "Off (not at this rate)");

    processor->prepareToPlay (4000.0, 256);
    EXPECT_TRUE (processor->hasPrepareFailed());
    EXPECT_EQ (processor->getLatencySamples(), 0);

    // A failed preparation must not stick: the first rate brings back the same latency and the
    // plain text.
    processor->prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor->getLatencySamples(), hqLatency);
    EXPECT_EQ (hq->getText (1.0f, 64), "On");
}
} // namespace

#include "framework/core/XQVAudioProcessor.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"
#include "MessagePump.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using juce::AudioChannelSet;
using juce::XQVAudioProcessor;

std::unique_ptr<XQVAudioProcessor> makeTK27()
{
    // The wrapper calls this factory whenever it needs an instance and passes the mode in os,
    // where 0 stands for normal mode.
    return std::make_unique<XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
}

/** A DSP with TK27's parameters that passes its input through delayed by a latency of its
    own (in samples at the host rate, per mode), so the wrapper's timing shows plainly. */
class DelayingDSP : public CVNAbstractDSP
{
public:
    // The latency is given at the host rate but the ring runs at the DSP's own rate, so it is
    // multiplied by the oversampling factor: 40 host samples at a factor of 2 become a delay of
    // 80. The ring is longer than the delay, which keeps the read position from wrapping onto the
    // write position for any delay above 0.
    DelayingDSP (const HostConfig& c, unsigned os, int hostLatency)
        : CVNAbstractDSP (c, os, tk27::parameterStepInfos.data(), tk27::numParameters, 8,
                          [] (unsigned index, float x) { return tk27::roundToStep (index, x, 0); },
                          [] (unsigned index, float x) { return tk27::toNormalised (index, x); }),
          delay (hostLatency * (os == 0 ? 1 : static_cast<int> (os))),
          ringLength (static_cast<unsigned> (delay) + blockSize + 1),
          rings (static_cast<size_t> (std::max (1, numOutputChannels)), std::vector<float> (ringLength, 0.0f))
    {
    }

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>&, unsigned n, bool) noexcept override
    {
        n = std::min (n, blockSize);
        const auto numOut = std::min (static_cast<size_t> (output.numChannels), rings.size());
        for (size_t ch = 0; ch < numOut; ++ch)
        {
            // An input with fewer channels than the output repeats its last channel. The check for
            // 0 channels comes first because numChannels - 1 would otherwise wrap round to a huge
            // index; without input the ring is fed silence.
            const float* in = input.numChannels == 0 ? nullptr : input.channels[std::min (ch, static_cast<size_t> (input.numChannels) - 1)];
            auto& ring = rings[ch];
            float* out = output.channels[ch];
            auto w = writePosition;
            // ringLength is added before the subtraction so the unsigned sum stays at or above 0.
            // With a delay of 10 and a ring of 75, writing starts at 0 and reading at 65; the read
            // position wraps to 0 ten samples later, which is when the first input sample comes
            // out.
            auto r = (writePosition + ringLength - static_cast<unsigned> (delay)) % ringLength;
            for (unsigned i = 0; i < n; ++i)
            {
                // Writing before reading lets a delay of 0, where both positions are equal, return
                // the current sample. It also takes the input sample out before the output
                // overwrites it when both share memory.
                ring[w] = in != nullptr ? in[i] : 0.0f;
                out[i] = ring[r];
                w = w + 1 == ringLength ? 0 : w + 1;
                r = r + 1 == ringLength ? 0 : r + 1;
            }
        }
        // Moves on once per block, after the channel loop, since each channel has to start from
        // the same position.
        writePosition = (writePosition + n) % ringLength;
    }

    // Clears the delayed audio too, so nothing from before the reset comes out after it.
    void reset() noexcept override
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        writePosition = 0;
        CVNAbstractDSP::reset();
    }

    // Counted at the DSP's rate, with the oversampling factor included; the tests expect the
    // wrapper to report it at the host rate.
    int getLatencySamples() const noexcept override { return delay; }

private:
    // The declaration order matters: members are initialised in this order, ringLength is computed
    // from delay, and rings is sized by ringLength.
    int delay;
    unsigned ringLength, writePosition = 0;
    std::vector<std::vector<float>> rings;
};

/** The wrapper around a DSP that only delays: by normal in normal mode, hq in HQ mode. */
std::unique_ptr<XQVAudioProcessor> makeDelaying (int normal, int hq)
{
    // The two latencies are captured by value because the factory outlives this call and runs
    // again for later preparations and mode switches.
    return std::make_unique<XQVAudioProcessor> (tk27::product(), [normal, hq] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<DelayingDSP> (c, os, os == 0 ? normal : hq);
    });
}

// Builds a layout with one input and one output bus; the sidechain test appends its second input
// bus to the result.
juce::AudioProcessor::BusesLayout layoutOf (AudioChannelSet in, AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

TEST (XQVAudioProcessor, LayoutCodesRoundTripAndIgnoreChannelOrder)
{
    for (int code = 0; code <= 24; ++code)
    {
        const auto set = XQVAudioProcessor::channelSetForLayoutCode (code);
        EXPECT_EQ (XQVAudioProcessor::layoutCodeForChannelSet (set), code) << code;
        EXPECT_EQ (set.size(), tk27::channelLayoutSizes.at (code)) << code;
    }
    // Layouts without a code give -1, and a code past the last one, 24, gives the disabled set, so
    // neither direction needs a valid argument.
    EXPECT_EQ (XQVAudioProcessor::layoutCodeForChannelSet (AudioChannelSet::disabled()), -1);
    EXPECT_EQ (XQVAudioProcessor::layoutCodeForChannelSet (AudioChannelSet::discreteChannels (3)), -1);
    EXPECT_EQ (XQVAudioProcessor::channelSetForLayoutCode (25), AudioChannelSet::disabled());

    // Same channel types in another order name the same layout.
    const auto reversed = AudioChannelSet::channelSetWithChannels ({ AudioChannelSet::right, AudioChannelSet::left });
    // A channel set stores which types are present and not their order, so right and left give
    // plain stereo, code 1.
    EXPECT_EQ (XQVAudioProcessor::layoutCodeForChannelSet (reversed), 1);
}

TEST (XQVAudioProcessor, TK27AcceptsMonoOrStereoIntoStereoOnly)
{
    auto processor = makeTK27();

    struct Case { AudioChannelSet in, out; bool supported; };
    // Layouts are compared by channel type and not just by count: two discrete channels are
    // refused although stereo, with the same count, is accepted.
    const Case cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::mono(), AudioChannelSet::mono(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::discreteChannels (2), AudioChannelSet::stereo(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    EXPECT_EQ (processor->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor->getParameters().size(), 71);
    EXPECT_EQ (processor->getName(), "TK27");
}

TEST (XQVAudioProcessor, FrameRateCodes)
{
    using FR = juce::AudioPlayHead::FrameRate;
    struct Case { FR rate; int code; };
    // The pull-down and drop flags take part in the choice of code, and a base rate without a code
    // of its own, 23 here, gives 0.
    const Case cases[] = {
        { FR().withBaseRate (30).withPullDown().withDrop(), 5 },
        { FR().withBaseRate (25), 3 },
        { FR().withBaseRate (24).withPullDown(), 1 },
        { FR().withBaseRate (24).withDrop(), 2 },
        { FR().withBaseRate (60).withDrop(), 14 },
        { FR().withBaseRate (120).withPullDown(), 16 },
        { FR().withBaseRate (50).withDrop(), 10 },
        { FR().withBaseRate (23), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (XQVAudioProcessor::HostData::frameRateCode (c.rate), c.code) << c.rate.getBaseRate();
}

TEST (XQVAudioProcessor, SegmentsSplitAtMappedPositions)
{
    juce::XQVMidiSegments s;
    // Each change is a sample position, a value and a parameter index. They are added out of order
    // here, 300 before 100, to show that the segments still come out by position.
    s.add (300, 0.3f, 2);
    s.add (100, 0.1f, 2);
    s.add (100, 0.2f, 3);

    std::vector<std::tuple<uint32_t, uint32_t, size_t>> seen;
    s.forEachSegment (512, [&] (uint32_t start, uint32_t length, const juce::XQVMidiSegments::Change* first, size_t n)
    {
        seen.emplace_back (start, length, n);
        if (start == 100)
        {
            EXPECT_EQ (first[0].value, 0.1f);   // arrival order kept
            EXPECT_EQ (first[1].value, 0.2f);
        }
    });
    // The segments cover the block without gaps: 0 to 99 with no change, 100 to 299 led by the two
    // changes at 100, and 300 to 511 led by the last, whose length is 512 - 300 = 212.
    const std::vector<std::tuple<uint32_t, uint32_t, size_t>> expected { { 0, 100, 0 }, { 100, 200, 2 }, { 300, 212, 1 } };
    EXPECT_EQ (seen, expected);

    s.clear();
    s.add (0, 1.0f, 0);
    seen.clear();
    // A block of length 0 still yields one empty segment, so a change at position 0 is handed to
    // the callback and not lost.
    s.forEachSegment (0, [&] (uint32_t start, uint32_t length, const juce::XQVMidiSegments::Change*, size_t n) { seen.emplace_back (start, length, n); });
    EXPECT_EQ (seen, (std::vector<std::tuple<uint32_t, uint32_t, size_t>> { { 0, 0, 1 } }));
}

TEST (XQVAudioProcessor, BeforePreparationAudioPassesAndAfterAFailedOneItIsSilent)
{
    auto processor = makeTK27();
    juce::AudioBuffer<float> buffer (2, 64);
    // A new AudioBuffer holds undefined samples, so it is zeroed before the single marker sample
    // goes in.
    buffer.applyGain (0.0f);
    buffer.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);

    // A rate the DSP refuses and a block size of 0: no exception reaches the host.
    for (const auto& [rate, block] : { std::pair { 4000.0, 64 }, std::pair { 48000.0, 0 } })
    {
        EXPECT_NO_THROW (processor->prepareToPlay (rate, block));
        EXPECT_TRUE (processor->hasPrepareFailed());
        EXPECT_FALSE (processor->getLastPrepareError().isEmpty());
        buffer.setSize (2, 64);
        // The marker is set again for each case because the previous block was silenced in place;
        // a leftover pass-through would show up as a magnitude of 0.5.
        buffer.setSample (0, 3, 0.5f);
        processor->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    }

    processor->prepareToPlay (48000.0, 64);
    // A successful preparation clears both the flag and the error text of the failed one before
    // it.
    EXPECT_FALSE (processor->hasPrepareFailed());
    EXPECT_TRUE (processor->getLastPrepareError().isEmpty());

    // A failed re-preparation keeps neither the old DSP nor its buffers.
    EXPECT_NO_THROW (processor->prepareToPlay (4000.0, 4096));
    EXPECT_TRUE (processor->hasPrepareFailed());
    EXPECT_EQ (processor->getPublicDSP(), nullptr);
    buffer.setSize (2, 4096);
    // Sample 4000 lies far beyond the 64 samples of the last good preparation, so this shows that
    // silence covers the whole block the host passes and not just the length once prepared.
    buffer.setSample (1, 4000, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 4096), 0.0f);
}

/** Runs blocks of a constant input; returns the output of the last one. */
juce::AudioBuffer<float> runBlocks (XQVAudioProcessor& p, int blocks, int size, float value, bool bypassed = false)
{
    juce::AudioBuffer<float> buffer (2, size);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // Processing works in place, so the input is filled in again before each block; otherwise
        // the second block would be fed the output of the first.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, size);
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
    }
    return buffer;
}

TEST (XQVAudioProcessor, PassesAudioDelayedByTheReportedLatency)
{
    auto processor = makeDelaying (10, 30);
    processor->prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor->getLatencySamples(), 10);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // An impulse in sample 0 has to come out at sample 10, the latency reported to the host. The
    // opposite signs on the two channels would reveal a swap or a mix between them.
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, -1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), i == 10 ? 1.0f : 0.0f) << i;
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), i == 10 ? -1.0f : 0.0f) << i;
    }
}

TEST (XQVAudioProcessor, BlocksLongerThanPreparedRunInPieces)
{
    auto processor = makeDelaying (0, 0);
    // Prepared for 64 samples, the wrapper has to cut the 200 into pieces starting at 0, 64, 128
    // and 192, the last one 8 long. The rising ramp gives each sample its own value, so a dropped,
    // repeated or misplaced piece fails.
    processor->prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 200);
    for (int i = 0; i < 200; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.001f * (float) i);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    for (int i = 0; i < 200; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), 0.001f * (float) i) << i;

    // A mapped change inside the third piece moves its parameter from its own sample.
    processor->setMidiMap ({ { { XQVAudioProcessor::MidiMessageType::controller, 7 }, tk27::PostprocessOutputGain } });
    runBlocks (*processor, 1, 64, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 200);
    // Sample 150 is offset 22 of the piece from 128 to 191. If the event were placed by its offset
    // from the wrong piece, or at a piece boundary, the gain would already have moved at sample
    // 149 or would not have moved by 151.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 150);
    processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 149), 1.0f);
    EXPECT_LT (buffer.getSample (0, 151), 1.0f);
}

TEST (XQVAudioProcessor, SamePreparationOnlyResets)
{
    auto processor = makeTK27();
    processor->prepareToPlay (48000.0, 128);
    const auto first = processor->getPublicDSP();
    // The same rate and block size keep the existing instance; a new rate, as below, needs a new
    // one.
    processor->prepareToPlay (48000.0, 128);
    EXPECT_EQ (processor->getPublicDSP(), first);
    processor->prepareToPlay (44100.0, 128);
    EXPECT_NE (processor->getPublicDSP(), first);
}

TEST (XQVAudioProcessor, HQModeAtPreparationBuildsTheHQInstance)
{
    auto processor = makeDelaying (5, 40);
    auto* hq = processor->getParameterPointer (tk27::HQMode);
    // Set before preparation, so the HQ instance is built right there and is active when
    // prepareToPlay returns, without the swap in the background that a change during playback goes
    // through.
    hq->setValue (1.0f);
    processor->prepareToPlay (48000.0, 64);
    EXPECT_TRUE (processor->getPublicDSP()->isActiveHQ());
    EXPECT_EQ (processor->getLatencySamples(), 40);
}

TEST (XQVAudioProcessor, MappedControllerChangesTheParameterFromItsSample)
{
    auto processor = makeDelaying (0, 0);
    processor->prepareToPlay (48000.0, 512);

    // Controller 7 drives the output trim; its value at sample 100 must reach the DSP
    // from sample 100 on.
    processor->setMidiMap ({ { { XQVAudioProcessor::MidiMessageType::controller, 7 }, tk27::PostprocessOutputGain } });
    runBlocks (*processor, 1, 512, 0.0f);   // hands the map to the audio thread

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The controller's 0 to 127 spans the parameter's whole range: 0 lands on -30 dB, and 127 on
    // 30 dB as the MIDI learn test shows.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 100);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 512);
    processor->processBlock (buffer, midi);

    // Samples 99 and 101 are checked, one on each side of the event, because the gain ramps from
    // sample 100 and its exact value there is not part of the rule.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 99), 1.0f);
    EXPECT_LT (buffer.getSample (0, 101), 1.0f);   // ramping down towards -30 dB
    EXPECT_FLOAT_EQ (processor->getParameterPointer (tk27::PostprocessOutputGain)->getPlainValue(), -30.0f);
}

TEST (XQVAudioProcessor, MidiLearnMapsTheNextUnmappedEventButNeverHQMode)
{
    auto processor = makeTK27();
    processor->prepareToPlay (48000.0, 64);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
    juce::AudioBuffer<float> buffer (2, 64);

    processor->midiLearnActive = true;
    processor->midiLearnTarget = (int) tk27::HQMode;
    processor->processBlock (buffer, midi);
    // The map is expected to stay empty, so there is no condition to wait for; pumping for 50 ms
    // gives a wrongly posted job time to arrive.
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));
    EXPECT_TRUE (processor->getMidiMap().empty());

    // Only the target changes here: learning is still active because the refused HQ Mode event did
    // not use it up.
    processor->midiLearnTarget = (int) tk27::PostprocessOutputGain;
    {
        // The learned key goes to the message thread in a job that holds it in place.
        const corvane::test::RealTimeProbe probe;
        processor->processBlock (buffer, midi);
        EXPECT_EQ (probe.counts().heap(), 0) << probe.counts();
        EXPECT_EQ (probe.counts().blocking(), 0) << probe.counts();
    }
    // The learned event also sets its parameter within the same block, with 127 giving the top of
    // the range, while the map entry follows later on the message thread.
    EXPECT_FLOAT_EQ (processor->getParameterPointer (tk27::PostprocessOutputGain)->getPlainValue(), 30.0f);
    corvane::test::pumpMessagesUntil ([&] { return ! processor->getMidiMap().empty(); });

    const auto map = processor->getMidiMap();
    ASSERT_EQ (map.size(), 1u);
    EXPECT_EQ (map.begin()->first, (XQVAudioProcessor::MidiMapKey { XQVAudioProcessor::MidiMessageType::controller, 20 }));
    EXPECT_EQ (map.begin()->second, (unsigned) tk27::PostprocessOutputGain);
}

TEST (XQVAudioProcessor, StateRoundTripKeepsParametersAndMidiMap)
{
    auto first = makeTK27();
    first->getParameterPointer (tk27::Feedback)->setValue (0.25f);
    first->setMidiMap ({ { { XQVAudioProcessor::MidiMessageType::controller, 74 }, 16u }, { { XQVAudioProcessor::MidiMessageType::note, 60 }, 19u } });

    juce::MemoryBlock chunk;
    first->getStateInformation (chunk);

    auto second = makeTK27();
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (second->getMidiMap(), first->getMidiMap());
    // Each entry is written as a type and number pair followed by the parameter index, with 1 for
    // a controller and 2 for a note: controller 74 drives parameter 16.
    EXPECT_EQ (second->pluginState.getAttribute ("MidiMap"), "[[[1,74],16],[[2,60],19]]");
    // Compared with what the first processor holds and not with 0.25, so rounding to the
    // parameter's steps makes no difference.
    EXPECT_FLOAT_EQ (second->getParameterPointer (tk27::Feedback)->getValue(),
                     first->getParameterPointer (tk27::Feedback)->getValue());

    // Bytes that are not a chunk of ours change nothing.
    const char garbage[] = "not a chunk at all";
    second->setStateInformation (garbage, (int) sizeof (garbage));
    second->setStateInformation (nullptr, 0);
    EXPECT_EQ (second->getMidiMap(), first->getMidiMap());
}

TEST (XQVAudioProcessor, TempoFollowClampsTheHostTempo)
{
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (0.0);
            info.setPpqPosition (0.0);
            info.setIsPlaying (true);
            return info;
        }
    } playHead;

    auto processor = makeTK27();
    // The processor keeps only a pointer, so playHead has to stay alive until it is detached at
    // the end of the test.
    processor->setPlayHead (&playHead);
    processor->getParameterPointer (tk27::TempoMode)->setValue (0.0f);   // "BPM Sync"
    processor->prepareToPlay (48000.0, 64);
    runBlocks (*processor, 1, 64, 0.0f);

    // A host at 0 BPM reaches the DSP as the slowest tempo the parameter allows.
    const auto& entry = processor->getPublicDSP()->getActive().parameters[tk27::TempoBPM];
    // The minimum has to lie above 0, or the check below could not tell a clamped tempo from the
    // host's raw 0.
    EXPECT_GT (tk27::product().parameterMinimum (tk27::TempoBPM), 0.0f);
    EXPECT_FLOAT_EQ (entry.value, tk27::product().parameterMinimum (tk27::TempoBPM));
    processor->setPlayHead (nullptr);
}

TEST (XQVAudioProcessor, HostBypassTurnsTheMasterOffForTheDSPOnly)
{
    auto processor = makeTK27();
    processor->prepareToPlay (48000.0, 64);
    // The reference points into the active instance; it stays valid here since nothing prepares
    // again or switches the mode.
    const auto& entries = processor->getPublicDSP()->getActive().parameters;

    runBlocks (*processor, 2, 64, 0.0f, true);
    EXPECT_EQ (entries[tk27::MasterOnOff].value, 0.0f);
    // Bypass overrides the value only on its way into the DSP. The parameter that the host and the
    // user see stays on, which is how the next normal block gets back to 1 without anything being
    // restored.
    EXPECT_EQ (processor->getParameterPointer (tk27::MasterOnOff)->getPlainValue(), 1.0f);

    runBlocks (*processor, 1, 64, 0.0f);
    EXPECT_EQ (entries[tk27::MasterOnOff].value, 1.0f);
}

TEST (XQVAudioProcessor, EmptyBlockStillAppliesNothingButReportsMappedChanges)
{
    auto processor = makeTK27();
    processor->prepareToPlay (48000.0, 64);
    processor->setMidiMap ({ { { XQVAudioProcessor::MidiMessageType::controller, 7 }, tk27::PostprocessOutputGain } });

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);   // hands the map over
    // Position 5 lies past the end of a block of 0 samples, so this also covers an event outside
    // the buffer. Its value of 127 stands for 30 dB, which makes an applied change easy to tell
    // from the 0 expected below.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 5);
    EXPECT_NO_THROW (processor->processBlock (empty, midi));
    // Changes are applied at the start of their segment; an empty block has none to run.
    EXPECT_FLOAT_EQ (processor->getPublicDSP()->getActive().parameters[tk27::PostprocessOutputGain].value, 0.0f);
}

TEST (XQVAudioProcessor, AAXBuildsShowTheHostMetersAsParameters)
{
    static const juce::XQVProduct metered = []
    {
        // A copy, so the meter is added here without changing the product that the other tests
        // share.
        auto p = tk27::product();
        p.hostMeterDefinitions = { { "Gain Reduction", 2 } };
        return p;
    }();
    const auto factory = [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0352DSP> (c, os); };

    // The wrapper type is read while a processor is constructed, so it is set just before the
    // first one and put back before the second, which would otherwise show the meter as well.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    XQVAudioProcessor aax (metered, factory);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    XQVAudioProcessor vst3 (metered, factory);

    EXPECT_EQ (vst3.getParameters().size(), 71);
    ASSERT_EQ (aax.getParameters().size(), 72);
    // Meters follow the product's own parameters: 0 to 70 are taken, so the first meter gets index
    // 71, and its ID is that index as text.
    auto* meter = dynamic_cast<juce::AudioParameterFloat*> (aax.getParameters()[71]);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getParameterID(), "71");
    EXPECT_EQ (meter->getName (64), "Gain Reduction");
    EXPECT_EQ (meter->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);

    // The product's meter value reaches the host parameter, clamped to 0 .. 1.
    aax.prepareToPlay (48000.0, 64);
    // Taken after prepareToPlay, because the instance that owns these values does not exist before
    // it.
    auto& values = aax.getPublicDSP()->getActive().hostMeterValues;
    values.assign (1, 3.0f);
    runBlocks (aax, 1, 64, 0.0f);
    EXPECT_EQ (aax.getParameters()[71]->getValue(), 1.0f);
    // NaN compares false with both limits, so clamping by comparison alone could let it through;
    // the host is expected to get 0 instead.
    values[0] = std::nanf ("");
    runBlocks (aax, 1, 64, 0.0f);
    EXPECT_EQ (aax.getParameters()[71]->getValue(), 0.0f);
}

/** Outputs the sidechain it is handed (nothing without one). */
class SidechainEcho : public CVNAbstractDSP
{
public:
    // There are no parameters, hence no step table, a count of 0 and empty conversion functions.
    SidechainEcho (const HostConfig& c, unsigned os) : CVNAbstractDSP (c, os, nullptr, 0, 0, {}, {}) {}

    void process (const CVNAudioBuffer<float>&, CVNAudioBuffer<float>& out, const CVNAudioBuffer<float>& sc, unsigned n, bool flag) noexcept override
    {
        for (uint32_t ch = 0; ch < out.numChannels; ++ch)
            for (unsigned i = 0; i < n; ++i)
                out.channels[ch][i] = flag && sc.numChannels > 0 ? sc.channels[std::min (ch, sc.numChannels - 1)][i] : 0.0f;
    }
};

const juce::XQVProduct& sidechainProduct()
{
    static const juce::XQVProduct p = []
    {
        juce::XQVProduct d;
        d.toNormalisedFunction = d.fromNormalisedFunction = [] (unsigned, float) { return 0.0f; };
        d.parameterMinimumFunction = d.parameterMaximumFunction = d.parameterDefaultFunction = [] (unsigned) { return 0.0f; };
        d.productName = "Sidechained";
        // Only the address is stored, so the table has to outlive the product.
        d.channelLayoutSizes = &tk27::channelLayoutSizes;
        // Each code is paired with itself, so input and output must have the same layout, from
        // code 0 up to 24.
        for (int32_t code = 0; code <= 24; ++code)
            d.acceptedLayouts.emplace_back (code, code);
        d.hasSidechain = true;
        d.oversamplingFactor = 2;
        return d;
    }();
    return p;
}

TEST (XQVAudioProcessor, SidechainProductsTakeTheSidechainBehindTheInput)
{
    XQVAudioProcessor processor (sidechainProduct(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<SidechainEcho> (c, os);
    });

    using S = AudioChannelSet;
    struct Case { S in, out, sidechain; bool supported; };
    // The sidechain may match the main input, be mono or be switched off; stereo beside 5.1 is
    // none of these. Mono into stereo fails on the main buses alone, as only equal pairs are
    // accepted.
    const Case cases[] = {
        { S::create5point1(), S::create5point1(), S::create5point1(), true },
        { S::create5point1(), S::create5point1(), S::mono(), true },
        { S::create5point1(), S::create5point1(), S::stereo(), false },
        { S::mono(), S::stereo(), S::mono(), false },
        { S::stereo(), S::stereo(), S::disabled(), true },   // a switched-off sidechain
        { S::disabled(), S::disabled(), S::disabled(), false },
    };
    for (const auto& c : cases)
    {
        auto layout = layoutOf (c.in, c.out);
        layout.inputBuses.add (c.sidechain);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " + " << c.sidechain.getDescription() << " -> " << c.out.getDescription();
    }

    const auto config = processor.makeHostConfig (48000.0, 64);
    // The default layout has a stereo sidechain, code 1 with 2 channels; a product without one
    // reports -1.
    EXPECT_EQ (config.numSidechainChannels, 2);
    EXPECT_EQ (config.sidechainLayoutCode, 1);
    EXPECT_EQ (makeTK27()->makeHostConfig (48000.0, 64).sidechainLayoutCode, -1);

    processor.prepareToPlay (48000.0, 64);
    ASSERT_FALSE (processor.hasPrepareFailed()) << processor.getLastPrepareError();
    juce::AudioBuffer<float> buffer (4, 64);
    // The host passes the input buses back to back in one buffer: channels 0 and 1 are the main
    // input at 0.1, channels 2 and 3 the sidechain at 0.7. Reading 0.7 from the outputs proves the
    // right pair was handed over.
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch < 2 ? 0.1f : 0.7f, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.7f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), 0.7f);
}

TEST (XQVAudioProcessor, LatencyChangesReachTheHostFromTheMessageThread)
{
    auto processor = makeDelaying (8, 40);
    processor->prepareToPlay (48000.0, 256);

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (! details.latencyChanged)
                return;
            // Combined with the earlier result, so a single call from another thread leaves it
            // false for good.
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            latency = p->getLatencySamples();
            ++calls;
        }
        std::atomic<int> calls { 0 }, latency { 0 };
        std::atomic<bool> onMessageThread { true };
    } listener;
    // Added after the preparation, so the first latency of 8 does not count as a call.
    processor->addListener (&listener);

    // The swap completes on the audio thread, once a worker built the HQ instance (which a
    // loaded machine may take long for).
    processor->getParameterPointer (tk27::HQMode)->setValue (1.0f);
    std::thread audio ([&]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! processor->getPublicDSP()->isActiveHQ() && std::chrono::steady_clock::now() < deadline)
        {
            runBlocks (*processor, 1, 256, 0.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    audio.join();
    ASSERT_TRUE (processor->getPublicDSP()->isActiveHQ());
    // The swap is done and the audio thread has ended, yet the listener has heard nothing: the
    // news waits for the message loop, which starts to run only with the pumping below.
    EXPECT_EQ (listener.calls.load(), 0);

    EXPECT_TRUE (corvane::test::pumpMessagesUntil ([&] { return listener.calls.load() > 0; }));
    EXPECT_TRUE (listener.onMessageThread.load());
    EXPECT_EQ (listener.latency.load(), 40);
    // The listener is destroyed before the processor, being declared after it, so it has to be
    // removed first.
    processor->removeListener (&listener);
}

TEST (XQVAudioProcessor, ProcessingAllocatesNothing)
{
    auto processor = makeTK27();
    processor->prepareToPlay (48000.0, 256);
    processor->setMidiMap ({ { { XQVAudioProcessor::MidiMessageType::controller, 1 }, tk27::Feedback } });
    runBlocks (*processor, 1, 256, 0.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    // The fixed seed gives the same sequence of events, automation and audio on each run.
    juce::Random random (7);
    auto& params = processor->getParameters();

    // On an audio thread of its own, as a host runs it, with the message thread running.
    corvane::test::RealTimeCounts counts;
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        for (int block = 0; block < 2000; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), random.nextInt (256));
            // Random automation, HQ Mode among it.
            params[random.nextInt (params.size())]->setValue (random.nextFloat());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            // Created once the inputs are ready, so only processBlock is counted and not the work
            // of the test itself.
            const corvane::test::RealTimeProbe probe;
            processor->processBlock (buffer, midi);
            counts += probe.counts();
            // A pause of 1 ms every 20 blocks, 100 in all, leaves time for the message thread and
            // for HQ instances to be built and swapped in while blocks keep coming.
            if (block % 20 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
    });
    corvane::test::pumpMessagesUntil ([&] { return done.load(); }, std::chrono::milliseconds (60000));
    // The counts are plain data written by the audio thread, so they are read only after it has
    // been joined.
    audio.join();
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_EQ (counts.blocking(), 0) << counts;
}
} // namespace

/*
 * Checks the state a CVNAbstractDSP keeps around its audio processing: rates, parameters,
 * transport, metering, reset and latency. A small subclass with an empty process() counts and logs
 * its clearState() calls, while registered blocks write their ids into the same log, so the log
 * shows the order of a reset. The tests change state through the setters, then call beginBlock()
 * and endBlock() in that order. Flags are read between or after those calls, because endBlock() is
 * what clears them. The last test covers the registry of blocks without any DSP around it.
 */
#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNLatencySanitizer.h"
#include "dsp/library/CVNAudioBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
    // Makes a reset visible by appending its id to a log owned by the test. The log must outlive
    // the block, and a copied block keeps writing to the same log under the same id.
    class Block : public CVNAudioBase
    {
    public:
        Block (const CVNAudioBase::Config& c, std::vector<int>& logIn, int idIn) : CVNAudioBase (c), log (logIn), id (idIn) {}
        void reset() noexcept override { log.push_back (id); }
        std::vector<int>& log;
        int id;
    };

    // Passes 3 as the meter count and a rounding function as the parameter conversion.
    // clearState() logs -1, a value that no block id here uses, so it stands out among the ids.
    class TestDSP : public CVNAbstractDSP
    {
    public:
        TestDSP (const HostConfig& c, unsigned os, const ParameterStepInfo* table, unsigned n)
            : CVNAbstractDSP (c, os, table, n, 3, [] (unsigned, float v) { return std::round (v); }, nullptr) {}
        void process (const CVNAudioBuffer<float>&, CVNAudioBuffer<float>&, const CVNAudioBuffer<float>&, unsigned, bool) noexcept override {}
        void clearState() noexcept override { ++clears; log.push_back (-1); }
        int clears = 0;
        std::vector<int> log;
    };

    CVNAbstractDSP::HostConfig makeConfig()
    {
        CVNAbstractDSP::HostConfig c;
        c.maxBlockSize = 512;
        c.sampleRate = 48000.0;
        c.numInputChannels = 1;
        c.numOutputChannels = 2;
        return c;
    }

    // The last number of each row is the value its parameter starts with, 3 and 0.5.
    const ParameterStepInfo table[2] = { { 0, 0.0f, 10.0f, 3.0f }, { 1, -1.0f, 1.0f, 0.5f } };
}

TEST (CVNAbstractDSP, RatesAndBlockConfigurations)
{
    TestDSP normal (makeConfig(), 0, table, 2);
    EXPECT_FALSE (normal.isOversampled);
    EXPECT_EQ (normal.blockSize, 512u);
    EXPECT_EQ (normal.hostBlockSize, 512u);
    EXPECT_EQ (normal.sampleRate, 48000.0);
    EXPECT_EQ (normal.hostSampleRate, 48000.0);

    // A factor of 2 doubles the inner block size from 512 to 1024 and the rate from 48000 to
    // 96000, while the host values stay as they were given.
    TestDSP hq (makeConfig(), 2, table, 2);
    EXPECT_TRUE (hq.isOversampled);
    EXPECT_EQ (hq.blockSize, 1024u);
    EXPECT_EQ (hq.sampleRate, 96000.0);
    EXPECT_EQ (hq.hostBlockSize, 512u);
    ASSERT_EQ (hq.configs.size(), 5u);
    EXPECT_EQ (hq.configs[0].numChannels, 2);
    EXPECT_EQ (hq.configs[1].numChannels, 1);
    // This configuration keeps the host's block size and rate even when the instance is
    // oversampled.
    EXPECT_EQ (hq.configs[4].maxBlockSize, 512u);
    EXPECT_EQ (hq.configs[4].sampleRate, 48000.0);
    EXPECT_EQ (hq.meters->getFifoSlots(), 46u);
    EXPECT_EQ (hq.meters->getMeterCount(), 3u);
}

TEST (CVNAbstractDSP, FirstBlockSeesEverythingChangedThenNothing)
{
    // Everything starts out flagged as changed, so the first block can compute all its derived
    // values without a special case.
    TestDSP d (makeConfig(), 0, table, 2);
    EXPECT_EQ (d.parameters[0].value, 3.0f);
    EXPECT_EQ (d.parameters[1].previous, 0.5f);
    EXPECT_TRUE (d.parameters[0].changed && d.parameters[1].changed);
    EXPECT_TRUE (d.tempoChanged);
    EXPECT_TRUE (d.playing.changed);
    d.beginBlock();
    d.endBlock();
    EXPECT_FALSE (d.parameters[0].changed || d.parameters[1].changed || d.tempoChanged || d.playing.changed);
    EXPECT_FALSE (CVNAbstractDSP::anyParameterChanged ({ 0, 1 }, d.parameters));
    // Index 2 is one past the two parameters, and it throws instead of counting as unchanged.
    EXPECT_THROW (CVNAbstractDSP::anyParameterChanged ({ 2 }, d.parameters), std::out_of_range);
}

TEST (CVNAbstractDSP, ParameterWriteRules)
{
    TestDSP d (makeConfig(), 0, table, 2);
    // Clears the flags set at construction; otherwise the first check for an unchanged parameter
    // would fail.
    d.endBlock();

    // Equal value: nothing, even with jumpNext.
    d.parameters[0].jumpNext = true;
    d.setParameter (0, 3.0f, false);
    EXPECT_FALSE (d.parameters[0].changed);
    // An equal write leaves the request pending, so the jump applies to the next write that really
    // changes the value.
    EXPECT_TRUE (d.parameters[0].jumpNext);

    // jumpNext: value and previous alike.
    d.setParameter (0, 7.0f, false);
    EXPECT_EQ (d.parameters[0].value, 7.0f);
    // Without the jump, previous would still be 3 here.
    EXPECT_EQ (d.parameters[0].previous, 7.0f);
    EXPECT_FALSE (d.parameters[0].jumpNext);
    d.endBlock();

    // Up then down within one block.
    d.setParameter (0, 9.0f, false);
    d.setParameter (0, 4.0f, false);
    // The directions accumulate within a block: 7 to 9 sets wentUp, then 9 to 4 sets wentDown.
    EXPECT_TRUE (d.parameters[0].wentUp && d.parameters[0].wentDown);
    EXPECT_EQ (d.parameters[0].previous, 9.0f); // the last write's old value
    d.endBlock();
    EXPECT_FALSE (d.parameters[0].wentUp || d.parameters[0].wentDown);
    // endBlock() brings previous up to the current value.
    EXPECT_EQ (d.parameters[0].previous, 4.0f);

    // Conversion rounds before the comparison of step 4.
    d.setParameter (0, 4.2f, true);
    // 4.2 rounds to 4, the value already held, so the write counts as no change.
    EXPECT_FALSE (d.parameters[0].changed);
    d.setParameter (0, 5.4f, true);
    EXPECT_EQ (d.parameters[0].value, 5.0f);
}

TEST (CVNAbstractDSP, ConvertWithoutAFunctionThrows)
{
    class NoConv : public CVNAbstractDSP
    {
    public:
        NoConv() : CVNAbstractDSP (makeConfig(), 0, table, 2, 1, nullptr, nullptr) {}
        void process (const CVNAudioBuffer<float>&, CVNAudioBuffer<float>&, const CVNAudioBuffer<float>&, unsigned, bool) noexcept override {}
    } d;
    // The third argument asks for conversion, and calling the empty function throws.
    EXPECT_THROW (d.setParameter (1, 0.9f, true), std::bad_function_call);
}

TEST (CVNAbstractDSP, TransportStartClearsStateOnceAndNotOffline)
{
    TestDSP d (makeConfig(), 0, table, 2);
    d.beginBlock();
    d.endBlock();
    EXPECT_EQ (d.clears, 0);

    d.setPlaying (true);
    d.beginBlock();
    // The clearing happens in beginBlock(), on the change from stopped to playing.
    EXPECT_EQ (d.clears, 1);
    d.endBlock();
    // Repeating the playing state is not a new start, so the count stays at 1.
    d.setPlaying (true);
    d.beginBlock();
    d.endBlock();
    EXPECT_EQ (d.clears, 1);

    // The stop needs a block of its own so that the following setPlaying (true) is a real start,
    // this time offline.
    d.setPlaying (false);
    d.beginBlock();
    d.endBlock();
    d.setNonRealtime (true);
    d.setPlaying (true);
    d.beginBlock();
    EXPECT_EQ (d.clears, 1);
}

TEST (CVNAbstractDSP, MeteringFollowsSubscribers)
{
    TestDSP d (makeConfig(), 0, table, 2);
    d.beginBlock();
    d.endBlock();
    d.meters->setHasSubscribers (true);
    // beginBlock() picks up the subscriber state, so the flag rises within this block.
    d.beginBlock();
    EXPECT_TRUE (d.metering.value && d.metering.changed && d.metering.wentUp);
    d.endBlock();
    EXPECT_FALSE (d.metering.changed);
}

TEST (CVNAbstractDSP, ResetRunsBlocksInOrderThenClearStateThenChildren)
{
    TestDSP d (makeConfig(), 0, table, 2);
    auto child = std::make_shared<TestDSP> (makeConfig(), 0, table, 2);
    d.addChild (child);
    {
        Block a (d.configs[0], d.log, 1);
        auto b = std::make_unique<Block> (d.configs[0], d.log, 2);
        Block c (d.configs[2], d.log, 3);
        // Destroying a block takes it out of the registry without disturbing the order of the
        // rest, hence 1, 3 and no 2 below.
        b.reset();
        d.reset();
        EXPECT_EQ (d.log, (std::vector<int> { 1, 3, -1 }));
        // The child writes to its own log, so its counter is what shows that the reset reached it.
        EXPECT_EQ (child->clears, 1);
    }
    EXPECT_TRUE (d.resetter->getBlocks().empty());

    d.setTempoAndPosition (4.0, 120.0);
    EXPECT_EQ (child->bpm, 120.0);
    EXPECT_TRUE (child->tempoChanged);
    d.setOwnLatency (5);
    d.setOwnLatency (9);
    // The first latency stands and the later call with 9 has no effect.
    EXPECT_EQ (d.getLatencySamples(), 5);
}

TEST (CVNAbstractDSP, OwnLatencyOfAnOversampledInstanceIsPaddedToWholeHostSamples)
{
    // The latency is rounded up to a multiple of the factor: 5 at 4 x becomes 8, with 3 samples of
    // padding. Factors 0 and 1 both mean no oversampling and need none.
    struct Case { unsigned oversampling; int latency, own; unsigned padding; };
    for (const auto& c : { Case { 0, 5, 5, 0 }, Case { 1, 5, 5, 0 }, Case { 2, 5, 6, 1 }, Case { 2, 4, 4, 0 },
                           Case { 4, 5, 8, 3 }, Case { 4, 12, 12, 0 } })
    {
        TestDSP d (makeConfig(), c.oversampling, table, 2);
        d.setOwnLatency (c.latency);
        const auto what = std::to_string (c.oversampling) + " x, " + std::to_string (c.latency);
        EXPECT_EQ (d.ownLatency, c.own) << what;
        EXPECT_EQ (d.getLatencySamples(), c.own) << what;
        if (c.padding == 0)
            EXPECT_EQ (d.latencySanitizer, nullptr) << what;
        else
        {
            ASSERT_NE (d.latencySanitizer, nullptr) << what;
            EXPECT_EQ (d.latencySanitizer->getDelayAmount(), c.padding) << what;
        }
    }
}

TEST (CVNAbstractDSP, TrackedFlagJumpAppliesEvenToAnEqualValue)
{
    CVNAbstractDSP::TrackedFlag f;
    f.jumpNext = true;
    // Unlike a parameter, a flag uses up its jump on an equal value and reports a change.
    f.set (false);
    EXPECT_TRUE (f.changed);
    EXPECT_FALSE (f.jumpNext);
    f.endBlock();
    f.set (false);
    EXPECT_FALSE (f.changed);
    f.set (true);
    f.set (false);
    // The flag ends where it began, yet the block still sees both moves.
    EXPECT_TRUE (f.wentUp && f.wentDown && f.changed);
}

TEST (CVNAbstractDSP, AnyParameterChangedLooksOnlyAtTheListedEntries)
{
    std::vector<CVNAbstractDSP::ParameterEntry> entries (3);
    entries[2].changed = true;
    EXPECT_FALSE (CVNAbstractDSP::anyParameterChanged ({ 0, 1 }, entries));
    EXPECT_TRUE (CVNAbstractDSP::anyParameterChanged ({ 0, 2 }, entries));
    try
    {
        CVNAbstractDSP::anyParameterChanged ({ 5 }, entries);
        FAIL();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid vector subscript");
    }
}

TEST (CVNResettable, CopiesRegisterAndTheRegistryOutlivesItsBlocks)
{
    std::vector<int> log;
    std::weak_ptr<CVNResetter> watch;
    {
        auto resetter = std::make_shared<CVNResetter>();
        watch = resetter;
        auto a = std::make_unique<Block> (CVNAudioBase::Config (64, 48000.0, resetter), log, 1);
        // From here on only the block keeps the registry alive.
        resetter.reset();
        Block copy (*a);
        EXPECT_EQ (copy.getResetter()->getBlocks().size(), 2u);
        EXPECT_EQ (copy.maxBlockSize, 64u);
        a.reset();
        EXPECT_FALSE (watch.expired());
        copy.getResetter()->resetAll();
        // One entry shows that the destroyed original has left the registry; the copy logs the id
        // it took over.
        EXPECT_EQ (log, (std::vector<int> { 1 }));
    }
    EXPECT_TRUE (watch.expired());

    // A block built without a registry registers nowhere.
    Block loose (CVNAudioBase::Config (16, 44100.0, nullptr), log, 2);
    EXPECT_EQ (loose.getResetter(), nullptr);
}

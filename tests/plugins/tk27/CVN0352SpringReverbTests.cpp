/*
 * Drives the spring reverb block by block and checks the voice and dry channels, which it
 * processes in place. A rig holds the reverb, its parameter table and the buffers; each block
 * hands over the parameters first, then processes, then clears the change flags. The responses
 * come from a loader thread, so a test either joins it before listening, or holds it or makes it
 * fail through a static hook set before the rig is built. Silence is checked as exactly 0.0, so a
 * faint remnant of the tank cannot hide.
 */
#include "plugins/tk27/CVN0352SpringReverb.h"
#include "plugins/tk27/TK27Parameters.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <stdexcept>
#include <vector>

namespace
{
using Entry = CVNAbstractDSP::ParameterEntry;

struct SpringRig
{
    explicit SpringRig (double rate, unsigned block = 256)
        : n (block), reverb (CVNAudioBase::Config (block, rate, nullptr)),
          voice (2, std::vector<float> (block)), dry (2, std::vector<float> (block))
    {
        // Starting values, written without change flags; later moves go through set.
        params[tk27::SpringOnOff].value = 1.0f;
        params[tk27::Mix].value = 50.0f;
        params[tk27::SpringDecay].value = 50.0f;
    }

    // Moves one parameter and flags it for the next block only, since run clears the flags.
    // Setting the value it already has still raises changed, but neither direction.
    void set (int index, float value)
    {
        auto& e = params[index];
        e.previous = e.value;
        e.value = value;
        e.changed = true;
        e.wentUp = value > e.previous;
        e.wentDown = value < e.previous;
    }

    // One block; the impulse at the first sample of the first block only.
    void run (bool impulse)
    {
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            std::fill (voice[ch].begin(), voice[ch].end(), 0.0f);
            std::fill (dry[ch].begin(), dry[ch].end(), 0.0f);
            if (impulse)
                voice[ch][0] = dry[ch][0] = 1.0f;
        }
        reverb.updateParameters (params);
        float* v[2] = { voice[0].data(), voice[1].data() };
        float* d[2] = { dry[0].data(), dry[1].data() };
        reverb.process (v, d, n);
        for (auto& e : params)
            e.changed = e.wentUp = e.wentDown = false;
    }

    // The squares are taken in double, where even the smallest float does not underflow, so a sum
    // of 0.0 means every sample of both channels is zero.
    double voiceEnergy() const
    {
        double e = 0.0;
        for (const auto& ch : voice)
            for (float x : ch)
                e += (double) x * x;
        return e;
    }

    unsigned n;
    CVN0352SpringReverb reverb;
    Entry params[71] {};
    std::vector<std::vector<float>> voice, dry;
};

// Loaded, fully up and ringing from an impulse 40 blocks ago.
void ringFully (SpringRig& rig)
{
    rig.reverb.joinLoaderThread();
    rig.set (tk27::SpringAmount, 100.0f);
    rig.run (true);
    for (int b = 0; b < 40; ++b)
        rig.run (false);
    // A fatal assertion in a helper returns from the helper alone, so callers wrap this one in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_GT (rig.voiceEnergy(), 1e-8);
}

TEST (CVN0352SpringReverb, LoadsAtEveryRateAndRingsWhenTurnedUp)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        SpringRig rig (rate);
        rig.reverb.joinLoaderThread();
        ASSERT_EQ (rig.reverb.getLoadState(), CVN0352SpringReverb::LoadState::loaded) << rate << ": " << rig.reverb.getFailure();

        rig.set (tk27::SpringAmount, 100.0f);
        rig.run (true);
        // Half a second later the spring is still ringing.
        double late = 0.0;
        // Rounded down to whole blocks: at 48 kHz 24000 / 256 gives 93. The input is silent from
        // here on, so the energy summed afterwards can only come from the spring.
        const int blocks = int (0.5 * rate / rig.n);
        for (int b = 0; b < blocks; ++b)
            rig.run (false);
        for (int b = 0; b < 8; ++b)
        {
            rig.run (false);
            late += rig.voiceEnergy();
        }
        EXPECT_GT (late, 1e-8) << rate;
        for (const auto& ch : rig.voice)
            for (float x : ch)
                ASSERT_TRUE (std::isfinite (x));
    }
}

TEST (CVN0352SpringReverb, AmountZeroPassesTheSignal)
{
    SpringRig rig (48000.0);
    rig.reverb.joinLoaderThread();
    rig.set (tk27::SpringAmount, 0.0f);
    rig.run (true);
    EXPECT_FLOAT_EQ (rig.voice[0][0], 1.0f);
    EXPECT_FLOAT_EQ (rig.dry[1][0], 1.0f);
    for (unsigned i = 1; i < rig.n; ++i)
        ASSERT_EQ (rig.voice[0][i], 0.0f);
}

TEST (CVN0352SpringReverb, TurnedDownTheTankComesBackSilent)
{
    // Turned down until nothing of it is heard, the spring forgets what it held: turned
    // up again it rings only with what comes after, whether it rested long enough to
    // clear step by step or came back in the middle of that.
    for (const int restBlocks : { 1, 20, 400 })
    {
        SpringRig rig (48000.0);
        ASSERT_NO_FATAL_FAILURE (ringFully (rig));

        rig.set (tk27::SpringAmount, 0.0f);
        // 40 blocks of 256 samples last 213 ms at 48 kHz, just past the ramp; a rest of 400 blocks
        // adds another 2.1 s.
        for (int b = 0; b < 40 + restBlocks; ++b) // 200 ms of ramp, then the rest
            rig.run (false);
        EXPECT_EQ (rig.voiceEnergy(), 0.0);

        rig.set (tk27::SpringAmount, 100.0f);
        // 100 blocks are 533 ms without input and with the amount turned up, so anything left in
        // the tank would show.
        for (int b = 0; b < 100; ++b)
        {
            rig.run (false);
            ASSERT_EQ (rig.voiceEnergy(), 0.0) << "rest " << restBlocks << " block " << b;
        }
        // The impulse's own block may hold the direct signal. The block after it has silent input,
        // so its energy proves that the tank rings again.
        rig.run (true);
        rig.run (false);
        EXPECT_GT (rig.voiceEnergy(), 0.0) << "rest " << restBlocks;
    }
}

TEST (CVN0352SpringReverb, FailedLoadStaysSilentAndPassesTheSignal)
{
    // An exception on the loader thread must end as the failed state. The hook is removed only
    // after the join, when the loader is done with it.
    CVN0352SpringReverb::setLoadHookForTesting ([] { throw std::runtime_error ("no responses"); });
    SpringRig rig (48000.0);
    rig.reverb.joinLoaderThread();
    CVN0352SpringReverb::setLoadHookForTesting (nullptr);

    EXPECT_EQ (rig.reverb.getLoadState(), CVN0352SpringReverb::LoadState::failed);
    rig.set (tk27::SpringAmount, 100.0f);
    rig.run (true);
    EXPECT_FLOAT_EQ (rig.voice[0][0], 1.0f);
    for (unsigned i = 1; i < rig.n; ++i)
        ASSERT_EQ (rig.voice[0][i], 0.0f);
}

TEST (CVN0352SpringReverb, HeardBeforeItsResponsesAreInItFadesInWithoutWaitingForThem)
{
    // The loader is held until the test lets it go: the audio thread must neither wait
    // for it nor jump when the responses arrive.
    std::atomic<bool> go { false };
    CVN0352SpringReverb::setLoadHookForTesting ([&go]
    {
        while (! go.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    SpringRig rig (48000.0);
    CVN0352SpringReverb::setLoadHookForTesting (nullptr);
    rig.set (tk27::SpringAmount, 100.0f);

    double phase = 0.0;
    float largestStep = 0.0f, previous = 0.0f, largestChange = 0.0f;
    // The phase and the previous sample carry over between blocks, so the sine has no seams and a
    // jump at a block border counts as a step. largestChange starts afresh in each block and
    // measures how far the output is from the input.
    const auto block = [&] (bool measure)
    {
        std::vector<float> in (rig.n);
        for (auto& x : in)
        {
            x = float (0.5 * std::sin (phase));
            phase += 0.01;
        }
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            rig.voice[ch] = in;
            rig.dry[ch] = in;
        }
        rig.reverb.updateParameters (rig.params);
        float* v[2] = { rig.voice[0].data(), rig.voice[1].data() };
        float* d[2] = { rig.dry[0].data(), rig.dry[1].data() };
        // Made right before process, so the test's own vector and the parameter update are not
        // counted.
        const corvane::test::RealTimeProbe probe;
        rig.reverb.process (v, d, rig.n);
        EXPECT_EQ (probe.counts().heap(), 0) << probe.counts();
        EXPECT_EQ (probe.counts().blocking(), 0) << probe.counts();
        for (auto& e : rig.params)
            e.changed = e.wentUp = e.wentDown = false;
        largestChange = 0.0f;
        for (unsigned i = 0; i < rig.n; ++i)
        {
            if (measure)
                largestStep = std::max (largestStep, std::abs (rig.voice[0][i] - previous));
            largestChange = std::max (largestChange, std::abs (rig.voice[0][i] - in[i]));
            previous = rig.voice[0][i];
        }
    };

    for (int b = 0; b < 60; ++b)
    {
        block (b > 0);
        ASSERT_EQ (largestChange, 0.0f) << "block " << b << " before the responses are in";
    }
    go = true;
    rig.reverb.joinLoaderThread();
    ASSERT_EQ (rig.reverb.getLoadState(), CVN0352SpringReverb::LoadState::loaded);

    // One block is 5.3 ms, so a fade has barely begun. After 20 more, 107 ms, the last block alone
    // must differ from its input by more than 0.1.
    block (true);
    EXPECT_LT (largestChange, 0.05f) << "the first block with the responses jumped";
    for (int b = 0; b < 20; ++b) // 100 ms
        block (true);
    EXPECT_GT (largestChange, 0.1f) << "the spring did not come in";
    // The sine moves at most 0.005 per sample; a step would show far above that.
    EXPECT_LT (largestStep, 0.05f);
}

TEST (CVN0352SpringReverb, HoldTurnsTheVoicesIntoPureSpringWithinFiftyMilliseconds)
{
    SpringRig rig (48000.0, 240);
    rig.reverb.joinLoaderThread();
    rig.set (tk27::SpringAmount, 30.0f);
    rig.run (false);
    rig.set (tk27::SpringHold, 1.0f);
    rig.run (false);
    for (int b = 0; b < 10; ++b) // 50 ms
        rig.run (false);

    // Fully wet: an input impulse no longer reaches the output directly.
    rig.run (true);
    EXPECT_LT (std::abs (rig.voice[0][0]), 0.5f);
}
} // namespace

TEST (CVN0352SpringReverb, ResetSilencesTheTank)
{
    SpringRig rig (48000.0);
    ASSERT_NO_FATAL_FAILURE (ringFully (rig));

    rig.reverb.reset();
    // The amount is still at full, so these 200 blocks, about 1.07 s, would let through whatever
    // the reset left behind.
    for (int b = 0; b < 200; ++b)
    {
        rig.run (false);
        ASSERT_EQ (rig.voiceEnergy(), 0.0) << "block " << b;
    }
}

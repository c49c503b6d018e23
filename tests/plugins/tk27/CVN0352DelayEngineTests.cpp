/*
 * Drives the delay engine with impulses, noise and levelled random frames, and compares what comes
 * out with hand-worked sample positions or with scalar formulas kept in step. The signal tests
 * mostly go through a small rig that owns an engine, sets both lines' delay and feeds two channels
 * block by block, with a callback that can change parameters between blocks. The last tests skip
 * the block path and call the limiter and level matcher directly, one frame at a time. Many
 * settings are forced straight into the engine's public members with jumpTo, so an echo can be
 * checked without waiting for a ramp.
 */
#include "plugins/tk27/CVN0352DelayEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Value-initialised entries, so a test sets just the ones it needs. The count has to stay above
// the highest index the engine and these tests use, such as killAllIndex or filterAmountIndex.
std::vector<CVNAbstractDSP::ParameterEntry> defaultEntries()
{
    return std::vector<CVNAbstractDSP::ParameterEntry> (71);
}

struct EngineRig
{
    EngineRig (double rate, bool hq, int panLatency = 0)
        : engine (defaultEntries(), 2048, rate, 2, std::make_shared<CVNResetter>(), hq, panLatency)
    {
        // Drive 0: the tape is transparent once its gains have settled.
        engine.tapeStage.setParameter (0, 0.0f);
    }

    // Takes the delay in host samples. The lines count in the engine's own samples, so the value
    // is multiplied by engine.factor; without that, the HQ cases would echo at the wrong place.
    void setDelay (int hostSamples)
    {
        engine.lineA->setDelayTime (static_cast<float> (hostSamples * engine.factor));
        engine.lineB->setDelayTime (static_cast<float> (hostSamples * engine.factor));
    }

    // Runs two channels through the engine in blocks of the given size.
    std::pair<std::vector<float>, std::vector<float>> run (const std::vector<float>& a, const std::vector<float>& b, unsigned block,
                                                           const std::function<void (size_t)>& perBlock = {})
    {
        // The engine writes its output over its input, so it works on copies and the caller's
        // vectors stay intact. The loop is bounded by a alone, so b must be at least as long.
        std::vector<float> outA (a), outB (b);
        CVNAudioBuffer<float> view;
        view.numChannels = 2;
        view.channels = { outA.data(), outB.data() };
        for (size_t start = 0; start < a.size(); start += block)
        {
            // The callback runs before the block that begins at start, so a change made there is
            // in place when that block is processed. It can act only at multiples of the block
            // size.
            if (perBlock)
                perBlock (start);
            // The last block may be shorter: 22900 samples in blocks of 64 make 357 full blocks
            // and one of 52.
            const auto n = static_cast<unsigned> (std::min<size_t> (block, a.size() - start));
            view.channels = { outA.data() + start, outB.data() + start };
            engine.processBlock (view, n);
        }
        return { outA, outB };
    }

    CVN0352DelayEngine engine;
};

// Finds the index of the largest magnitude in [from, to), cut off at the end of v. The strict
// comparison keeps the first of equal peaks, and a silent range returns from, which must itself be
// a valid index if the caller reads v there.
size_t argmaxAbs (const std::vector<float>& v, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to && i < v.size(); ++i)
        if (std::abs (v[i]) > std::abs (v[best]))
            best = i;
    return best;
}
}

TEST (CVN0352DelayEngine, FrameLengths)
{
    struct Case { double rate; bool hq; int pan; int frame; };
    // Every expected length is a multiple of 8, for example 136 = 17 * 8. At 48 kHz, 5 samples of
    // pan-pot latency shorten the frame by a whole step of 8, from 144 to 136.
    const Case cases[] = { { 48000.0, false, 5, 136 }, { 44100.0, false, 5, 128 }, { 96000.0, false, 5, 288 },
                           { 48000.0, false, 0, 144 } };
    for (const auto& c : cases)
    {
        CVN0352DelayEngine engine (defaultEntries(), 512, c.rate, 2, nullptr, c.hq, c.pan);
        EXPECT_EQ (engine.frameLength, c.frame) << c.rate;
        EXPECT_TRUE (engine.isValid());
    }
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        CVN0352DelayEngine engine (defaultEntries(), 512, rate, 2, nullptr, true, 5);
        EXPECT_TRUE (engine.isValid()) << rate;
        EXPECT_EQ (engine.frameLength % 8, 0);
        EXPECT_GT (engine.frameLength, 0);
        // In HQ the exact length is left open, but the frame and the line's latency together must
        // still fit below the shortest delay, or an echo could be due before its frame has been
        // written.
        EXPECT_LT (engine.frameLength + engine.lineLatency, engine.shortestDelayLength);
    }
}

TEST (CVN0352DelayEngine, FramesTooSmallAreReportedNotThrown)
{
    // At 8 kHz the shortest delay is 25 samples; a long pan-pot latency leaves no frame.
    std::unique_ptr<CVN0352DelayEngine> engine;
    // The last argument, 20, is the pan-pot latency that uses up the short delay. Construction
    // must still succeed, because the failure is meant to be read through isValid() and
    // getFailure().
    ASSERT_NO_THROW (engine = std::make_unique<CVN0352DelayEngine> (defaultEntries(), 256, 8000.0, 2, nullptr, false, 20));
    EXPECT_FALSE (engine->isValid());
    EXPECT_STREQ (engine->getFailure(), "Delay frames too small");
    std::vector<float> a (100, 0.5f), b (100, 0.5f);
    CVNAudioBuffer<float> view;
    view.numChannels = 2;
    view.channels = { a.data(), b.data() };
    // An engine without a usable frame must still accept a block and overwrite it with silence;
    // the 0.5 input must not pass through.
    engine->processBlock (view, 100);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], 0.0f);
}

TEST (CVN0352DelayEngine, ImpulseEchoesAtTheSetDelay)
{
    struct Case { double rate; bool hq; unsigned block; int delay; int pan; };
    // The block sizes are mostly odd, so block edges fall at changing places within the engine's
    // frames, and size 1 takes this to the limit. The delay of 150 samples at 48 kHz is just above
    // the 144-sample frame expected in FrameLengths.
    const Case cases[] = { { 44100.0, false, 37, 4410, 0 }, { 48000.0, false, 97, 1000, 5 }, { 96000.0, false, 511, 2500, 0 },
                           { 48000.0, false, 1, 150, 0 }, { 44100.0, true, 37, 3000, 0 }, { 48000.0, true, 97, 1000, 5 },
                           { 96000.0, true, 129, 2000, 0 } };
    for (const auto& c : cases)
    {
        EngineRig rig (c.rate, c.hq, c.pan);
        rig.setDelay (c.delay);
        // With no feedback there must be exactly one echo. The buffers run past twice the delay,
        // so an unwanted second repeat would fall inside the checked range.
        rig.engine.lineA->feedbackGain.jumpTo (0.0);
        rig.engine.lineB->feedbackGain.jumpTo (0.0);
        const size_t at = static_cast<size_t> (c.rate * 0.3);   // after the tape's gains settle
        const float amplitude = 0.001f;
        std::vector<float> a (at + static_cast<size_t> (c.delay) * 2 + 2000, 0.0f), b (a.size(), 0.0f);
        a[at] = amplitude;
        const auto [outA, outB] = rig.run (a, b, c.block);
        // The echo leaves the engine early by the pan-pot latency, which leaves room for that
        // latency to be added later. For 48 kHz, a delay of 1000 and a pan latency of 5, the
        // impulse at 14400 must come out at 15395.
        const size_t expected = at + static_cast<size_t> (c.delay - c.pan);
        const size_t peak = argmaxAbs (outA, at / 2, outA.size());
        EXPECT_EQ (peak, expected) << c.rate << (c.hq ? " HQ" : "") << " block " << c.block;
        if (! c.hq)
        {
            // The range starts before the impulse, so this also proves that the dry input doesn't
            // reach the output: the sample at the impulse's own position has to be zero.
            for (size_t i = at / 2; i < outA.size(); ++i)
                ASSERT_NEAR (outA[i], i == expected ? amplitude : 0.0f, amplitude * 1e-4f) << c.rate << " at " << i;
        }
        else
        {
            // In HQ an impulse may be spread over neighbouring samples, so only its exact peak
            // position and at least half its height are required.
            EXPECT_GT (std::abs (outA[peak]), amplitude * 0.5f);
        }
        EXPECT_LT (std::abs (outB[argmaxAbs (outB, 0, outB.size())]), amplitude * 1e-3f);
        EXPECT_EQ (rig.engine.getFailure(), nullptr) << rig.engine.getFailure();
    }
}

TEST (CVN0352DelayEngine, FeedbackRepeatsAtWholeMultiples)
{
    for (bool hq : { false, true })
    {
        EngineRig rig (48000.0, hq);
        rig.setDelay (2000);
        // The gain applies to what goes back into the line, not to the first echo. The repeats are
        // therefore expected at 0.001, 0.0005 and 0.00025, at 16400, 18400 and 20400.
        rig.engine.lineA->feedbackGain.jumpTo (0.5);
        const size_t at = 14400;
        std::vector<float> a (at + 2000 * 4 + 500, 0.0f), b (a.size(), 0.0f);
        // The level is kept low because the feedback path has a limiter. By the formula in the
        // reference tests below, its gain at 0.001 is about 1 - 1.6e-6, too close to one to
        // disturb the 1e-7 tolerance.
        a[at] = 0.001f;
        const auto out = rig.run (a, b, 64).first;
        for (int k = 1; k <= 3; ++k)
        {
            const size_t expected = at + static_cast<size_t> (2000 * k);
            // A window of 500 samples to either side keeps the neighbouring repeats, 2000 samples
            // away, out of the search.
            const size_t peak = argmaxAbs (out, expected - 500, expected + 500);
            EXPECT_EQ (peak, expected) << "repeat " << k << (hq ? " HQ" : "");
            if (! hq)
            {
                EXPECT_NEAR (out[peak], 0.001f * std::pow (0.5f, float (k - 1)), 1e-7f);
            }
        }
    }
}

TEST (CVN0352DelayEngine, PingPongCrossesTheFeedback)
{
    EngineRig rig (48000.0, false);
    rig.setDelay (2000);
    // With the crossing fully on, the impulse fed to A comes out of A at 16400, of B at 18400 and
    // of A again at 20400. No feedback gain is set here, yet the echoes must keep their level, so
    // the test relies on the engine starting with unity feedback.
    rig.engine.pingPong.jumpTo (1.0);
    const size_t at = 14400;
    std::vector<float> a (at + 7000, 0.0f), b (a.size(), 0.0f);
    a[at] = 0.001f;
    const auto [outA, outB] = rig.run (a, b, 128);
    EXPECT_NEAR (outA[at + 2000], 0.001f, 1e-7f);
    EXPECT_NEAR (outB[at + 2000], 0.0f, 1e-9f);
    EXPECT_NEAR (outB[at + 4000], 0.001f, 1e-7f);
    EXPECT_NEAR (outA[at + 4000], 0.0f, 1e-9f);
    EXPECT_NEAR (outA[at + 6000], 0.001f, 1e-7f);
}

TEST (CVN0352DelayEngine, HoldClosesTheInput)
{
    EngineRig rig (48000.0, false);
    rig.setDelay (2000);
    // The value acts as a gain on the line's input, so 0 shuts it. The comparison is exact: not
    // even a faint echo of the impulse may get in.
    rig.engine.lineA->hold.jumpTo (0.0);
    std::vector<float> a (20000, 0.0f), b (a.size(), 0.0f);
    a[14400] = 0.001f;
    const auto out = rig.run (a, b, 128).first;
    for (size_t i = 14400; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
}

TEST (CVN0352DelayEngine, KillFeedbackStopsRepeatsUntilReleased)
{
    EngineRig rig (48000.0, false);
    rig.setDelay (4800);
    rig.engine.lineA->feedbackGain.jumpTo (1.0);
    const size_t at = 14400;
    std::vector<float> a (at + 4800 * 6, 0.0f), b (a.size(), 0.0f);
    a[at] = 0.001f;
    a[at + 4800 * 4] = 0.001f;   // a new note after the release
    // The window is as wide as one block, so each branch runs once. With blocks of 128 the kill
    // lands on the block at 20224, after the first echo at 19200, and the release on the block at
    // 28800.
    const auto out = rig.run (a, b, 128, [&] (size_t start)
    {
        if (start >= at + 4800 + 1000 && start < at + 4800 + 1128)
        {
            rig.engine.parameterValue (CVN0352DelayEngine::killFeedbackIndex).value = 1.0f;
            // By now the first echo has already been written back into the line for its repeat at
            // 24000. Closing the feedback gain alone would leave that copy in place; the storage
            // switch is what makes it disappear.
            rig.engine.lineA->requestStorageSwitch();
            rig.engine.lineB->requestStorageSwitch();
        }
        if (start >= at + 4800 * 3 && start < at + 4800 * 3 + 128)
            rig.engine.parameterValue (CVN0352DelayEngine::killFeedbackIndex).value = 0.0f;
    }).first;
    EXPECT_NEAR (out[at + 4800], 0.001f, 1e-7f);   // the first echo continues
    EXPECT_LT (std::abs (out[at + 9600]), 1e-9f);  // the recirculated repeat is gone
    EXPECT_LT (std::abs (out[at + 14400]), 1e-9f);
    // After the release (and 0.5 s of feedback fade-in) a new note repeats again.
    EXPECT_NEAR (out[at + 4800 * 5], 0.001f, 1e-6f);
}

TEST (CVN0352DelayEngine, KillAllSilencesAndClears)
{
    EngineRig rig (48000.0, false);
    rig.setDelay (4800);
    rig.engine.lineA->feedbackGain.jumpTo (1.0);
    const size_t at = 14400;
    std::vector<float> a (at + 4800 * 5, 0.0f), b (a.size(), 0.0f);
    a[at] = 0.001f;
    const auto out = rig.run (a, b, 128, [&] (size_t start)
    {
        // One block, the one starting at 19712, meets this condition. The parameter is not set
        // back afterwards, so the engine stays killed to the end of the run.
        if (start >= at + 4800 + 500 && start < at + 4800 + 628)
        {
            rig.engine.parameterValue (CVN0352DelayEngine::killAllIndex).value = 1.0f;
            for (auto* line : { rig.engine.lineA.get(), rig.engine.lineB.get() })
            {
                // The kill has two parts for each line: the flag marks it, and the gain runs down
                // to zero as a ramp, which is why silence is not checked at once.
                line->killFlag = true;
                line->killGain.setTarget (0.0);
            }
        }
    }).first;
    EXPECT_NEAR (out[at + 4800], 0.001f, 1e-7f);
    // Checking starts at 23556, about 3800 samples after the kill, to let the ramp finish. That is
    // still before 24000, where the next repeat would have come, so a line that kept its contents
    // would be caught.
    for (size_t i = at + 4800 + 500 + 3600 + 256; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    EXPECT_EQ (rig.engine.feedbackGain.getCurrent(), 0.0);
}

TEST (CVN0352DelayEngine, FilterCorners)
{
    struct Case { double on, freq, amount, low, high; };
    // At amount 100 the expected band is a factor of sqrt(2) wide and slides logarithmically
    // between 20 and 20000 Hz. Lower amounts move each corner geometrically out to its limit. For
    // 500 Hz the full band is about 425.4 to 601.7; at 25, low is 20 * (425.4 / 20)^0.25 = 43.0
    // and high is 20000 * (601.7 / 20000)^0.25 = 8329.3. Switched off or at amount 0, the corners
    // are the limits themselves.
    const Case cases[] = { { 1, 500, 25, 43.0, 8329.3 }, { 1, 1000, 100, 821.8, 1162.2 }, { 1, 20, 100, 20.0, 28.3 },
                           { 1, 20000, 100, 14142.1, 20000.0 }, { 0, 1000, 100, 20.0, 20000.0 }, { 1, 1000, 0, 20.0, 20000.0 } };
    for (const auto& c : cases)
    {
        const auto [low, high] = CVN0352DelayEngine::filterCorners (c.on, c.freq, c.amount);
        // The tolerance is far finer than the tabled values, so the function has to return corners
        // rounded to a tenth of a hertz.
        EXPECT_NEAR (low, c.low, 1e-9) << c.freq << " " << c.amount;
        EXPECT_NEAR (high, c.high, 1e-9) << c.freq << " " << c.amount;
    }
}

TEST (CVN0352DelayEngine, LevelMatchStaysWithinTwelveDecibels)
{
    struct Case { float freq; double atLeast; };
    // A half-octave band around 1 kHz and a 28 Hz low-pass both take more than 12 dB off
    // white noise (as the detectors weigh it): the match moves fast to 6 dB, then slows
    // as it nears its 12 dB bound, and never passes it.
    for (const auto& c : { Case { 1000.0f, 8.0 }, Case { 20.0f, 8.0 } })
    {
        auto entries = defaultEntries();
        // The entries are filled in before construction, so the filter is on from the engine's
        // first block.
        entries[CVN0352DelayEngine::filterOnIndex].value = 1.0f;
        entries[CVN0352DelayEngine::filterFreqIndex].value = c.freq;
        entries[CVN0352DelayEngine::filterAmountIndex].value = 100.0f;
        CVN0352DelayEngine engine (entries, 2048, 48000.0, 2, nullptr, false, 0);
        engine.tapeStage.setParameter (0, 0.0f);
        engine.lineA->setDelayTime (300.0f);
        engine.lineB->setDelayTime (300.0f);
        engine.lineA->feedbackGain.jumpTo (0.0);
        engine.lineB->feedbackGain.jumpTo (0.0);

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        std::vector<float> a (512), b (512);
        CVNAudioBuffer<float> view;
        view.numChannels = 2;
        view.channels = { a.data(), b.data() };
        double largest = 0.0;
        for (int block = 0; block < 48000 * 3 / 512; ++block)
        {
            // The engine overwrites the buffers, so fresh noise has to be written before each
            // block; otherwise the filter would be fed its own output.
            for (size_t i = 0; i < a.size(); ++i)
                a[i] = b[i] = d (rng);
            engine.processBlock (view, 512);
            // The smoothed level is sampled once per block. The largest value is kept so that a
            // matcher which never moves cannot pass just by staying under the bound.
            largest = std::max (largest, std::abs (engine.levelMatcher.smoothedDb));
            ASSERT_LE (std::abs (engine.levelMatcher.smoothedDb), 12.0);
        }
        EXPECT_GT (largest, c.atLeast) << c.freq;
        EXPECT_TRUE (engine.filterRunning);
    }
}

TEST (CVN0352DelayEngine, TapeCompanderRepeatsAfterReseed)
{
    // Each call builds its own rig and its own generator with the same seed. Two calls can
    // therefore differ only through state that outlives an engine or through a start that isn't
    // repeatable, and the results are compared for exact equality.
    auto render = []
    {
        EngineRig rig (48000.0, false);
        // Undoes the rig's transparent setting, so that the tape stage really shapes the signal
        // here.
        rig.engine.tapeStage.setParameter (0, 1.0f);
        rig.engine.tapeStage.setParameter (1, 0.6f);
        rig.setDelay (1000);
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> d (-0.3f, 0.3f);
        std::vector<float> a (24000), b (24000);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = b[i] = d (rng);
        return rig.run (a, b, 256);
    };
    EXPECT_EQ (render(), render());
}

TEST (CVN0352DelayEngine, FilterOffIsBypassedAfterItsRamps)
{
    auto entries = defaultEntries();
    entries[CVN0352DelayEngine::filterOnIndex].value = 1.0f;
    entries[CVN0352DelayEngine::filterFreqIndex].value = 500.0f;
    entries[CVN0352DelayEngine::filterAmountIndex].value = 25.0f;
    EngineRig rig (48000.0, false);
    rig.engine.updateParameters (entries);
    rig.setDelay (1000);
    std::vector<float> a (48000, 0.0f), b (a.size(), 0.0f);
    rig.run (a, b, 256, [&] (size_t start)
    {
        // The equality is met because 256 is also the block size. It leaves 37760 samples, about
        // 0.8 s, for the ramps to finish.
        if (start == 256 * 40)
        {
            auto& amount = rig.engine.parameterValue (CVN0352DelayEngine::filterAmountIndex);
            // Only the amount goes to zero; the filter's switch stays at 1. An amount of 0 must be
            // enough for the engine to fade the filter out and stop running it.
            amount.value = 0.0f;
            amount.changed = true;
        }
    });
    EXPECT_EQ (rig.engine.lowCorner, 20.0);
    EXPECT_EQ (rig.engine.highCorner, 20000.0);
    EXPECT_EQ (rig.engine.filterOn->getCurrent(), 0.0);
    EXPECT_FALSE (rig.engine.filterRunning);
}

TEST (CVN0352DelayEngine, FeedbackLimiterMatchesAScalarReference)
{
    // Bursts of loud feedback between quiet stretches and silence, so the gain both falls
    // (s > g) and recovers, against the formula in scalar double precision. The atan of the
    // vector layer is within 4 ulp, and the smoothing only mixes the target gains, so the
    // output stays within a few ulp of the reference.
    EngineRig rig (48000.0, false);
    auto& engine = rig.engine;
    const auto d = static_cast<unsigned> (engine.frameLength);
    const double k = 2.218808650970459;
    // One smoothed gain per channel, starting at unity like the engine's own. Both carry over from
    // frame to frame, so a single wrong step would show in later frames too.
    double state[2] = { 1.0, 1.0 };
    std::mt19937 rng (21);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    long falling = 0, rising = 0;
    double worst = 0.0;
    for (int frame = 0; frame < 400; ++frame)
    {
        // The level changes every 25 frames: loud, quiet, silent. At a magnitude of 2.5 the target
        // gain is about 0.25, at 0.01 about 0.9998, so the gain is pulled down and released again
        // in each round.
        const double amplitude = (frame / 25) % 3 == 0 ? 2.5 : (frame / 25) % 3 == 1 ? 0.01 : 0.0;
        std::vector<double> expected[2];
        for (unsigned c = 0; c < 2; ++c)
        {
            double* x = engine.feedback.getChannel (c);
            for (unsigned i = 0; i < d; ++i)
                x[i] = amplitude * u (rng);
            // The reference has to be taken before limitFeedback, which overwrites the same
            // buffer.
            expected[c].assign (x, x + d);
            for (auto& v : expected[c])
            {
                // The floor avoids 0 / 0 in silence and gives a target gain of practically 1
                // there.
                const double a = std::max (std::abs (v), 1.0000002248489182e-06);
                const double g = std::atan (k * a) / (k * a);
                (state[c] > g ? falling : rising)++;
                state[c] = state[c] > g ? g + (state[c] - g) * engine.limiter.fall : g + (state[c] - g) * engine.limiter.rise;
                v *= state[c];
            }
        }
        engine.limitFeedback (d);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < d; ++i)
            {
                const double y = engine.feedback.getChannel (c)[i];
                const double error = std::abs (y - expected[c][i]);
                // In the silent frames the expected value is 0, so the bound is 0 as well and the
                // output must be exactly zero. The gain still recovers during them, which the
                // comparison of the states covers.
                ASSERT_LE (error, 1e-14 * std::abs (expected[c][i])) << "frame " << frame << " sample " << i;
                worst = std::max (worst, error);
            }
        for (unsigned c = 0; c < 2; ++c)
            ASSERT_NEAR (engine.limiter.state[c], state[c], 1e-14);
    }
    EXPECT_GT (falling, 1000);
    EXPECT_GT (rising, 1000);
}

TEST (CVN0352DelayEngine, LevelMatchMatchesAScalarReference)
{
    // The filtered signal is the input scaled by steps of +26, -3.5 and -20 dB, so the level
    // difference is clamped at both ends and the smoothing runs both its fast (6 dB and more)
    // and slow ranges; against the formula in scalar double precision, dB to gain as
    // 10^(dB / 20). log10 and exp in the vector layer are within 4 ulp, which moves the gain
    // by about 1e-15 relative.
    EngineRig rig (48000.0, false);
    auto& engine = rig.engine;
    auto& m = engine.levelMatcher;
    const auto d = static_cast<unsigned> (engine.frameLength);
    std::mt19937 rng (4);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    CVNAudioBuffer<double> input (2, d), filtered (2, d);
    double state = 0.0;
    long fast = 0, slow = 0, clampedUp = 0, clampedDown = 0;
    const double scales[] = { 0.05, 1.5, 10.0 };
    for (int frame = 0; frame < 48000 * 3 / static_cast<int> (d); ++frame)
    {
        // One scale per second of signal, with the last index held at 2. The filtered signal at
        // 0.05 is 26 dB too quiet, so the target is clamped to +12; 1.5 gives -3.5, and 10 gives
        // -20, clamped to -12.
        const double scale = scales[std::min (frame * static_cast<int> (d) / 48000, 2)];
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < d; ++i)
            {
                input.getChannel (c)[i] = noise (rng);
                filtered.getChannel (c)[i] = scale * input.getChannel (c)[i];
            }
        // Matching scales the filtered signal in place, so a copy is needed to work out the
        // expected samples.
        CVNAudioBuffer<double> before (filtered);
        // matchFilterLevel is handed just the filtered signal, so the input's level for this frame
        // must be measured first, or it would be compared with the level of an earlier frame.
        m.inputLevel->process (input, m.scratch, d);
        engine.matchFilterLevel (filtered, d);
        for (unsigned i = 0; i < d; ++i)
        {
            const double floor = 0.0002511886431509583;
            const double ratio = 20.0 * std::log10 (std::max (m.inputLevel->output[i], floor) / std::max (m.filteredLevel->output[i], floor));
            const double target = std::clamp (ratio, -12.0, 12.0);
            clampedUp += ratio > 12.0;
            clampedDown += ratio < -12.0;
            const double c = target - state;
            (c * c >= 36.0 ? fast : slow)++;
            // The divisor is a length in samples: at a steady length the distance to the target
            // shrinks to a tenth over that many samples. It depends on the squared distance, held
            // at 36, so from 6 dB upwards it no longer changes.
            state = std::exp (-std::log (10.0) / (std::min (c * c, 36.0) * m.slope + m.base)) * (state - target) + target;
            const double gain = std::pow (10.0, state / 20.0);
            for (unsigned ch = 0; ch < 2; ++ch)
            {
                const double expected = before.getChannel (ch)[i] * gain;
                ASSERT_NEAR (filtered.getChannel (ch)[i], expected, 1e-12 * std::abs (expected)) << "frame " << frame << " sample " << i;
            }
        }
        ASSERT_NEAR (m.smoothedDb, state, 1e-12) << "frame " << frame;
    }
    // These counts make sure the signal really reached both smoothing ranges and both clamps;
    // without them the comparison could pass while leaving a branch untried.
    EXPECT_GT (fast, 100);
    EXPECT_GT (slow, 10000);
    EXPECT_GT (clampedUp, 1000);
    EXPECT_GT (clampedDown, 1000);
}

TEST (CVN0352DelayEngine, FeedbackLimiterWithGainAndInputMatchesAScalarReference)
{
    // The frame's form of the limiter: the stored feedback times the lines' feedback gains,
    // limited, plus the gated input, into a separate output; frame lengths from 1 up to the
    // frame, odd ones among them, with the gains moving and resting. Against the formula in
    // scalar double precision, as in the in-place test.
    EngineRig rig (48000.0, false);
    auto& engine = rig.engine;
    const auto frame = static_cast<unsigned> (engine.frameLength);
    const double k = 2.218808650970459;
    double state[2] = { 1.0, 1.0 };
    std::mt19937 rng (8);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::uniform_int_distribution<unsigned> length (1, frame);
    std::vector<double> stored[2], gain[2], input[2], out[2];
    for (int f = 0; f < 600; ++f)
    {
        // Two of every seven calls force the extremes, a single sample and a full frame; the
        // others take a random length. The limiter's state must carry over correctly whatever
        // length came before.
        const unsigned d = f % 7 == 0 ? 1u : f % 7 == 1 ? frame : length (rng);
        const double amplitude = (f / 40) % 3 == 0 ? 3.0 : (f / 40) % 3 == 1 ? 0.02 : 0.0;
        for (unsigned c = 0; c < 2; ++c)
        {
            stored[c].resize (d);
            gain[c].resize (d);
            input[c].resize (d);
            out[c].assign (d, 0.0);
            for (unsigned i = 0; i < d; ++i)
            {
                stored[c][i] = amplitude * u (rng);
                // Even calls hold the gain at 0.75, odd ones give each sample its own value
                // between 0.5 and 1.
                gain[c][i] = f % 2 == 0 ? 0.75 : 0.5 + 0.5 * std::abs (u (rng));
                input[c][i] = 0.1 * u (rng);
            }
        }
        // The pointers are taken anew for each call, because the resizing above may move the
        // vectors' storage.
        const double* s[2] = { stored[0].data(), stored[1].data() };
        const double* g[2] = { gain[0].data(), gain[1].data() };
        const double* a[2] = { input[0].data(), input[1].data() };
        double* const o[2] = { out[0].data(), out[1].data() };
        engine.limitFeedbackInto (s, g, a, o, d);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < d; ++i)
            {
                // The limiter judges the feedback after its gain. The input is added only after
                // limiting, so it neither lowers the gain nor gets limited itself.
                const double x = stored[c][i] * gain[c][i];
                const double m = std::max (std::abs (x), 1.0000002248489182e-06);
                const double target = std::atan (k * m) / (k * m);
                state[c] = target + (state[c] - target) * (state[c] > target ? engine.limiter.fall : engine.limiter.rise);
                const double limited = x * state[c];
                // The two parts can nearly cancel, so the tolerance follows the sum of their
                // magnitudes; measured against the small result, ordinary rounding would look like
                // an error.
                ASSERT_NEAR (out[c][i], limited + input[c][i], 1e-14 * (std::abs (limited) + std::abs (input[c][i])))
                    << "frame " << f << " sample " << i;
            }
        for (unsigned c = 0; c < 2; ++c)
            ASSERT_NEAR (engine.limiter.state[c], state[c], 1e-14);
    }
}

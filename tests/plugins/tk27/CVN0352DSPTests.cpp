/*
 * Drives CVN0352DSP directly, without the processor around it, and checks tempo, echo timing,
 * metering, reset and recovery from faulty values. Runner is the common tool: it builds a stereo
 * instance, waits for its background work, sets plain parameter values and sends a signal through
 * in blocks of beginBlock, process and endBlock, in that order. Expected results are either worked
 * out from tempo and sample rate or taken from a second run that must match or differ. Several
 * tests also read or change the DSP's inner state, such as its parameter entries, the engine's
 * copies and the count of fault recoveries.
 */
#include "plugins/tk27/CVN0352DSP.h"

#include "dsp/library/CVNScopedNoDenormals.h"
#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Parameters.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace tk27;

    // Sets only the four fields these tests depend on; the others keep the defaults of HostConfig.
    CVNAbstractDSP::HostConfig stereo (double rate, int block)
    {
        CVNAbstractDSP::HostConfig c;
        c.maxBlockSize = block;
        c.sampleRate = rate;
        c.numInputChannels = 2;
        c.numOutputChannels = 2;
        return c;
    }

    // State carries over from one run to the next, so a test can let the DSP settle, or fill its
    // lines, before the signal it measures.
    struct Runner
    {
        Runner (double rate, int blockIn, unsigned os = 0)
            : block (unsigned (blockIn)), dsp (stereo (rate, blockIn), os)
        {
            // The spring joins in only once its responses are in.
            dsp.finishBackgroundWork();
            // Gives the DSP a known host tempo, for the tests that do not set a tempo of their
            // own.
            dsp.setTempoAndPosition (0.0, 120.0);
        }

        void set (unsigned index, float v) { dsp.setParameter (index, v, true); }

        /** A plain single-echo setting: line A only, B following A, nothing colouring. */
        void plainEcho (float timeThousandths)
        {
            // Mode 1 takes the tempo from TempoBPM instead of the host. At 120 BPM a beat is 500
            // ms, and times are thousandths of a beat: 250 gives 125 ms.
            set (TempoMode, 1);
            set (TempoBPM, 120);
            set (ATime, timeThousandths);
            set (AQuantization, 0);
            set (BQuantization, 0);
            set (ABTimeSync, 0);
            set (Feedback, 0);
            // Fully wet: with the dry signal in the sum, an impulse itself and not its echo could
            // be the highest peak.
            set (Mix, 100);
            set (SpringOnOff, 0);
            set (SpringAmount, 0);
            set (TapeOnOff, 0);
            set (TapeWobble, 0);
            set (FilterOnOff, 0);
            set (GlideOnOff, 0);
        }

        /** Mono signal in, sum of both outputs back. */
        std::vector<float> run (const std::vector<float>& x)
        {
            std::vector<float> out;
            out.reserve (x.size());
            CVNAudioBuffer<float> in (2, block), o (2, block);
            for (size_t pos = 0; pos < x.size(); pos += block)
            {
                // The last block may be short: 4800 samples in blocks of 256 make 18 full blocks
                // and one of 192.
                const auto n = unsigned (std::min<size_t> (block, x.size() - pos));
                for (unsigned i = 0; i < n; ++i)
                    in.channels[0][i] = in.channels[1][i] = x[pos + i];
                // The begin and end calls enclose each piece, a short one too, so parameter
                // changes made before run are seen by its first block and consumed there.
                dsp.beginBlock();
                dsp.process (in, o, in, n, false);
                dsp.endBlock();
                // Adding the sides makes the result independent of which side an echo lands on. It
                // also doubles a centred signal: 0.5 on both sides reads as 1.0.
                for (unsigned i = 0; i < n; ++i)
                    out.push_back (o.channels[0][i] + o.channels[1][i]);
            }
            return out;
        }

        unsigned block;
        CVN0352DSP dsp;
    };

    size_t peakIndex (const std::vector<float>& x)
    {
        // Compares magnitudes, so a negative peak counts too. The first of equal peaks wins, and
        // an empty signal gives 0, which callers must not use as an index.
        size_t best = 0;
        for (size_t i = 1; i < x.size(); ++i)
            if (std::abs (x[i]) > std::abs (x[best]))
                best = i;
        return best;
    }

    std::array<float, 10> enabled (std::initializer_list<int> which)
    {
        // Positions count from the shortest division, 0, to the longest, 9; anything else would
        // write outside the array.
        std::array<float, 10> t {};
        for (int i : which)
            t[size_t (i)] = 1.0f;
        return t;
    }
} // namespace

TEST (CVN0352DSP, QuantizationPullsTowardTheNearestEnabledDivision)
{
    // Divisions shortest first: 125, 166.67, 187.5, 250, 333.33, 375, 500, 666.67, 750, 1000.
    struct Case { double a, amount; std::array<float, 10> toggles; double expected; };
    // The amount is the share of the way to the target: 900 at 50 % toward 1000 gives 950. The
    // target changes at the midpoint between enabled neighbours: with 125 and 1000 that is 562.5,
    // so 200 goes to 125; with 166.67 and 750 it is 458.3, so 140 goes to 166.67.
    const Case cases[] = {
        { 900, 0, enabled ({ 9 }), 900 },             // no pull at 0 %
        { 900, 100, enabled ({}), 900 },              // nothing enabled
        { 900, 100, enabled ({ 9 }), 1000 },
        { 900, 50, enabled ({ 9 }), 950 },
        { 375, 100, enabled ({ 3, 6 }), 250 },        // the midpoint goes to the shorter
        { 376, 100, enabled ({ 3, 6 }), 500 },
        { 200, 100, enabled ({ 0, 9 }), 125 },
        { 999, 100, enabled ({ 0, 6 }), 500 },        // beyond the last midpoint: the last
        { 140, 100, enabled ({ 1, 8 }), 1000.0 / 6.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (CVN0352DSP::quantize (c.a, c.amount, c.toggles), c.expected, 1e-9) << c.a;
}

TEST (CVN0352DSP, TempoFromHostBpmOrMilliseconds)
{
    // One instance serves all rows, so each row sets every value the tempo depends on and nothing
    // is left over from the row before. No audio runs: computeTempo works from the entries as they
    // stand.
    Runner r (48000.0, 64);
    struct Case { float mode; double host; float bpm, ms, multMode, discrete, continuous; double expected; };
    // Modes 0, 1 and 2 take the host's tempo, the BPM value and the milliseconds: 60000 / 100
    // gives 600. Discrete multipliers 0, 2 and 4 stand for a quarter, one and four times, so 100
    // becomes 25 or 400. In the last row the continuous 1.5 applies and the discrete 0 is ignored,
    // giving 150 and not 25.
    const Case cases[] = {
        { 0, 120, 90, 500, 0, 2, 1, 120 },
        { 0, 400, 90, 500, 0, 2, 1, 300 },   // host tempo limited
        { 0, 10, 90, 500, 0, 2, 1, 30 },
        { 1, 120, 90, 500, 0, 2, 1, 90 },
        { 2, 120, 90, 100, 0, 2, 1, 600 },   // milliseconds mode is not limited
        { 1, 120, 100, 500, 0, 0, 1, 25 },
        { 1, 120, 100, 500, 0, 4, 1, 400 },
        { 1, 120, 100, 500, 1, 0, 1.5f, 150 },
    };
    for (const auto& c : cases)
    {
        r.dsp.setTempoAndPosition (0.0, c.host);
        r.set (TempoMode, c.mode);
        r.set (TempoBPM, c.bpm);
        r.set (TempoMS, c.ms);
        r.set (TempoMultiplierMode, c.multMode);
        r.set (TempoMultiplierDiscrete, c.discrete);
        r.set (TempoMultiplierContinuous, c.continuous);
        EXPECT_NEAR (r.dsp.computeTempo(), c.expected, 1e-9);
    }
}

TEST (CVN0352DSP, TheFirstBlocksDoNotWaitForTheSpringsResponses)
{
    // Declared outside the inner scope because the hook reads it from the loading thread, which
    // may run for as long as the DSP exists.
    std::atomic<bool> go { false };
    // The hook holds the load back until go is set, so the blocks below surely run while the
    // responses are still missing. It has to be in place before the DSP is built, since building
    // it starts the load.
    CVN0352SpringReverb::setLoadHookForTesting ([&go]
    {
        while (! go.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    {
        CVN0352DSP dsp (stereo (48000.0, 256), 0);
        CVN0352SpringReverb::setLoadHookForTesting (nullptr);
        dsp.setParameter (SpringAmount, 100.0f, true);
        CVNAudioBuffer<float> in (2, 256), out (2, 256);
        in.clear (256);
        corvane::test::RealTimeCounts counts;
        for (int b = 0; b < 4; ++b)
        {
            // A new probe for each block, read before it goes out of scope, so the counts cover
            // the three block calls and not the set-up around them.
            const corvane::test::RealTimeProbe probe;
            dsp.beginBlock();
            dsp.process (in, out, in, 256, false);
            dsp.endBlock();
            counts += probe.counts();
        }
        EXPECT_EQ (counts.joins, 0);
        EXPECT_EQ (counts.blocking(), 0) << counts;
        // Without this check the zero counts would prove little: it shows that the responses were
        // still pending after all four blocks.
        EXPECT_EQ (dsp.spring.getLoadState(), CVN0352SpringReverb::LoadState::loading);
        // Must be set before the scope ends: the load cannot finish until then, and a destructor
        // waiting for it would wait for ever.
        go = true;
    }
}

TEST (CVN0352DSP, ReportsNoLatencyAndNoTail)
{
    // Checked with oversampling off and on, since both must report zero.
    for (unsigned os : { 0u, 1u })
    {
        Runner r (48000.0, 128, os);
        EXPECT_EQ (r.dsp.getLatencySamples(), 0);
        EXPECT_EQ (r.dsp.getTailSamples(), 0);
    }
}

TEST (CVN0352DSP, ImpulseEchoesAtTheSetTime)
{
    struct Case { double rate; int block; unsigned os; };
    const Case cases[] = { { 44100.0, 127, 0 }, { 48000.0, 333, 0 }, { 96000.0, 64, 0 },
                           { 44100.0, 255, 1 }, { 48000.0, 100, 1 }, { 96000.0, 77, 1 } };
    // Most of these block sizes do not divide the delay, so the echo falls inside a block: 6000
    // samples at 48 kHz are 18 blocks of 333 and 6 samples. That shows a delay that is wrongly
    // tied to block edges.
    for (const auto& c : cases)
    {
        Runner r (c.rate, c.block, c.os);
        r.plainEcho (250.0f); // a sixteenth at 120 BPM: 125 ms
        // Fifty milliseconds of silence take up the new settings, so that the impulse does not
        // arrive in the same block as the changes.
        r.run (std::vector<float> (size_t (c.rate * 0.05), 0.0f));
        std::vector<float> x (size_t (c.rate * 0.3), 0.0f);
        x[0] = 1.0f;
        const auto y = r.run (x);
        // At 44.1 kHz this is 5512.5 samples, between two positions; the tolerance of one sample
        // accepts either neighbour.
        const auto expected = double (c.rate) * 0.125;
        EXPECT_NEAR (double (peakIndex (y)), expected, 1.0) << c.rate << " " << c.block << " " << c.os;
        // Makes sure that the peak is a real echo and not the largest value of a nearly silent
        // output.
        EXPECT_GT (std::abs (y[peakIndex (y)]), 0.3f);
    }
}

TEST (CVN0352DSP, FeedbackRepeatsAndLongerLineDecaysAlike)
{
    Runner r (48000.0, 256);
    r.plainEcho (250.0f);
    r.set (Feedback, 50);
    r.run (std::vector<float> (4800, 0.0f));
    std::vector<float> x (48000 / 2, 0.0f);
    x[0] = 1.0f;
    const auto y = r.run (x);
    double e1 = 0, e2 = 0;
    // 125 ms are 6000 samples at 48 kHz, so the first echo is sought around 6000 and the second
    // around 12000. Each window is 20 samples wide, which leaves room for the echo to spread a
    // little.
    for (size_t i = 5990; i < 6010; ++i)
        e1 = std::max (e1, double (std::abs (y[i])));
    for (size_t i = 11990; i < 12010; ++i)
        e2 = std::max (e2, double (std::abs (y[i])));
    EXPECT_GT (e1, 0.3);
    EXPECT_GT (e2, 0.1 * e1); // a second echo one delay later
    EXPECT_LT (e2, e1);
}

TEST (CVN0352DSP, ResetGivesBitIdenticalOutput)
{
    // After a reset the same input gives the same output whatever came before, normal and
    // HQ, with the tape's random compander and wobble on or off.
    for (const unsigned os : { 0u, 2u })
        for (const bool tape : { true, false })
        {
            // One instance for both passes: its history is noise before the first and a tone
            // before the second, so anything that reset leaves behind would make the two outputs
            // differ.
            Runner r (48000.0, 160, os);
            r.set (TapeWobble, 200);
            r.set (TapeAmount, 200);
            r.set (TapeLofi, 200);
            r.set (TapeOnOff, tape ? 1.0f : 0.0f);
            r.set (SpringOnOff, 0);
            r.set (FilterOnOff, 1);
            r.set (FilterAmount, 100);
            r.set (PanBinauralAmount, 100);
            r.set (PanSpread, 100);
            r.set (Feedback, 70);
            r.set (Mix, 70);
            std::vector<float> x (48000), noise (20000), tone (9000);
            // Only the first 4000 samples sound. The remaining 44000 are silent, so the comparison
            // covers the echoes as they die away too.
            for (size_t i = 0; i < 4000; ++i)
                x[i] = std::sin (0.01f * float (i));
            // A fixed seed makes the noise the same in every run. The upper 24 bits are scaled to
            // 0 up to 1, then shifted and doubled to -1 up to 1.
            uint32_t z = 1;
            for (auto& v : noise)
            {
                z = z * 1664525u + 1013904223u;
                v = 2.0f * (float (z >> 8) / 16777216.0f - 0.5f);
            }
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = std::cos (0.2f * float (i));
            r.run (noise);
            r.dsp.reset();
            const auto a = r.run (x);
            // 9000 samples in blocks of 160 end with a short block of 40, so this reset also
            // follows an incomplete block.
            r.run (tone);
            r.dsp.reset();
            const auto b = r.run (x);
            // Exact equality of every sample, with no tolerance: even a difference in rounding
            // would show that some state survived.
            EXPECT_EQ (a, b) << "oversampling " << os << (tape ? ", tape on" : ", tape off");
        }
}

TEST (CVN0352DSP, SeedWrapsFullScaleTermsWithoutOverflow)
{
    Runner r (48000.0, 64);
    r.set (MasterOnOff, 1);
    const auto on = r.dsp.computeSeed();
    r.set (MasterOnOff, 0);
    const auto off = r.dsp.computeSeed();
    EXPECT_EQ (on, off); // 1 x 2^32 wraps to 0
    // The equality above would also hold for a constant seed; this shows that the seed does follow
    // the parameters.
    r.set (Mix, 51);
    EXPECT_NE (r.dsp.computeSeed(), off);
}

TEST (CVN0352DSP, OutputGainAndMixAct)
{
    Runner a (48000.0, 128), b (48000.0, 128);
    for (auto* r : { &a, &b })
    {
        r->plainEcho (250.0f);
        r->set (Mix, 0);
        r->set (DryPan, 0);
    }
    b.set (OutputGain, -6.0f);
    // The level is 0.5 on each side, which run adds up to 1.0, the value expected below.
    std::vector<float> ones (48000, 0.5f);
    const auto ya = a.run (ones);
    const auto yb = b.run (ones);
    EXPECT_NEAR (ya.back(), 1.0f, 1e-4); // dry only: the input on both sides
    // -6 dB is a factor of about 0.501. The last sample of a full second is used, so a gain that
    // moves gradually has had time to arrive.
    EXPECT_NEAR (yb.back() / ya.back(), std::pow (10.0f, -6.0f / 20.0f), 1e-4);
}

TEST (CVN0352DSP, MetersArePushedWhileSubscribed)
{
    Runner r (48000.0, 128);
    std::vector<float> readout;
    unsigned audioCount = 0;
    r.dsp.meters->subscribe<SharedMeterTypes::DataArray<float>> (2, 0, [&] (const MeterData& d)
    {
        // The values are copied out during the callback, so the checks do not depend on how long
        // the message's data lives.
        const auto& a = static_cast<const SharedMeterTypes::DataArray<float>&> (d);
        readout.assign (a.values.get(), a.values.get() + a.count);
    }, 3u);
    r.dsp.meters->subscribe<SharedMeterTypes::DataArray<float>> (6, 0, [&] (const MeterData& d)
    {
        audioCount += static_cast<const SharedMeterTypes::DataArray<float>&> (d).count;
    }, 128u);
    // Metering is switched on only after both subscriptions exist and before any audio runs, so no
    // block goes uncounted.
    r.dsp.meters->setDisabled (false);
    r.set (TempoMode, 1);
    r.set (TempoBPM, 120);
    r.set (GlideOnOff, 0);
    r.run (std::vector<float> (1280, 0.0f));
    // Both results are read only after this call, which hands the pushed data to the callbacks.
    r.dsp.meters->dispatch();
    ASSERT_EQ (readout.size(), 3u);
    EXPECT_NEAR (readout[0], 62.5f, 1e-3);  // a thirty-second at 120 BPM
    EXPECT_NEAR (readout[1], 500.0f, 1e-3); // a beat
    EXPECT_GT (readout[2], 60.0f);
    // Ten blocks of 128 are waiting when dispatch runs once; the full sum shows that none was
    // dropped or merged away.
    EXPECT_EQ (audioCount, 1280u);
}

// Every parameter the DSP reads changes what comes out, in a context where it matters.
TEST (CVN0352DSP, EveryParameterActs)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    // The two instances are built alike and get the same input, so a difference in their output
    // comes from the one parameter under test.
    Runner reference (rate, block), probe (rate, block);

    struct Context { int index; std::vector<std::pair<int, float>> base; };
    // Some parameters are silent until another is set. BTime, for example, needs ABTimeSync up,
    // because at 0 line B follows A, and AQuantization needs an enabled division to pull toward.
    const std::vector<Context> contexts = {
        { TempoMode, { { TempoMS, 400 } } },
        { TempoBPM, { { TempoMode, 1 } } },
        { TempoMS, { { TempoMode, 2 } } },
        { TempoMultiplierContinuous, { { TempoMultiplierMode, 1 } } },
        { TempoMultiplierMode, { { TempoMultiplierContinuous, 1.5f } } },
        { TapeOnOff, { { TapeAmount, 150 } } },
        { AQuantization, { { AQuantizeQuarter, 1 } } },
        { BTime, { { ABTimeSync, 100 } } },
        { BQuantization, { { ABTimeSync, 100 }, { BQuantizeQuarter, 1 } } },
        { SpringOnOff, { { SpringAmount, 50 } } },
        { SpringAddDry, { { SpringAmount, 50 } } },
        { SpringDecay, { { SpringAmount, 50 }, { SpringDecayMode, 1 } } },
        { SpringDecayMode, { { SpringAmount, 50 }, { SpringDecay, 80 } } },
        { TapeWobbleStereo, { { TapeWobble, 100 } } },
        { SpringHold, { { SpringAmount, 50 } } },
    };
    const auto contextFor = [&] (int index)
    {
        // The list is applied in order, so entries from the table come after the range rules and
        // win where both name the same parameter.
        std::vector<std::pair<int, float>> base;
        // Relies on the B divisions being numbered consecutively, and the range below does the
        // same for the tape parameters. A parameter inserted between them would get this context
        // too.
        if (index >= BQuantize32nd && index <= BQuantizeQuarter)
        {
            base.push_back ({ ABTimeSync, 100 });
            base.push_back ({ BTime, 900 });
        }
        if (index >= TapeAmount && index <= TapeWobbleStereo)
            base.push_back ({ TapeOnOff, 1 });
        for (const auto& c : contexts)
            if (c.index == index)
                base.insert (base.end(), c.base.begin(), c.base.end());
        return base;
    };

    // Stereo input: an impulse and a burst on the left, a different burst on the right.
    const auto length = size_t (rate * 0.8);
    std::vector<float> left (length, 0.0f), right (length, 0.0f);
    // The sides differ in pitch and only the left has the impulse, so parameters that merely move
    // sound between the sides change the output as well.
    left[0] = 1.0f;
    for (size_t i = 1; i < 2000; ++i)
    {
        left[i] = 0.3f * std::sin (0.07f * float (i));
        right[i] = 0.3f * std::sin (0.31f * float (i) + 1.0f);
    }
    const auto run = [&] (Runner& r)
    {
        std::vector<float> out;
        CVNAudioBuffer<float> in (2, block), o (2, block);
        for (size_t pos = 0; pos < length; pos += block)
        {
            const auto n = unsigned (std::min<size_t> (block, length - pos));
            // True for exactly one block, the one containing the middle: with 35280 samples that
            // is the block from 17408 to 17920. When ATime itself is tested both runs get 600
            // here, so its effect has to show from the first half.
            if (pos <= length / 2 && pos + n > length / 2)
                r.set (ATime, 600); // a time change halfway, for the glide parameters
            std::copy (left.begin() + long (pos), left.begin() + long (pos + n), in.channels[0]);
            std::copy (right.begin() + long (pos), right.begin() + long (pos + n), in.channels[1]);
            r.dsp.beginBlock();
            r.dsp.process (in, o, in, n, false);
            r.dsp.endBlock();
            // Each block adds its left samples, then its right ones. The order does not matter as
            // long as both instances use the same block size, since outputs are compared position
            // by position.
            out.insert (out.end(), o.channels[0], o.channels[0] + n);
            out.insert (out.end(), o.channels[1], o.channels[1] + n);
        }
        return out;
    };
    const auto restoreDefaults = [] (Runner& r)
    {
        // Needed before every run because the instances are reused: the previous pass left its
        // context, its tested value and the ATime of 600 behind.
        for (unsigned i = 0; i < numParameters; ++i)
            r.set (i, parameterStepInfos[i].defaultValue);
        r.dsp.reset();
    };

    std::vector<float> plainReference; // the reference without a context, run once
    for (unsigned index = 0; index < numParameters; ++index)
    {
        if (index == MasterOnOff || index == PanLinkAB || index == HQMode || index == PreprocessInputGain
            || index == PostprocessOutputGain)
            continue; // the wrapper's
        const bool plain = contextFor (int (index)).empty();
        for (auto* r : { &reference, &probe })
        {
            // Once the plain output is stored, the reference is neither prepared nor run again for
            // parameters without a context. Passes with a context still prepare it afresh.
            if (r == &reference && plain && ! plainReference.empty())
                continue;
            restoreDefaults (*r);
            // Off as the common ground; the tape range's context turns it on again, which works
            // only because the context is applied afterwards.
            r->set (TapeOnOff, 0);
            for (const auto& [i, v] : contextFor (int (index)))
                r->set (unsigned (i), v);
        }
        // This is the value in force after the context, which may differ from the parameter's
        // default: TapeOnOff has just been set to 0.
        const float def = probe.dsp.parameters[index].value;
        // Tries the point at 80 % of the range and falls back to 20 % if that is the present
        // value. For a switch, 80 % rounds to on, so one that is already on is tested by turning
        // it off.
        float v = tk27::roundToStep (index, tk27::fromNormalised (index, 0.8f), 0);
        if (std::abs (v - def) < 1e-6f)
            v = tk27::roundToStep (index, tk27::fromNormalised (index, 0.2f), 0);
        probe.set (index, v);

        if (plain && plainReference.empty())
            plainReference = run (reference);
        const auto a = plain ? plainReference : run (reference);
        const auto b = run (probe);
        double diff = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            diff = std::max (diff, double (std::abs (a[i] - b[i])));
        EXPECT_GT (diff, 1e-4) << "parameter " << index << " at " << v;
    }
}

// The engine's own copies of the kill and filter entries are handed over only when they
// would change. A value set and its block ended without processing (endBlock clears
// the change mark), a value set back, and kill presses and releases after long rests
// must all reach the engine: after each processed block its copies equal the DSP's
// entries as they stood, with the change marks of that block consumed.
TEST (CVN0352DSP, EngineSeesEveryChangeOfItsEntries)
{
    struct Step
    {
        unsigned index;
        float value;
        bool process; // false: the block ends without a process call
    };
    // The rows that do not process set a value whose change mark is gone before the engine runs.
    // The row after then often sets the same value again, so the DSP's entry shows no step
    // although it had once moved.
    const std::vector<Step> steps {
        { FilterFreq, 900.0f, true },  { FilterFreq, 1500.0f, false }, { FilterFreq, 1500.0f, true },
        { FilterAmount, 40.0f, false }, { FilterAmount, 40.0f, true }, { FilterFreq, 900.0f, false },
        { FilterFreq, 900.0f, true },  { KillFeedback, 1.0f, true },  { KillFeedback, 0.0f, false },
        { KillFeedback, 0.0f, true },  { KillAll, 1.0f, true },       { KillAll, 0.0f, true },
        { FilterOnOff, 0.0f, false },  { FilterOnOff, 1.0f, false },  { FilterOnOff, 1.0f, true },
    };
    // The two lists run in parallel: the same position must name the same entry in the engine and
    // in the DSP.
    const int engineIndex[5] = { CVN0352DelayEngine::killAllIndex, CVN0352DelayEngine::killFeedbackIndex,
                                 CVN0352DelayEngine::filterOnIndex, CVN0352DelayEngine::filterAmountIndex,
                                 CVN0352DelayEngine::filterFreqIndex };
    const unsigned dspIndex[5] = { KillAll, KillFeedback, FilterOnOff, FilterAmount, FilterFreq };

    Runner r (48000.0, 64);
    CVNAudioBuffer<float> in (2, 64), out (2, 64);
    in.clear (64);
    for (size_t k = 0; k < steps.size(); ++k)
    {
        r.set (steps[k].index, steps[k].value);
        r.dsp.beginBlock();
        // After a skipped call the first resting block is the engine's first chance to see the
        // value, with no mark left to announce it. A hand-over that looked only at the marks would
        // fail here.
        if (steps[k].process)
            r.dsp.process (in, out, in, 64, false);
        r.dsp.endBlock();
        // Resting blocks between the steps.
        for (int b = 0; b < 3; ++b)
        {
            r.dsp.beginBlock();
            r.dsp.process (in, out, in, 64, false);
            r.dsp.endBlock();
            for (unsigned e = 0; e < 5; ++e)
            {
                // Checked after each resting block, so a copy that is right at first and drifts
                // later is caught too.
                const auto& seen = r.dsp.engine.parameterValue (engineIndex[e]);
                const float expected = r.dsp.parameters[dspIndex[e]].value;
                ASSERT_EQ (seen.value, expected) << "step " << k << " entry " << e;
                // An equal previous value shows that the change was taken up once and is not still
                // in progress, which would make the engine act on it again.
                ASSERT_EQ (seen.previous, expected) << "step " << k << " entry " << e;
                ASSERT_FALSE (seen.changed || seen.wentUp || seen.wentDown) << "step " << k << " entry " << e;
            }
        }
    }
}

namespace
{
    /** Every stage that keeps state: tape with lo-fi and wobble, filter, spring, glide, pan
        pots, dry panning and ping-pong, at the default feedback. */
    void everyStageOn (Runner& r)
    {
        // The first element names the pair type for the whole list; the plain braces after it are
        // converted to that type.
        for (auto [index, value] : { std::pair { TapeOnOff, 1.0f }, { TapeAmount, 200.0f }, { TapeLofi, 200.0f }, { TapeWobble, 200.0f },
                                     { FilterOnOff, 1.0f }, { FilterAmount, 100.0f }, { SpringOnOff, 1.0f }, { SpringAmount, 100.0f },
                                     { SpringAddDry, 1.0f }, { GlideOnOff, 1.0f }, { PanBinauralAmount, 100.0f }, { PanSpread, 100.0f },
                                     { PingPong, 2.0f }, { DryPan, 50.0f } })
            r.set (index, value);
    }
} // namespace

TEST (CVN0352DSP, NonFiniteAndHugeInputLeaveNoTrace)
{
    // Noise, one faulty block, then silence: the DSP works on the faulty samples (non-finite
    // or beyond +60 dBFS) as silence, so its output is exactly that of a run with silence in
    // their place: finite throughout, and falling away as it would.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // At 48 kHz this is 20480 samples of noise, 512 faulty ones and 119 blocks of silence, so
    // there is time for a fault to come back through the delay lines many times.
    constexpr int block = 512, faultBlock = 40, blocks = 160;
    struct Fault { const char* name; float value; bool wholeBlock; float heardAs; };
    // heardAs is what the clean run gets in place of the fault. The row just above the limit uses
    // the next float after inputLimit, the smallest value that must be rejected, and the denormal
    // row depends on the flushing set up below.
    const Fault faults[] = { { "one NaN sample", nan, false, 0.0f },
                             { "a block of +inf", inf, true, 0.0f },
                             { "a block of -inf", -inf, true, 0.0f },
                             { "a block of 3.4e38", 3.4e38f, true, 0.0f },
                             { "a block of -3.4e38", -3.4e38f, true, 0.0f },
                             { "a block of 1e5", 1.0e5f, true, 0.0f },
                             { "a block just above the limit", std::nextafter (CVN0352DSP::inputLimit, 2000.0f), true, 0.0f },
                             { "a block of denormals", 1e-40f, true, 0.0f } };
    const auto input = [&] (float fault, bool wholeBlock)
    {
        std::vector<float> x ((size_t) (block * blocks), 0.0f);
        uint32_t z = 5;
        for (size_t i = 0; i < (size_t) (block * faultBlock); ++i)
        {
            z = z * 1664525u + 1013904223u;
            x[i] = float (z >> 8) / 16777216.0f - 0.5f;
        }
        // A single fault sits at position 100, inside the block, with silence around it; otherwise
        // all 512 samples carry it.
        for (int i = 0; i < block; ++i)
            if (wholeBlock || i == 100)
                x[(size_t) (block * faultBlock + i)] = fault;
        return x;
    };

    // The wrapper runs the DSP with denormals flushed.
    CVNScopedNoDenormals noDenormals;
    for (const unsigned os : { 0u, 1u })
        for (const bool allStages : { false, true })
            for (const auto& f : faults)
            {
                const auto what = std::string (f.name) + (allStages ? ", every stage on" : ", defaults") + (os != 0 ? ", HQ" : "");
                // Two new instances for each case, so that a fault in one case cannot influence
                // the next.
                Runner faulty (48000.0, block, os), clean (48000.0, block, os);
                if (allStages)
                {
                    everyStageOn (faulty);
                    everyStageOn (clean);
                }
                const auto y = faulty.run (input (f.value, f.wholeBlock));
                const auto expected = clean.run (input (f.heardAs, f.wholeBlock));
                // Goes first so that a failure names the sample; the comparison below only tells
                // that the outputs differ.
                for (size_t i = 0; i < y.size(); ++i)
                    ASSERT_TRUE (std::isfinite (y[i])) << what << ", sample " << i;
                EXPECT_EQ (y, expected) << what;
                // The faulty input has to be stopped before it reaches any state. A recovery would
                // also give finite output, but by clearing the echoes of the noise.
                EXPECT_EQ (faulty.dsp.faultRecoveries, 0u) << what;
            }
}

TEST (CVN0352DSP, AStateThatTurnsNonFiniteIsClearedAtOnce)
{
    // Should a value inside turn non-finite, the block that shows it is silent and the DSP
    // starts afresh: echoes come back with the next input.
    for (const unsigned os : { 0u, 1u })
    {
        Runner r (48000.0, 256, os);
        r.plainEcho (250.0f);
        r.set (Feedback, 50);
        // 100 ms of steady input are shorter than the 125 ms delay, so the lines hold signal when
        // the fault is planted.
        r.run (std::vector<float> (4800, 0.25f));
        // The feedback limiter's state: the fault reaches the output one delay later.
        r.dsp.engine.limiter.state[0] = std::numeric_limits<double>::quiet_NaN();
        // Half a second is four delays of 6000 samples, long enough for the fault to come out and
        // for a remainder to come round again.
        const auto poisoned = r.run (std::vector<float> (48000 / 2, 0.25f));
        // Exactly one recovery: a non-finite value left anywhere in the loop would have caused
        // another within this run.
        EXPECT_EQ (r.dsp.faultRecoveries, 1u);
        for (float v : poisoned)
            ASSERT_TRUE (std::isfinite (v));

        std::vector<float> x (48000 / 2, 0.0f);
        x[0] = 1.0f;
        const auto y = r.run (x);
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));
        // The echo is back at sample 6000, so the recovery clears the signal state but keeps the
        // delay time that was set before it.
        EXPECT_NEAR (double (peakIndex (y)), 48000.0 * 0.125, 1.0) << os;
        EXPECT_EQ (r.dsp.faultRecoveries, 1u);
    }
}

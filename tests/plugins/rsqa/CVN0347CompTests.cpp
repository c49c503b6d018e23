/*
 * Runs the compressor over synthetic signals and compares its output, applied gain and reduction
 * readings with values worked out here. A harness owns the parameter entries and the compressor: a
 * test sets entries, run() feeds the signal block by block and collects the results, and
 * delayedInput() supplies the reference for whatever must pass unchanged. The static curve is
 * recomputed from the tables in long double, so the settled reduction is checked against an
 * independent calculation. Harness state carries over from one run to the next, which the tests
 * for held reduction and reset rely on. The last test calls the compressor directly, to count heap
 * use and blocking in the processing calls alone.
 */
#include "plugins/rsqa/CVN0347Comp.h"

#include "RSQATestEntries.h"
#include "support/RealTimeProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace
{
    using namespace rsqa;
    using corvane::test::RSQAEntries;
    using Signal = std::vector<std::vector<double>>; // [channel][sample]

    constexpr double pi = std::numbers::pi;

    double toDb (double g) { return 20.0 * std::log10 (g); }
    double fromDb (double dB) { return std::pow (10.0, dB / 20.0); }

    /** A compressor with its entries, run over whole signals in blocks. */
    struct Harness
    {
        // rateIn is the rate the compressor itself runs at, so the double-rate test passes 96000
        // with an oversampling of 2. blockIn is the largest block run() may use, since the buffers
        // are sized by it.
        Harness (double rateIn, unsigned channelsIn, unsigned blockIn = 512, unsigned oversampling = 0)
            : rate (rateIn), channels (channelsIn), block (blockIn),
              comp (CVNAudioBaseM::Config (int (channelsIn), blockIn, rateIn, nullptr), oversampling, &entries.entries)
        {
            if (channels == 2)
                comp.setChannelGroups (buildChannelLinkGroups ({ 1, 2 }));
        }

        struct Result
        {
            Signal out, gain;           // output and applied gain per sample
            // In decibels, 0 or negative: a gain of 0.5 reads about -6.
            std::vector<float> gr;      // *grOut per block
            std::vector<float> held;    // held reduction after each block
        };

        /** x through the compressor; between blocks the hook may change entries (its argument:
            the index of the next block's first sample). */
        Result run (const Signal& x, const Signal* key = nullptr, bool keyActive = false,
                    const std::function<void (size_t)>& beforeBlock = {})
        {
            // Nothing is reset here: a second run on the same harness continues with the envelopes
            // and delay lines the first one left.
            Result r;
            r.out.assign (channels, std::vector<double> (x[0].size()));
            r.gain = r.out;
            CVNAudioBuffer<double> audio (channels, block);
            CVNAudioBuffer<float> sidechain (channels, block);
            for (size_t pos = 0; pos < x[0].size();)
            {
                // The number of blocks done so far picks the next size, so a list of seven sizes
                // starts over at the eighth block; the last block is cut to the samples left. No
                // listed size may exceed block, the capacity of both buffers.
                const auto n = unsigned (std::min<size_t> (blockSizes.empty() ? block : blockSizes[r.gr.size() % blockSizes.size()],
                                                         x[0].size() - pos));
                // The hook is optional, and calling an empty std::function would throw.
                if (beforeBlock)
                    beforeBlock (pos);
                for (unsigned c = 0; c < channels; ++c)
                {
                    std::copy_n (x[c].begin() + long (pos), n, audio.getChannel (c));
                    // Without a key the buffer is written with zeros each time, so nothing from an
                    // earlier block can reach the detector.
                    for (unsigned i = 0; i < n; ++i)
                        sidechain.getChannel (c)[i] = key != nullptr ? float ((*key)[c][pos + i]) : 0.0f;
                }
                // Starts at 1, a value no reduction can have, so a block that left it unwritten
                // would fail the checks that expect 0 dB or less.
                float gr = 1.0f;
                comp.process (audio, sidechain, keyActive, n, &gr);
                // Follows process(), so the entries' block ends only after the compressor has read
                // it, and the hook's next changes come after this call.
                entries.endBlock();
                for (unsigned c = 0; c < channels; ++c)
                {
                    std::copy_n (audio.getChannel (c), n, r.out[c].begin() + long (pos));
                    // The gain buffer belongs to the compressor and is filled anew by the next
                    // block, so it is copied out now.
                    std::copy_n (comp.getGain().getChannel (c), n, r.gain[c].begin() + long (pos));
                }
                r.gr.push_back (gr);
                r.held.push_back (comp.getHeldGainReduction());
                pos += n;
            }
            return r;
        }

        // The input moved back by the compressor's latency, with zeros in front: at 48 kHz without
        // oversampling the latency is 9 + 59 = 68, so sample 68 of the result is sample 0 of x.
        Signal delayedInput (const Signal& x) const
        {
            Signal d (channels, std::vector<double> (x[0].size(), 0.0));
            const size_t l = comp.getLatency();
            for (unsigned c = 0; c < channels; ++c)
                for (size_t i = l; i < x[0].size(); ++i)
                    d[c][i] = x[c][i - l];
            return d;
        }

        double rate;
        unsigned channels, block;
        // Empty means that each block has the full size.
        std::vector<unsigned> blockSizes;
        // Must stay declared before comp: members are constructed in this order, and comp receives
        // a pointer into entries.
        RSQAEntries entries;
        CVN0347Comp comp;
    };

    /** A sine of amplitude a on every channel (the same phase), seconds long. */
    Signal sine (double f, double a, double rate, unsigned channels, double seconds)
    {
        std::vector<double> s (size_t (seconds * rate));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = a * std::sin (2.0 * pi * f * double (i) / rate);
        return Signal (channels, s);
    }

    /** Noise whose level steps every 0.1 s between -40 and 0 dBFS, different per channel. */
    Signal programme (double rate, unsigned channels, double seconds, unsigned seed)
    {
        Signal s;
        for (unsigned c = 0; c < channels; ++c)
        {
            // The seed differs per channel, so the channels carry different noise as well as
            // different levels.
            auto x = corvane::test::noiseDouble (size_t (seconds * rate), seed + c);
            const auto step = size_t (0.1 * rate);
            // Multiplying the step number by 7 modulo 5 visits all five levels out of order:
            // channel 0 runs through -40, -20, 0, -30 and -10 dB, then repeats after 0.5 s, while
            // channel 1 starts at -30 dB.
            for (size_t i = 0; i < x.size(); ++i)
                x[i] *= fromDb (-40.0 + 10.0 * double ((i / step * 7 + c) % 5));
            s.push_back (x);
        }
        return s;
    }

    /** The static curve as the design states it, from the tables, in long double: the
        target reduction (dB) of a level excess x at ratio r. */
    long double staticCurve (long double x, float r)
    {
        // Ratios under 1.5 use the curve of 1.5; blendOf() then scales the result down for them.
        const long double q = std::max<long double> (r, 1.5L);
        // These starting values serve ratios of 20 and above: with S = 1 the result is x itself,
        // so the whole excess is taken off.
        long double g = 20, S = 1;
        if (q < 20)
        {
            // h is the fractional table row. Ratio 3 gives about 6.72, between rows 6 and 7; from
            // a ratio of about 5.96 h passes 20, the row stays at 20 and S begins to rise from 0.
            const long double h = 4.481809565148248L * q - 6.722599157220064L;
            const long double l = std::max<long double> (h - 20, 0);
            S = std::clamp<long double> (l * 0.982320265163213L / (l + 24.85317002659542L), 0, 1);
            g = std::clamp<long double> (h, 0, 20);
        }
        const auto k = unsigned (std::floor (g));
        // At g = 20 the row is interpolated with itself, which avoids reading a row 21.
        const unsigned k1 = std::min (k + 1, 20u);
        const long double f = g - k;
        const long double A = compRatioCeilings[k] + (compRatioCeilings[k1] - compRatioCeilings[k]) * f;
        const long double B = compRatioCurveScales[k] + (compRatioCurveScales[k1] - compRatioCurveScales[k]) * f;
        // The power needs x to be 0 or more, so callers pass the excess over the threshold and
        // never a level below it.
        const long double u = A * std::tanh (B * std::pow (x, 1.07L));
        return u + (x - u) * S;
    }

    // The share of the curve that is applied: 0 at ratio 1, 3 x 0.2 / 1.2 = 0.5 at ratio 1.2, and
    // 1 at 1.5, where it meets the constant branch without a jump.
    long double blendOf (float r) { return r < 1.5f ? 3.0L * (r - 1.0L) / r : 1.0L; }
}

TEST (CVN0347Comp, LengthsAndLatencyPerRate)
{
    // The look-ahead depends on the factor as well as the rate: 96 kHz gives 18 samples with
    // factor 2, twice the 9 of 48 kHz, but 17 with factor 0.
    struct Case { double rate; unsigned factor, lookAhead, average, hilbert; };
    for (const Case c : { Case { 44100.0, 0, 8, 40, 55 }, Case { 48000.0, 0, 9, 44, 59 }, Case { 96000.0, 2, 18, 87, 118 },
                          Case { 88200.0, 2, 16, 80, 110 }, Case { 96000.0, 0, 17, 87, 118 } })
    {
        RSQAEntries e;
        CVN0347Comp comp (CVNAudioBaseM::Config (2, 1024, c.rate, nullptr), c.factor, &e.entries);
        EXPECT_EQ (comp.getLookAhead(), c.lookAhead) << c.rate;
        EXPECT_EQ (comp.getAverageLength(), c.average) << c.rate;
        EXPECT_EQ (comp.getHilbertLatency(), c.hilbert) << c.rate;
        EXPECT_EQ (comp.getLatency(), c.lookAhead + c.hilbert);
        EXPECT_EQ (comp.getMidSide() != nullptr, true);
    }
    RSQAEntries e;
    // Mid/side exists only with two channels, so callers must expect a null pointer in mono.
    CVN0347Comp mono (CVNAudioBaseM::Config (1, 64, 48000.0, nullptr), 0, &e.entries);
    EXPECT_EQ (mono.getMidSide(), nullptr);

    // Entries that do not reach the compressor's parameters are refused at construction.
    RSQAEntries shortList (40);
    // Caught by hand because the message is checked as well as the type.
    try
    {
        CVN0347Comp bad (CVNAudioBaseM::Config (2, 64, 48000.0, nullptr), 0, &shortList.entries);
        FAIL() << "expected an error";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ (error.what(), "invalid vector subscript");
    }
    EXPECT_THROW (CVN0347Comp (CVNAudioBaseM::Config (2, 64, 48000.0, nullptr), 0, nullptr), std::out_of_range);
}

TEST (CVN0347Comp, SettledReductionIsTheBlendedStaticCurve)
{
    const double rate = 48000.0, threshold = -24.0;
    for (const float ratio : { 1.2f, 3.0f, 20.0f })
        for (const double over : { 3.0, 10.0, 20.0 })
        {
            // A new harness for each case, so no envelope from the previous level or ratio is left
            // in the measurement.
            Harness h (rate, 2);
            h.entries.set (Threshold, float (threshold));
            h.entries.set (Ratio, ratio);
            const auto x = sine (2000.0, fromDb (threshold + over), rate, 2, 1.5);
            const auto r = h.run (x);
            const double measured = -toDb (r.gain[0].back());
            // At ratio 20 the blend is 1 and the curve returns the excess, so 10 dB over must
            // settle at 10 dB of reduction; at ratio 1.2 only half of the curve's value is
            // expected.
            const double expected = double (blendOf (ratio) * staticCurve (over, ratio));
            EXPECT_NEAR (measured, expected, 0.1) << "ratio " << ratio << ", " << over << " dB over";
            EXPECT_NEAR (r.gr.back(), -measured, 0.05);
            // Both channels carry the same signal, so their gains must agree to the last bit.
            EXPECT_EQ (r.gain[0].back(), r.gain[1].back());
        }

    // Ratio 1: no reduction at any level; below the threshold none either.
    Harness one (rate, 2);
    one.entries.set (Threshold, -40.0f);
    one.entries.set (Ratio, 1.0f);
    const auto loud = sine (2000.0, 0.9, rate, 2, 0.5);
    const auto r = one.run (loud);
    // The blend is 0 at ratio 1, so the gain has to be exactly 1 during the onset too, not just
    // once settled.
    for (const double g : r.gain[0])
        ASSERT_EQ (g, 1.0);
    EXPECT_EQ (r.out, one.delayedInput (loud));
    EXPECT_EQ (r.gr.back(), 0.0f);
}

TEST (CVN0347Comp, NormalPlusListenIsTheDelayedInput)
{
    const double rate = 48000.0;
    const auto x = programme (rate, 2, 2.0, 3);
    Harness normal (rate, 2), listen (rate, 2);
    // The two harnesses differ only in CompListen, so their detectors follow the same course and
    // the outputs can be added sample by sample.
    for (auto* h : { &normal, &listen })
    {
        h->entries.set (Threshold, -30.0f);
        h->entries.set (Ratio, 4.0f);
        h->entries.set (AttackTime, 10.0f);
        h->entries.set (ReleaseTime, 100.0f);
    }
    listen.entries.set (CompListen, 1.0f);
    const auto a = normal.run (x);
    const auto b = listen.run (x);
    const auto d = normal.delayedInput (x);
    double reduction = 0.0;
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 0; i < d[c].size(); ++i)
        {
            // Listening plays what the compressor takes away: where normal passes 0.25 of a
            // sample, listen must pass the other 0.75.
            ASSERT_NEAR (a.out[c][i] + b.out[c][i], d[c][i], 1e-12) << c << " " << i;
            reduction = std::min (reduction, toDb (a.gain[c][i]));
        }
    EXPECT_LT (reduction, -6.0) << "the programme must be compressed for the test to mean anything";
}

TEST (CVN0347Comp, OffOrNoMixIsTheDelayedInputBitForBit)
{
    const double rate = 44100.0;
    const auto x = programme (rate, 2, 1.0, 4);
    for (const int variant : { 0, 1 })
    {
        Harness h (rate, 2);
        h.entries.set (Threshold, -40.0f);
        h.entries.set (Ratio, 20.0f);
        // The makeup gain is set so that it would be heard if either variant let it through.
        h.entries.set (MakeupGain, 12.0f);
        h.entries.set (variant == 0 ? CompressionOnOff : MasterMix, 0.0f);
        const auto r = h.run (x);
        // An exact comparison that includes the delay: switching off must leave the latency as it
        // is.
        EXPECT_EQ (r.out, h.delayedInput (x)) << (variant == 0 ? "compression off" : "mix 0");
    }
}

TEST (CVN0347Comp, HalfMixHalvesReductionAndMakeupInDecibels)
{
    const double rate = 48000.0;
    const auto x = programme (rate, 2, 1.0, 5);
    Harness full (rate, 2), half (rate, 2);
    for (auto* h : { &full, &half })
    {
        h->entries.set (Threshold, -30.0f);
        h->entries.set (Ratio, 6.0f);
        h->entries.set (MakeupGain, 6.0f);
    }
    half.entries.set (MasterMix, 50.0f);
    const auto a = full.run (x);
    const auto b = half.run (x);
    const auto d = full.delayedInput (x);
    // Samples near zero are left out because their quotient is ill-defined; the count afterwards
    // proves that enough remained.
    size_t compared = 0;
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 0; i < d[c].size(); ++i)
            if (std::abs (d[c][i]) > 1e-3)
            {
                // The mix scales decibels, not amplitudes: a full result of -6 dB must become -3
                // dB, whereas averaging dry and wet amplitudes would give about -2.5 dB.
                ASSERT_NEAR (toDb (b.out[c][i] / d[c][i]), 0.5 * toDb (a.out[c][i] / d[c][i]), 1e-9) << i;
                ++compared;
            }
    EXPECT_GT (compared, 10000u);
    EXPECT_NEAR (half.comp.getMix().getOutput(), 0.5, 1e-15);
}

TEST (CVN0347Comp, AttackAndReleaseTimesOrderTheResponse)
{
    const double rate = 48000.0, threshold = -30.0;
    // Time to 90 % of the settled reduction after a step from 10 dB under to 10 dB over the
    // threshold, and to 10 % after the step back.
    const auto times = [&] (float attack, float release)
    {
        Harness h (rate, 1, 256);
        h.entries.set (Threshold, float (threshold));
        h.entries.set (Ratio, 20.0f);
        h.entries.set (AttackTime, attack);
        h.entries.set (ReleaseTime, release);
        h.entries.set (ReleaseStyle, -100.0f);
        auto x = sine (3000.0, fromDb (threshold - 10.0), rate, 1, 6.0);
        // The loud part lasts 2.5 s, long enough for the 200 ms attack to settle before its last
        // sample is taken as the reference.
        const size_t up = size_t (1.0 * rate), down = size_t (3.5 * rate);
        for (size_t i = up; i < down; ++i)
            x[0][i] *= fromDb (20.0);
        const auto r = h.run (x);
        const double settled = -toDb (r.gain[0][down - 1]);
        EXPECT_GT (settled, 9.0);
        // Both times count from the step in the input, so a fixed delay is contained in all three
        // settings and cannot change their order.
        size_t i = up;
        while (i < down && -toDb (r.gain[0][i]) < 0.9 * settled)
            ++i;
        // The search ends with the signal, 2.5 s after the step down, so a release that never got
        // to 10 % would return 2.5 s and fail the 2.4 s limit below.
        size_t j = down;
        while (j < x[0].size() && -toDb (r.gain[0][j]) > 0.1 * settled)
            ++j;
        return std::pair<double, double> { double (i - up) / rate, double (j - down) / rate };
    };
    const auto fast = times (1.0f, 20.0f), medium = times (20.0f, 200.0f), slow = times (200.0f, 1000.0f);
    EXPECT_LT (fast.first, medium.first);
    EXPECT_LT (medium.first, slow.first);
    EXPECT_LT (fast.second, medium.second);
    EXPECT_LT (medium.second, slow.second);
    EXPECT_LT (slow.second, 2.4) << "the release must have ended inside the test";
}

TEST (CVN0347Comp, LinearReleaseStyleStepsTheGain)
{
    // ReleaseStyle +100: once the detector is silent the gain climbs towards 1 by
    // min (17.87657606349601 (1 - g), 1) x 0.65 / rate / (ReleaseTime / 438.125) per sample.
    const double rate = 48000.0;
    const float releaseTime = 300.0f;
    Harness h (rate, 1, 256);
    h.entries.set (Threshold, -30.0f);
    h.entries.set (Ratio, 4.0f);
    h.entries.set (ReleaseStyle, 100.0f);
    h.entries.set (ReleaseTime, releaseTime);
    auto x = sine (3000.0, fromDb (-10.0), rate, 1, 3.0);
    const size_t stop = size_t (1.0 * rate);
    std::fill (x[0].begin() + long (stop), x[0].end(), 0.0);
    const auto r = h.run (x);
    // With 300 ms this is about 0.0000198 per sample, so climbing by 0.5 takes roughly 25000
    // samples, well inside the 2 s of silence.
    const double step = 0.65 / rate / (double (releaseTime) / 438.125);
    const auto& g = r.gain[0];
    const size_t from = stop + 400; // the detector's FIR, look-ahead and average have emptied
    // The gain must still be low here, or the constant-speed part of the climb, which ends near g
    // = 0.944, would go unchecked.
    ASSERT_LT (g[from], 0.5);
    size_t checked = 0;
    for (size_t i = from + 1; i < g.size() && g[i - 1] < 1.0; ++i, ++checked)
    {
        // Predicted from the measured previous gain, so rounding does not build up over the run.
        // The outer minimum keeps the last step from going past 1.
        const double expected = g[i - 1] + std::min (std::min (17.87657606349601 * (1.0 - g[i - 1]), 1.0) * step, 1.0 - g[i - 1]);
        ASSERT_NEAR (g[i], expected, 1e-12) << i;
    }
    EXPECT_GT (checked, 1000u);
}

TEST (CVN0347Comp, LinkModeSwitchFadesOutAndIn)
{
    const double rate = 48000.0;
    const unsigned block = 480;
    Harness h (rate, 2, block);
    // At ratio 1 the gain stays 1, so any change of level in the output comes from the switch's
    // fades.
    h.entries.set (Ratio, 1.0f);
    const auto x = sine (440.0, 0.5, rate, 2, 1.0);
    // A whole number of blocks, 4800 samples: the hook is called only at block starts, and its
    // comparison would never match a position between them.
    const size_t switchAt = 10 * block;
    const auto r = h.run (x, nullptr, false, [&] (size_t pos) {
        if (pos == switchAt)
            h.entries.set (CompLinkMode, 1.0f);
    });
    const auto d = h.delayedInput (x);
    const size_t latency = h.comp.getLatency();
    // Stays 1 where the input is too close to zero for a usable quotient.
    std::vector<double> ratio (d[0].size(), 1.0);
    for (size_t i = 0; i < d[0].size(); ++i)
        if (std::abs (d[0][i]) > 0.05)
            ratio[i] = r.out[0][i] / d[0][i];
    for (size_t i = 0; i < switchAt; ++i)
        ASSERT_EQ (ratio[i], 1.0) << i;
    // Out over 100 ms: silent where the fade has closed, 100 ms after the switch.
    const size_t closed = switchAt + size_t (0.1 * rate);
    // The last sample of the fade must be exactly zero, while 200 samples earlier something is
    // still heard.
    EXPECT_EQ (r.out[0][closed - 1], 0.0);
    EXPECT_EQ (r.out[1][closed - 1], 0.0);
    EXPECT_GT (std::abs (r.out[0][closed - 200]), 0.0);
    EXPECT_GT (ratio[switchAt + size_t (0.05 * rate)], 0.2);
    EXPECT_LT (ratio[switchAt + size_t (0.05 * rate)], 0.9);
    // Back in over the next 100 ms, in mid/side form from then on; the input's fade reaches
    // the output after the latency.
    const size_t open = closed + size_t (0.1 * rate) + latency;
    for (size_t i = open; i < d[0].size(); ++i)
        for (unsigned c = 0; c < 2; ++c)
            ASSERT_NEAR (r.out[c][i], d[c][i], 1e-15) << i;
    EXPECT_TRUE (h.comp.getMidSide()->mode.getCurrent());
}

TEST (CVN0347Comp, HeldReductionOnlyFallsUntilCleared)
{
    const double rate = 48000.0;
    Harness h (rate, 2, 256);
    h.entries.set (Threshold, -30.0f);
    h.entries.set (Ratio, 8.0f);
    // The tone lies 6 dB under the threshold, except for the half second raised by 20 dB, which
    // puts it 14 dB over.
    auto x = sine (2000.0, fromDb (-36.0), rate, 2, 2.0);
    for (size_t i = size_t (0.5 * rate); i < size_t (1.0 * rate); ++i)
        for (unsigned c = 0; c < 2; ++c)
            x[c][i] *= fromDb (20.0);
    const auto r = h.run (x);
    float lowest = 0.0f;
    for (size_t b = 0; b < r.held.size(); ++b)
    {
        lowest = std::min (lowest, r.gr[b]);
        // The held value may only go down from block to block; the first block is compared with 0.
        ASSERT_LE (r.held[b], b == 0 ? 0.0f : r.held[b - 1]) << b;
        ASSERT_LE (r.held[b], r.gr[b] + 1e-6f);
    }
    // By the end the current reduction has recovered while the held one still shows the loud part.
    EXPECT_LT (r.held.back(), -10.0f);
    EXPECT_GT (r.gr.back(), -1.0f) << "the loud part is over";
    h.comp.clearGainReduction();
    EXPECT_EQ (h.comp.getHeldGainReduction(), 0.0f);
    EXPECT_EQ (h.comp.getChannelGainReduction(), std::vector<float> (2, 0.0f));
    const auto quiet = sine (2000.0, fromDb (-40.0), rate, 2, 0.5);
    const auto q = h.run (quiet);
    // The second run starts with whatever reduction the first left, so the new held value is
    // bounded by that remainder and not by 0.
    EXPECT_GE (q.held.back(), r.gr.back() - 1e-3f);
}

TEST (CVN0347Comp, SidechainDrivesTheDetector)
{
    const double rate = 48000.0;
    // At -40 dBFS the input lies 10 dB under the threshold set for the key, so any reduction there
    // must come from the sidechain.
    const auto quiet = sine (1000.0, fromDb (-40.0), rate, 2, 1.0);
    const auto loudKey = sine (2000.0, fromDb (-6.0), rate, 2, 1.0);

    // A muting trim with the filter on: no reduction however loud the input.
    Harness muted (rate, 2);
    muted.entries.set (Threshold, -40.0f);
    muted.entries.set (SidechainTrim, -96.0f);
    const auto m = muted.run (sine (2000.0, 0.9, rate, 2, 0.5));
    EXPECT_EQ (m.gr.back(), 0.0f);
    EXPECT_EQ (muted.comp.getHeldGainReduction(), 0.0f);

    // The external key compresses a quiet input while it is delivered; undelivered, Source
    // 1 blends towards the silent buffer and nothing is compressed.
    for (const bool delivered : { true, false })
    {
        Harness h (rate, 2);
        h.entries.set (Threshold, -30.0f);
        h.entries.set (SidechainSource, 1.0f);
        // The wrapper clears the sidechain buffer when the host does not deliver it.
        const auto r = h.run (quiet, delivered ? &loudKey : nullptr, delivered);
        if (delivered)
        {
            EXPECT_LT (r.gr.back(), -6.0f);
        }
        else
        {
            EXPECT_EQ (r.gr.back(), 0.0f);
        }
    }
}

TEST (CVN0347Comp, BlockSizesAndHighQualityRate)
{
    // Any split of the same audio into blocks gives the same output (steady settings).
    const double rate = 96000.0;
    const auto x = programme (rate, 2, 1.0, 6);
    Harness whole (rate, 2, 1024, 2), pieces (rate, 2, 1024, 2);
    // The sizes run from a single sample to the full 1024, in a changing order, so block
    // boundaries fall at many different positions.
    pieces.blockSizes = { 1, 1024, 17, 333, 64, 2, 999 };
    for (auto* h : { &whole, &pieces })
    {
        h->entries.set (Threshold, -30.0f);
        h->entries.set (Ratio, 4.0f);
        // Tilt and slopes are turned on so that the sidechain's filters take part in the
        // comparison too.
        h->entries.set (SidechainTilt, 6.0f);
        h->entries.set (SidechainSlopeLow, -50.0f);
        h->entries.set (SidechainSlopeHigh, -50.0f);
    }
    const auto a = whole.run (x);
    const auto b = pieces.run (x);
    EXPECT_EQ (whole.comp.getLatency(), 18u + 118u);
    double largest = 0.0;
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 0; i < x[0].size(); ++i)
            largest = std::max (largest, std::abs (a.out[c][i] - b.out[c][i]));
    // The tilt runs in single precision, its block FFTs split differently: float rounding.
    EXPECT_LT (largest, 1e-7) << largest;
}

TEST (CVN0347Comp, ResetReturnsToSilence)
{
    const double rate = 48000.0;
    const auto x = programme (rate, 2, 0.5, 8);
    Harness h (rate, 2);
    h.entries.set (Threshold, -30.0f);
    const auto first = h.run (x);
    // What the DSP's reset reaches through its resetter.
    h.comp.reset();
    h.comp.getHilbert().reset();
    h.comp.getSidechain().reset();
    h.comp.getSidechain().getHighPass().reset();
    h.comp.getSidechain().getLowPass().reset();
    // Longer than the 68 samples of latency, so anything left in the delay lines would come out
    // within the run.
    const Signal silence (2, std::vector<double> (4096, 0.0));
    const auto after = h.run (silence);
    for (unsigned c = 0; c < 2; ++c)
        for (const double v : after.out[c])
            ASSERT_EQ (v, 0.0);
    EXPECT_EQ (after.gr.back(), 0.0f);
}

TEST (CVN0347Comp, AudioThreadWorkAllocatesNothingAndNeverBlocks)
{
    // Every parameter the compressor and its section read changes every few blocks, with
    // mode switches, listening, the external key and a reset between blocks.
    const double rate = 48000.0;
    const unsigned block = 256;
    RSQAEntries e;
    CVN0347Comp comp (CVNAudioBaseM::Config (2, block, rate, nullptr), 0, &e.entries);
    comp.setChannelGroups (buildChannelLinkGroups ({ 1, 2 }));
    // Set up before the probed section, so the work done here is not counted.
    comp.getSidechain().setListenDelay (400);
    const auto x = programme (rate, 2, 0.2, 9);
    CVNAudioBuffer<double> audio (2, block);
    CVNAudioBuffer<float> key (2, block);
    corvane::test::RealTimeCounts counts;
    for (int b = 0; b < 300; ++b)
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < block; ++i)
            {
                audio.getChannel (c)[i] = x[c][(size_t (b) * block + i) % x[c].size()];
                // The key is the other channel's programme, so the detector and the audio path get
                // different signals.
                key.getChannel (c)[i] = float (x[1 - c][(size_t (b) * block + i) % x[c].size()]);
            }
        // Changes come every fifth block, with t stepping through 0, 0.25, 0.5 and 0.75.
        if (b % 5 == 0)
        {
            const float t = float (b % 20) / 20.0f;
            e.set (Threshold, -50.0f + 40.0f * t);
            e.set (Ratio, 1.0f + 19.0f * t);
            e.set (AttackTime, 1.0f + 200.0f * t);
            e.set (ReleaseTime, 5000.0f - 4000.0f * t);
            e.set (ReleaseStyle, -100.0f + 200.0f * t);
            e.set (MakeupGain, 12.0f * t);
            e.set (MasterMix, 100.0f - 50.0f * t);
            e.set (CompListen, b % 40 == 0 ? 1.0f : 0.0f);
            // On for five blocks, about 27 ms, then off again: shorter than the 100 ms fade, so
            // the mode is switched back while a fade is still running.
            e.set (CompLinkMode, b % 30 == 0 ? 1.0f : 0.0f);
            e.set (CompLinkSideGain, -12.0f * t);
            e.set (CompLinkStereo, 100.0f * t);
            e.set (SidechainTilt, -12.0f + 24.0f * t);
            e.set (SidechainFreqLow, 20.0f + 500.0f * t);
            e.set (SidechainSlopeLow, -100.0f * t);
            e.set (SidechainResonanceHigh, 12.0f * t);
            e.set (SidechainTrim, b % 50 == 0 ? -96.0f : 6.0f * t);
            e.set (SidechainSource, b % 25 == 0 ? 1.0f : 0.0f);
            e.set (SidechainListen, b % 45 == 0 ? 1.0f : 0.0f);
            e.set (SidechainBlend, 100.0f * t);
        }
        // Created after the buffers and entries are written and read before endBlock(), so only
        // the reset, process() and mixListen() calls are counted.
        const corvane::test::RealTimeProbe probe;
        if (b == 200)
            comp.reset();
        float gr = 0.0f;
        // The key's delivery follows its own rhythm of three blocks, so it comes and goes with
        // either source selected.
        comp.process (audio, key, b % 3 != 0, block, &gr);
        comp.getSidechain().mixListen (audio, block);
        counts += probe.counts();
        e.endBlock();
    }
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_EQ (counts.blocking(), 0) << counts;
}

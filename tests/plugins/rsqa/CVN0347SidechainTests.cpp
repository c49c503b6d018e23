/*
 * Drives the detector section one block at a time and checks the detector it leaves against the
 * input, a closed form or a second section. Most tests set values in an RSQAEntries and hand it
 * with a Signals block to runBlock, which updates the parameters, begins the block, filters and
 * then ends the block on the entries. The result is read from getDetector() before the next block
 * overwrites it. Ramps and filter states live in the section, so tests of settled values run
 * enough blocks for the fades to end.
 */
#include "plugins/rsqa-soft-ruve/CVN0348Sidechain.h"
#include "plugins/rsqa/CVN0347Sidechain.h"

#include "RSQATestEntries.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
    using namespace rsqa;
    using corvane::test::RSQAEntries;

    constexpr double rate = 48000.0;
    constexpr unsigned block = 256;

    CVNAudioBaseM::Config config (int channels) { return CVNAudioBaseM::Config (channels, block, rate, nullptr); }

    // One block of input in the precisions the section takes: internal in double, external in
    // single. The offset of 100 keeps the two sets of seeds apart: with seed 1 and two channels,
    // internal uses 1 and 2, external 101 and 102.
    struct Signals
    {
        explicit Signals (unsigned channels, unsigned seed = 1) : internal (channels, block), external (channels, block)
        {
            for (unsigned c = 0; c < channels; ++c)
            {
                const auto a = corvane::test::noiseDouble (block, seed + c);
                const auto b = corvane::test::noise (block, seed + 100 + c);
                std::copy (a.begin(), a.end(), internal.getChannel (c));
                std::copy (b.begin(), b.end(), external.getChannel (c));
            }
        }
        CVNAudioBuffer<double> internal;
        CVNAudioBuffer<float> external;
    };

    /** One block of the section as the compressor drives it. */
    void runBlock (CVN0347Sidechain& s, RSQAEntries& e, const Signals& x, bool sidechainActive)
    {
        // The section reads the entries in updateParameters and again in isExternalSelected, so
        // the entries' block may end only after both.
        s.updateParameters (e.entries);
        s.beginBlock (x.internal, x.external, s.isExternalSelected (e.entries, sidechainActive), block);
        s.filter (block);
        e.endBlock();
    }

    // A result of exactly 0 means that no sample differs from zero. A NaN would not raise p, since
    // std::max keeps p when the comparison is false, so the non-finite test asserts isfinite on
    // each sample as well.
    double peakOf (const CVNAudioBuffer<double>& b, unsigned channels)
    {
        double p = 0.0;
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < block; ++i)
                p = std::max (p, std::abs (b.getChannel (c)[i]));
        return p;
    }
}

TEST (CVN0347Sidechain, OffPassesTheSignalWhateverTheFilters)
{
    CVN0347Sidechain s (config (2), false);
    RSQAEntries e;
    e.set (SidechainFilterOnOff, 0.0f);
    e.set (SidechainFreqLow, 20000.0f);
    e.set (SidechainFreqHigh, 20.0f);
    e.set (SidechainSlopeLow, -100.0f);
    e.set (SidechainSlopeHigh, -100.0f);
    e.set (SidechainResonanceLow, 24.0f);
    e.set (SidechainTilt, 30.0f);
    // This trim mutes the detector while the filter is on, as the next test shows. The exact match
    // with the input below therefore proves that the switch bypasses the trim along with the
    // filters.
    e.set (SidechainTrim, -96.0f);
    for (int b = 0; b < 20; ++b)
    {
        const Signals x (2, unsigned (b));
        runBlock (s, e, x, false);
        for (unsigned c = 0; c < 2; ++c)
            ASSERT_TRUE (std::equal (x.internal.getChannel (c), x.internal.getChannel (c) + block, s.getDetector().getChannel (c)))
                << "block " << b;
    }
}

TEST (CVN0347Sidechain, MutingTrimSilencesTheDetector)
{
    CVN0347Sidechain s (config (2), false);
    RSQAEntries e;
    e.set (SidechainTrim, -96.0f);
    const Signals x (2);
    runBlock (s, e, x, false);
    // Exactly zero in the very first block: the trim starts at its target and does not ramp down
    // to it from unity.
    EXPECT_EQ (peakOf (s.getDetector(), 2), 0.0);

    // -95 dB is not mute; +6 dB is a gain of two once the ramp has settled.
    e.set (SidechainTrim, -95.0f);
    // 40 blocks of 256 samples are 213 ms at 48 kHz, enough for the trim's ramp to end.
    for (int b = 0; b < 40; ++b)
        runBlock (s, e, x, false);
    EXPECT_GT (peakOf (s.getDetector(), 2), 0.0);
    EXPECT_NEAR (s.getTrim().getOutput(), std::pow (10.0, -95.0 / 20.0), 1e-9);
    e.set (SidechainTrim, 6.0f);
    for (int b = 0; b < 40; ++b)
        runBlock (s, e, x, false);
    // The tolerance is 0, so the gain must be formed in single precision by this same expression.
    // The factor is ln (10) / 20, which makes 6 dB a gain of about 1.9953.
    EXPECT_NEAR (s.getTrim().getOutput(), double (std::exp (6.0f * 0.115129254758358f)), 0.0);
}

TEST (CVN0347Sidechain, ExternalBlendIsEqualPower)
{
    CVN0347Sidechain s (config (2), false);
    RSQAEntries e;
    e.set (SidechainFilterOnOff, 0.0f);
    e.set (SidechainSource, 1.0f);
    e.set (SidechainBlend, 50.0f);
    const Signals x (2);
    runBlock (s, e, x, true);
    // At 50 % the angle is a quarter of pi, where cosine and sine are both 0.7071: one weight
    // serves both inputs, and the squares of the two add up to 1.
    const double w = std::cos (std::numbers::pi / 4.0);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < block; ++i)
            ASSERT_NEAR (s.getDetector().getChannel (c)[i], w * double (x.external.getChannel (c)[i]) + w * x.internal.getChannel (c)[i], 1e-12);

    // Source 1 without a delivered sidechain still blends: towards the silent input the
    // caller passes.
    CVN0347Sidechain t (config (2), false);
    RSQAEntries f;
    f.set (SidechainFilterOnOff, 0.0f);
    f.set (SidechainSource, 1.0f);
    // Full blend puts the angle at half of pi, whose cosine in double precision is about 6e-17 and
    // not 0. A trace of the internal signal may remain, hence the bound of 1e-16 below.
    f.set (SidechainBlend, 100.0f);
    Signals silent (2);
    for (unsigned c = 0; c < 2; ++c)
        std::fill_n (silent.external.getChannel (c), block, 0.0f);
    runBlock (t, f, silent, false);
    EXPECT_NEAR (peakOf (t.getDetector(), 2), 0.0, 1e-16);

    // Source 0: the blend fades to the internal signal in 100 ms, then the external input
    // is not read.
    e.set (SidechainSource, 0.0f);
    // 25 blocks are 133 ms, past the end of the 100 ms fade; the match after it is exact.
    for (int b = 0; b < 25; ++b)
        runBlock (s, e, x, true);
    EXPECT_FALSE (s.getBlend().isRamping());
    for (unsigned c = 0; c < 2; ++c)
        EXPECT_TRUE (std::equal (x.internal.getChannel (c), x.internal.getChannel (c) + block, s.getDetector().getChannel (c)));
}

TEST (CVN0347Sidechain, FilterOnShapesTheDetector)
{
    // A 100 Hz sine under a steep 1 kHz high-pass is far down; with the filter off it is not.
    CVN0347Sidechain s (config (1), false);
    RSQAEntries e;
    e.set (SidechainFreqLow, 1000.0f);
    e.set (SidechainSlopeLow, -100.0f);
    Signals x (1);
    double last = 0.0;
    for (int b = 0; b < 60; ++b)
    {
        // The phase counts samples across blocks, so the sine has no jump at a block edge that
        // would put energy above the cutoff.
        for (unsigned i = 0; i < block; ++i)
            x.internal.getChannel (0)[i] = std::sin (2.0 * std::numbers::pi * 100.0 * double (b * block + i) / rate);
        runBlock (s, e, x, false);
        last = peakOf (s.getDetector(), 1);
    }
    // Just the last of 60 blocks (320 ms) is judged, after the filter's start-up has died away.
    // The bound is 40 dB below the sine's amplitude of 1.
    EXPECT_LT (last, 0.01);
}

TEST (CVN0347Sidechain, ListenPlaysTheDetectorDelayedByTheLatency)
{
    // Longer than one block, so the delay must carry over: the first block is all zeros, and the
    // detector's first sample comes out at sample 44 of the second.
    const unsigned latency = 300;
    CVN0347Sidechain s (config (2), false);
    s.setListenDelay (latency);
    RSQAEntries e;
    e.set (SidechainListen, 1.0f);
    std::vector<std::vector<double>> detector (2), heard (2);
    for (int b = 0; b < 6; ++b)
    {
        const Signals x (2, unsigned (b * 3));
        runBlock (s, e, x, false);
        EXPECT_TRUE (s.isListening());
        for (unsigned c = 0; c < 2; ++c)
            detector[c].insert (detector[c].end(), s.getDetector().getChannel (c), s.getDetector().getChannel (c) + block);
        CVNAudioBuffer<double> out (2, block);
        // Stands for the processed signal. None of it may be heard: while the delay fills, the
        // output has to be 0 and not 0.25.
        for (unsigned c = 0; c < 2; ++c)
            std::fill_n (out.getChannel (c), block, 0.25);
        s.mixListen (out, block);
        for (unsigned c = 0; c < 2; ++c)
            heard[c].insert (heard[c].end(), out.getChannel (c), out.getChannel (c) + block);
    }
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 0; i < heard[c].size(); ++i)
            ASSERT_EQ (heard[c][i], i < latency ? 0.0 : detector[c][i - latency]) << i;

    // Back to 0: the processed signal returns over 100 ms, then the delay is cleared.
    e.set (SidechainListen, 0.0f);
    // 30 blocks are 160 ms, which covers the 100 ms return.
    for (int b = 0; b < 30; ++b)
    {
        const Signals x (2, 7);
        runBlock (s, e, x, false);
        CVNAudioBuffer<double> out (2, block);
        s.mixListen (out, block);
    }
    EXPECT_FALSE (s.isListening());
    // The detector's buffer still holds the last block of noise, so a peak of 0 after this read
    // can only come from a cleared delay.
    s.getListenDelay().read (0u, s.getDetector(), block);
    EXPECT_EQ (peakOf (s.getDetector(), 2), 0.0);
}

TEST (CVN0347Sidechain, SoftRuveReadsTheEmphasisParameters)
{
    // Soft Ruve's indices: trim 25 mutes, RSQA's trim index 37 means nothing to it.
    CVN0348Sidechain s (config (2), false);
    RSQAEntries e (40);
    // On/off, tilt, low cutoff, resonance, slope, high cutoff, resonance, slope, scale, trim,
    // source, listen, blend.
    const float values[] = { 1.0f, 0.0f, 20.0f, 0.0f, 0.0f, 20000.0f, 0.0f, 0.0f, 0.0f, -96.0f, 0.0f, 0.0f, 100.0f };
    // The values go to indices 16 to 28: the -96 lands on 16 + 9 = 25, the trim, and the last 100
    // on 28, the blend.
    for (unsigned i = 0; i < 13; ++i)
        e.set (16 + i, values[i]);
    const Signals x (2);
    runBlock (s, e, x, false);
    EXPECT_EQ (peakOf (s.getDetector(), 2), 0.0);

    e.set (25, 0.0f);
    e.set (27, 1.0f); // EmphasisListen
    for (int b = 0; b < 40; ++b)
        runBlock (s, e, x, false);
    EXPECT_TRUE (s.isListening());
    CVNAudioBuffer<double> out (2, block);
    s.process (out, block);
    EXPECT_GT (peakOf (out, 2), 0.0);
}

TEST (CVN0347Sidechain, ANonFiniteDetectorSilencesItsBlockAndTheFiltersStartFromRest)
{
    // The section itself takes whatever it is given: a NaN into resonant ladders must not
    // stay in their states. The faulty block's detector is silent, the later ones finite,
    // and once the filters' memory has passed (the tilt's kernel is 85 ms long) they match
    // a section that met silence in its place, to the single-precision tilt's rounding.
    for (const float fault : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        CVN0347Sidechain faulty (config (2), false), clean (config (2), false);
        RSQAEntries e;
        e.set (SidechainSource, 1.0f);
        e.set (SidechainFreqLow, 300.0f);
        e.set (SidechainSlopeLow, -100.0f);
        e.set (SidechainResonanceLow, 24.0f);
        e.set (SidechainResonanceHigh, 24.0f);
        e.set (SidechainSlopeHigh, 100.0f);
        e.set (SidechainTilt, 6.0f);
        // The fault comes in block 30 and the comparison starts at block 60. The 30 blocks between
        // are 160 ms, longer than the tilt's 85 ms kernel.
        for (int b = 0; b < 80; ++b)
        {
            Signals x (2, unsigned (b));
            Signals y = x;
            if (b == 30)
            {
                x.external.getChannel (0)[17] = fault;
                for (unsigned c = 0; c < 2; ++c)
                    std::fill_n (y.external.getChannel (c), block, 0.0f);
            }
            // runBlock is written out here because both sections share the entries: both must read
            // them before endBlock, or the second would see a block already ended.
            for (auto* s : { &faulty, &clean })
            {
                s->updateParameters (e.entries);
                s->beginBlock ((s == &faulty ? x : y).internal, (s == &faulty ? x : y).external, true, block);
                s->filter (block);
            }
            e.endBlock();
            if (b == 30)
            {
                EXPECT_EQ (peakOf (faulty.getDetector(), 2), 0.0) << fault;
            }
            if (b < 30)
                continue;
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < block; ++i)
                {
                    ASSERT_TRUE (std::isfinite (faulty.getDetector().getChannel (c)[i])) << fault << " block " << b;
                    if (b >= 60)
                    {
                        ASSERT_NEAR (faulty.getDetector().getChannel (c)[i], clean.getDetector().getChannel (c)[i], 1.0e-5)
                            << fault << " block " << b;
                    }
                }
        }
    }
}

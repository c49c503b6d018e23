/*
 * Feeds a stream to the decimator block by block and compares its output with a directly computed
 * envelope. Each block is processed twice, first the signal before (false), then the signal after
 * (true), and the output count is read once both are done. The two envelopes come out as channels
 * 0 and 1. The position in the stream carries over from block to block, so output m belongs to
 * stream index (m + 1) * factor however the stream is cut.
 */
#include "plugins/rsqa/CVNEnvelopeDecimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    /** Mean magnitude over the channels and the w samples ending at index i, silence before 0. */
    long double referenceEnvelope (const std::vector<std::vector<double>>& x, size_t i, unsigned w)
    {
        // Samples are narrowed to float before their magnitude is taken, as they are for the
        // expected peak. The test i >= k keeps the unsigned index from wrapping before the start,
        // while the divisor stays at the full w, so missing samples count as silence.
        long double sum = 0;
        for (const auto& ch : x)
            for (size_t k = 0; k < w; ++k)
                if (i >= k)
                    sum += std::fabs ((long double) (float) ch[i - k]);
        return sum / ((long double) w * (long double) x.size());
    }

    std::vector<std::vector<double>> noise (unsigned channels, size_t n, unsigned seed, double level)
    {
        // The fixed seed makes each run use the same signal.
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> d (-level, level);
        std::vector<std::vector<double>> x (channels, std::vector<double> (n));
        for (auto& ch : x)
            for (auto& v : ch)
                v = d (rng);
        return x;
    }

    void load (CVNAudioBuffer<double>& buffer, const std::vector<std::vector<double>>& x, size_t start, unsigned n)
    {
        for (uint32_t c = 0; c < buffer.getNumChannels(); ++c)
            for (unsigned i = 0; i < n; ++i)
                buffer.getChannel (c)[i] = x[c][start + i];
    }
}

TEST (CVNEnvelopeDecimator, FactorKeepsTheMeterAtOrBelowTenKilohertz)
{
    // The factor is the rate over 10000, rounded up: 22050 gives 3 and 44100 gives 5. An exact
    // multiple is not raised, so 10000 stays at 1.
    const std::vector<std::pair<double, unsigned>> table { { 8000, 1 }, { 10000, 1 }, { 22050, 3 }, { 44100, 5 }, { 48000, 5 },
                                                           { 88200, 9 }, { 96000, 10 }, { 176400, 18 }, { 192000, 20 } };
    for (const auto& [rate, d] : table)
    {
        CVNEnvelopeDecimator dec (512, 2, rate);
        EXPECT_EQ (dec.getFactor(), d) << rate;
        // A block holds at most its size over the factor, rounded up: 512 samples at factor 5 can
        // contain 103 output points.
        EXPECT_EQ (dec.getMaxOutputCount(), (512 + d - 1) / d) << rate;
        EXPECT_LE (rate / d, 10000.0);
    }
}

TEST (CVNEnvelopeDecimator, BlocksOf512At44100GiveAlternately102Or103Samples)
{
    CVNEnvelopeDecimator dec (512, 2, 44100);
    CVNAudioBuffer<double> buffer (2, 512);
    std::vector<unsigned> counts;
    unsigned total = 0;
    for (int b = 0; b < 50; ++b)
    {
        dec.process (buffer, 512, false);
        dec.process (buffer, 512, true);
        counts.push_back (dec.getOutputCount());
        total += dec.getOutputCount();
        // Block 0 holds the points 5 to 510, which are 102. Block 2 covers samples 1024 to 1535
        // and holds 1025 to 1535, which are 103.
        EXPECT_TRUE (dec.getOutputCount() == 102 || dec.getOutputCount() == 103) << "block " << b;
    }
    EXPECT_EQ (counts[0], 102u); // the first output sample is the fifth input sample's
    EXPECT_EQ (total, 50u * 512u / 5u - 1); // stream samples 5, 10, .. 25595
}

TEST (CVNEnvelopeDecimator, OutputIsTheWindowedMeanMagnitudeEveryFactorSamplesWhateverTheBlocks)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        const unsigned blockSize = 256, channels = 3;
        CVNEnvelopeDecimator dec (blockSize, channels, rate);
        const unsigned d = dec.getFactor();
        const size_t total = 6000;
        const auto before = noise (channels, total, 1, 1.0);
        const auto after = noise (channels, total, 2, 0.25);
        CVNAudioBuffer<double> buffer (channels, blockSize);
        std::mt19937 rng (7);
        std::vector<float> outBefore, outAfter;
        size_t pos = 0;
        while (pos < total)
        {
            // Random lengths from 1 to the block size, cut to what is left, move the decimation
            // points to changing places within the blocks.
            const unsigned n = std::min<unsigned> (unsigned (total - pos), std::uniform_int_distribution<unsigned> (1, blockSize) (rng));
            // The peak covers this block alone, over all channels, and is compared exactly because
            // it is a plain float maximum without any averaging.
            float expectedPeak = 0;
            for (unsigned c = 0; c < channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    expectedPeak = std::max (expectedPeak, std::fabs ((float) before[c][pos + i]));
            load (buffer, before, pos, n);
            dec.process (buffer, n, false);
            EXPECT_EQ (dec.getPeakBefore(), expectedPeak);
            load (buffer, after, pos, n);
            dec.process (buffer, n, true);
            for (unsigned k = 0; k < dec.getOutputCount(); ++k)
            {
                outBefore.push_back (dec.getOutput().getChannel (0)[k]);
                outAfter.push_back (dec.getOutput().getChannel (1)[k]);
            }
            pos += n;
        }
        // The points run from d to total - 1, and index 0 gives no output: 5999 / 5 = 1199 at
        // 44100 and 5999 / 10 = 599 at 96000.
        ASSERT_EQ (outBefore.size(), (total - 1) / d);
        for (size_t m = 0; m < outBefore.size(); ++m)
        {
            const size_t index = (m + 1) * d;
            ASSERT_NEAR (outBefore[m], double (referenceEnvelope (before, index, d)), 1e-6) << rate << " output " << m;
            ASSERT_NEAR (outAfter[m], double (referenceEnvelope (after, index, d)), 1e-6) << rate << " output " << m;
        }
    }
}

TEST (CVNEnvelopeDecimator, ShortBlocksMayGiveNoSampleAndClearingKeepsThePhase)
{
    CVNEnvelopeDecimator dec (512, 1, 48000);
    CVNAudioBuffer<double> buffer (1, 512);
    for (unsigned i = 0; i < 3; ++i)
        buffer.getChannel (0)[i] = -0.5;
    dec.process (buffer, 3, false);
    dec.process (buffer, 3, true);
    EXPECT_EQ (dec.getOutputCount(), 0u);
    EXPECT_EQ (dec.getPeakBefore(), 0.5f);
    EXPECT_EQ (dec.getPeakAfter(), 0.5f);

    // Clearing zeroes the peaks but must keep both the stream position and the samples already
    // gathered. With a restarted position the next three samples would give no output, and with
    // emptied sums the result would be 3 * 0.5 / 5 = 0.3 instead of 0.5.
    dec.clearOutput();
    EXPECT_EQ (dec.getPeakBefore(), 0.0f);
    EXPECT_EQ (dec.getPeakAfter(), 0.0f);
    // Samples 3 and 4 reach the first decimation point (index 5 of the stream).
    dec.process (buffer, 3, false);
    dec.process (buffer, 3, true);
    EXPECT_EQ (dec.getOutputCount(), 1u);
    EXPECT_NEAR (dec.getOutput().getChannel (1)[0], 0.5, 1e-7); // the mean of stream samples 1 .. 5
}

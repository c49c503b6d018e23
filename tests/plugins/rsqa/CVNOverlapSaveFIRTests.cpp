/*
 * Streams noise through the filter in blocks of changing length and compares each output sample
 * with a convolution sum written out in long double. The block length decides between direct sums
 * and transforms, so the lengths are mixed to make the history pass from one path to the other. A
 * second test filters in place and shows that clearing forgets the past input.
 */
#include "plugins/rsqa/CVNOverlapSaveFIR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST (CVNOverlapSaveFIR, TransformsAndDirectSumsMatchTheDirectFormInLongDouble)
{
    // The Hilbert transformer's shapes: odd lengths of a few hundred taps, one to three
    // channels, blocks of every length up to the block size (both paths).
    struct Case { unsigned taps, channels, block; };
    for (const auto& k : { Case { 385, 2, 512 }, Case { 769, 3, 1024 }, Case { 355, 1, 300 }, Case { 7, 2, 64 } })
    {
        std::mt19937 rng (k.taps);
        std::normal_distribution<double> d (0.0, 1.0);
        std::vector<double> taps (k.taps);
        // Dividing by the root of the length keeps the output's level near 1 for any number of
        // taps, so one absolute limit of 1e-12 suits the four cases.
        for (auto& t : taps)
            t = d (rng) / std::sqrt (double (k.taps));
        // The 17 extra samples make the total no multiple of the block, so the stream does not end
        // on a block boundary.
        const size_t len = 6 * k.block + 17;
        std::vector<std::vector<double>> x (k.channels, std::vector<double> (len));
        for (auto& c : x)
            for (auto& v : c)
                v = d (rng);

        CVNOverlapSaveFIR fir (k.channels, k.block, taps.data(), k.taps);
        CVNAudioBuffer<double> in (k.channels, k.block), out (k.channels, k.block);
        const std::vector<unsigned> lengths { k.block, 1, 5, 31, k.block / 2 + 3, 2, k.block - 1, 64 };
        double worst = 0;
        bool direct = false, transformed = false;
        for (size_t pos = 0, b = 0; pos < len; ++b)
        {
            const unsigned n = std::min<unsigned> (unsigned (len - pos), lengths[b % lengths.size()]);
            (n < fir.getDirectBelow() ? direct : transformed) = true;
            for (unsigned c = 0; c < k.channels; ++c)
                std::copy_n (x[c].begin() + long (pos), n, in.getChannel (c));
            fir.process (in, out, n);
            for (unsigned c = 0; c < k.channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    long double sum = 0;
                    // Input before the start counts as zero: at sample 3 only taps 0 to 3
                    // contribute.
                    for (unsigned u = 0; u < k.taps && u <= pos + i; ++u)
                        sum += (long double) taps[u] * x[c][pos + i - u];
                    worst = std::max (worst, std::abs (out.getChannel (c)[i] - double (sum)));
                }
            pos += n;
        }
        EXPECT_LT (worst, 1e-12) << k.taps;
        EXPECT_TRUE (direct) << k.taps;
        // With few taps the threshold may exceed the block size, and then no block can reach the
        // transforms.
        if (fir.getDirectBelow() <= k.block)
        {
            EXPECT_TRUE (transformed) << k.taps;
        }
    }
}

TEST (CVNOverlapSaveFIR, ClearSilencesTheHistory)
{
    const std::vector<double> taps { 0.5, 0.25, 0.125 };
    CVNOverlapSaveFIR fir (1, 16, taps.data(), 3);
    CVNAudioBuffer<double> buffer (1, 16);
    std::fill_n (buffer.getChannel (0), 16, 1.0);
    fir.process (buffer, buffer, 16);
    EXPECT_NEAR (buffer.getChannel (0)[15], 0.875, 1e-15);
    fir.clear();
    buffer.clear (16);
    buffer.getChannel (0)[0] = 1.0;
    fir.process (buffer, buffer, 16);
    // Had the ones survived, the first output would be 0.5 + 0.25 + 0.125 = 0.875 instead of 0.5.
    EXPECT_NEAR (buffer.getChannel (0)[0], 0.5, 1e-15);
    EXPECT_NEAR (buffer.getChannel (0)[2], 0.125, 1e-15);
    EXPECT_NEAR (buffer.getChannel (0)[3], 0.0, 1e-15);
}

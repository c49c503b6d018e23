/*
 * Checks a block-wise FIR filter, in float and double, against convolutions summed sample by
 * sample in the tests. A kernel is loaded first, then the signal goes through in blocks of
 * changing length and the outputs are laid end to end for comparison with one convolution over the
 * whole signal. The two agree only if each channel's past inputs survive from call to call,
 * whatever the block lengths. The remaining cases cover identity kernels, trimming of the kernel's
 * tail, input pushed without output and a history copied between filters.
 */
#include "dsp/library/CVNFIRFilter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    using corvane::test::noise;
}

TEST (CVNFIRFilter, MatchesDirectConvolutionAcrossBlocks)
{
    // With blocks of at most 100 samples, 256 taps need inputs from several earlier calls, while
    // one tap needs no history at all.
    for (uint32_t taps : { 1u, 3u, 16u, 37u, 256u })
    {
        const auto h = noise (taps, taps);
        CVNFIRFilter<float>::Kernel k (taps);
        k.setTaps (h.data());
        CVNFIRFilter<float> fir (2, 100, taps);
        fir.setKernel (k);

        // The channels carry separate signals, so a history shared or swapped between them would
        // fail the comparison.
        const auto x0 = noise (1000, 1), x1 = noise (1000, 2);
        std::vector<float> y0 (1000), y1 (1000);
        CVNAudioBuffer<float> in (2, 100), out (2, 100);
        const uint32_t sizes[] = { 100, 33, 1, 5, 16, 15 };
        // This k counts blocks and hides the kernel k, which is already loaded. The six sizes add
        // up to 170, so five rounds reach 850; then 100, 33, 1 and 5 lead to 989, and the next
        // block is cut from 16 to the 11 samples left.
        for (uint32_t pos = 0, k = 0; pos < 1000; ++k)
        {
            const uint32_t n = std::min<uint32_t> (1000 - pos, sizes[k % 6]);
            std::copy_n (x0.begin() + pos, n, in.getChannel (0));
            std::copy_n (x1.begin() + pos, n, in.getChannel (1));
            fir.process (in, in, n);  // in place
            std::copy_n (in.getChannel (0), n, y0.begin() + pos);
            std::copy_n (in.getChannel (1), n, y1.begin() + pos);
            pos += n;
        }
        for (size_t i = 0; i < 1000; ++i)
        {
            double r0 = 0.0, r1 = 0.0;
            // Stopping at u = i treats everything before the first sample as zero, so the first
            // outputs also show that a new filter starts with a silent history.
            for (size_t u = 0; u < taps && u <= i; ++u)
            {
                r0 += double (h[u]) * x0[i - u];
                r1 += double (h[u]) * x1[i - u];
            }
            ASSERT_NEAR (y0[i], r0, 1e-4) << taps << " " << i;
            ASSERT_NEAR (y1[i], r1, 1e-4) << taps << " " << i;
        }
    }
}

TEST (CVNFIRFilter, IdentityKernels)
{
    CVNFIRFilter<float>::Kernel k (9);
    // A new kernel is an identity with its one at tap 0, so it adds no delay.
    EXPECT_TRUE (k.identity);
    EXPECT_EQ (k.coefficients[0], 1.0f);
    // Passing true moves the one to the centre tap, (9 - 1) / 2 = 4, and clears tap 0. The output
    // is then the input four samples late.
    k.setIdentity (true);
    EXPECT_EQ (k.coefficients[4], 1.0f);
    EXPECT_EQ (k.coefficients[0], 0.0f);

    CVNFIRFilter<float> fir (1, 16, 9);
    fir.setKernel (k);
    std::vector<float> x (32), y (32);
    for (size_t i = 0; i < 32; ++i)
        x[i] = float (i + 1);
    fir.processChannel (x.data(), y.data(), 0, 16);
    // The second call starts with samples from the first: y[16] must be x[12], which only the
    // history still holds.
    fir.processChannel (x.data() + 16, y.data() + 16, 0, 16);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ (y[i], i < 4 ? 0.0f : x[i - 4]);
}

// Long runs mixing single samples, full blocks and history-only pushes (the history moves
// back to the start of its room at ever other positions): still the direct convolution,
// and a one-channel input feeds both histories alike.
TEST (CVNFIRFilter, LongRunsOfMixedBlocksAndPushes)
{
    const auto h = noise (128, 9);
    CVNFIRFilter<float>::Kernel k (128);
    k.setTaps (h.data());
    CVNFIRFilter<float> fir (2, 37, 128);
    fir.setKernel (k);

    const auto x = noise (20000, 10);
    std::vector<float> y (x.size(), 0.0f);
    // Marks the positions that got an output. Pushed blocks give none and are left out of the
    // final comparison.
    std::vector<bool> produced (x.size(), false);
    CVNAudioBuffer<float> mono (1, 37), stereo (2, 37), out (2, 37);
    // Seven sizes run against choices made by step % 5 and step % 3. These counts share no factor,
    // so within 105 steps each size meets each kind of call, and the signal is long enough for
    // many such rounds.
    const uint32_t sizes[] = { 1, 37, 5, 36, 1, 1, 20 };
    for (uint32_t pos = 0, step = 0; pos < x.size(); ++step)
    {
        const uint32_t n = std::min<uint32_t> (uint32_t (x.size()) - pos, sizes[step % 7]);
        // This test comes first and wins where both match: step 13 has 13 % 5 == 3 and 13 % 3 ==
        // 1, and is a push.
        if (step % 5 == 3)
        {
            // Both channels must be pushed; if one were left out, the histories would drift apart
            // and the exact channel comparison below would fail.
            fir.pushHistory (x.data() + pos, 0, n);
            fir.pushHistory (x.data() + pos, 1, n);
        }
        else if (step % 3 == 1)
        {
            std::copy_n (x.begin() + pos, n, mono.getChannel (0));
            fir.process (mono, out, n);  // feeds both histories, answers one channel
            std::copy_n (out.getChannel (0), n, y.begin() + pos);
            std::fill_n (produced.begin() + pos, n, true);
        }
        else
        {
            std::copy_n (x.begin() + pos, n, stereo.getChannel (0));
            std::copy_n (x.begin() + pos, n, stereo.getChannel (1));
            fir.process (stereo, out, n);
            // Both channels have received the same samples in each kind of call, so their outputs
            // must be equal exactly, not just closely.
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ (out.getChannel (0)[i], out.getChannel (1)[i]);
            std::copy_n (out.getChannel (0), n, y.begin() + pos);
            std::fill_n (produced.begin() + pos, n, true);
        }
        pos += n;
    }
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (! produced[i])
            continue;
        double r = 0.0;
        // The sum runs over pushed samples too. A later output is right only if those pushes
        // entered the history in their proper place.
        for (size_t u = 0; u < 128 && u <= i; ++u)
            r += double (h[u]) * x[i - u];
        ASSERT_NEAR (y[i], r, 1e-4) << i;
    }
}

// The double filter against a long-double direct convolution, at random call lengths.
TEST (CVNFIRFilterDouble, MatchesALongDoubleConvolution)
{
    std::mt19937 rng (5);
    for (uint32_t taps : { 1u, 2u, 17u, 64u, 119u, 256u, 769u })
    {
        const uint32_t block = 300, length = 5000;
        auto h = corvane::test::noiseDouble (taps, taps);
        // Fades the taps from full level towards e^-6; with two taps the factors are 1 and e^-3,
        // about 0.05. The multiplication by -6.0 comes first and makes the division a
        // floating-point one, where u / taps alone would be 0.
        for (uint32_t u = 0; u < taps; ++u)
            h[u] *= std::exp (-6.0 * u / taps);
        CVNFIRFilter<double> fir (2, block, taps);
        fir.setTaps (h.data());
        // Loading taps ends the identity state, even for a kernel of one tap.
        EXPECT_FALSE (fir.getKernel().identity);

        const auto x0 = corvane::test::noiseDouble (length, 1), x1 = corvane::test::noiseDouble (length, 2);
        std::vector<double> y0 (length), y1 (length);
        CVNAudioBuffer<double> in (2, block), out (2, block);
        for (uint32_t pos = 0; pos < length;)
        {
            // Lengths run from 1 to 300, and min cuts the last one so that the signal ends exactly
            // at 5000.
            const uint32_t n = std::min<uint32_t> (length - pos, 1 + rng() % block);
            std::copy_n (x0.begin() + pos, n, in.getChannel (0));
            std::copy_n (x1.begin() + pos, n, in.getChannel (1));
            // Switches between in-place and separate output by position: pos 0 works in place, pos
            // 7 to 13 writes to out. The line below repeats the same test, so pos may only advance
            // after the results are copied.
            fir.process (in, (pos / 7) % 2 == 0 ? in : out, n);
            const auto& result = (pos / 7) % 2 == 0 ? in : out;
            std::copy_n (result.getChannel (0), n, y0.begin() + pos);
            std::copy_n (result.getChannel (1), n, y1.begin() + pos);
            pos += n;
        }
        for (size_t i = 0; i < length; ++i)
        {
            long double r0 = 0, r1 = 0;
            for (size_t u = 0; u < taps && u <= i; ++u)
            {
                r0 += (long double) h[u] * x0[i - u];
                r1 += (long double) h[u] * x1[i - u];
            }
            ASSERT_NEAR (y0[i], double (r0), 1e-12) << taps << " " << i;
            ASSERT_NEAR (y1[i], double (r1), 1e-12) << taps << " " << i;
        }
    }
}

// Magnitudes are summed from the last tap backwards, and the tap that takes the sum past the
// threshold is cut along with those after it. For 1.0, 0.3, 0.002, 0.0004 the sum is 0.0004, then
// 0.0024 at tap 2, which leaves taps 0 and 1. At least one tap stays active, even if all are zero,
// and without trimming the full length does.
TEST (CVNFIRFilterDouble, TrimmingDropsTheTapThatTipsTheTailSum)
{
    struct Case { std::vector<double> taps; bool trim; uint32_t active; };
    const Case cases[] = {
        { { 1.0, 0.5, 0.0, 0.0 }, true, 1 },
        { { 1.0, 0.5, 0.2, 0.0 }, true, 2 },
        { { 1.0, 0.5, 0.2, 0.0 }, false, 4 },
        { { 1.0, 0.0, 0.0, 0.0 }, false, 4 },
        { { 1.0, 0.0004, 0.0004, 0.0004 }, true, 1 },  // the sum passes 0.001 only at tap 1
        { { 1.0, 0.3, 0.002, 0.0004 }, true, 2 },
        { { 0.0, 0.0, 0.0, 0.0 }, true, 1 },
        { { 0.7 }, true, 1 },
    };
    for (const auto& c : cases)
    {
        CVNFIRFilter<double>::Kernel k (uint32_t (c.taps.size()));
        // The threshold and the trim flag are set before setTaps, which works out the active
        // length from them.
        k.threshold = 0.001;
        k.trim = c.trim;
        k.setTaps (c.taps.data());
        EXPECT_EQ (k.activeLength, c.active) << c.taps.size() << " trim " << c.trim;
        EXPECT_EQ (k.zeroTail, uint32_t (c.taps.size()) - c.active);
    }

    // The trimmed kernel is what the filter convolves with, loaded through the filter.
    CVNFIRFilter<double> fir (1, 8, 4);
    fir.setTrim (0.001, true);
    const double taps[] = { 1.0, 0.5, 0.2, 0.0 };
    fir.setTaps (taps);
    EXPECT_EQ (fir.getKernel().activeLength, 2u);
    // A unit impulse makes the output spell out the taps in use: 1.0 and 0.5 come back, and the
    // trimmed 0.2 reads as 0.
    const double x[] = { 1.0, 0, 0, 0, 0, 0, 0, 0 };
    double y[8];
    fir.processChannel (x, y, 0, 8);
    EXPECT_EQ (y[0], 1.0);
    EXPECT_EQ (y[1], 0.5);
    EXPECT_EQ (y[2], 0.0);
}

TEST (CVNFIRFilterDouble, IdentityPassesTheInputAndKeepsTheHistory)
{
    CVNFIRFilter<double> fir (2, 64, 32);
    EXPECT_TRUE (fir.getKernel().identity);
    auto x = corvane::test::noiseDouble (128, 3);
    // Negative zero equals zero in a normal comparison but has other bits. The memcmp below
    // therefore demands that the identity pass the samples on unchanged, since adding 0.0 would
    // lose the sign.
    x[5] = -0.0;
    CVNAudioBuffer<double> in (2, 64), out (2, 64);
    std::copy_n (x.begin(), 64, in.getChannel (0));
    std::copy_n (x.begin(), 64, in.getChannel (1));
    fir.process (in, out, 64);
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (out.getChannel (c), x.data(), 64 * sizeof (double)), 0);

    // A kernel loaded afterwards sees the inputs that passed: the last 32 of them.
    std::vector<double> delay (32, 0.0);
    // A one at the last tap delays by 31, so the first output of the next block is x[33], a sample
    // that went by while the filter was still an identity.
    delay[31] = 1.0;
    fir.setTaps (delay.data());
    std::copy_n (x.begin() + 64, 64, in.getChannel (0));
    fir.process (in, out, 64);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ (out.getChannel (0)[i], x[64 + i - 31]);

    // A centred identity delays by its centre.
    CVNFIRFilter<double> centred (1, 64, 9);
    centred.setIdentity (true);
    std::copy_n (x.begin(), 64, in.getChannel (0));
    centred.process (in, out, 64);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ (out.getChannel (0)[i], i < 4 ? 0.0 : x[i - 4]);
}

TEST (CVNFIRFilterDouble, AFilterTakesOverAnotherOnesHistory)
{
    const auto h = corvane::test::noiseDouble (48, 7);
    CVNFIRFilter<double> a (1, 40, 48), b (1, 40, 48);
    a.setTaps (h.data());
    b.setTaps (h.data());
    const auto x = corvane::test::noiseDouble (200, 8);
    std::vector<double> ya (200), yb (200);
    for (uint32_t pos = 0; pos < 120; pos += 40)
        a.processChannel (x.data() + pos, ya.data() + pos, 0, 40);
    // With 48 taps, the output at 120 reaches back to sample 73. Filter b has processed nothing so
    // far and can only match if it takes over those 47 inputs.
    b.copyHistoryFrom (a);
    for (uint32_t pos = 120; pos < 200; pos += 40)
    {
        a.processChannel (x.data() + pos, ya.data() + pos, 0, 40);
        b.processChannel (x.data() + pos, yb.data() + pos, 0, 40);
    }
    for (uint32_t i = 120; i < 200; ++i)
        ASSERT_EQ (ya[i], yb[i]) << i;
}

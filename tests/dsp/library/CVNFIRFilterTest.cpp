#include "dsp/library/CVNFIRFilter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    using corvane::test::noise;
}

TEST (CVNFIRFilter, MatchesDirectConvolutionAcrossBlocks)
{
    for (uint32_t taps : { 1u, 3u, 16u, 37u, 256u })
    {
        const auto h = noise (taps, taps);
        CVNFIRFilter::Kernel k (taps);
        k.setCoefficients (h.data());
        CVNFIRFilter fir (2, 100, taps);
        fir.setKernel (k);

        const auto x0 = noise (1000, 1), x1 = noise (1000, 2);
        std::vector<float> y0 (1000), y1 (1000);
        CVNAudioBuffer<float> in (2, 100), out (2, 100);
        const uint32_t sizes[] = { 100, 33, 1, 5, 16, 15 };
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
    CVNFIRFilter::Kernel k (9);
    EXPECT_TRUE (k.identity);
    EXPECT_EQ (k.coefficients[0], 1.0f);
    k.setIdentity (true);
    EXPECT_EQ (k.coefficients[4], 1.0f);
    EXPECT_EQ (k.coefficients[0], 0.0f);

    CVNFIRFilter fir (1, 16, 9);
    fir.setKernel (k);
    std::vector<float> x (32), y (32);
    for (size_t i = 0; i < 32; ++i)
        x[i] = float (i + 1);
    fir.processChannel (x.data(), y.data(), 0, 16);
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
    CVNFIRFilter::Kernel k (128);
    k.setCoefficients (h.data());
    CVNFIRFilter fir (2, 37, 128);
    fir.setKernel (k);

    const auto x = noise (20000, 10);
    std::vector<float> y (x.size(), 0.0f);
    std::vector<bool> produced (x.size(), false);
    CVNAudioBuffer<float> mono (1, 37), stereo (2, 37), out (2, 37);
    const uint32_t sizes[] = { 1, 37, 5, 36, 1, 1, 20 };
    for (uint32_t pos = 0, step = 0; pos < x.size(); ++step)
    {
        const uint32_t n = std::min<uint32_t> (uint32_t (x.size()) - pos, sizes[step % 7]);
        if (step % 5 == 3)
        {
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
        for (size_t u = 0; u < 128 && u <= i; ++u)
            r += double (h[u]) * x[i - u];
        ASSERT_NEAR (y[i], r, 1e-4) << i;
    }
}

#include "plugins/rsqa/CVNAnalogTHD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    using Shape = float (*) (float);

    /** The estimate of a 997 Hz sine (no sample lands on a zero crossing) of the given amplitude through shape, in blocks of the
        given lengths (cycled), one channel. */
    std::vector<float> estimate (float amplitude, Shape shape, const std::vector<unsigned>& blocks, size_t len, double rate = 48000)
    {
        CVNAnalogTHD<float> thd (CVNAudioBaseM::Config (1, 512, rate, nullptr));
        thd.reset();
        std::vector<float> out (len);
        size_t pos = 0;
        for (size_t b = 0; pos < len; ++b)
        {
            const unsigned n = unsigned (std::min<size_t> (blocks[b % blocks.size()], len - pos));
            for (unsigned i = 0; i < n; ++i)
            {
                const auto x = amplitude == 0.0f ? 0.0f : float (amplitude * std::sin (2 * M_PI * 997.0 * double (pos + i) / rate + 0.1));
                thd.getInput().getChannel (0)[i] = x;
                thd.getOutput().getChannel (0)[i] = shape (x);
            }
            thd.process (n);
            std::copy_n (thd.getResult().getChannel (0), n, out.begin() + long (pos));
            pos += n;
        }
        return out;
    }

    float settledMean (const std::vector<float>& r)
    {
        double sum = 0;
        for (size_t i = r.size() / 2; i < r.size(); ++i)
            sum += r[i];
        return float (sum / double (r.size() - r.size() / 2));
    }

    float halfGain (float x) { return 0.5f * x; }
    float same (float x) { return x; }
    float hardClip (float x) { return std::clamp (x, -0.5f, 0.5f); }
    float silence (float) { return 0.0f; }
}

TEST (CVNAnalogTHD, APureGainSettlesAtZeroAndClippingRaisesTheEstimate)
{
    const size_t len = 96000; // 2 s: the 20 Hz split settles
    EXPECT_LT (settledMean (estimate (0.8f, same, { 512 }, len)), 1e-4f);
    EXPECT_LT (settledMean (estimate (0.8f, halfGain, { 512 }, len)), 1e-4f);
    const float light = settledMean (estimate (0.6f, hardClip, { 512 }, len));
    const float heavy = settledMean (estimate (2.0f, hardClip, { 512 }, len));
    EXPECT_GT (light, 0.01f);
    EXPECT_GT (heavy, 2 * light);
}

TEST (CVNAnalogTHD, SilenceOnBothSidesGivesZero)
{
    // The floors make the gain 1; once the 20 Hz split has settled nothing is left.
    const auto r = estimate (0.0f, silence, { 256 }, 96000);
    for (size_t i = 48000; i < r.size(); ++i)
        ASSERT_LT (r[i], 1e-6f) << i;
}

TEST (CVNAnalogTHD, ShortBlocksReportWhatLongOnesDo)
{
    // Every window ends at the block's newest sample, so the estimate of a sample does not
    // depend on how the blocks fall.
    const size_t len = 30000;
    const auto whole = estimate (1.5f, hardClip, { 512 }, len);
    const auto pieces = estimate (1.5f, hardClip, { 3, 1, 64, 17, 200, 5 }, len);
    ASSERT_EQ (whole.size(), pieces.size());
    for (size_t i = 48; i < len; ++i)
        ASSERT_NEAR (pieces[i], whole[i], 1e-4f * std::max (1.0f, whole[i])) << i;
    EXPECT_GT (settledMean (whole), 0.05f);
}

TEST (CVNAnalogTHD, WindowIsOneMillisecond)
{
    for (const auto& [rate, w] : std::vector<std::pair<double, unsigned>> { { 44100, 45 }, { 48000, 48 }, { 96000, 96 }, { 192000, 192 } })
        EXPECT_EQ (CVNAnalogTHD<float> (CVNAudioBaseM::Config (2, 64, rate, nullptr)).getWindow(), w) << rate;
}

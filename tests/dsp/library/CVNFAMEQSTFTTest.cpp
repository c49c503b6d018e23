#include "dsp/library/CVNFAMEQSTFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    std::vector<float> noise (size_t n, unsigned seed, float scale = 1.0f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-scale, scale);
        std::vector<float> v (n);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    std::vector<double> convolve (const std::vector<float>& x, const std::vector<float>& h)
    {
        std::vector<double> y (x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i)
        {
            double s = 0.0;
            for (size_t j = 0; j < h.size() && j <= i; ++j)
                s += double (h[j]) * double (x[i - j]);
            y[i] = s;
        }
        return y;
    }

    // Runs x through the engine (two channels, the second the first negated) in blocks
    // cycling through the pattern.
    std::vector<std::vector<float>> run (CVNFAMEQSTFT& engine, const std::vector<float>& x, const std::vector<uint32_t>& pattern)
    {
        const uint32_t maxBlock = *std::max_element (pattern.begin(), pattern.end());
        CVNAudioBuffer<float> buffer (2, maxBlock);
        std::vector<std::vector<float>> y (2, std::vector<float> (x.size()));
        size_t pos = 0;
        for (size_t k = 0; pos < x.size(); ++k)
        {
            const auto n = uint32_t (std::min<size_t> (pattern[k % pattern.size()], x.size() - pos));
            for (uint32_t i = 0; i < n; ++i)
            {
                buffer.getChannel (0)[i] = x[pos + i];
                buffer.getChannel (1)[i] = -x[pos + i];
            }
            engine.process (buffer, buffer, n);
            for (uint32_t i = 0; i < n; ++i)
            {
                y[0][pos + i] = buffer.getChannel (0)[i];
                y[1][pos + i] = buffer.getChannel (1)[i];
            }
            pos += n;
        }
        return y;
    }
}

TEST (CVNFAMEQSTFT, ZeroLatencyConvolutionForAnyBlockPattern)
{
    const std::vector<std::vector<uint32_t>> patterns = {
        { 1 }, { 64 }, { 128 }, { 1000 }, { 100 }, { 37, 128, 5, 300 }, { 127, 129 },
    };
    for (uint32_t taps : { 300u, 4096u })
    {
        auto h = noise (taps, taps, 0.1f);
        for (uint32_t i = 0; i < taps; ++i)
            h[i] *= std::exp (-3.0f * float (i) / float (taps));
        const auto x = noise (taps + 2500, 99);
        const auto reference = convolve (x, h);

        for (const auto& pattern : patterns)
        {
            CVNFAMEQSTFT engine (2, taps);
            engine.install (h.data());
            const auto y = run (engine, x, pattern);
            double worst = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max ({ worst, std::abs (y[0][i] - reference[i]), std::abs (y[1][i] + reference[i]) });
            EXPECT_LT (worst, 2e-5) << "taps " << taps << " first block " << pattern[0];
        }
    }
}

TEST (CVNFAMEQSTFT, RandomBlockSizes)
{
    std::mt19937 rng (17);
    std::uniform_int_distribution<uint32_t> size (1, 400);
    std::vector<uint32_t> pattern (300);
    for (auto& n : pattern)
        n = size (rng);

    const auto h = noise (700, 18, 0.2f);
    const auto x = noise (40000, 19);
    const auto reference = convolve (x, h);
    CVNFAMEQSTFT engine (2, 700);
    engine.install (h.data());
    const auto y = run (engine, x, pattern);
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max ({ worst, std::abs (y[0][i] - reference[i]), std::abs (y[1][i] + reference[i]) });
    EXPECT_LT (worst, 2e-5);
}

TEST (CVNFAMEQSTFT, AnImpulseReturnsTheKernelAtOnce)
{
    const auto h = noise (4096, 3, 0.5f);
    for (uint32_t block : { 1u, 64u, 128u, 1000u })
    {
        CVNFAMEQSTFT engine (2, 4096);
        engine.install (h.data());
        std::vector<float> x (5000, 0.0f);
        x[0] = 1.0f;
        const auto y = run (engine, x, { block });
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_NEAR (y[0][i], h[i], 1e-5f) << "block " << block << " sample " << i;
        for (size_t i = 4096; i < 5000; ++i)
            ASSERT_NEAR (y[0][i], 0.0f, 1e-5f) << "block " << block << " sample " << i;
    }
}

TEST (CVNFAMEQSTFT, PassThroughAndReset)
{
    CVNFAMEQSTFT engine (1, 512);
    EXPECT_TRUE (engine.isPassThrough());
    const auto x = noise (700, 4);
    std::vector<float> y;
    {
        CVNAudioBuffer<float> in (1, 700), out (1, 700);
        std::copy (x.begin(), x.end(), in.getChannel (0));
        engine.process (in, out, 700);
        EXPECT_TRUE (std::equal (x.begin(), x.end(), out.getChannel (0)));
    }

    auto h = noise (512, 5);
    engine.install (h.data());
    run (engine, x, { 77 });
    engine.reset();
    std::vector<float> impulse (600, 0.0f);
    impulse[0] = 1.0f;
    const auto after = run (engine, impulse, { 50 });
    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR (after[0][i], h[i], 1e-5f) << i;
}

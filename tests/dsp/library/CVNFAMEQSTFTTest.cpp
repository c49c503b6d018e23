#include "dsp/library/CVNFAMEQSTFT.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    std::vector<std::vector<float>> run (CVNFAMEQSTFT<float>& engine, const std::vector<float>& x, const std::vector<uint32_t>& pattern)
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
            CVNFAMEQSTFT<float> engine (2, taps);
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
    CVNFAMEQSTFT<float> engine (2, 700);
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
        CVNFAMEQSTFT<float> engine (2, 4096);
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
    CVNFAMEQSTFT<float> engine (1, 512);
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

namespace
{
    // A random kernel of the given length whose output stays near the input's level.
    std::vector<float> randomKernel (uint32_t taps, unsigned seed)
    {
        return noise (taps, seed, 1.7f / std::sqrt (float (taps)));
    }

    // The largest deviation of channel c of y from the direct convolution (sign: the run
    // helper's second channel carries the input negated).
    double worstError (const std::vector<std::vector<float>>& y, const std::vector<double>& reference, size_t from = 0)
    {
        double worst = 0.0;
        for (size_t i = from; i < reference.size(); ++i)
            worst = std::max ({ worst, std::abs (y[0][i] - reference[i]), std::abs (y[1][i] + reference[i]) });
        return worst;
    }

    // Random kernels of each length against the double-precision direct convolution, for
    // every block pattern; seed offsets the kernels' and signal's seeds from the length.
    void expectDirectConvolution (std::initializer_list<uint32_t> lengths,
                                  const std::vector<std::vector<uint32_t>>& patterns, uint32_t seed, uint32_t signalLength)
    {
        for (uint32_t taps : lengths)
        {
            const auto h = randomKernel (taps, taps + seed);
            const auto x = noise (taps + signalLength, taps + seed + 1);
            const auto reference = convolve (x, h);
            for (const auto& pattern : patterns)
            {
                CVNFAMEQSTFT<float> engine (2, taps);
                engine.install (h.data());
                EXPECT_LT (worstError (run (engine, x, pattern), reference), 1e-5)
                    << "taps " << taps << " blocks " << pattern[0] << " (" << pattern.size() << " sizes)";
            }
        }
    }
}

// Kernels shorter than, equal to and just past every partition boundary (the direct part
// at 128, the long partitions at 1024), and lengths that are no multiple of any hop, for
// block patterns on and off the hops, single samples and blocks longer than a whole
// period: always the double-precision direct convolution.
TEST (CVNFAMEQSTFT, RandomKernelsOfAnyLengthMatchTheDirectConvolution)
{
    const std::vector<std::vector<uint32_t>> patterns = {
        { 1 }, { 31 }, { 32 }, { 127 }, { 128 }, { 129 }, { 600 }, { 4096 },
        { 1, 31, 32, 127, 128, 129, 600, 4096 }, { 129, 1, 600, 31, 127 },
    };
    expectDirectConvolution ({ 1u, 100u, 128u, 129u, 255u, 256u, 257u, 1000u, 1024u, 1025u, 1537u, 4096u, 5000u }, patterns, 7, 6000);
}

TEST (CVNFAMEQSTFT, PartitionsGrowWithTheirDistanceFromTheStart)
{
    const struct { uint32_t taps, shortPartitions, longPartitions; } cases[] = {
        { 100, 0, 0 }, { 128, 0, 0 }, { 129, 1, 0 }, { 256, 1, 0 }, { 257, 2, 0 },
        { 1024, 7, 0 }, { 1025, 7, 1 }, { 4096, 7, 6 }, { 8192, 7, 14 },
    };
    for (const auto& c : cases)
    {
        const CVNFAMEQSTFT<float> engine (2, c.taps);
        EXPECT_EQ (engine.getNumShortPartitions(), c.shortPartitions) << c.taps;
        EXPECT_EQ (engine.getNumLongPartitions(), c.longPartitions) << c.taps;
    }
}

// One, two and three channels, each its own signal: no channel leaks into another, and a
// channel pair's equal inputs give bit-identical outputs.
TEST (CVNFAMEQSTFT, ChannelsStayApart)
{
    const auto h = randomKernel (3000, 21);
    for (uint32_t channels : { 1u, 2u, 3u })
    {
        CVNFAMEQSTFT<float> engine (channels, 3000);
        engine.install (h.data());
        std::vector<std::vector<float>> x;
        for (uint32_t c = 0; c < channels; ++c)
            x.push_back (noise (6000, 30 + (c == 2 ? 0u : c)));   // channel 2 repeats channel 0
        CVNAudioBuffer<float> buffer (channels, 600);
        std::vector<std::vector<float>> y (channels, std::vector<float> (6000));
        for (uint32_t pos = 0, k = 0; pos < 6000; ++k)
        {
            const uint32_t n = std::min<uint32_t> (6000 - pos, k % 2 == 0 ? 77u : 600u);
            for (uint32_t c = 0; c < channels; ++c)
                std::copy_n (x[c].begin() + pos, n, buffer.getChannel (c));
            engine.process (buffer, buffer, n);
            for (uint32_t c = 0; c < channels; ++c)
                std::copy_n (buffer.getChannel (c), n, y[c].begin() + pos);
            pos += n;
        }
        for (uint32_t c = 0; c < channels; ++c)
        {
            const auto reference = convolve (x[c], h);
            double worst = 0.0;
            for (size_t i = 0; i < reference.size(); ++i)
                worst = std::max (worst, std::abs (y[c][i] - reference[i]));
            EXPECT_LT (worst, 1e-5) << channels << " channels, channel " << c;
        }
        if (channels == 3)
        {
            EXPECT_EQ (y[2], y[0]);
        }
    }
}

// A kernel taken while audio runs acts on the whole input at once in the direct part and
// takes over the rest within 1024 samples: from then on the output is the new kernel's
// convolution of everything that came in, before the change too.
TEST (CVNFAMEQSTFT, AKernelInstalledWhileRunningTakesOverWithinAPeriod)
{
    for (uint32_t taps : { 700u, 4096u })
    {
        const auto h1 = randomKernel (taps, 40), h2 = randomKernel (taps, 41);
        const auto x = noise (2 * taps + 3000, 42);
        const auto reference = convolve (x, h2);
        for (uint32_t block : { 1u, 32u, 129u, 600u })
        {
            CVNFAMEQSTFT<float> engine (2, taps);
            engine.install (h1.data());

            const size_t change = taps + 1111;
            const auto head = run (engine, std::vector<float> (x.begin(), x.begin() + long (change)), { block });
            engine.install (h2.data());
            const auto tail = run (engine, std::vector<float> (x.begin() + long (change), x.end()), { block });

            double worst = 0.0, largest = 0.0;
            for (size_t i = change; i < x.size(); ++i)
            {
                const float v = tail[0][i - change];
                largest = std::max (largest, double (std::abs (v)));
                if (i >= change + 1024)
                    worst = std::max (worst, std::abs (v - reference[i]));
            }
            EXPECT_LT (worst, 1e-5) << "taps " << taps << " blocks " << block;
            EXPECT_LT (largest, 20.0) << "taps " << taps << " blocks " << block;
        }
    }
}

// Reset anywhere in a frame or a period, with work under way, sounds exactly as a new
// convolver with the same kernel.
TEST (CVNFAMEQSTFT, ResetIsAFreshStartBitForBit)
{
    const auto h = randomKernel (4096, 50);
    const auto before = noise (2345, 51), after = noise (5000, 52);
    for (uint32_t block : { 1u, 31u, 128u, 600u })
    {
        CVNFAMEQSTFT<float> used (2, 4096), fresh (2, 4096);
        used.install (h.data());
        fresh.install (h.data());
        run (used, before, { block });
        used.reset();
        const auto y = run (used, after, { block });
        const auto expected = run (fresh, after, { block });
        EXPECT_EQ (y, expected) << "blocks " << block;
    }
}

TEST (CVNFAMEQSTFT, PassThroughLeavesTheAudioAlone)
{
    const auto x = noise (1000, 60);
    CVNFAMEQSTFT<float> engine (2, 4096);
    const auto untouched = run (engine, x, { 300 });
    EXPECT_EQ (untouched[0], x);

    const auto h = randomKernel (4096, 61);
    engine.install (h.data());
    EXPECT_FALSE (engine.isPassThrough());
    run (engine, x, { 77 });
    engine.setPassThrough();
    EXPECT_TRUE (engine.isPassThrough());
    CVNAudioBuffer<float> in (2, 1000), out (2, 1000);
    std::copy (x.begin(), x.end(), in.getChannel (0));
    std::copy (x.begin(), x.end(), in.getChannel (1));
    engine.process (in, out, 1000);
    EXPECT_TRUE (std::equal (x.begin(), x.end(), out.getChannel (0)));
    EXPECT_TRUE (std::equal (x.begin(), x.end(), out.getChannel (1)));
}

// Calls that hand over whole frames of 128 (answered from their transforms) mixed with
// calls that cut frames into parts (answered directly until the frame completes), in every
// order: the switches between the two are exact, for kernels that end inside, at and just
// past the first partitions and that reach the long ones. The tape stage's frames of 144
// in a 512-sample host block are among them.
TEST (CVNFAMEQSTFT, WholeAndPartialFramesMixFreely)
{
    const std::vector<std::vector<uint32_t>> patterns = {
        { 512 }, { 256 }, { 144, 144, 144, 80 }, { 128, 16, 112, 128, 64, 192, 512, 48, 80 },
        { 127, 1, 128, 255, 129 }, { 16, 240, 1, 383, 128, 3, 125 }, { 384, 7, 121, 600, 40 },
    };
    expectDirectConvolution ({ 129u, 200u, 256u, 384u, 1023u, 1024u, 1100u, 4096u }, patterns, 70, 5000);
}

// Lengths drawn at random, some runs of them multiples of the frame so that whole frames
// come in streaks, for one to three channels with a signal each.
TEST (CVNFAMEQSTFT, RandomMixesOfAlignedAndUnalignedCalls)
{
    std::mt19937 rng (80);
    std::uniform_int_distribution<uint32_t> size (1, 700), multiple (1, 5), kind (0, 2);
    std::vector<uint32_t> pattern (400);
    for (auto& n : pattern)
        n = kind (rng) == 0 ? size (rng) : 128 * multiple (rng);

    const auto h = randomKernel (1300, 81);
    for (uint32_t channels : { 1u, 2u, 3u })
    {
        CVNFAMEQSTFT<float> engine (channels, 1300);
        engine.install (h.data());
        std::vector<std::vector<float>> x;
        for (uint32_t c = 0; c < channels; ++c)
            x.push_back (noise (24000, 82 + c));
        CVNAudioBuffer<float> buffer (channels, 700);
        std::vector<std::vector<float>> y (channels, std::vector<float> (24000));
        for (uint32_t pos = 0, k = 0; pos < 24000; ++k)
        {
            const uint32_t n = std::min<uint32_t> (24000 - pos, pattern[k % pattern.size()]);
            for (uint32_t c = 0; c < channels; ++c)
                std::copy_n (x[c].begin() + pos, n, buffer.getChannel (c));
            engine.process (buffer, buffer, n);
            for (uint32_t c = 0; c < channels; ++c)
                std::copy_n (buffer.getChannel (c), n, y[c].begin() + pos);
            pos += n;
        }
        for (uint32_t c = 0; c < channels; ++c)
        {
            const auto reference = convolve (x[c], h);
            double worst = 0.0;
            for (size_t i = 0; i < reference.size(); ++i)
                worst = std::max (worst, std::abs (y[c][i] - reference[i]));
            EXPECT_LT (worst, 1e-5) << channels << " channels, channel " << c;
        }
    }
}

// A kernel installed or a reset while whole frames run, then parts (and the other way
// round): the new kernel takes over within a period, and a reset is a fresh start.
TEST (CVNFAMEQSTFT, InstallAndResetAcrossTheSwitchBetweenWholeAndPartialFrames)
{
    const auto h1 = randomKernel (4096, 90), h2 = randomKernel (4096, 91);
    const auto x = noise (12000, 92);
    const auto reference = convolve (x, h2);
    const std::vector<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> switches = {
        { { 512 }, { 144, 144, 144, 80 } }, { { 144, 144, 144, 80 }, { 512 } }, { { 128 }, { 1 } }, { { 33 }, { 256 } },
    };
    for (const auto& [before, after] : switches)
    {
        CVNFAMEQSTFT<float> engine (2, 4096);
        engine.install (h1.data());
        const size_t change = 5120;
        run (engine, std::vector<float> (x.begin(), x.begin() + long (change)), before);
        engine.install (h2.data());
        const auto tail = run (engine, std::vector<float> (x.begin() + long (change), x.end()), after);
        double worst = 0.0;
        for (size_t i = change + 1024; i < x.size(); ++i)
            worst = std::max (worst, std::abs (tail[0][i - change] - reference[i]));
        EXPECT_LT (worst, 1e-5) << "blocks " << before[0] << " then " << after[0];

        CVNFAMEQSTFT<float> fresh (2, 4096);
        fresh.install (h2.data());
        engine.reset();
        const auto restarted = run (engine, x, after);
        EXPECT_EQ (restarted, run (fresh, x, after)) << "blocks " << before[0] << " then " << after[0];
    }
}

// The double engine against a long-double direct convolution: exact to 1e-12 of full scale
// (a kernel whose magnitudes sum to 1, input within +-1), no latency, any call lengths.
TEST (CVNFAMEQSTFTDouble, MatchesALongDoubleConvolutionAtRandomCallLengths)
{
    std::mt19937_64 rng (23);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    for (uint32_t taps : { 64u, 119u, 256u, 300u, 769u, 1024u, 4096u, 16384u })
    {
        std::vector<double> h (taps);
        long double magnitude = 0;
        for (uint32_t i = 0; i < taps; ++i)
        {
            h[i] = d (rng) * std::exp (-4.0 * i / taps);
            magnitude += std::abs (h[i]);
        }
        for (auto& v : h)
            v = double (v / magnitude);
        std::vector<double> x (taps + 3000);
        for (auto& v : x)
            v = d (rng);

        CVNFAMEQSTFT<double> engine (2, taps);
        engine.install (h.data());
        CVNAudioBuffer<double> buffer (2, 700);
        std::vector<double> y0 (x.size()), y1 (x.size());
        std::uniform_int_distribution<uint32_t> size (1, 700);
        for (size_t pos = 0; pos < x.size();)
        {
            const auto n = uint32_t (std::min<size_t> (size (rng), x.size() - pos));
            for (uint32_t i = 0; i < n; ++i)
            {
                buffer.getChannel (0)[i] = x[pos + i];
                buffer.getChannel (1)[i] = -0.5 * x[pos + i];
            }
            engine.process (buffer, buffer, n);
            std::copy_n (buffer.getChannel (0), n, y0.begin() + long (pos));
            std::copy_n (buffer.getChannel (1), n, y1.begin() + long (pos));
            pos += n;
        }
        // Every output of the first 600 and every 7th after (the reference is slow).
        for (size_t i = 0; i < x.size(); i += (i < 600 ? 1 : 7))
        {
            long double s = 0;
            for (size_t j = 0; j < taps && j <= i; ++j)
                s += (long double) h[j] * x[i - j];
            ASSERT_NEAR (y0[i], double (s), 1e-12) << "taps " << taps << " at " << i;
            ASSERT_NEAR (y1[i], double (-0.5 * s), 1e-12) << "taps " << taps << " at " << i;
        }
    }
}

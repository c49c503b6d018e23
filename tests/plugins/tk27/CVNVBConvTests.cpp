#include "plugins/tk27/CVNVBConv.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace
{
using corvane::test::noise;

// Double-precision direct convolution, the first n outputs.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h, size_t n)
{
    std::vector<double> y (n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        double acc = 0.0;
        const size_t kMax = std::min (i + 1, h.size());
        for (size_t k = 0; k < kMax; ++k)
            acc += (double) h[k] * (double) x[i - k];
        y[i] = acc;
    }
    return y;
}

struct ConvCase
{
    unsigned size, responseLength, signalLength;
    std::vector<unsigned> blocks; // cycled
    bool onWorker;
    unsigned stage3Phase = 0;
    unsigned stage1Phase = 0, stage2Phase = 0;
};

void runCase (const ConvCase& c)
{
    const auto h = noise (c.responseLength, c.responseLength);
    const auto x = noise (c.signalLength, 7 + c.responseLength);

    CVNVBConv<float> conv (c.size, c.responseLength);
    conv.deepOnWorker = c.onWorker;
    conv.setStagePhase (1, c.stage1Phase);
    conv.setStagePhase (2, c.stage2Phase);
    conv.setStagePhase (3, c.stage3Phase);
    conv.setImpulseResponse (h.data(), c.responseLength);
    ASSERT_TRUE (conv.isReady());

    std::vector<float> y (c.signalLength, 123.0f);
    size_t pos = 0, b = 0;
    while (pos < c.signalLength)
    {
        const unsigned n = (unsigned) std::min<size_t> (c.blocks[b++ % c.blocks.size()], c.signalLength - pos);
        conv.process (x.data() + pos, y.data() + pos, n);
        pos += n;
    }

    const auto ref = directConvolution (x, h, c.signalLength);
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < c.signalLength; ++i)
    {
        peak = std::max (peak, std::abs (ref[i]));
        worst = std::max (worst, std::abs (ref[i] - (double) y[i]));
    }
    // Float FFTs of these sizes stay well inside 1e-4 of the output's peak.
    EXPECT_LT (worst, 1e-4 * peak) << "size " << c.size << " length " << c.responseLength
                                   << " partitions " << conv.getNumPartitions() << " phases " << c.stage1Phase << " " << c.stage2Phase << " " << c.stage3Phase;
}

TEST (CVNVBConv, MatchesDirectConvolution)
{
    const ConvCase cases[] = {
        { 64, 1, 500, { 1 }, false },
        { 64, 2, 300, { 1, 3 }, false }, // transforms of 2, 4 and 8 points
        { 64, 3, 300, { 2 }, true },
        { 64, 6, 400, { 5, 1 }, true },
        { 64, 256, 2000, { 64, 7 }, true }, // four partitions: no deep job
        { 64, 20, 700, { 7, 64, 1 }, false },
        { 64, 100, 1500, { 32 }, false },
        { 64, 300, 3000, { 1, 5, 100, 33 }, false },
        { 64, 1000, 6000, { 32, 17, 64, 128 }, false },
        { 64, 1000, 6000, { 32, 17, 64, 128 }, true },
        { 64, 1000, 6000, { 16 }, true }, // fixed blocks: stage 3 runs a chunk late
        { 128, 5000, 12000, { 64 }, true },
        { 64, 1000, 6000, { 16 }, true, 48 }, // stage 3 moved off the other stages
        { 64, 1000, 6000, { 32, 17, 64, 128 }, false, 100 },
        { 128, 5000, 12000, { 64 }, true, 320 },
        { 64, 1000, 6000, { 16 }, true, 16, 8, 40 }, // every stage moved
        { 128, 5000, 12000, { 32, 5, 200 }, true, 200, 60, 100 },
        { 128, 5000, 20000, { 4096, 1, 63, 1000, 512 }, true },
        // Stage 3's transforms split over chunks: small fixed or mixed chunks, staggered
        // or not, with the output due several chunks after the boundary.
        { 64, 1000, 6000, { 4 }, true, 24 },
        { 64, 1000, 6000, { 4 }, false },
        { 64, 1000, 6000, { 1, 2, 3 }, true, 36, 8, 20 },
        { 128, 5000, 12000, { 8, 96, 3 }, true, 100, 0, 40 },
        { 256, 12000, 30000, { 128, 77 }, true },
    };
    for (const auto& c : cases)
        runCase (c);
}

TEST (CVNVBConv, LaysOutThePartitionsOfTheLongResponse)
{
    // At 48 kHz a level's transforms would cost about what it saves: the tail stays
    // uniform.
    CVNVBConv<float> conv (2048, 288000);
    EXPECT_EQ (conv.getBaseSize(), 2048u);
    EXPECT_EQ (conv.getNumLevels(), 0u);
    EXPECT_EQ (conv.getNumPartitions(), 73u);
    EXPECT_EQ (conv.partitionOffset (3), 4096u);
    EXPECT_EQ (conv.partitionOffset (72), 70u * 4096u);
    EXPECT_GE (conv.partitionOffset (72) + conv.partitionHop (72), 288000u);

    // At 96 kHz: uniform partitions up to 16 x 4096, then one level of 32768-sample ones.
    CVNVBConv<float> twice (2048, 576000);
    EXPECT_EQ (twice.getNumLevels(), 1u);
    EXPECT_EQ (twice.getNumPartitions(), 34u);
    EXPECT_EQ (twice.partitionOffset (17), 15u * 4096u);
    EXPECT_EQ (twice.partitionOffset (18), 65536u);
    EXPECT_EQ (twice.partitionHop (18), 32768u);
    EXPECT_EQ (twice.partitionOffset (33), 65536u + 15u * 32768u);
    EXPECT_GE (twice.partitionOffset (33) + twice.partitionHop (33), 576000u);

    // At the spring's smaller base size the uniform tail would take 141 partitions:
    // levels carry most of it.
    for (unsigned length : { 264600u, 288000u, 576000u })
    {
        CVNVBConv<float> small (1024, length);
        EXPECT_GE (small.getNumLevels(), 1u) << length;
        EXPECT_LT (small.getNumPartitions(), 73u) << length;
    }

    // Levels as asked for.
    CVNVBConv<float> asked (2048, 288000, std::vector<unsigned> { 4 });
    EXPECT_EQ (asked.getNumLevels(), 1u);
    EXPECT_EQ (asked.getNumPartitions(), 26u);
    EXPECT_EQ (asked.partitionOffset (10), 32768u);
    EXPECT_EQ (asked.partitionHop (10), 16384u);
}

TEST (CVNVBConv, PartitionsTileTheResponse)
{
    // Every layout covers the response from 0 without gaps or overlaps, each level's
    // partitions at least twice their hop into it.
    const std::pair<unsigned, unsigned> shapes[] = { { 2048, 288000 }, { 2048, 264600 }, { 2048, 576000 },
                                                     { 1024, 288000 }, { 1024, 264600 }, { 1024, 576000 },
                                                     { 8192, 1152000 }, { 16, 5000 }, { 64, 40000 } };
    for (auto [size, length] : shapes)
    {
        CVNVBConv<float> conv (size, length);
        unsigned end = 0;
        for (unsigned k = 0; k < conv.getNumPartitions(); ++k)
        {
            ASSERT_EQ (conv.partitionOffset (k), end) << size << " " << length << " partition " << k;
            if (k >= 3)
            {
                EXPECT_GE (conv.partitionOffset (k), conv.partitionHop (k)) << k;
            }
            end += conv.partitionHop (k);
        }
        EXPECT_GE (end, length);
        EXPECT_LT (end - conv.partitionHop (conv.getNumPartitions() - 1), length);
    }
}

TEST (CVNVBConv, ShortResponseShrinksTheBaseSize)
{
    CVNVBConv<float> conv (2048, 300);
    EXPECT_EQ (conv.getBaseSize(), 512u);
    EXPECT_EQ (conv.getNumPartitions(), 2u);
}

TEST (CVNVBConv, SilentUntilLoadedAndAfterAShorterResponse)
{
    CVNVBConv<float> conv (64, 1000);
    std::vector<float> in (200, 1.0f), out (200, 5.0f);
    conv.process (in.data(), out.data(), 200);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    // A long response, then a unit impulse: nothing of the first may remain.
    const auto h = noise (1000, 3);
    conv.setImpulseResponse (h.data(), 1000);
    conv.process (in.data(), out.data(), 200);
    const float one = 1.0f;
    conv.setImpulseResponse (&one, 1);

    const auto x = noise (4000, 9);
    std::vector<float> y (4000);
    for (size_t pos = 0; pos < x.size(); pos += 100)
        conv.process (x.data() + pos, y.data() + pos, 100);
    // Tails of the old response may ring out for one response length.
    for (size_t i = 1200; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1e-5f) << i;
}
} // namespace

namespace
{
// A sparse input keeps the direct reference cheap for the spring's long response:
// the output is a sum of shifted, scaled copies of the response.
TEST (CVNVBConv, LongResponseOnTheWorkerMatchesShiftedCopies)
{
    const unsigned length = 288000, signal = 300000;
    const auto h = noise (length, 11);
    std::vector<float> x (signal, 0.0f);
    const std::pair<unsigned, float> hits[] = { { 0, 1.0f }, { 1234, -0.5f }, { 70001, 0.25f }, { 150000, 0.75f } };
    for (auto [at, gain] : hits)
        x[at] = gain;

    // The layouts chosen at this length for the spring's base sizes (uniform at 2048,
    // levels at 1024) and one with a level asked for.
    const std::pair<unsigned, std::optional<std::vector<unsigned>>> layouts[] = {
        { 2048, std::nullopt }, { 2048, std::vector<unsigned> { 8 } }, { 1024, std::nullopt } };
    for (const auto& [size, factors] : layouts)
    {
        CVNVBConv<float> conv (size, length, factors);
        conv.deepOnWorker = true;
        conv.setImpulseResponse (h.data(), length);
        if (factors)
        {
            ASSERT_EQ (conv.getNumLevels(), factors->size());
        }
        ASSERT_EQ (conv.getNumActivePartitions(), conv.getNumPartitions());

        std::vector<float> y (signal);
        const unsigned blocks[] = { 128, 1, 777, 2048, 4096, 333 };
        size_t pos = 0, b = 0;
        while (pos < signal)
        {
            const unsigned n = (unsigned) std::min<size_t> (blocks[b++ % std::size (blocks)], signal - pos);
            conv.process (x.data() + pos, y.data() + pos, n);
            pos += n;
        }

        double worst = 0.0;
        for (size_t i = 0; i < signal; ++i)
        {
            double ref = 0.0;
            for (auto [at, gain] : hits)
                if (i >= at && i - at < length)
                    ref += (double) gain * h[i - at];
            worst = std::max (worst, std::abs (ref - (double) y[i]));
        }
        EXPECT_LT (worst, 1e-4) << "base size " << size << ", " << conv.getNumLevels() << " levels";
    }
}
} // namespace

namespace
{
// A convolver that heard some history and then forgot it (forget) continues bit for bit
// as a fresh one, deep partitions on the worker included; false when it did not.
template <typename Forget>
bool forgetsLikeAFreshOne (unsigned length, const Forget& forget, unsigned size = 256,
                           std::optional<std::vector<unsigned>> levels = std::nullopt, unsigned heard = 777)
{
    const auto h = noise (length, 11);
    const auto x = noise (2 * length, 12);
    const auto history = noise (length + heard, 13);
    CVNVBConv<float> fresh (size, length, levels), used (size, length, levels);
    for (auto* conv : { &fresh, &used })
    {
        conv->deepOnWorker = true;
        conv->setImpulseResponse (h.data(), length);
    }
    std::vector<float> scratch (history.size());
    used.process (history.data(), scratch.data(), (unsigned) history.size());
    forget (used);

    std::vector<float> a (x.size()), b (x.size());
    for (size_t pos = 0; pos < x.size(); pos += 100)
    {
        const auto n = (unsigned) std::min<size_t> (100, x.size() - pos);
        fresh.process (x.data() + pos, a.data() + pos, n);
        used.process (x.data() + pos, b.data() + pos, n);
    }
    return a == b;
}
} // namespace

TEST (CVNVBConv, ResetForgetsTheInputButKeepsTheResponse)
{
    for (const unsigned length : { 300u, 12000u, 40000u })
        EXPECT_TRUE (forgetsLikeAFreshOne (length, [] (CVNVBConv<float>& c) { c.reset(); })) << length;
}

TEST (CVNVBConv, ResetAnywhereInTheStagePeriodsForgetsLikeAFreshOne)
{
    // The deep job clears what a reset left to it (long partitions, tail levels): reset
    // at every phase of the stage-3 and level periods, some with the job still running.
    using F = std::vector<unsigned>;
    for (const auto& [length, factors] : { std::pair { 3000u, F { 2, 2, 4 } }, std::pair { 5000u, F { 4, 8 } } })
        for (unsigned heard = 0; heard < 900; heard += 37)
            EXPECT_TRUE (forgetsLikeAFreshOne (length, [] (CVNVBConv<float>& c) { c.reset(); }, 16, factors, heard))
                << length << " after " << heard;
}

TEST (CVNVBConv, ClearStepsForgetTheInputLikeAReset)
{
    // Cleared a partition per call, all the way or cut short by process. A step does
    // nothing while the worker finishes its job; the full clear waits that out.
    for (const unsigned length : { 300u, 12000u, 40000u })
    {
        for (const int steps : { 1, 3 })
            EXPECT_TRUE (forgetsLikeAFreshOne (length, [steps] (CVNVBConv<float>& c)
                                               {
                                                   for (int i = 0; i < steps && ! c.clearStep(); ++i)
                                                   {
                                                   }
                                               }))
                << length << " after " << steps << " steps";

        bool silent = false, staysSilent = false;
        EXPECT_TRUE (forgetsLikeAFreshOne (length, [&] (CVNVBConv<float>& c)
                                           {
                                               for (int i = 0; ! silent && i < 1000000; ++i)
                                               {
                                                   silent = c.clearStep();
                                                   if (! silent)
                                                       std::this_thread::yield();
                                               }
                                               // Once silent, further steps change nothing.
                                               staysSilent = c.clearStep();
                                           }))
            << length << " cleared all the way";
        EXPECT_TRUE (silent && staysSilent) << length;
    }
}

namespace
{
// A reload restarts the partitions built with the convolver: once the stages hold only
// silence, the output is exactly the new response's convolution, also when the new
// response wakes partitions the old one left idle (and the other way round).
TEST (CVNVBConv, ReloadedResponseConvolvesAlone)
{
    const std::pair<unsigned, unsigned> reloads[] = { { 40, 2000 }, { 300, 2000 }, { 2000, 700 }, { 2000, 2000 } };
    for (auto [first, second] : reloads)
    {
        for (bool onWorker : { false, true })
        {
            CVNVBConv<float> conv (64, 2000);
            conv.deepOnWorker = onWorker;
            const auto h1 = noise (first, 21), h2 = noise (second, 22);
            conv.setImpulseResponse (h1.data(), first);

            const auto before = noise (5000, 23);
            std::vector<float> y (before.size());
            for (size_t pos = 0; pos < before.size(); pos += 50)
                conv.process (before.data() + pos, y.data() + pos, 50);
            // Silence for the old response's length and four base sizes: every stage holds
            // zeros, though the partitions still carry the old input in their spectra.
            const std::vector<float> silence (first + 256, 0.0f);
            std::vector<float> rest (silence.size());
            conv.process (silence.data(), rest.data(), (unsigned) silence.size());

            conv.setImpulseResponse (h2.data(), second);
            const auto x = noise (3600, 24); // whole blocks of 40
            std::vector<float> out (x.size());
            for (size_t pos = 0; pos < x.size(); pos += 40)
                conv.process (x.data() + pos, out.data() + pos, 40);

            const auto ref = directConvolution (x, h2, x.size());
            double worst = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max (worst, std::abs (ref[i] - (double) out[i]));
            EXPECT_LT (worst, 1e-4) << first << " -> " << second << (onWorker ? " on the worker" : " inline");
        }
    }
}
} // namespace

namespace
{
// The tail levels against a double-precision direct convolution, fed random block lengths
// (1 and odd ones among them, some longer than a chunk). The bound scales with the
// rounding of float transforms: a few float epsilons per transform stage, times the
// norms of the response and of the input window the output depends on.
struct LevelCase
{
    unsigned size, responseLength;
    std::optional<std::vector<unsigned>> factors;
    unsigned minLevels;
    bool onWorker;
    unsigned phase1 = 0, phase2 = 0, phase3 = 0;
};

std::vector<unsigned> randomBlocks (size_t total, unsigned maxBlock, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<unsigned> any (1, maxBlock), small (1, 7);
    std::vector<unsigned> blocks;
    for (size_t sum = 0; sum < total;)
    {
        const unsigned n = (rng() % 4 == 0) ? small (rng) : any (rng);
        blocks.push_back (n);
        sum += n;
    }
    return blocks;
}

// The largest error over the float-rounding scale of each output.
double worstRoundingRatio (const std::vector<float>& x, const std::vector<float>& h, const std::vector<float>& y,
                           size_t from, unsigned longestTransform)
{
    const double eps = std::numeric_limits<float>::epsilon();
    double hNorm = 0.0;
    for (float v : h)
        hNorm += (double) v * v;
    hNorm = std::sqrt (hNorm);

    double windowEnergy = 0.0, worst = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        windowEnergy += (double) x[i] * x[i];
        if (i >= h.size())
            windowEnergy -= (double) x[i - h.size()] * x[i - h.size()];
        if (i < from)
            continue;
        double ref = 0.0;
        const size_t kMax = std::min (i + 1, h.size());
        for (size_t k = 0; k < kMax; ++k)
            ref += (double) h[k] * (double) x[i - k];
        const double scale = eps * std::log2 ((double) longestTransform) * hNorm * std::sqrt (std::max (windowEnergy, 0.0));
        worst = std::max (worst, std::abs (ref - (double) y[i]) / std::max (scale, 1e-30));
    }
    return worst;
}

unsigned longestTransform (const CVNVBConv<float>& conv)
{
    unsigned hop = 1;
    for (unsigned k = 0; k < conv.getNumPartitions(); ++k)
        hop = std::max (hop, conv.partitionHop (k));
    return 2 * hop;
}

TEST (CVNVBConv, TailLevelsMatchDirectConvolution)
{
    using F = std::vector<unsigned>;
    // Base size 16: stage-3 periods of 32 samples. A level of hop H starts at 2 H, so
    // {4} starts at 256, {2, 2, 4} at 128, 256 and 1024, {4, 8} at 256 and 2048.
    const LevelCase cases[] = {
        { 16, 256, F { 4 }, 0, false },  // ends exactly where the level would start
        { 16, 257, F { 4 }, 1, false },  // one sample into it
        { 16, 257, F { 4 }, 1, true },
        { 16, 384, F { 4 }, 1, true },   // ends with the level's first partition
        { 16, 385, F { 4 }, 1, false },
        { 16, 1000, F { 4 }, 1, true, 3, 9, 20 },
        { 16, 1000, F { 2 }, 1, false }, // two periods per block: products with the forward step
        { 16, 1000, F { 2 }, 1, true, 5, 2, 27 },
        { 16, 1024, F { 2, 2, 4 }, 2, false },
        { 16, 1025, F { 2, 2, 4 }, 3, true },
        { 16, 3000, F { 2, 2, 4 }, 3, false, 0, 0, 12 },
        { 16, 3000, F { 2, 2, 4 }, 3, true, 4, 12, 28 },
        { 16, 2049, F { 4, 8 }, 2, true },
        { 16, 5000, F { 4, 8 }, 2, false, 6, 1, 31 },
        { 16, 5000, std::nullopt, 1, true },  // the chosen layout
        { 16, 5000, std::nullopt, 1, false },
        { 64, 6000, F { 8 }, 1, true, 0, 0, 48 },
        { 64, 6000, F { 16 }, 1, false },     // many product steps, some bands empty
    };
    unsigned seed = 100;
    for (const auto& c : cases)
    {
        const auto h = noise (c.responseLength, c.responseLength + 1);
        const size_t signal = c.responseLength + 6000;
        const auto x = noise (signal, seed);

        CVNVBConv<float> conv (c.size, c.responseLength, c.factors);
        conv.deepOnWorker = c.onWorker;
        conv.setStagePhase (1, c.phase1);
        conv.setStagePhase (2, c.phase2);
        conv.setStagePhase (3, c.phase3);
        conv.setImpulseResponse (h.data(), c.responseLength);
        ASSERT_GE (conv.getNumLevels(), c.minLevels) << c.responseLength;
        ASSERT_EQ (conv.getNumActivePartitions(), conv.getNumPartitions());

        std::vector<float> y (signal, 123.0f);
        size_t pos = 0;
        for (unsigned n : randomBlocks (signal, 3 * c.size, seed++))
        {
            n = (unsigned) std::min<size_t> (n, signal - pos);
            conv.process (x.data() + pos, y.data() + pos, n);
            pos += n;
        }
        EXPECT_LT (worstRoundingRatio (x, h, y, 0, longestTransform (conv)), 4.0)
            << "length " << c.responseLength << " levels " << conv.getNumLevels() << (c.onWorker ? " on the worker" : " inline");
    }
}

TEST (CVNVBConv, TailLevelsForgetOnResetAndClearStepsMidStream)
{
    // After a reset or a clear mid-stream the output is the convolution of what came after.
    using F = std::vector<unsigned>;
    const std::pair<unsigned, F> layouts[] = { { 3000, F { 2, 2, 4 } }, { 5000, F { 4, 8 } } };
    for (const auto& [length, factors] : layouts)
    {
        for (bool onWorker : { false, true })
        {
            for (int how = 0; how < 3; ++how) // reset, a few clear steps, clearing all the way
            {
                const auto h = noise (length, 31);
                CVNVBConv<float> conv (16, length, factors);
                conv.deepOnWorker = onWorker;
                conv.setStagePhase (3, 12);
                conv.setImpulseResponse (h.data(), length);

                const auto before = noise (length + 333, 32);
                std::vector<float> scratch (before.size());
                size_t pos = 0;
                for (unsigned n : randomBlocks (before.size(), 40, 33))
                {
                    n = (unsigned) std::min<size_t> (n, before.size() - pos);
                    conv.process (before.data() + pos, scratch.data() + pos, n);
                    pos += n;
                }

                if (how == 0)
                {
                    conv.reset();
                }
                else
                {
                    for (int i = 0; i < (how == 1 ? 5 : 1000000) && ! conv.clearStep(); ++i)
                        std::this_thread::yield();
                }

                const auto x = noise (length + 4000, 34);
                std::vector<float> y (x.size());
                pos = 0;
                for (unsigned n : randomBlocks (x.size(), 40, 35))
                {
                    n = (unsigned) std::min<size_t> (n, x.size() - pos);
                    conv.process (x.data() + pos, y.data() + pos, n);
                    pos += n;
                }
                EXPECT_LT (worstRoundingRatio (x, h, y, 0, longestTransform (conv)), 4.0)
                    << length << " way " << how << (onWorker ? " on the worker" : " inline");
            }
        }
    }
}
} // namespace

#include "plugins/tk27/CVNVBConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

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
    CVNVBConv<float> conv (2048, 288000);
    EXPECT_EQ (conv.getBaseSize(), 2048u);
    EXPECT_EQ (conv.getNumPartitions(), 73u);
    EXPECT_EQ (conv.partitionOffset (3), 4096u);
    EXPECT_EQ (conv.partitionOffset (72), 70u * 4096u);
    EXPECT_GE (conv.partitionOffset (72) + conv.partitionHop (72), 288000u);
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

    CVNVBConv<float> conv (2048, length);
    conv.deepOnWorker = true;
    conv.setImpulseResponse (h.data(), length);
    ASSERT_EQ (conv.getNumActivePartitions(), 73u);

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
    EXPECT_LT (worst, 1e-4);
}
} // namespace

namespace
{
// A convolver that heard some history and then forgot it (forget) continues bit for bit
// as a fresh one, deep partitions on the worker included; false when it did not.
template <typename Forget>
bool forgetsLikeAFreshOne (unsigned length, const Forget& forget)
{
    const auto h = noise (length, 11);
    const auto x = noise (2 * length, 12);
    const auto history = noise (length + 777, 13);
    CVNVBConv<float> fresh (256, length), used (256, length);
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

#include "dsp/library/CVNVBConvLevel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    using corvane::test::noise;

    struct LevelRun
    {
        unsigned hop, period, count, available;
    };

    /** Feeds the level a period at a time, every step in turn, and returns its output;
        output sample t belongs to time t as the input does (the first P are silent). */
    std::vector<float> runLevel (CVNVBConvLevel& level, const std::vector<float>& x, unsigned period)
    {
        std::vector<float> y (x.size(), 0.0f);
        for (size_t at = 0; at + 2 * period <= x.size(); at += period)
        {
            level.push (x.data() + at);
            level.addOutput (y.data() + at + period);
            level.step();
        }
        return y;
    }
}

TEST (CVNVBConvLevel, IsTheResponseTwoHopsLateWithinFloatRounding)
{
    // The level's partitions hold response samples from 2 H on: its output at t is the
    // convolution of the input with those samples, 2 H late. Reference in double.
    const LevelRun runs[] = {
        { 64, 32, 3, 192 }, // two periods per block: the products go with the forward transform
        { 128, 32, 4, 512 },
        { 128, 32, 4, 300 }, // the last partition partly filled, the fourth left out
        { 256, 16, 2, 1 },   // one sample
        { 256, 16, 5, 1280 },
        { 1024, 32, 3, 3000 }, // 32 periods per block: many bands of bins
    };
    for (const auto& r : runs)
    {
        CVNVBConvLevel level (r.hop, r.period, r.count);
        const auto g = noise (r.available, r.available);
        level.loadKernels (g.data(), r.available);
        ASSERT_EQ (level.getNumActive(), std::min (r.count, (r.available + r.hop - 1) / r.hop));

        const auto x = noise (2 * r.hop + r.available + 4 * r.hop, 5);
        const auto y = runLevel (level, x, r.period);

        double gNorm = 0.0, xNorm = 0.0;
        for (float v : g)
            gNorm += (double) v * v;
        for (float v : x)
            xNorm += (double) v * v;
        const double bound = 4.0 * std::numeric_limits<float>::epsilon() * std::log2 (2.0 * r.hop) * std::sqrt (gNorm * xNorm);

        const size_t checked = x.size() / r.period * r.period - r.period;
        double worst = 0.0;
        for (size_t t = 0; t < checked; ++t)
        {
            double ref = 0.0;
            for (size_t k = 0; k < g.size() && k + 2 * r.hop <= t; ++k)
                ref += (double) g[k] * (double) x[t - 2 * r.hop - k];
            worst = std::max (worst, std::abs (ref - (double) y[t]));
        }
        EXPECT_LT (worst, bound) << "hop " << r.hop << " period " << r.period << " available " << r.available;
    }
}

TEST (CVNVBConvLevel, ClearedPieceByPieceItContinuesAsAfterAReset)
{
    const auto g = noise (700, 3);
    const auto history = noise (1000, 4), x = noise (2000, 6);
    CVNVBConvLevel a (128, 32, 6), b (128, 32, 6), fresh (128, 32, 6);
    for (auto* level : { &a, &b, &fresh })
        level->loadKernels (g.data(), 700);
    runLevel (a, history, 32);
    runLevel (b, history, 32);
    a.reset();
    for (unsigned piece = b.getNumClearSteps(); piece-- > 0;)
        b.clearPiece (piece);

    const auto expected = runLevel (fresh, x, 32);
    EXPECT_EQ (runLevel (a, x, 32), expected);
    EXPECT_EQ (runLevel (b, x, 32), expected);
}

TEST (CVNVBConvLevel, RejectsAHopThatIsNotWholePeriods)
{
    EXPECT_THROW (CVNVBConvLevel (32, 32, 2), std::invalid_argument);
    EXPECT_THROW (CVNVBConvLevel (48, 32, 2), std::invalid_argument);
    EXPECT_THROW (CVNVBConvLevel (64, 32, 0), std::invalid_argument);
}

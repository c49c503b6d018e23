/*
 * Holds the four-lane exp, log and log1pSmall to the standard library's results, lane by lane.
 * Random inputs in several ranges feed a worst relative error per function, and fixed inputs then
 * cover the ends of the range and exact powers of two.
 */
#include "dsp/library/CVNPackedMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    constexpr double ulp = std::numeric_limits<double>::epsilon();

    double ulps (double got, double expected)
    {
        // Relative error in units of epsilon: 1 + 2 epsilon against 1 gives 2. An expected 0
        // allows no division, so the smallest normal double is the unit there.
        return expected == 0.0 ? std::abs (got) / std::numeric_limits<double>::min() : std::abs (got - expected) / std::abs (expected) / ulp;
    }
}

TEST (CVNPackedMath, ExpAndLogAgainstTheLibrary)
{
    std::mt19937_64 rng (3);
    std::uniform_real_distribution<double> wide (-700.0, 700.0), unit (-1.0, 1.0);
    double worstExp = 0.0, worstLog = 0.0, worstLog1p = 0.0;
    for (int k = 0; k < 200000; ++k)
    {
        const CVNPacked x { wide (rng), unit (rng) * 5.0, unit (rng) * 1e-6, -std::abs (wide (rng)) };
        const CVNPacked e = cvnpacked::exp (x);
        for (int j = 0; j < 4; ++j)
            worstExp = std::max (worstExp, ulps (e[j], std::exp (x[j])));

        const CVNPacked y { std::exp (wide (rng)), 1.0 + unit (rng) * 1e-3, std::abs (unit (rng)), 1e-300 + std::abs (unit (rng)) * 1e-290 };
        const CVNPacked l = cvnpacked::log (y);
        // Near y = 1 the logarithm approaches 0 and a relative error means little, so results up
        // to 1e-3 get an absolute bound instead.
        for (int j = 0; j < 4; ++j)
            if (std::abs (std::log (y[j])) > 1e-3)
                worstLog = std::max (worstLog, ulps (l[j], std::log (y[j])));
            else
                ASSERT_NEAR (l[j], std::log (y[j]), 4.0 * ulp * 1e-3) << y[j];

        const CVNPacked u { unit (rng) / 16.0, unit (rng) * 1e-4, unit (rng) * 1e-9, 0.0 };
        const CVNPacked p = cvnpacked::log1pSmall (u);
        // Lane 3 holds 0 and is left out here because it must come back exactly 0.
        for (int j = 0; j < 3; ++j)
            worstLog1p = std::max (worstLog1p, ulps (p[j], std::log1p (u[j])));
        ASSERT_EQ (p[3], 0.0);
    }
    EXPECT_LT (worstExp, 3.0);
    EXPECT_LT (worstLog, 3.0);
    EXPECT_LT (worstLog1p, 3.0);

    // Ends of the range.
    const CVNPacked ends = cvnpacked::exp (CVNPacked { -800.0, -706.0, 0.0, 709.5 });
    // e^-800 is below even the smallest subnormal double, whereas e^-706 is still a normal number
    // and must keep its precision.
    EXPECT_EQ (ends[0], 0.0);
    EXPECT_NEAR (ends[1], std::exp (-706.0), 4.0 * ulp * std::exp (-706.0));
    EXPECT_EQ (ends[2], 1.0);
    EXPECT_NEAR (ends[3] / std::exp (709.5), 1.0, 4.0 * ulp);
    const CVNPacked powersOfTwo = cvnpacked::log (CVNPacked { 1.0, 2.0, 0.5, 1024.0 });
    EXPECT_EQ (powersOfTwo[0], 0.0);
    EXPECT_DOUBLE_EQ (powersOfTwo[1], std::log (2.0));
    EXPECT_DOUBLE_EQ (powersOfTwo[2], -std::log (2.0));
    EXPECT_DOUBLE_EQ (powersOfTwo[3], 10.0 * std::log (2.0));
}

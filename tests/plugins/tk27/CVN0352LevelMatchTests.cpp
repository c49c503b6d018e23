#include "plugins/tk27/CVN0352DelayEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The error of e^t in units in the last place of the exact value (long double exp).
double ulpError (double t)
{
    const long double exact = std::exp (static_cast<long double> (t));
    const double nearest = static_cast<double> (exact);
    const double ulp = std::nextafter (nearest, INFINITY) - nearest;
    return static_cast<double> (std::abs (static_cast<long double> (CVN0352DelayEngine::smoothingExp (t)) - exact) / ulp);
}
}

TEST (CVN0352DelayEngine, SmoothingExpWithinAnUlpOverItsRange)
{
    // The whole range the level match can hand it (arguments are negative: -ln 10 over a
    // time in samples), densely near its limit and logarithmically towards 0, plus a few
    // positive ones for symmetry of the series.
    const double limit = CVN0352DelayEngine::smoothingExpLimit;
    std::vector<double> arguments;
    for (int k = 0; k <= 200000; ++k)
        arguments.push_back (-limit * k / 200000.0);
    for (double t = 1e-300; t < limit; t *= 1.01)
        arguments.insert (arguments.end(), { -t, t });
    std::mt19937_64 rng (11);
    std::uniform_real_distribution<double> d (-limit, 0.0);
    for (int k = 0; k < 100000; ++k)
        arguments.push_back (d (rng));

    double worst = 0.0;
    long inexact = 0;
    for (const double t : arguments)
    {
        const double e = ulpError (t);
        worst = std::max (worst, e);
        inexact += CVN0352DelayEngine::smoothingExp (t) != static_cast<double> (std::exp (static_cast<long double> (t)));
    }
    EXPECT_LE (worst, 0.6);
    // Most results are the correctly rounded value.
    EXPECT_LT (inexact, static_cast<long> (arguments.size() / 20));
    EXPECT_EQ (CVN0352DelayEngine::smoothingExp (0.0), 1.0);
    RecordProperty ("worst_ulp", std::to_string (worst));
}

TEST (CVN0352DelayEngine, LevelMatchSmoothingUsesTheSeriesOnlyWhereItHolds)
{
    // At the product's rates the smoothing's largest argument (just under 6 dB of
    // difference) is inside the series' range; at very low internal rates it is not and
    // the library exp takes over.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        CVN0352DelayEngine engine (std::vector<CVNAbstractDSP::ParameterEntry> (71), 2048, rate, 2, nullptr, false, 0);
        const auto& m = engine.levelMatcher;
        const double largest = 2.302585092994046 / (36.0 * m.slope + m.base);
        EXPECT_TRUE (m.smallArguments) << rate;
        EXPECT_LT (largest, CVN0352DelayEngine::smoothingExpLimit) << rate;
    }
    CVN0352DelayEngine slow (std::vector<CVNAbstractDSP::ParameterEntry> (71), 2048, 8000.0, 2, nullptr, false, 0);
    EXPECT_FALSE (slow.levelMatcher.smallArguments);
}

#include "plugins/tk27/CVN0352DelayEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST (CVN0352DelayEngine, SmoothingStepWithinAnUlpOverItsRange)
{
    // Against target + (state - target) e^t in long double, for states and targets across
    // the level match's +-12 dB and every argument it can hand the step (negative: -ln 10
    // over a time in samples), densely near the limit and logarithmically towards 0. The
    // error is counted in ulps of the larger of state and target: two roundings make it up
    // to about one, less than the step written with a correctly rounded exp makes.
    const double limit = CVN0352DelayEngine::smoothingStepLimit;
    std::vector<double> arguments;
    for (int k = 0; k <= 2000; ++k)
        arguments.push_back (-limit * k / 2000.0);
    for (double t = 1e-300; t < limit; t *= 1.05)
        arguments.push_back (-t);

    std::mt19937_64 rng (11);
    std::uniform_real_distribution<double> level (-12.0, 12.0);
    double worst = 0.0, worstWithExp = 0.0;
    long steps = 0;
    for (const double t : arguments)
        for (int k = 0; k < 100; ++k)
        {
            const double state = level (rng);
            const double target = k == 0 ? state : level (rng);
            const long double exact = target + (static_cast<long double> (state) - target) * std::exp (static_cast<long double> (t));
            const double larger = std::max (std::abs (state), std::abs (target));
            const double ulp = std::nextafter (larger, INFINITY) - larger;
            const double step = CVN0352DelayEngine::smoothingStep (state, target, t);
            worst = std::max (worst, static_cast<double> (std::abs (static_cast<long double> (step) - exact) / ulp));
            const double withExp = std::exp (t) * (state - target) + target;
            worstWithExp = std::max (worstWithExp, static_cast<double> (std::abs (static_cast<long double> (withExp) - exact) / ulp));
            if (k == 0)
            {
                ASSERT_EQ (step, state) << "at its target the state stays";
            }
            ++steps;
        }
    EXPECT_LE (worst, 1.25);
    EXPECT_LE (worst, worstWithExp);
    EXPECT_GT (steps, 100000);
    RecordProperty ("worst_ulp", std::to_string (worst));
    RecordProperty ("worst_ulp_with_exp", std::to_string (worstWithExp));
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
        EXPECT_TRUE (m.smallArguments) << rate;
        EXPECT_LT (2.302585092994046 / (36.0 * m.slope + m.base), CVN0352DelayEngine::smoothingStepLimit) << rate;
    }
    CVN0352DelayEngine slow (std::vector<CVNAbstractDSP::ParameterEntry> (71), 2048, 8000.0, 2, nullptr, false, 0);
    EXPECT_FALSE (slow.levelMatcher.smallArguments);
}

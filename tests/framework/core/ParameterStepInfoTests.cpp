/*
 * Checks how a step size is chosen from a parameter's record, its current value and a mode, and
 * how values are rounded to that step. Small builder functions make the records, and tables of
 * cases run them through stepSizeFor and roundToStep. The last tests cover float precision,
 * clamping to narrowed or reversed ranges, and input such as NaN, infinity and numbers near the
 * float limit.
 */
#include "framework/core/ParameterStepInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Records shaped like the kinds of rows products write.
ParameterStepInfo filterFrequency()
{
    // The second and third numbers are the minimum and maximum. The three fractions are the fine,
    // coarse and standard steps in that order, which differs from the mode numbers: 0 is fine, 1
    // standard, 2 coarse.
    ParameterStepInfo r { 0, 20.0f, 20000.0f, 500.0f, { 1, 1 }, { 1, 1 }, { 1, 1 } };
    r.decadeSteps = true;
    r.fineBelowOne = true;
    return r;
}

ParameterStepInfo tempoMilliseconds()
{
    ParameterStepInfo r { 0, 100.0f, 2000.0f, 500.0f, { 1, 1 }, { 50, 1 }, { 10, 1 } };
    r.decadeStepsWhenStepping = true;
    return r;
}

ParameterStepInfo glideTime()
{
    ParameterStepInfo r { 0, 10.0f, 10000.0f, 1000.0f, { 5, 1 }, { 50, 1 }, { 25, 1 } };
    r.decadeStepsWhenStepping = true;
    return r;
}

ParameterStepInfo percentFinerBelowTen()
{
    ParameterStepInfo r { 0, 0.0f, 200.0f, 50.0f, { 1, 1 }, { 10, 1 }, { 1, 1 } };
    // The rule goes by magnitude and acts in fine mode only: 7 and -7 step by 0.1, 12 steps by 1.
    r.fineBelowTen = true;
    return r;
}

ParameterStepInfo multiplier()
{
    ParameterStepInfo r { 0, 0.25f, 4.0f, 1.0f, { 1, 100 }, { 1, 1 }, { 1, 100 } };
    // In coarse mode the step becomes the power of two nearest on a log scale: log2 of 1.6 is
    // about 0.68, which rounds to 1 and gives a step of 2.
    r.powerOfTwoSteps = true;
    return r;
}

ParameterStepInfo delayTime()
{
    ParameterStepInfo r { 0, 125.0f, 1000.0f, 900.0f, { 1, 10 }, { 1, 1 }, { 1, 10 } };
    // Below 1 the coarse step of 1 becomes 0.1; the standard step is 0.1 already and stays there.
    r.timeFineBelowOne = true;
    return r;
}

ParameterStepInfo plain (float lo, float hi, StepFraction fine)
{
    return { 0, lo, hi, lo, fine, fine, fine };
}

struct StepCase
{
    const char* what;
    ParameterStepInfo record;
    float x;
    int mode;
    double expectedStep;
};

TEST (ParameterStepInfo, StepSizeByModeAndValue)
{
    // The decade factor is a power of ten that keeps three significant digits but does not drop
    // below 1: 5000 gives 10, 19980 gives 100, 50 gives 1. It multiplies the listed step, so
    // coarse at 1500 is 50 * 10 = 500. A value below the coarse step itself gets a tenth of it: 20
    // is under 50 and steps by 5.
    const StepCase cases[] = {
        { "decade: 500 Hz", filterFrequency(), 500.0f, 0, 1.0 },
        { "decade: 5000 Hz", filterFrequency(), 5000.0f, 0, 10.0 },
        { "decade: 19980 Hz", filterFrequency(), 19980.0f, 0, 100.0 },
        { "decade: 50 Hz", filterFrequency(), 50.0f, 0, 1.0 },
        { "decade: negative value keeps factor 1", filterFrequency(), -5000.0f, 1, 1.0 },
        { "decade: zero keeps factor 1", filterFrequency(), 0.0f, 1, 1.0 },
        { "decade except fine: coarse at 1500", tempoMilliseconds(), 1500.0f, 2, 500.0 },
        { "decade except fine: fine at 1234", tempoMilliseconds(), 1234.0f, 0, 1.0 },
        { "decade except fine: standard at 1234", tempoMilliseconds(), 1234.0f, 1, 100.0 },
        { "coarse below its own step: the tenth", glideTime(), 20.0f, 2, 5.0 },
        { "coarse at 500", glideTime(), 500.0f, 2, 50.0 },
        { "finer below ten: fine at 7", percentFinerBelowTen(), 7.0f, 0, 0.1 },
        { "finer below ten: fine at -7", percentFinerBelowTen(), -7.0f, 0, 0.1 },
        { "finer below ten: fine at 12", percentFinerBelowTen(), 12.0f, 0, 1.0 },
        { "finer below ten: only in fine", percentFinerBelowTen(), 7.0f, 1, 1.0 },
        { "power of two: coarse at 1.6", multiplier(), 1.6f, 2, 2.0 },
        { "power of two: coarse at 0.3", multiplier(), 0.3f, 2, 0.25 },
        { "power of two: coarse at 3.5", multiplier(), 3.5f, 2, 4.0 },
        { "power of two: not in standard (step 1/100)", multiplier(), 1.6f, 1, 0.01 },
        { "power of two: not in fine", multiplier(), 1.6f, 0, 0.01 },
        { "finer below one: coarse at 0.5", delayTime(), 0.5f, 2, 0.1 },
        { "finer below one: never finer than fine", delayTime(), 0.5f, 1, 0.1 },
        { "finer below one: not at 1", delayTime(), 1.0f, 2, 1.0 },
        { "unknown mode is standard", tempoMilliseconds(), 200.0f, 7, 10.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (stepSizeFor (c.record, c.x, c.mode).value(), c.expectedStep) << c.what;
}

struct RoundCase
{
    const char* what;
    ParameterStepInfo record;
    float x;
    int mode;
    float expected;
};

TEST (ParameterStepInfo, RoundToStep)
{
    // The value is rounded to a whole number of steps and clamped afterwards: 4321 / 10 = 432.1
    // becomes 432 and gives 4320, while 1003.7 is already on a tenth and is then cut to the
    // maximum of 1000.
    const RoundCase cases[] = {
        { "decade grid 10", filterFrequency(), 4321.0f, 0, 4320.0f },
        { "decade grid 1", filterFrequency(), 432.1f, 0, 432.0f },
        { "decade grid 100", filterFrequency(), 19980.0f, 0, 20000.0f },
        { "finer below ten", percentFinerBelowTen(), 5.37f, 0, 5.4f },
        { "whole above ten", percentFinerBelowTen(), 12.3f, 0, 12.0f },
        { "decade rule off in fine", tempoMilliseconds(), 1234.0f, 0, 1234.0f },
        { "power of two up", multiplier(), 1.6f, 2, 2.0f },
        { "power of two down", multiplier(), 0.3f, 2, 0.25f },
        { "on the step stays", plain (-10.0f, 10.0f, { 1, 10 }), 0.3f, 0, 0.3f },
        { "half away from zero", plain (-10.0f, 10.0f, { 1, 2 }), 0.25f, 0, 0.5f },
        { "half away from zero, negative", plain (-10.0f, 10.0f, { 1, 2 }), -0.25f, 0, -0.5f },
        { "clamped after rounding", delayTime(), 1003.7f, 0, 1000.0f },
        { "clamped below", delayTime(), 3.0f, 0, 125.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (roundToStep (c.record, c.x, c.mode), c.expected) << c.what;
}

TEST (ParameterStepInfo, RoundsInSinglePrecision)
{
    const auto r = plain (0.0f, 10.0f, { 1, 100 });

    // In float 5.555 * 100 is 555.5 and rounds up; in double it is 555.4999... and rounds down.
    EXPECT_EQ (roundToStepUnclamped (r, 5.555f, 0), 5.56f);
    // The same sum in double gives 5.55, which proves that this input really tells the two
    // precisions apart.
    EXPECT_EQ (std::round (100.0 * double (5.555f)) / 100.0, 5.55);
}

TEST (ParameterStepInfo, ClampRangeWithLimitDivisorAndReversedRange)
{
    auto narrowed = plain (-10.0f, 10.0f, { 1, 1 });
    // The divisor shrinks both limits, so -10..10 becomes -5..5 and 8 is cut to 5.
    narrowed.limitDivisor = 2.0f;
    EXPECT_EQ (roundToStep (narrowed, 8.0f, 0), 5.0f);
    EXPECT_EQ (roundToStep (narrowed, -8.0f, 0), -5.0f);

    auto none = plain (-10.0f, 10.0f, { 1, 1 });
    none.limitDivisor = -1.0f;
    EXPECT_EQ (roundToStep (none, 8.0f, 0), 8.0f);

    // With the minimum above the maximum, the clamp has to work from the smaller limit to the
    // larger: 12 goes to 10 and -3 to 0.
    const auto reversed = plain (10.0f, 0.0f, { 1, 1 });
    EXPECT_EQ (roundToStep (reversed, 12.0f, 0), 10.0f);
    EXPECT_EQ (roundToStep (reversed, -3.0f, 0), 0.0f);
    EXPECT_EQ (roundToStep (reversed, 4.2f, 0), 4.0f);
}

TEST (ParameterStepInfo, NonFiniteAndDegenerateInputStaysDefined)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto& r : { filterFrequency(), tempoMilliseconds(), multiplier(), percentFinerBelowTen() })
    {
        for (int mode = 0; mode < 3; ++mode)
        {
            // NaN and infinity have no usable decade or power of two, so the step listed for the
            // mode stands.
            EXPECT_EQ (stepSizeFor (r, nan, mode), r.stepForMode (mode));
            EXPECT_EQ (stepSizeFor (r, inf, mode), r.stepForMode (mode));
            EXPECT_EQ (roundToStep (r, nan, mode), r.minimum);
            EXPECT_EQ (roundToStep (r, inf, mode), r.maximum);
            EXPECT_EQ (roundToStep (r, -inf, mode), r.minimum);
            // This is close to the largest float, so multiplying it by a denominator of 100
            // overflows to infinity; the clamp must still pick the right end.
            EXPECT_EQ (roundToStep (r, 3.0e38f, mode), r.maximum);
            EXPECT_EQ (roundToStep (r, -3.0e38f, mode), r.minimum);
        }
        EXPECT_TRUE (std::isnan (roundToStepUnclamped (r, nan, 0)));
        EXPECT_EQ (roundToStepUnclamped (r, 1.0e30f, 1), 1.0e30f);
    }

    // log2 is undefined at and below 0: the step of 1 stands.
    EXPECT_EQ (stepSizeFor (multiplier(), 0.0f, 2), (StepFraction { 1, 1 }));
    EXPECT_EQ (stepSizeFor (multiplier(), -3.0f, 2), (StepFraction { 1, 1 }));
    // log2 of 1e-30 is about -99.7, so the nearest power is 2^-100, a very large denominator; only
    // the numerator is checked.
    EXPECT_EQ (stepSizeFor (multiplier(), 1.0e-30f, 2).numerator, 1);
}
} // namespace

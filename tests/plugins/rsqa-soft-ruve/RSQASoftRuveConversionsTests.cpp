/*
 * Checks how the product turns plain parameter values into the host's 0 to 1 range and back, how
 * it rounds them and which step sizes it gives. Tables of an index, an input and an expected
 * result fix single points, and sweeps over the whole parameter table cover the ends and inputs
 * that are not finite. A second calculation in double precision then tests the curves between
 * those points. The last test goes through the product descriptor, to show that it gives the same
 * results as the free functions.
 */
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

#include "plugins/rsqa/RSQATrimReference.h"
#include "support/ProductTableChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace rsqasoftruve;

// Used only as an input: a NaN equals nothing, itself included, so it could not serve as an
// expected value.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A tolerance of 0 asks for an exact match, which the linear ranges can meet; the logarithmic and
// power curves need some room.
struct NormalisedCase
{
    unsigned index;
    float plain;
    float normalised;
    float tolerance;
};

TEST (RSQASoftRuveConversions, AnchorsOfTheCurves)
{
    // On the frequency axis the middle is the geometric mean, the square root of 20 times 20000,
    // or 632.4555 Hz, and 125 Hz gives ln(6.25) / ln(1000) = 0.2653. On the trims 0 dB lies
    // halfway between the knee's 0.333 and 1, hence 0.6665. Beyond the range a linear curve simply
    // runs on: 40 dB of input gives (40 + 30) / 60.
    const NormalisedCase cases[] = {
        { EmphasisFreqLow, 20.0f, 0.0f, 1.0e-6f },
        { EmphasisFreqLow, 20000.0f, 1.0f, 1.0e-6f },
        { EmphasisFreqHigh, 632.4555f, 0.5f, 1.0e-6f },
        { EmphasisFreqLow, 125.0f, 0.2653f, 1.0e-4f },
        { EmphasisFreqHigh, 4000.0f, 0.7670f, 1.0e-4f },
        // The knees of the trims, 0 dB and both ends.
        { EmphasisTrim, -36.0f, 0.333f, 1.0e-6f },
        { EmphasisTrim, 0.0f, 0.6665f, 1.0e-4f },
        { EmphasisTrim, -96.0f, 0.0f, 1.0e-6f },
        { EmphasisTrim, 36.0f, 1.0f, 1.0e-6f },
        { SoftRuveLinkSideGain, -18.0f, 0.333f, 1.0e-6f },
        { LFELinkTrim, -18.0f, 0.333f, 1.0e-6f },
        { CenterLinkTrim, -18.0f, 0.333f, 1.0e-6f },
        { LFELinkTrim, 0.0f, 0.6665f, 1.0e-4f },
        { CenterLinkTrim, -96.0f, 0.0f, 1.0e-6f },
        { SoftRuveLinkSideGain, 18.0f, 1.0f, 1.0e-6f },
        // The linear ranges: x 0.5, x / 3, (x + 20) / 20, (x + 30) / 60, ...
        { VUMeterMode, 1.0f, 0.5f, 0.0f }, { EmphasisScale, 2.0f, 1.0f, 0.0f }, { SoftRuveLimiterLink, 1.0f, 0.5f, 0.0f },
        { SoftRuveMode, 2.0f, 2.0f / 3.0f, 0.0f }, { SoftRuveReadout, 2.0f, 2.0f / 11.0f, 0.0f },
        { VUMeterRefLevel, -5.0f, 0.75f, 0.0f }, { SoftRuveInput, 6.0f, 0.6f, 0.0f }, { EmphasisTilt, -12.0f, 0.3f, 0.0f },
        { SoftRuveSatSlew, 50.0f, 0.25f, 0.0f }, { SoftRuveMix, 30.0f, 0.3f, 0.0f }, { EmphasisResonanceHigh, 12.0f, 0.75f, 0.0f },
        { EmphasisSlopeLow, -50.0f, 0.25f, 0.0f }, { AdvPage, 1.0f, 1.0f, 0.0f }, { HQMode, 1.0f, 1.0f, 0.0f },
        // No clamping outside the range where the curve is defined.
        { SoftRuveInput, 40.0f, 70.0f / 60.0f, 1.0e-6f },
        { VUMeterRefLevel, 5.0f, 1.25f, 1.0e-6f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (toNormalised (c.index, c.plain), c.normalised, c.tolerance) << c.index << " at " << c.plain;

    EXPECT_NEAR (fromNormalised (EmphasisFreqLow, 0.5f), 632.46f, 0.01f);
    EXPECT_NEAR (fromNormalised (EmphasisTrim, 0.0f), -96.0f, 1.0e-3f);
    EXPECT_NEAR (fromNormalised (CenterLinkTrim, 0.0f), -96.0f, 1.0e-3f);
    EXPECT_EQ (fromNormalised (SoftRuveLimiterLink, 0.5f), 1.0f);
    // Linear over 60 dB from -30: 0.25 x 60 - 30 = -15, exact in floating point.
    EXPECT_EQ (fromNormalised (PostprocessOutputGain, 0.25f), -15.0f);
}

TEST (RSQASoftRuveConversions, BothEndsOfEveryIndex)
{
    for (unsigned i = 0; i < numParameters; ++i)
    {
        const auto& d = parameterDefinitions[i];
        SCOPED_TRACE (d.identifier);
        EXPECT_EQ (parameterMinimum (i), d.minimum);
        EXPECT_EQ (parameterMaximum (i), d.maximum);
        EXPECT_EQ (parameterDefault (i), d.defaultValue);

        // The room for error grows with the width of the range and never falls below 2e-6. A trim
        // from -96 to 36 dB is 132 wide and may be off by about 0.00026, while a switch from 0 to
        // 1 gets the minimum.
        const auto tolerance = 2.0e-6f * std::fmax (1.0f, std::fabs (d.maximum - d.minimum));
        EXPECT_NEAR (fromNormalised (i, 0.0f), d.minimum, tolerance);
        EXPECT_NEAR (fromNormalised (i, 1.0f), d.maximum, tolerance);
        EXPECT_NEAR (toNormalised (i, d.minimum), 0.0f, 1.0e-6f);
        EXPECT_NEAR (toNormalised (i, d.maximum), 1.0f, 1.0e-6f);
        // The rounded form has to hit the ends exactly, because rounding to the step removes the
        // small errors allowed above.
        EXPECT_EQ (fromNormalisedRounded (i, 0.0f), d.minimum);
        EXPECT_EQ (fromNormalisedRounded (i, 1.0f), d.maximum);
    }
}

TEST (RSQASoftRuveConversions, IndicesPastTheTableGiveZero)
{
    // 40 is the first index past the table. The largest unsigned value would be -1 in a signed
    // comparison and slip under an upper limit, so it is tried too.
    for (unsigned i : { 40u, 41u, 57u, 100u, 0xffffffffu })
    {
        EXPECT_EQ (parameterMinimum (i), 0.0f);
        EXPECT_EQ (parameterMaximum (i), 0.0f);
        EXPECT_EQ (parameterDefault (i), 0.0f);
        EXPECT_EQ (toNormalised (i, 3.0f), 0.0f);
        EXPECT_EQ (fromNormalised (i, 0.5f), 0.0f);
    }
}

struct RoundCase
{
    unsigned index;
    float x;
    float rounded;
};

TEST (RSQASoftRuveConversions, RoundToStep)
{
    // The step depends on the size of the value: 1234.4 Hz rounds to tens, 12345 Hz to hundreds,
    // and 13.456 dB to tenths where 3.456 dB keeps hundredths. Halves go away from zero on both
    // sides, 12.5 to 13 and -12.5 to -13. Values outside the range end at its limit, as 25000 Hz
    // does at 20000.
    const RoundCase cases[] = {
        { EmphasisFreqLow, 1234.4f, 1230.0f },
        { EmphasisFreqLow, 12345.0f, 12300.0f },
        { EmphasisFreqLow, 999.6f, 1000.0f },
        { EmphasisFreqHigh, 431.6f, 432.0f },
        { EmphasisFreqHigh, 25000.0f, 20000.0f },
        { SoftRuveInput, 3.456f, 3.46f },
        { SoftRuveInput, 13.456f, 13.5f },
        { SoftRuveOutput, -5.555f, -5.56f },
        { SoftRuveOutput, -10.05f, -10.1f },
        { PreprocessInputGain, 3.456f, 3.5f },
        { VUMeterRefLevel, 5.0f, 0.0f },
        { VUMeterRefLevel, -12.34f, -12.3f },
        { EmphasisTrim, -96.4f, -96.0f },
        { SoftRuveMix, 12.5f, 13.0f },
        { EmphasisSlopeLow, -12.5f, -13.0f },
        { SoftRuveReadout, 1.4f, 1.0f },
        { SoftRuveMode, 7.0f, 3.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (roundToStep (c.index, c.x), c.rounded) << c.index << " at " << c.x;
    // The same parameter gives 0 for 5.0 in the table above. Here the value is rounded to a tenth
    // but may stay beyond the upper end of the range.
    EXPECT_FLOAT_EQ (roundToStepUnclamped (VUMeterRefLevel, 5.04f), 5.0f);
}

struct StepCase
{
    unsigned index;
    float x;
    int mode;
    double step;
};

TEST (RSQASoftRuveConversions, StepsOfTheThreeModes)
{
    // Values on both sides of a limit show where it belongs: 999 Hz still steps by 1 and 1000 Hz
    // already by 10, while 9.99 dB steps by 0.01 and 10.0 dB by 0.1. The frequencies choose their
    // step by value in every mode, the soft-clip gains only in mode 0.
    const StepCase cases[] = {
        // Decade stepping of the emphasis frequencies: 1 Hz, 10 Hz from 1 kHz, 100 Hz from 10 kHz.
        { EmphasisFreqLow, 500.0f, 0, 1.0 }, { EmphasisFreqLow, 5000.0f, 0, 10.0 }, { EmphasisFreqLow, 15000.0f, 0, 100.0 },
        { EmphasisFreqHigh, 999.0f, 1, 1.0 }, { EmphasisFreqHigh, 1000.0f, 1, 10.0 }, { EmphasisFreqHigh, 15000.0f, 2, 100.0 },
        // A hundredth of a dB between -10 and 10 dB on the soft-clip gains, in the fine mode only.
        { SoftRuveInput, -9.9f, 0, 0.01 }, { SoftRuveInput, 9.99f, 0, 0.01 }, { SoftRuveInput, 10.0f, 0, 0.1 },
        { SoftRuveOutput, -12.0f, 0, 0.1 }, { SoftRuveInput, 5.0f, 1, 0.5 }, { SoftRuveOutput, 5.0f, 2, 3.0 },
        { PreprocessInputGain, 5.0f, 0, 0.1 }, { PostprocessOutputGain, -5.0f, 0, 0.1 },
        // Mode 2 of the tilt is 3/2 dB, of every other dB parameter 3 dB.
        { EmphasisTilt, 3.0f, 2, 1.5 }, { EmphasisTilt, 3.0f, 1, 0.5 }, { EmphasisTilt, 3.0f, 0, 0.1 },
        { EmphasisResonanceLow, 3.0f, 2, 3.0 }, { EmphasisTrim, -50.0f, 2, 3.0 }, { CenterLinkTrim, -5.0f, 2, 3.0 },
        { VUMeterRefLevel, -5.0f, 2, 3.0 },
        { SoftRuveMix, 5.0f, 0, 1.0 }, { SoftRuveMix, 5.0f, 1, 1.0 }, { SoftRuveMix, 5.0f, 2, 10.0 },
        { SoftRuveDrive, 150.0f, 2, 10.0 }, { EmphasisSlopeHigh, 0.0f, 2, 10.0 }, { LFELinkAmount, 5.0f, 2, 10.0 },
        { SoftRuveMode, 1.0f, 2, 1.0 }, { HQMode, 0.0f, 0, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (stepSizeFor (c.index, c.x, c.mode).value(), c.step) << c.index << " at " << c.x << " mode " << c.mode;
}

// At a curve's pole and beyond the conversions give the nearest end of the range, never a
// NaN or an infinity; a NaN input gives the lower end.
struct PoleCase
{
    // The expected value is compared exactly, so a result that is merely close to the end of the
    // range fails.
    unsigned index;
    float input;
    float expected;
};

TEST (RSQASoftRuveConversions, PolesGiveTheNearestEnd)
{
    // A frequency of 0 would give a logarithm of minus infinity and a negative one has no
    // logarithm at all, yet both must land on 0.
    const PoleCase toNormalisedCases[] = {
        { EmphasisFreqLow, 0.0f, 0.0f }, { EmphasisFreqLow, -20.0f, 0.0f }, { EmphasisFreqHigh, -inf, 0.0f },
        { EmphasisFreqHigh, inf, 1.0f }, { EmphasisTrim, inf, 1.0f }, { SoftRuveInput, inf, 1.0f }, { SoftRuveInput, -inf, 0.0f },
        { EmphasisFreqLow, nan, 0.0f }, { EmphasisTrim, nan, 0.0f }, { SoftRuveLinkSideGain, nan, 0.0f },
        { SoftRuveMix, nan, 0.0f }, { MasterOnOff, nan, 0.0f }, { VUMeterRefLevel, nan, 0.0f },
    };
    for (const auto& c : toNormalisedCases)
        EXPECT_EQ (toNormalised (c.index, c.input), c.expected) << c.index << " at " << c.input;

    // A normalised 20 on the frequency axis means 20 x 1000^20, far beyond what a float can hold,
    // so the overflow has to end at 20000. For the trims, -0.1590 lies just below the pole at
    // -0.1589, where the argument of the logarithm turns negative.
    const PoleCase fromNormalisedCases[] = {
        { EmphasisFreqLow, 20.0f, 20000.0f }, { EmphasisFreqHigh, inf, 20000.0f },
        // Below the pole of the trims' logarithm (n = -0.1589 and -0.0047).
        { EmphasisTrim, -0.1590f, -96.0f }, { EmphasisTrim, -1.0f, -96.0f }, { SoftRuveLinkSideGain, -0.01f, -96.0f },
        { LFELinkTrim, -1.0f, -96.0f }, { CenterLinkTrim, -inf, -96.0f }, { EmphasisTrim, inf, 36.0f },
        { SoftRuveInput, inf, 30.0f }, { SoftRuveInput, -inf, -30.0f },
        { EmphasisFreqHigh, nan, 20.0f }, { EmphasisTrim, nan, -96.0f }, { CenterLinkTrim, nan, -96.0f },
        { VUMeterRefLevel, nan, -20.0f }, { HQMode, nan, 0.0f }, { SoftRuveDrive, nan, 0.0f },
    };
    for (const auto& c : fromNormalisedCases)
        EXPECT_EQ (fromNormalised (c.index, c.input), c.expected) << c.index << " at " << c.input;

    // Nothing a host, a preset or a URL can hand over becomes a NaN or an infinity.
    for (unsigned i = 0; i < numParameters; ++i)
        for (float v : { nan, inf, -inf, -1.0e30f, 1.0e30f, -2.0f, 3.0f, 0.0f, -0.0f })
        {
            EXPECT_TRUE (std::isfinite (toNormalised (i, v))) << i << " at " << v;
            EXPECT_TRUE (std::isfinite (fromNormalised (i, v))) << i << " at " << v;
            const auto rounded = fromNormalisedRounded (i, v);
            // Both comparisons are false for a NaN, so they check that the rounded value is a
            // number as well as that it lies in range.
            EXPECT_GE (rounded, parameterMinimum (i)) << i << " at " << v;
            EXPECT_LE (rounded, parameterMaximum (i)) << i << " at " << v;
        }
}

TEST (RSQASoftRuveConversions, TrimsTakeTheUpperSegmentFromTheKnee)
{
    // The plain test is x < knee, the normalised one n < 0.333; both segments meet there.
    EXPECT_FLOAT_EQ (toNormalised (EmphasisTrim, -36.0f), (-36.0f + 71.94603f) / 107.94603f);
    // The offset and the divisor make 18 dB come out as exactly 1, and the knee as 17.973015 /
    // 53.973015, about 0.333.
    EXPECT_FLOAT_EQ (toNormalised (SoftRuveLinkSideGain, -18.0f), (-18.0f + 35.973015f) / 53.973015f);
    EXPECT_FLOAT_EQ (fromNormalised (EmphasisTrim, 0.333f), -36.0f);
    EXPECT_FLOAT_EQ (fromNormalised (LFELinkTrim, 0.333f), -18.0f);
    // One float below the knee the other segment is used, so a result this close to 0.333 shows
    // that the curve has no jump there. The next line checks the same in the other direction.
    EXPECT_NEAR (toNormalised (EmphasisTrim, std::nextafter (-36.0f, -100.0f)), 0.333f, 1.0e-5f);
    EXPECT_NEAR (fromNormalised (CenterLinkTrim, std::nextafter (0.333f, 0.0f)), -18.0f, 1.0e-3f);
    // Below the knee the power-of-ten segment as written.
    EXPECT_NEAR (toNormalised (EmphasisTrim, -60.0f), (0.32305288f - std::pow (10.0f, -24.0f / 122.26772f)) * -0.49191433f, 1.0e-6f);
    // Worked through: 0.1 x 2.9614232 + 0.013846124 is about 0.310, its base-10 logarithm about
    // -0.509, and times 41.96545 less 18 that gives about -39.35 dB.
    EXPECT_NEAR (fromNormalised (CenterLinkTrim, 0.1f), std::log10 (0.1f * 2.9614232f + 0.013846124f) * 41.96545f - 18.0f, 1.0e-4f);
}

//==============================================================================
// Double-precision closed forms, written from the curves' defining properties rather than
// from the product's constants: the logarithmic frequency axis, and the trims whose lower
// third is a power of ten reaching the bottom at 0 and meeting the upper line (0.333 at
// the knee, 1 at the top) with the same slope.
using Trim = rsqafamily::test::TrimReference;

// Gives the expected normalised value for the round-trip test. The linear case reads the parameter
// table without a bounds check, so the index must be below numParameters.
double referenceNormalised (unsigned index, double x)
{
    // Static, so the two references are built on the first call only and not again for every point
    // of the grid. They share the bottom at -96 dB and differ in knee and top.
    static const Trim trim36 (-96.0, -36.0, 36.0), trim18 (-96.0, -18.0, 18.0);

    switch (index)
    {
        // The divisor is the logarithm of 20000 / 20, the ratio of the two ends, which places 20
        // Hz at 0 and 20 kHz at 1.
        case EmphasisFreqLow: case EmphasisFreqHigh: return std::log (x / 20.0) / std::log (1000.0);
        case EmphasisTrim: return trim36.normalised (x);
        case SoftRuveLinkSideGain: case LFELinkTrim: case CenterLinkTrim: return trim18.normalised (x);
        default:
        {
            const double lo = parameterDefinitions[index].minimum, hi = parameterDefinitions[index].maximum;
            // Widening the limits to double first keeps the rounding of a float subtraction out of
            // the reference.
            return (x - lo) / (hi - lo);
        }
    }
}

TEST (RSQASoftRuveConversions, RoundTripsOnAGridOfEveryRangeMatchTheClosedForms)
{
    // The reference is handed over as a function, so the shared check can call it for any index
    // and value it tries.
    corvane::test::expectRoundTripsMatchTheClosedForms (product(), referenceNormalised);
}

TEST (RSQASoftRuveConversions, ProductDescriptorServesTheSameFunctions)
{
    const auto& p = product();
    EXPECT_EQ (p.numParameters(), 40u);
    // Compares addresses: the descriptor has to hand out the table's own entry, not a copy.
    EXPECT_EQ (&p.definition (EmphasisTilt), &parameterDefinitions[EmphasisTilt]);
    // Past the table the descriptor behaves in two ways: asking for a definition or its step
    // information throws, while rounding a value at index 40 quietly gives 0.
    EXPECT_THROW (p.definition (40), std::out_of_range);
    EXPECT_THROW (p.stepInfo (40), std::out_of_range);
    EXPECT_EQ (p.toNormalised (EmphasisTrim, -50.0f), toNormalised (EmphasisTrim, -50.0f));
    EXPECT_EQ (p.fromNormalised (LFELinkTrim, 0.2f), fromNormalised (LFELinkTrim, 0.2f));
    EXPECT_EQ (p.roundToStep (EmphasisFreqLow, 1234.4f), 1230.0f);
    EXPECT_EQ (p.roundToStep (VUMeterRefLevel, 5.0f), 0.0f);
    EXPECT_EQ (p.clampToRange (SoftRuveMix, 150.0f), 100.0f);
    EXPECT_EQ (p.parameterDefault (EmphasisFreqHigh), 4000.0f);
    EXPECT_EQ (p.roundToStep (40, 3.0f), 0.0f);
}
} // namespace

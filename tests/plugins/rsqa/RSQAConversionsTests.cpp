/*
 * Checks how RSQA's parameters convert between plain values and the normalised 0 to 1 scale, and
 * how plain values are rounded and stepped. The evidence comes in layers: tables of hand-picked
 * anchors, range ends, roundings, steps and poles; the float formulas evaluated outside the range;
 * and double-precision closed forms handed to a shared round-trip check. The last test then asks
 * the product descriptor the same questions, so that the free functions and the descriptor cannot
 * drift apart. The tests share constants and case structs but no mutable state, so their order
 * does not matter.
 */
#include "plugins/rsqa/RSQAProduct.h"

#include "plugins/rsqa/RSQATrimReference.h"
#include "support/ProductTableChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace rsqa;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct NormalisedCase
{
    unsigned index;
    float plain;
    float normalised;
    // Absolute, not relative. The rows with 1.0e-4 are those whose expected value is written to
    // four digits only, such as 0.2653 for 125 Hz, which is ln(125 / 20) / ln(1000).
    float tolerance;
};

// The 0.5 rows fix each curve's middle: 632.4555 Hz is the geometric mean of 20 and 20000. The
// last two rows leave the range on purpose: Threshold spans -60 to 0, so 5 dB gives 65 / 60 =
// 1.0833.
TEST (RSQAConversions, AnchorsOfTheCurves)
{
    const NormalisedCase cases[] = {
        { Ratio, 3.0f, 0.5f, 1.0e-6f },
        { AttackTime, 50.0f, 0.5f, 1.0e-6f },
        { ReleaseTime, 250.0f, 0.5f, 1.0e-6f },
        { MakeupGain, 6.0f, 0.5f, 1.0e-6f },
        { MakeupGain, 10.0f, 2.0f / 3.0f, 1.0e-6f },
        { SidechainFreqLow, 125.0f, 0.2653f, 1.0e-4f },
        { SidechainFreqHigh, 4000.0f, 0.7670f, 1.0e-4f },
        { SidechainFreqLow, 632.4555f, 0.5f, 1.0e-6f },
        // The knees of the trims, 0 dB and the bottom.
        { SidechainTrim, -36.0f, 0.333f, 1.0e-6f },
        { SidechainTrim, 0.0f, 0.6665f, 1.0e-4f },
        { SidechainTrim, -96.0f, 0.0f, 1.0e-6f },
        { SidechainTrim, 36.0f, 1.0f, 1.0e-6f },
        { CompLinkSideGain, -18.0f, 0.333f, 1.0e-6f },
        { SoftRuveLinkSideGain, -18.0f, 0.333f, 1.0e-6f },
        { LFELinkTrim, -18.0f, 0.333f, 1.0e-6f },
        { CenterLinkTrim, -18.0f, 0.333f, 1.0e-6f },
        { CompLinkSideGain, 0.0f, 0.6665f, 1.0e-4f },
        { LFELinkTrim, 0.0f, 0.6665f, 1.0e-4f },
        { CenterLinkTrim, -96.0f, 0.0f, 1.0e-6f },
        { SoftRuveLinkSideGain, -96.0f, 0.0f, 1.0e-6f },
        { CenterLinkTrim, 18.0f, 1.0f, 1.0e-6f },
        // No clamping outside the range where the curve is defined.
        { Threshold, 5.0f, 1.0833333f, 1.0e-6f },
        { SoftRuveInput, 40.0f, 70.0f / 60.0f, 1.0e-6f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (toNormalised (c.index, c.plain), c.normalised, c.tolerance) << c.index << " at " << c.plain;
}

TEST (RSQAConversions, BothEndsOfEveryIndex)
{
    for (unsigned i = 0; i < numParameters; ++i)
    {
        const auto& d = parameterDefinitions[i];
        SCOPED_TRACE (d.identifier);
        EXPECT_EQ (parameterMinimum (i), d.minimum);
        EXPECT_EQ (parameterMaximum (i), d.maximum);
        EXPECT_EQ (parameterDefault (i), d.defaultValue);

        // The error of a float conversion grows with the span, so the tolerance does too:
        // AttackTime, 1 to 5000, gets about 0.01, while a span of 1 or less keeps 2.0e-6. The
        // rounded conversion below gets no tolerance and must hit the table's ends exactly.
        const auto tolerance = 2.0e-6f * std::fmax (1.0f, std::fabs (d.maximum - d.minimum));
        EXPECT_NEAR (fromNormalised (i, 0.0f), d.minimum, tolerance);
        EXPECT_NEAR (fromNormalised (i, 1.0f), d.maximum, tolerance);
        EXPECT_NEAR (toNormalised (i, d.minimum), 0.0f, 1.0e-6f);
        EXPECT_NEAR (toNormalised (i, d.maximum), 1.0f, 1.0e-6f);
        EXPECT_EQ (fromNormalisedRounded (i, 0.0f), d.minimum);
        EXPECT_EQ (fromNormalisedRounded (i, 1.0f), d.maximum);
    }

    // The loop compares the accessors with the table alone, so a wrong entry there would pass it;
    // these two maxima are pinned as literals.
    EXPECT_EQ (parameterMaximum (Threshold), 0.0f);
    EXPECT_EQ (parameterMaximum (VUMeterRefLevel), 0.0f);
}

// 57 is the first index past the table, and 0xffffffff is what -1 becomes as an unsigned. The free
// functions answer 0 here instead of reading beyond the array, unlike the descriptor, whose
// definition lookup throws.
TEST (RSQAConversions, IndicesPastTheTableGiveZero)
{
    for (unsigned i : { 57u, 58u, 100u, 0xffffffffu })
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

TEST (RSQAConversions, RoundToStep)
{
    const RoundCase cases[] = {
        { AttackTime, 5.55f, 5.6f },
        { AttackTime, 55.5f, 56.0f },
        { ReleaseTime, 9.96f, 10.0f },
        { SidechainFreqLow, 1234.5f, 1230.0f },
        { SidechainFreqLow, 12345.0f, 12300.0f },
        { SidechainFreqLow, 999.6f, 1000.0f },
        { SidechainFreqHigh, 431.6f, 432.0f },
        { SoftRuveInput, 5.555f, 5.56f },
        { SoftRuveInput, 15.55f, 15.6f },
        { SoftRuveOutput, -5.555f, -5.56f },
        { ReleaseStyle, 12.5f, 13.0f },
        { ReleaseStyle, -12.5f, -13.0f },
        { Threshold, 5.0f, 0.0f },
        { Threshold, -70.0f, -60.0f },
        { Threshold, -12.34f, -12.3f },
        { MasterMix, 5.37f, 5.4f },
        { MasterMix, 12.3f, 12.0f },
        { Ratio, 3.14f, 3.1f },
        { SidechainTrim, -96.4f, -96.0f },
        { SoftRuveReadout, 1.4f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (roundToStep (c.index, c.x), c.rounded) << c.index << " at " << c.x;
}

struct StepCase
{
    unsigned index;
    float x;
    // Selects the step's coarseness: at 5 dB SoftRuveInput moves by 0.5 in mode 1 and by 3 in mode
    // 2. The frequencies take the same step in every mode tried here; only the value's size
    // changes it.
    int mode;
    double step;
};

// Steps are compared as doubles to within a few units in the last place, so a step widened from
// the float 0.1f would fail against 0.1.
TEST (RSQAConversions, StepsOfTheFlaggedParameters)
{
    const StepCase cases[] = {
        { AttackTime, 5.0f, 0, 0.1 }, { AttackTime, 50.0f, 0, 1.0 }, { AttackTime, 2000.0f, 0, 1.0 },
        { AttackTime, 5.0f, 1, 0.1 }, { AttackTime, 500.0f, 1, 1.0 }, { AttackTime, 2000.0f, 1, 10.0 },
        { ReleaseTime, 5.0f, 2, 1.0 }, { ReleaseTime, 500.0f, 2, 10.0 }, { ReleaseTime, 2000.0f, 2, 100.0 },
        { MasterMix, 5.0f, 0, 0.1 }, { MasterMix, 50.0f, 0, 1.0 }, { MasterMix, 5.0f, 1, 1.0 }, { MasterMix, 5.0f, 2, 10.0 },
        { SoftRuveInput, -9.9f, 0, 0.01 }, { SoftRuveInput, 12.0f, 0, 0.1 }, { SoftRuveInput, 5.0f, 1, 0.5 }, { SoftRuveInput, 5.0f, 2, 3.0 },
        { SidechainFreqLow, 500.0f, 0, 1.0 }, { SidechainFreqLow, 5000.0f, 0, 10.0 }, { SidechainFreqLow, 15000.0f, 0, 100.0 },
        { SidechainFreqHigh, 5000.0f, 1, 10.0 }, { SidechainFreqHigh, 15000.0f, 2, 100.0 }, { SidechainFreqHigh, 500.0f, 2, 1.0 },
        { Threshold, -5.0f, 0, 0.1 }, { Threshold, -5.0f, 1, 0.5 }, { Threshold, -5.0f, 2, 3.0 },
        { ReleaseStyle, 3.0f, 1, 5.0 }, { ReleaseStyle, 3.0f, 2, 25.0 }, { SidechainTilt, 3.0f, 2, 1.5 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (stepSizeFor (c.index, c.x, c.mode).value(), c.step) << c.index << " at " << c.x << " mode " << c.mode;
}

// At a curve's pole and beyond the conversions give the nearest end of the range, never a
// NaN, an infinity or the far branch; a NaN input gives the lower end.
struct PoleCase
{
    unsigned index;
    // A plain value in the first table of the test below, a normalised one in the second.
    float input;
    float expected;
};

TEST (RSQAConversions, PolesGiveTheNearestEnd)
{
    // Each fraction changes sign across its pole, so an unguarded formula would jump to the wrong
    // end: Ratio at -3 would give 1.1333 * -4 / -1.4667, about 3.09, where the nearest end is 0.
    // For the logarithmic curves the pole is where the argument reaches zero, 0.5101 for
    // AttackTime.
    const PoleCase toNormalisedCases[] = {
        { AttackTime, 0.5101f, 0.0f }, { AttackTime, 0.0f, 0.0f }, { AttackTime, -5.0f, 0.0f }, { AttackTime, inf, 1.0f },
        { ReleaseTime, -12.774939f, 0.0f }, { ReleaseTime, -100.0f, 0.0f },
        { SidechainFreqLow, 0.0f, 0.0f }, { SidechainFreqLow, -20.0f, 0.0f }, { SidechainFreqHigh, inf, 1.0f },
        { Ratio, -1.5333333f, 0.0f }, { Ratio, -3.0f, 0.0f }, { Ratio, inf, 1.0f },
        { MakeupGain, -10.0f, 0.0f }, { MakeupGain, -20.0f, 0.0f },
        { SidechainTrim, inf, 1.0f }, { Threshold, inf, 1.0f }, { Threshold, -inf, 0.0f },
        { Ratio, nan, 0.0f }, { SidechainTrim, nan, 0.0f }, { CompLinkSideGain, nan, 0.0f }, { SidechainFreqLow, nan, 0.0f },
        { MasterMix, nan, 0.0f }, { AttackTime, nan, 0.0f }, { MasterOnOff, nan, 0.0f },
    };
    for (const auto& c : toNormalisedCases)
        EXPECT_EQ (toNormalised (c.index, c.input), c.expected) << c.index << " at " << c.input;

    // Ratio at 1.5 would come out near -9.4 without the guard, not 20. The inputs 20 and 30 of the
    // exponential curves are no poles; they push the exponent past about 88, where a float exp
    // overflows to infinity.
    const PoleCase fromNormalisedCases[] = {
        { Ratio, 1.1333333f, 20.0f }, { Ratio, 1.5f, 20.0f }, { Ratio, inf, 20.0f },
        { MakeupGain, 1.3333334f, 30.0f }, { MakeupGain, 2.0f, 30.0f },
        { AttackTime, 20.0f, 5000.0f }, { ReleaseTime, 30.0f, 5000.0f }, { SidechainFreqLow, 20.0f, 20000.0f },
        // Below the pole of the trims' logarithm (n = -0.1589 and -0.0047).
        { SidechainTrim, -0.2f, -96.0f }, { SidechainTrim, -1.0f, -96.0f }, { CompLinkSideGain, -0.01f, -96.0f },
        { LFELinkTrim, -1.0f, -96.0f }, { SidechainTrim, inf, 36.0f },
        { Ratio, nan, 1.0f }, { MakeupGain, nan, 0.0f }, { AttackTime, nan, 1.0f }, { SidechainFreqHigh, nan, 20.0f },
        { SidechainTrim, nan, -96.0f }, { CenterLinkTrim, nan, -96.0f }, { Threshold, nan, -60.0f }, { HQMode, nan, 0.0f },
    };
    // Exact equality also catches a NaN result, since NaN equals nothing.
    for (const auto& c : fromNormalisedCases)
        EXPECT_EQ (fromNormalised (c.index, c.input), c.expected) << c.index << " at " << c.input;
}

TEST (RSQAConversions, CurvesStayAsWrittenInsideTheirDomain)
{
    // Out of range but short of the poles: the formulas' own values, unclamped.
    EXPECT_NEAR (toNormalised (Ratio, 0.0f), 1.1333333f * -1.0f / 1.5333333f, 1.0e-6f);
    EXPECT_NEAR (toNormalised (MakeupGain, -5.0f), 1.3333334f * -5.0f / 5.0f, 1.0e-6f);
    // Gives about 84.6, far above the maximum of 20, because 1.1 is still short of the pole at
    // 1.1333. The small denominator magnifies float error, hence the wider tolerance.
    EXPECT_NEAR (fromNormalised (Ratio, 1.1f), (1.1333333f + 1.5333333f * 1.1f) / (1.1333333f - 1.1f), 1.0e-3f);
    EXPECT_NEAR (toNormalised (AttackTime, 0.6f), std::log ((0.6f - 0.5101f) / 0.48990002f) / 9.230645f, 1.0e-6f);
    // About -148.7 dB, below the trim's bottom of -96 and left unclamped.
    EXPECT_NEAR (fromNormalised (SidechainTrim, -0.1f), 122.26772f * std::log10 (2.0328743f * -0.1f + 0.32305288f) - 36.0f, 1.0e-4f);
    EXPECT_NEAR (toNormalised (SidechainTrim, -200.0f), -0.49191433f * (0.32305288f - std::pow (10.0f, -164.0f / 122.26772f)), 1.0e-6f);
    // At -1000 dB the power term has all but vanished, so the result settles near -0.1589, the
    // very point where the inverse's logarithm has its pole.
    EXPECT_NEAR (toNormalised (SidechainTrim, -1000.0f), -0.49191433f * 0.32305288f, 1.0e-6f);
    EXPECT_NEAR (fromNormalised (SidechainFreqLow, 1.1f), std::exp (6.9077554f * 1.1f + 2.9957323f), 1.0f);
}

TEST (RSQAConversions, TrimsTakeTheUpperSegmentFromTheKnee)
{
    // The plain test is x < knee, the normalised one n < 0.333; both segments meet there.
    EXPECT_FLOAT_EQ (toNormalised (SidechainTrim, -36.0f), (-36.0f + 71.94603f) / 107.94603f);
    EXPECT_FLOAT_EQ (toNormalised (CompLinkSideGain, -18.0f), (-18.0f + 35.973015f) / 53.973015f);
    EXPECT_FLOAT_EQ (fromNormalised (SidechainTrim, 0.333f), -36.0f);
    EXPECT_FLOAT_EQ (fromNormalised (LFELinkTrim, 0.333f), -18.0f);
    // One float below the knee selects the lower segment, which must arrive at the same point; a
    // mismatch between the two segments' constants would show here as a jump.
    EXPECT_NEAR (toNormalised (SidechainTrim, std::nextafter (-36.0f, -100.0f)), 0.333f, 1.0e-5f);
    EXPECT_NEAR (fromNormalised (CenterLinkTrim, std::nextafter (0.333f, 0.0f)), -18.0f, 1.0e-3f);
}

//==============================================================================
// Double-precision closed forms, written from the curves' defining properties rather than
// from the product's constants.
using Trim = rsqafamily::test::TrimReference;

/** x = a e^(b n) + c through (x0, 0), (xm, 0.5) and (x1, 1). */
struct Exponential
{
    double a, b, c;

    // Needs xm below the midpoint of x0 and x1: at the midpoint q is 1 and the division for a
    // fails.
    Exponential (double x0, double xm, double x1)
    {
        // Dividing the two point conditions gives (e^b - 1) / (e^(b/2) - 1) = e^(b/2) + 1, hence
        // the - 1. For AttackTime, 4999 / 49 - 1 = 101.02, so a = 0.4899, b = 9.2306 and c =
        // 0.5101, which agrees with the float constants used above.
        const double q = (x1 - x0) / (xm - x0) - 1.0;   // e^(b / 2)
        a = (xm - x0) / (q - 1.0);
        b = 2.0 * std::log (q);
        c = x0 - a;
    }

    double normalised (double x) const { return std::log ((x - c) / a) / b; }
};

// Plain to normalised only. The index must lie within the table, because the default branch reads
// parameterDefinitions without a check.
double referenceNormalised (unsigned index, double x)
{
    static const Trim trim36 (-96.0, -36.0, 36.0), trim18 (-96.0, -18.0, 18.0);
    static const Exponential attack (1.0, 50.0, 5000.0), release (1.0, 250.0, 5000.0);

    switch (index)
    {
        // The hyperbola through (1, 0), (3, 0.5) and (20, 1); the next one passes through (0, 0),
        // (6, 0.5) and (30, 1).
        case Ratio: return (17.0 / 15.0) * (x - 1.0) / (x + 23.0 / 15.0);
        case MakeupGain: return (4.0 / 3.0) * x / (x + 10.0);
        case AttackTime: return attack.normalised (x);
        case ReleaseTime: return release.normalised (x);
        case SidechainFreqLow: case SidechainFreqHigh: return std::log (x / 20.0) / std::log (1000.0);
        case SidechainTrim: return trim36.normalised (x);
        case CompLinkSideGain: case SoftRuveLinkSideGain: case LFELinkTrim: case CenterLinkTrim: return trim18.normalised (x);
        // Whatever has no curve of its own is taken as linear, so a parameter given a new curve
        // needs a case here as well.
        default:
        {
            const double lo = parameterDefinitions[index].minimum, hi = parameterDefinitions[index].maximum;
            return (x - lo) / (hi - lo);
        }
    }
}

TEST (RSQAConversions, RoundTripsOnAGridOfEveryRangeMatchTheClosedForms)
{
    corvane::test::expectRoundTripsMatchTheClosedForms (product(), referenceNormalised);
}

TEST (RSQAConversions, ProductDescriptorServesTheSameFunctions)
{
    const auto& p = product();
    EXPECT_EQ (p.numParameters(), 57u);
    // Comparing addresses shows that the descriptor hands out the table's own entry, not a copy.
    EXPECT_EQ (&p.definition (Ratio), &parameterDefinitions[Ratio]);
    EXPECT_THROW (p.definition (57), std::out_of_range);
    EXPECT_THROW (p.stepInfo (57), std::out_of_range);
    EXPECT_EQ (p.toNormalised (AttackTime, 50.0f), toNormalised (AttackTime, 50.0f));
    EXPECT_EQ (p.fromNormalised (SidechainTrim, 0.2f), fromNormalised (SidechainTrim, 0.2f));
    EXPECT_EQ (p.fromNormalisedRounded (SidechainFreqLow, 0.37f), fromNormalisedRounded (SidechainFreqLow, 0.37f));
    EXPECT_EQ (p.roundToStep (SidechainFreqLow, 1234.5f), 1230.0f);
    // Clamping is a separate operation: toNormalised maps the same 5 dB to 1.0833.
    EXPECT_EQ (p.clampToRange (Threshold, 5.0f), 0.0f);
    EXPECT_EQ (p.parameterDefault (SidechainFreqHigh), 4000.0f);
}
} // namespace

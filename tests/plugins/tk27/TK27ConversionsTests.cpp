/*
 * Checks the TK27 parameter table's conversions between plain values and the normalised 0 to 1
 * range, along with rounding to steps, range limits and the rule that adjusts a value to the
 * channel layout. The free functions are tested first, against fixed anchor points,
 * double-precision formulas and their own round trips. The product descriptor is then held to the
 * same table and functions, so its test needs only a few samples. No test keeps state for another,
 * so their order does not matter.
 */
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tk27;

// One point on a parameter's curve, used in both directions: plain must convert to normalised and
// normalised back to plain.
struct AnchorCase
{
    unsigned index;
    float plain;
    float normalised;
};

TEST (TK27Conversions, EndsAndAnchors)
{
    const AnchorCase cases[] = {
        { ATime, 125.0f, 0.0f }, { ATime, 1000.0f, 1.0f }, { BTime, 500.0f, 0.5f },
        { TempoBPM, 30.0f, 0.0f }, { TempoBPM, 120.0f, 0.5f }, { TempoBPM, 300.0f, 1.0f },
        { TempoMS, 100.0f, 0.0f }, { TempoMS, 500.0f, 0.5f }, { TempoMS, 2000.0f, 1.0f },
        { TempoMultiplierContinuous, 0.25f, 0.0f }, { TempoMultiplierContinuous, 1.0f, 0.5f }, { TempoMultiplierContinuous, 4.0f, 1.0f },
        { TempoMultiplierDiscrete, 2.0f, 0.5f },
        { Feedback, 0.0f, 0.0f }, { Feedback, 50.0f, 0.5f }, { Feedback, 200.0f, 1.0f },
        { OutputGain, 0.0f, 0.6f }, { OutputGain, -36.0f, 0.0f },
        { FilterFreq, 20.0f, 0.0f }, { FilterFreq, 20000.0f, 1.0f },
        { AOutputGain, -96.0f, 0.0f }, { AOutputGain, 12.0f, 1.0f }, { AOutputGain, 0.0f, 0.6933f },
        { GlideTime, 10.0f, 0.0f }, { GlideTime, 1000.0f, 0.5f }, { GlideTime, 10000.0f, 1.0f },
        { DryPan, 0.0f, 0.5f }, { PingPong, 2.0f, 1.0f }, { TapeAmount, 100.0f, 0.5f },
        { PreprocessInputGain, 0.0f, 0.5f }, { Mix, 50.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        // The tolerance leaves room for anchors written to four digits, such as 0.6933 for 0 dB of
        // AOutputGain.
        EXPECT_NEAR (toNormalised (c.index, c.plain), c.normalised, 1.0e-4f) << c.index << " at " << c.plain;
        // This tolerance is in the parameter's own unit, so it is far tighter for a frequency in
        // the thousands than for a multiplier near 1.
        EXPECT_NEAR (fromNormalisedRounded (c.index, c.normalised), c.plain, 0.06f) << c.index << " at " << c.normalised;
    }
    // The unrounded inverse must reach 120 by itself, without a step grid pulling it there.
    EXPECT_FLOAT_EQ (fromNormalised (TempoBPM, 0.5f), 120.0f);
}

// Double-precision forms of the curves, written from their definitions.
double referenceNormalised (unsigned index, double x)
{
    switch (index)
    {
        // The exponent is chosen so that 500 lands on 0.5: (500 - 125) / 875 is 375 / 875, and
        // raising that to log 0.5 / log (375 / 875) gives 0.5.
        case ATime: return std::pow ((x - 125.0) / 875.0, std::log (0.5) / std::log (375.0 / 875.0));
        case FilterFreq: return std::log (x / 20.0) / std::log (1000.0);
        case TempoMultiplierContinuous: return (std::log2 (x) + 2.0) / 4.0;
        case AOutputGain:
        {
            const auto g = std::pow (10.0, 12.0 / 20.0);
            // Amplitude relative to the 12 dB top, raised to 1/g. It is 1 at 12 dB, which is why
            // the scaling below divides by 1 minus the value at -96 dB. For 0 dB it gives about
            // 0.707, and (0.707 - 0.044) / 0.956 is the 0.6933 anchor.
            const auto curve = [g] (double db) { return std::pow (std::pow (10.0, db / 20.0) / g, 1.0 / g); };
            return (curve (x) - curve (-96.0)) / (1.0 - curve (-96.0));
        }
        default: return 0.0;
    }
}

TEST (TK27Conversions, CurvesMatchDoublePrecisionReferences)
{
    const struct { unsigned index; float lo, hi; } curves[] = {
        { ATime, 125.0f, 1000.0f }, { FilterFreq, 20.0f, 20000.0f },
        { TempoMultiplierContinuous, 0.25f, 4.0f }, { AOutputGain, -96.0f, 12.0f },
    };

    for (const auto& c : curves)
    {
        for (int k = 0; k <= 20; ++k)
        {
            // Both ends are included, k = 0 giving lo and k = 20 giving hi. The same float x goes
            // to both functions, so rounding in this line cannot count as a curve error.
            const auto x = c.lo + (c.hi - c.lo) * (float) k / 20.0f;
            EXPECT_NEAR (toNormalised (c.index, x), referenceNormalised (c.index, x), 2.0e-5) << c.index << " at " << x;
        }
    }
}

TEST (TK27Conversions, EveryRowRoundTripsOnItsGrid)
{
    for (unsigned i = 0; i < numParameters; ++i)
    {
        const auto& d = parameterDefinitions[i];
        for (auto x : { d.minimum, d.defaultValue, d.maximum, 0.5f * (d.minimum + d.maximum) })
        {
            // Rounded first because the way back ends on the step grid: a raw midpoint lying
            // between two steps could not return unchanged.
            const auto onGrid = roundToStep (i, x, 0);
            const auto n = toNormalised (i, onGrid);
            EXPECT_GE (n, -1.0e-6f) << d.identifier;
            EXPECT_LE (n, 1.0f + 1.0e-6f) << d.identifier;
            EXPECT_FLOAT_EQ (fromNormalisedRounded (i, n), onGrid) << d.identifier << " at " << x;
        }
    }
}

TEST (TK27Conversions, IdentityRowsAndIndicesPastTheTable)
{
    // These rows pass values straight through, without clamping: 5 stays 5 although it lies
    // outside 0 to 1.
    EXPECT_EQ (toNormalised (MasterOnOff, 5.0f), 5.0f);
    EXPECT_EQ (fromNormalised (HQMode, 0.7f), 0.7f);
    // Valid indices end at 70, so 71 is the first one past the table; the free functions answer 0
    // there.
    EXPECT_EQ (toNormalised (71, 3.0f), 0.0f);
    EXPECT_EQ (fromNormalised (71, 0.5f), 0.0f);
    EXPECT_EQ (parameterMaximum (71), 0.0f);
    EXPECT_EQ (parameterMinimum (71), 0.0f);
    EXPECT_EQ (parameterDefault (71), 0.0f);
    EXPECT_EQ (parameterMinimum (AOutputGain), -96.0f);
    EXPECT_EQ (parameterMaximum (FilterFreq), 20000.0f);
    EXPECT_EQ (parameterDefault (ATime), 900.0f);
}

TEST (TK27Conversions, DiscreteMultiplier)
{
    const float expected[] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
    for (int choice = 0; choice < 5; ++choice)
        EXPECT_EQ (discreteMultiplier (TempoMultiplierDiscrete, choice), expected[choice]);
    EXPECT_EQ (discreteMultiplier (TempoMultiplierDiscrete, 5), 0.0f);
    EXPECT_EQ (discreteMultiplier (TempoMultiplierDiscrete, -1), 0.0f);
    // Choice 2 is valid for the discrete row, so the 0 here comes from the index alone.
    EXPECT_EQ (discreteMultiplier (TempoMultiplierContinuous, 2), 0.0f);
}

struct StepCase
{
    unsigned index;
    float x;
    int mode;
    double step;
    float rounded;
};

TEST (TK27Conversions, StepsOfTheRows)
{
    // The step depends on the value as well as the mode: FilterFreq moves by 1 at 432.1, by 10 at
    // 4321 and by 100 at 19980. Rounding also respects the range, so ATime at 1003.7 ends at its
    // maximum of 1000. In mode 2, OutputGain at 1.3 is less than half of its step of 3 and falls
    // to 0.
    const StepCase cases[] = {
        { FilterFreq, 4321.0f, 0, 10.0, 4320.0f },
        { FilterFreq, 432.1f, 0, 1.0, 432.0f },
        { FilterFreq, 19980.0f, 0, 100.0, 20000.0f },
        { Mix, 5.37f, 0, 0.1, 5.4f },
        { Mix, 12.3f, 0, 1.0, 12.0f },
        { TempoMS, 1234.0f, 0, 1.0, 1234.0f },
        { TempoMS, 1234.0f, 1, 100.0, 1200.0f },
        { TempoMS, 1500.0f, 2, 500.0, 1500.0f },
        { GlideTime, 500.0f, 2, 50.0, 500.0f },
        { GlideTime, 20.0f, 2, 5.0, 20.0f },
        { TempoMultiplierContinuous, 1.6f, 2, 2.0, 2.0f },
        { TempoMultiplierContinuous, 0.3f, 2, 0.25, 0.25f },
        { TempoMultiplierContinuous, 1.6f, 1, 0.01, 1.6f },
        { Feedback, 7.0f, 0, 0.1, 7.0f },
        { ATime, 1003.7f, 0, 0.1, 1000.0f },
        { OutputGain, 1.3f, 1, 0.5, 1.5f },
        { OutputGain, 1.3f, 2, 3.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (stepSizeFor (c.index, c.x, c.mode).value(), c.step) << c.index << " at " << c.x << " mode " << c.mode;
        EXPECT_FLOAT_EQ (roundToStep (c.index, c.x, c.mode), c.rounded) << c.index << " at " << c.x << " mode " << c.mode;
    }
}

TEST (TK27Conversions, ProductDescriptorServesTheSameFunctions)
{
    const auto& p = product();
    EXPECT_EQ (p.numParameters(), 71u);
    // Comparing addresses shows that the descriptor hands out the table's own row, not a copy.
    EXPECT_EQ (&p.definition (ATime), &parameterDefinitions[ATime]);
    // Unlike the free functions, which return 0 for this index, the descriptor throws.
    EXPECT_THROW (p.definition (71), std::out_of_range);
    EXPECT_EQ (p.toNormalised (BTime, 500.0f), toNormalised (BTime, 500.0f));
    EXPECT_EQ (p.fromNormalisedRounded (FilterFreq, 0.37f), fromNormalisedRounded (FilterFreq, 0.37f));
    // Called without a mode, it gives the same result as mode 0 in the step cases.
    EXPECT_EQ (p.roundToStep (FilterFreq, 4321.0f), 4320.0f);
    EXPECT_EQ (p.clampToRange (ATime, 0.0f), 125.0f);
    EXPECT_EQ (p.pluginCode, "TK3X");
    EXPECT_EQ (p.productNumber, "0352");
    EXPECT_EQ (p.alternateDisplayNames.front(), "Cvn TK27 3");
    EXPECT_EQ (p.hqModeIndex, (int) HQMode);
    EXPECT_EQ (p.tempoBpmIndex, (int) TempoBPM);
    EXPECT_EQ (p.linkParameterValueForLayout, &linkParameterValueForLayout);
    EXPECT_EQ (p.meterCount, 8u);
    EXPECT_TRUE (p.hostMeterDefinitions.empty());
    EXPECT_EQ (p.parameterFocusOrder.size(), 71u);
}
} // namespace

namespace
{
using namespace tk27;

TEST (TK27Product, ChannelRuleZeroesTheInputModesOnlyForMonoIntoStereo)
{
    struct Case { int in, out; unsigned index; float expected; };
    // Every row passes in 2, so an untouched value comes back as 2. The 2/2 rows show that stereo
    // output alone does not trigger the rule, and the 1/1 row that mono input alone does not
    // either.
    const Case cases[] = {
        { 1, 2, AInputMode, 0.0f }, { 1, 2, BInputMode, 0.0f }, { 1, 2, Feedback, 2.0f },
        { 2, 2, AInputMode, 2.0f }, { 2, 2, BInputMode, 2.0f }, { 1, 1, AInputMode, 2.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (linkParameterValueForLayout (c.index, 2.0f, c.in, c.out), c.expected) << c.in << "/" << c.out << " " << c.index;
}
} // namespace

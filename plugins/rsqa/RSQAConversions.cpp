/*
 * Maps plain parameter values to the normalised 0 to 1 range and back, and rounds plain values to
 * their steps. toNormalised and fromNormalised switch over the same groups of parameters, so a
 * formula in one has to stay the inverse of its twin in the other. Ranges, defaults and steps come
 * from the table parameterStepInfos, which the small functions hand to shared lookups. Nothing
 * here writes state, so the calls need no particular order.
 */
#include "plugins/rsqa/RSQAConversions.h"

#include "plugins/rsqa/RSQAFamilyCurves.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <cmath>

namespace rsqa
{

using rsqafamily::guardedNormalised;
using rsqafamily::guardedPlain;

// The curves below carry their ends as literals, Threshold's 60 for one, so a range changed in the
// table needs its case changed in both directions too.
float parameterMinimum (unsigned index) noexcept
{
    return minimumAt (parameterStepInfos.span(), index);
}

float parameterMaximum (unsigned index) noexcept
{
    return maximumAt (parameterStepInfos.span(), index);
}

float parameterDefault (unsigned index) noexcept
{
    return defaultAt (parameterStepInfos.span(), index);
}

// The curves put a chosen value at the middle of the range: Ratio 3:1 (a hyperbola through
// (1, 0), (3, 0.5) and (20, 1), constants 17/15 and 23/15), Makeup Gain 6 dB (a hyperbola
// through (0, 0) and (30, 1), constant 4/3), Attack Time 50 ms and Release Time 250 ms
// (exponentials with an offset through 1 ms and 5000 ms). A hyperbola's far branch, beyond
// its pole, gives the end of the range, as the family's guard does for the logarithms.
float toNormalised (unsigned index, float x) noexcept
{
    // This has to come before the table is indexed; an index past the end gives 0 in both
    // directions.
    if (index >= numParameters)
        return 0.0f;

    const auto maximum = parameterStepInfos.items[index].maximum;
    // The guard gets x and the maximum besides the curve's result, since a NaN from the logarithm
    // of a negative argument does not tell on which side of the range x lay.
    const auto guarded = [x, maximum] (float n) { return guardedNormalised (n, x, maximum); };

    switch (index)
    {
        case GRMeterRange: case SidechainScale: case SoftRuveLimiterLink: case AdvPage:
            return guarded (x * 0.5f);
        case VUMeterMode: case SoftRuveMode:
            return guarded (x / 3.0f);
        case SoftRuveReadout:
            return guarded (x / 11.0f);
        case MasterMix: case SoftRuveMix: case SidechainBlend: case CompLinkStereo: case CompLinkLeftRight:
        case CompLinkFrontBack: case LFELinkAmount: case CenterLinkAmount:
            return guarded (x / 100.0f);
        case SoftRuveSatSlew: case SoftRuveLimiterSlew: case SoftRuveDrive:
            return guarded (x / 200.0f);
        case ReleaseStyle: case SidechainSlopeLow: case SidechainSlopeHigh:
            return guarded ((x + 100.0f) / 200.0f);
        case Threshold:
            // -18 gives 42 / 60 = 0.7, and fromNormalised takes that back as 60 * 0.7 - 60 = -18.
            return guarded ((x + 60.0f) / 60.0f);
        case VUMeterRefLevel:
            return guarded ((x + 20.0f) / 20.0f);
        case SoftRuveInput: case SoftRuveOutput: case SidechainTilt: case PreprocessInputGain: case PostprocessOutputGain:
            return guarded ((x + 30.0f) / 60.0f);
        case SidechainResonanceLow: case SidechainResonanceHigh:
            return guarded ((x + 24.0f) / 48.0f);
        case Ratio:
            // Below the pole numerator and denominator are both negative, so -2 would give 1.133 *
            // -3 / -0.467 = 7.3, the wrong end of the range. The negated comparison also sends NaN
            // to 0.
            if (! (x > -1.5333333f))
                return 0.0f;
            return guarded (1.1333333f * (x - 1.0f) / (x + 1.5333333f));
        case MakeupGain:
            if (! (x > -10.0f))
                return 0.0f;
            return guarded (1.3333334f * x / (x + 10.0f));
        case AttackTime:
            // 50 gives ln (49.49 / 0.4899) = 4.615, divided by 9.2306 = 0.5; 1 makes the argument
            // 1 and the result 0.
            return guarded (std::log ((x - 0.5101f) / 0.48990002f) / 9.230645f);
        case ReleaseTime:
            return guarded (std::log ((x + 12.774939f) / 13.774939f) / 5.896894f);
        case SidechainFreqLow: case SidechainFreqHigh:
            return rsqafamily::frequencyToNormalised (x);
        case SidechainTrim:
            return rsqafamily::trim36.toNormalised (x);
        case CompLinkSideGain: case SoftRuveLinkSideGain: case LFELinkTrim: case CenterLinkTrim:
            return rsqafamily::trim18.toNormalised (x);
        default:
            // A parameter without a case goes to the guard unscaled, so one with a range other
            // than 0 to 1 needs a case in both switches.
            return guarded (x);
    }
}

float fromNormalised (unsigned index, float n) noexcept
{
    if (index >= numParameters)
        return 0.0f;

    const auto& info = parameterStepInfos.items[index];
    const auto guarded = [n, &info] (float x) { return guardedPlain (x, n, info.minimum, info.maximum); };

    switch (index)
    {
        case GRMeterRange: case SidechainScale: case SoftRuveLimiterLink: case AdvPage:
            return guarded (n + n);
        case VUMeterMode: case SoftRuveMode:
            return guarded (3.0f * n);
        case SoftRuveReadout:
            return guarded (11.0f * n);
        case MasterMix: case SoftRuveMix: case SidechainBlend: case CompLinkStereo: case CompLinkLeftRight:
        case CompLinkFrontBack: case LFELinkAmount: case CenterLinkAmount:
            return guarded (100.0f * n);
        case SoftRuveSatSlew: case SoftRuveLimiterSlew: case SoftRuveDrive:
            return guarded (200.0f * n);
        case ReleaseStyle: case SidechainSlopeLow: case SidechainSlopeHigh:
            return guarded (200.0f * n - 100.0f);
        case Threshold:
            return guarded (60.0f * n - 60.0f);
        case VUMeterRefLevel:
            return guarded (20.0f * n - 20.0f);
        case SoftRuveInput: case SoftRuveOutput: case SidechainTilt: case PreprocessInputGain: case PostprocessOutputGain:
            return guarded (60.0f * n - 30.0f);
        case SidechainResonanceLow: case SidechainResonanceHigh:
            return guarded (48.0f * n - 24.0f);
        case Ratio:
            // From here on the denominator is zero or negative: 1.2 would come out as a ratio of
            // about -44.6.
            if (n >= 1.1333333f)
                return info.maximum;
            // 0.5 gives 1.9 / 0.6333 = 3, and 1 gives 2.6667 / 0.1333 = 20.
            return guarded ((1.1333333f + 1.5333333f * n) / (1.1333333f - n));
        case MakeupGain:
            if (n >= 1.3333334f)
                return info.maximum;
            return guarded (10.0f * n / (1.3333334f - n));
        case AttackTime:
            return guarded (0.48990002f * std::exp (9.230645f * n) + 0.5101f);
        case ReleaseTime:
            // At 0 the exponential is 1, which leaves 13.775 - 12.775 = 1; at 0.5 it is about
            // 19.08 and gives 250.
            return guarded (13.774939f * std::exp (5.896894f * n) - 12.774939f);
        case SidechainFreqLow: case SidechainFreqHigh:
            return rsqafamily::frequencyFromNormalised (n);
        case SidechainTrim:
            return rsqafamily::trim36.fromNormalised (n);
        case CompLinkSideGain: case SoftRuveLinkSideGain: case LFELinkTrim: case CenterLinkTrim:
            return rsqafamily::trim18.fromNormalised (n);
        default:
            return guarded (n);
    }
}

float fromNormalisedRounded (unsigned index, float normalised) noexcept
{
    // Rounding follows the curve, so the steps lie in plain units: 0.4 on VUMeterMode is 1.2
    // before it is rounded.
    return roundToStep (index, fromNormalised (index, normalised), 0);
}

StepFraction stepSizeFor (unsigned index, float x, int mode) noexcept
{
    return stepSizeAt (parameterStepInfos.span(), index, x, mode);
}

float roundToStepUnclamped (unsigned index, float x, int mode) noexcept
{
    return roundToStepUnclampedAt (parameterStepInfos.span(), index, x, mode);
}

float roundToStep (unsigned index, float x, int mode) noexcept
{
    return roundToStepAt (parameterStepInfos.span(), index, x, mode);
}

} // namespace rsqa

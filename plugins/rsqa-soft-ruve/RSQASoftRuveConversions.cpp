/*
 * Converts parameter values by index between plain units and the host's 0 to 1 scale, and rounds
 * them to a parameter's step. The range and step functions pass the shared parameterStepInfos
 * table to generic helpers, so limits and steps have a single source. The two mapping functions
 * each choose a curve by index and must choose alike, or a value would not survive the round trip.
 * fromNormalisedRounded joins the two halves: the curve first, then the fine grid.
 */
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConversions.h"

#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa/RSQAFamilyCurves.h"

namespace rsqasoftruve
{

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

// Every range is linear but the emphasis frequencies (logarithmic over 20 Hz to 20 kHz), the
// emphasis trim and the side gain and link trims (the family's two-segment trims). The
// linear ones are x * 0.5, x / 3, (x + 20) / 20, (x + 30) / 60 ... term for term.
float toNormalised (unsigned index, float x) noexcept
{
    // This check has to come before the switch, because the default branch reads the table items
    // directly with the index.
    if (index >= numParameters)
        return 0.0f;

    switch (index)
    {
        case EmphasisFreqLow: case EmphasisFreqHigh:
            return rsqafamily::frequencyToNormalised (x);
        case EmphasisTrim:
            return rsqafamily::trim36.toNormalised (x);
        case SoftRuveLinkSideGain: case LFELinkTrim: case CenterLinkTrim:
            return rsqafamily::trim18.toNormalised (x);
        default:
        {
            // For Soft Ruve Input, which spans -30 to 30, a plain 15 gives (15 + 30) / 60 = 0.75.
            const auto& info = parameterStepInfos.items[index];
            return rsqafamily::linearToNormalised (x, info.minimum, info.maximum);
        }
    }
}

float fromNormalised (unsigned index, float n) noexcept
{
    if (index >= numParameters)
        return 0.0f;

    switch (index)
    {
        case EmphasisFreqLow: case EmphasisFreqHigh:
            return rsqafamily::frequencyFromNormalised (n);
        case EmphasisTrim:
            return rsqafamily::trim36.fromNormalised (n);
        case SoftRuveLinkSideGain: case LFELinkTrim: case CenterLinkTrim:
            return rsqafamily::trim18.fromNormalised (n);
        default:
        {
            // The same span read backwards: 0.75 * 60 - 30 gives 15 again.
            const auto& info = parameterStepInfos.items[index];
            return rsqafamily::linearFromNormalised (n, info.minimum, info.maximum);
        }
    }
}

float fromNormalisedRounded (unsigned index, float normalised) noexcept
{
    // A normalised value slightly above 1 leaves the curve above the maximum; roundToStep brings
    // it back to the range.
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

} // namespace rsqasoftruve

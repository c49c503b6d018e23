/*
 * Converts parameter values between plain units and the normalised 0 to 1 range, and rounds them
 * to a step. toNormalised and fromNormalised pick a curve by index and must be changed in pairs,
 * since each case in one undoes the same case in the other. Their constants have the ranges built
 * in, whereas limits, defaults, steps and rounding come from parameterStepInfos, so a new range
 * has to be entered in both places. fromNormalisedRounded chains the two halves, curve first and
 * then grid and clamp.
 */
#include "plugins/tk27/TK27Conversions.h"

#include "plugins/tk27/TK27Parameters.h"

#include <cmath>

namespace tk27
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

// The curves put a chosen value at the middle of the range: 500 ms on the delay times
// (0.8180679 = ln 0.5 / ln (375 / 875)), 120 BPM, 500 ms tempo, 1x multiplier, 50 %
// feedback and 1000 ms glide. The voice gains: 0.115129255 = ln 10 / 20 (dB to gain),
// 3.9810717 the gain of +12 dB and 0.25118864 its reciprocal, 0.044013035 where -96 dB
// lands on that curve and 0.955987 = 1 - 0.044013035, 8.685889 = 20 / ln 10. The filter:
// 2.9957323 = ln 20, 6.9077554 = ln 1000 and 0.14476483 = 1 / ln 1000.
float toNormalised (unsigned index, float x) noexcept
{
    switch (index)
    {
        case ATime: case BTime:
            // x must be at least 125: a negative base with a fractional exponent makes pow return
            // NaN.
            return std::pow ((x - 125.0f) / 875.0f, 0.8180679f);
        case AQuantization: case ABTimeSync: case BQuantization: case SpringAmount: case Mix:
        case FilterAmount: case PanBinauralAmount: case PanSpread: case SpringDecay:
            return x / 100.0f;
        case PingPong: case TempoMode: case AInputMode: case BInputMode:
            return x * 0.5f;
        case TempoBPM:
            // The numerator is zero at the minimum and equals the denominator at the maximum: 30
            // BPM gives 0 / -270 = 0, 120 gives -180 / -360 = 0.5 and 300 gives -540 / -540 = 1.
            return (x * -2.0f + 60.0f) / (-240.0f - x);
        case TempoMS:
            return (x * -1.3636364f + 136.36363f) / (-590.9091f - x);
        case TempoMultiplierDiscrete:
            return x * 0.25f;
        case TempoMultiplierContinuous:
            return (std::log2 (x) + 2.0f) * 0.25f;
        case Feedback:
            return (x * -1.5f) / (-100.0f - x);
        case OutputGain:
            return (x + 36.0f) / 60.0f;
        case TapeAmount: case TapeLofi: case TapeWobble:
            return x / 200.0f;
        case FilterFreq:
            return (std::log (x) - 2.9957323f) * 0.14476483f;
        case DryPan: case APanner: case BPanner:
            return (x + 100.0f) / 200.0f;
        case AOutputGain: case BOutputGain:
            // 0 dB lands above the middle: 0.25118864 raised to itself is 0.70678, and (0.70678 -
            // 0.044013) / 0.955987 is about 0.693.
            return (std::pow (std::exp (x * 0.115129255f) / 3.9810717f, 0.25118864f) - 0.044013035f) / 0.955987f;
        case GlideTime:
            return (x * -1.1235955f + 11.235955f) / (-1224.7191f - x);
        case PreprocessInputGain: case PostprocessOutputGain:
            return (x + 30.0f) / 60.0f;
        default:
            // The indices left over have the plain range 0 to 1, so their value passes through;
            // the test turns an index past the table into 0.
            return index < numParameters ? x : 0.0f;
    }
}

float fromNormalised (unsigned index, float v) noexcept
{
    switch (index)
    {
        case ATime: case BTime:
            // The exponent is 1 / 0.8180679, so v = 0.5 gives 0.428571 * 875 + 125 = 500 ms.
            return std::pow (v, 1.2223924f) * 875.0f + 125.0f;
        case AQuantization: case ABTimeSync: case BQuantization: case SpringAmount: case Mix:
        case FilterAmount: case PanBinauralAmount: case PanSpread: case SpringDecay:
            return v * 100.0f;
        case PingPong: case TempoMode: case AInputMode: case BInputMode:
            return v + v;
        case TempoBPM:
            return (-60.0f - v * 240.0f) / (v - 2.0f);
        case TempoMS:
            return (-136.36363f - v * 590.9091f) / (v - 1.3636364f);
        case TempoMultiplierDiscrete:
            return v * 4.0f;
        case TempoMultiplierContinuous:
            return std::exp2 (v * 4.0f - 2.0f);
        case Feedback:
            return (-(v * 100.0f)) / (v - 1.5f);
        case OutputGain:
            return v * 60.0f - 36.0f;
        case TapeAmount: case TapeLofi: case TapeWobble:
            return v * 200.0f;
        case FilterFreq:
            return std::exp (v * 6.9077554f + 2.9957323f);
        case DryPan: case APanner: case BPanner:
            return v * 200.0f - 100.0f;
        case AOutputGain: case BOutputGain:
            // 0.046039365 is 0.044013035 / 0.955987, so the product restores the offset
            // toNormalised took off: v = 1 gives 12 dB and v = 0 gives -96 dB.
            return std::log (std::pow ((v + 0.046039365f) * 0.955987f, 3.9810717f) * 3.9810717f) * 8.685889f;
        case GlideTime:
            return (-11.235955f - v * 1224.7191f) / (v - 1.1235955f);
        case PreprocessInputGain: case PostprocessOutputGain:
            return v * 60.0f - 30.0f;
        default:
            return index < numParameters ? v : 0.0f;
    }
}

float fromNormalisedRounded (unsigned index, float normalised) noexcept
{
    // The curve comes first because the grid and the limits are in plain units.
    return roundToStep (index, fromNormalised (index, normalised), 0);
}

float discreteMultiplier (unsigned index, int choice) noexcept
{
    constexpr float multipliers[] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
    if (index != TempoMultiplierDiscrete || choice < 0 || choice > 4)
        return 0.0f;
    // Choice k stands for 2 to the power k - 2, so choice 3 gives 2.
    return multipliers[choice];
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

} // namespace tk27

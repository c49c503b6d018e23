#include "framework/core/ParameterStepInfo.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace
{
    // Out-of-range input may ask for a decade or power-of-two factor past int32; such values
    // are clamped afterwards anyway, so the factors stop where int32 ends.
    constexpr int32_t maxDecadeExponent = 9;
    constexpr float maxPowerOfTwoExponent = 30.0f;

    int32_t scaleByPowerOfTen (int32_t numerator, float exponent) noexcept
    {
        const auto e = exponent < float (maxDecadeExponent) ? exponent : float (maxDecadeExponent);
        const auto factor = (int32_t) std::round (std::pow (10.0f, e));
        const auto scaled = int64_t (numerator) * int64_t (factor);
        if (scaled > std::numeric_limits<int32_t>::max() || scaled < std::numeric_limits<int32_t>::min())
            return numerator;
        return (int32_t) scaled;
    }
}

StepFraction stepSizeFor (const ParameterStepInfo& r, float x, int mode) noexcept
{
    auto step = r.stepForMode (mode);

    // NaN and infinities have no decade or power of two: they keep the mode's step.
    if (! std::isfinite (x))
        return step;

    const auto magnitude = std::fabs (x);
    const StepFraction tenth { step.numerator, step.denominator * 10 };

    if (r.decadeSteps || r.decadeStepsWhenStepping)
    {
        if (mode == 2 && double (magnitude) < r.stepMode2.value())
        {
            if (! (tenth.value() < r.stepMode0.value()))
                step = tenth;
        }
        else
        {
            if (! (r.decadeStepsWhenStepping && mode == 0))
            {
                // log10 of 0 or of a negative value leaves the factor at 1.
                auto e = std::floor (std::log10 (x)) - 2.0f;
                if (! (e > 0.0f))
                    e = 0.0f;
                step.numerator = scaleByPowerOfTen (step.numerator, e);
            }

            if (r.fineBelowTen && r.decadeStepsWhenStepping && mode != 2 && magnitude < 10.0f)
                step.denominator *= 10;
        }
    }
    else if (r.fineBelowTen && mode == 0)
    {
        if (magnitude < 10.0f)
            step.denominator *= 10;
    }
    else if (r.fineBelowOne || r.timeFineBelowOne)
    {
        if (mode != 0 && magnitude < 1.0f && ! (tenth.value() < r.stepMode0.value()))
            step = tenth;
    }
    else if (r.powerOfTwoSteps && mode != 0 && step.value() == 1.0)
    {
        // log2 is only defined above 0; 0 and negative values keep the step of 1.
        if (x > 0.0f)
        {
            auto g = std::round (std::log2 (x));
            if (g > maxPowerOfTwoExponent)
                g = maxPowerOfTwoExponent;
            if (g < -maxPowerOfTwoExponent)
                g = -maxPowerOfTwoExponent;

            if (g < 0.0f)
                step = { 1, (int32_t) std::exp2 (-g) };
            else
                step = { (int32_t) std::exp2 (g), 1 };
        }
    }

    return step;
}

float roundToStepUnclamped (const ParameterStepInfo& r, float x, int mode) noexcept
{
    const auto step = stepSizeFor (r, x, mode);

    if (! std::isfinite (x))
        return x;

    // Single precision throughout: 5.555 on a 1/100 grid is 5.56 here and 5.55 in double.
    // A division by 1 is exact, so steps of 1/d and n/1 skip it (the audio thread runs this
    // for every changed parameter).
    auto quotient = (float) step.denominator * x;
    if (step.numerator != 1)
        quotient /= (float) step.numerator;

    // Past int32 the float itself is coarser than any step, so there is nothing to round.
    if (! (std::fabs (quotient) < 2147483648.0f))
        return x;

    // roundf (halves away from zero) without the library call: the integer part truncates
    // and the remainder, exact in float, decides.
    auto k = (int32_t) quotient;
    const auto rest = quotient - (float) k;
    if (rest >= 0.5f)
        ++k;
    else if (rest <= -0.5f)
        --k;
    const auto multiple = (float) (int64_t (step.numerator) * int64_t (k));
    return step.denominator == 1 ? multiple : multiple / (float) step.denominator;
}

float roundToStep (const ParameterStepInfo& r, float x, int mode) noexcept
{
    auto lo = r.minimum, hi = r.maximum;
    if (r.limitDivisor > 0.0f)
    {
        lo = std::fmax (lo, lo / r.limitDivisor);
        hi = std::fmin (hi, hi / r.limitDivisor);
    }

    const auto v = roundToStepUnclamped (r, x, mode);

    if (! (hi >= lo))
        std::swap (lo, hi);

    if (std::isnan (v))
        return lo;

    return v < lo ? lo : (v > hi ? hi : v);
}

#pragma once

#include <cmath>

/** The value curves that RSQA and RSQA Soft Ruve share, and the guard every conversion of
    the two products ends with.

    The curves keep the products' single-precision constants as written. Where a curve has
    a pole (a logarithm at or below zero, a hyperbola's asymptote) the formula would give a
    NaN, an infinity or the far branch of the curve, and that value would reach the host,
    the presets and the settings URL; there, and for a NaN input, the conversions give the
    nearest end of the range instead. Inside the curves' domain the results are exactly the
    formulas'. Pure and allocation-free; any thread. */
namespace rsqafamily
{

/** The normalised end that plain x lies towards: 1 above the range, else 0 (NaN: 0). */
inline float normalisedEndFor (float x, float maximum) noexcept
{
    return x > maximum ? 1.0f : 0.0f;
}

/** The plain end that normalised n lies towards: the maximum above 1, else the minimum
    (NaN: the minimum). */
inline float plainEndFor (float n, float minimum, float maximum) noexcept
{
    return n > 1.0f ? maximum : minimum;
}

/** n when it is a number, else the end x lies towards. */
inline float guardedNormalised (float n, float x, float maximum) noexcept
{
    return std::isfinite (n) ? n : normalisedEndFor (x, maximum);
}

/** x when it is a number, else the end n lies towards. */
inline float guardedPlain (float x, float n, float minimum, float maximum) noexcept
{
    return std::isfinite (x) ? x : plainEndFor (n, minimum, maximum);
}

// A range mapped linearly: n = (x - minimum) / (maximum - minimum), x = n (maximum - minimum)
// + minimum, the products' linear formulas term for term ((x + 30) / 60, 60 n - 30, x / 3 ...).
inline float linearToNormalised (float x, float minimum, float maximum) noexcept
{
    return guardedNormalised ((x - minimum) / (maximum - minimum), x, maximum);
}

inline float linearFromNormalised (float n, float minimum, float maximum) noexcept
{
    return guardedPlain (n * (maximum - minimum) + minimum, n, minimum, maximum);
}

// The sidechain / emphasis frequencies, 20 Hz to 20 kHz on a logarithmic scale:
// 2.9957323 = ln 20, 6.9077554 = ln 1000 and 0.14476483 = 1 / ln 1000.
inline float frequencyToNormalised (float x) noexcept
{
    return guardedNormalised ((std::log (x) - 2.9957323f) * 0.14476483f, x, 20000.0f);
}

inline float frequencyFromNormalised (float n) noexcept
{
    return guardedPlain (std::exp (6.9077554f * n + 2.9957323f), n, 20.0f, 20000.0f);
}

// Two-segment trims: linear in dB from the knee (n = 0.333) up, a power of ten below it
// that reaches -96 dB at 0 and meets the line with the same slope. The knee sits at
// -36 dB on the -96..36 dB trim and at -18 dB on the -96..18 dB side gains and link trims.
// A NaN takes the upper (linear) segment.
struct TwoSegmentTrim
{
    float knee, top;
    // Upper segment: n = (x + upperOffset) / upperSpan, x = (n - 0.333) upperSpan + knee.
    float upperOffset, upperSpan;
    // Lower segment: n = lowerGain (lowerFloor - 10^((x - knee) / lowerScale)),
    //                x = lowerScale log10 (inverseGain n + lowerFloor) + knee.
    float lowerGain, lowerFloor, lowerScale, inverseGain;

    static constexpr float kneeNormalised = 0.333f;
    static constexpr float bottom = -96.0f;

    float toNormalised (float x) const noexcept
    {
        const auto n = x < knee ? lowerGain * (lowerFloor - std::pow (10.0f, (x - knee) / lowerScale))
                                : (x + upperOffset) / upperSpan;
        return guardedNormalised (n, x, top);
    }

    float fromNormalised (float n) const noexcept
    {
        const auto x = n < kneeNormalised ? lowerScale * std::log10 (inverseGain * n + lowerFloor) + knee
                                          : (n - kneeNormalised) * upperSpan + knee;
        return guardedPlain (x, n, bottom, top);
    }
};

inline constexpr TwoSegmentTrim trim36 { -36.0f, 36.0f, 71.94603f, 107.94603f, -0.49191433f, 0.32305288f, 122.26772f, 2.0328743f };
inline constexpr TwoSegmentTrim trim18 { -18.0f, 18.0f, 35.973015f, 53.973015f, -0.33767548f, 0.013846124f, 41.96545f, 2.9614232f };

} // namespace rsqafamily

#pragma once

// A double-precision closed form of the RSQA products' two-segment trims, written from the
// curve's defining properties rather than from the products' constants: linear in dB from
// the knee (0.333) to the top (1), below it a power of ten that reaches the bottom at 0 and
// meets the line with the same slope.

#include <cmath>

namespace rsqafamily::test
{

struct TrimReference
{
    double bottom, knee, top, kneeN = 0.333;
    double scale = 0.0, offset = 0.0, amplitude = 0.0;

    TrimReference (double b, double k, double t) : bottom (b), knee (k), top (t)
    {
        // Lower segment n = A (10^((x - knee) / K) - C): 0 at the bottom, kneeN at the knee,
        // the upper line's slope at the knee. Solve for K by bisection.
        const double slope = (1.0 - kneeN) / (top - knee);
        const auto slopeError = [&] (double s)
        {
            const double c = std::pow (10.0, (bottom - knee) / s);
            const double a = kneeN / (1.0 - c);
            return a * std::log (10.0) / s - slope;
        };
        double lo = 1.0, hi = 10000.0;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (slopeError (mid) > 0.0 ? lo : hi) = mid;
        }
        scale = 0.5 * (lo + hi);
        offset = std::pow (10.0, (bottom - knee) / scale);
        amplitude = kneeN / (1.0 - offset);
    }

    double normalised (double x) const
    {
        return x < knee ? amplitude * (std::pow (10.0, (x - knee) / scale) - offset)
                        : kneeN + (x - knee) * (1.0 - kneeN) / (top - knee);
    }
};

} // namespace rsqafamily::test

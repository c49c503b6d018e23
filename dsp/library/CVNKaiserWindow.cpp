/*
 * Computes Kaiser windows as ratios of a Bessel series, whose float form rounds the double result,
 * and greatest common divisors by repeated remainders; no routine keeps state.
 */
#include "dsp/library/CVNKaiserWindow.h"

#include <cmath>
#include <cstdlib>
#include <utility>

double besselI0 (double x) noexcept
{
    const double half = x * 0.5;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 32; ++k)
    {
        // Steps (x / 2)^k / k! along without forming factorials: x = 2 gives 1, 0.5, 0.1667.
        term *= half / k;
        sum += term * term;
    }
    return sum;
}

float besselI0 (float x) noexcept
{
    return static_cast<float> (besselI0 (static_cast<double> (x)));
}

void CVNKaiserWindow (double* w, unsigned count, double beta, bool halfFromCentre) noexcept
{
    if (w == nullptr || count == 0)
        return;
    // With one point m would be 0 and the formula 0 / 0.
    if (count == 1)
    {
        w[0] = 1.0;
        return;
    }

    const double m = static_cast<double> (count - 1);
    const double i0b = besselI0 (beta);
    for (unsigned i = 0; i < count; ++i)
    {
        if (halfFromCentre)
        {
            // Half steps end at the centre: for count 5, i = 4 gives t = 2, so w[0] = 1.
            const double t = static_cast<double> (i) * 0.5;
            w[count - 1 - i] = besselI0 (beta * 2.0 * std::sqrt (t * (m - t)) / m) / i0b;
        }
        else
        {
            const double x = static_cast<double> (i);
            w[i] = besselI0 (beta * 2.0 * std::sqrt (x * (m - x)) / m) / i0b;
        }
    }
}

int greatestCommonDivisor (int a, int b) noexcept
{
    long long x = std::llabs (static_cast<long long> (a));
    long long y = std::llabs (static_cast<long long> (b));
    if (x < y)
        std::swap (x, y);
    while (y != 0)
    {
        const long long r = x % y;
        x = y;
        y = r;
    }
    return static_cast<int> (x);
}

#include "dsp/library/CVNMinPhase.h"

#include <algorithm>
#include <cmath>

namespace
{
    unsigned powerOfTwoAtLeast (unsigned n) noexcept
    {
        unsigned p = 2;
        while (p < n)
            p <<= 1;
        return p;
    }

    constexpr double ln10Over20 = 0.11512925464970228;
    constexpr double logLimit = 34.538776394910684; // 300 dB as a natural logarithm
}

CVNMinPhase::CVNMinPhase (unsigned size, int modeIn)
    : mode (modeIn), N (powerOfTwoAtLeast (size)), half (N / 2),
      magnitude (N), zeros (N), workRe (N), workIm (N),
      forward (N), inverseComplex (N), inverseReal (N)
{
}

void CVNMinPhase::compute (double* dst, bool isDecibels) noexcept
{
    double* m = magnitude.data();

    if (mode == 0)
    {
        for (unsigned k = 0; k < half; ++k)
            m[k] = isDecibels ? m[k] * ln10Over20 : std::log (m[k]);
    }
    else if (isDecibels)
    {
        for (unsigned k = 0; k < half; ++k)
            m[k] = std::exp (m[k] * ln10Over20);
    }

    // Even spectrum over N bins.
    for (unsigned k = 1; k < half; ++k)
        m[N - k] = m[k];
    m[half] = m[half - 1];

    zeros.fill (0.0);
    inverseComplex (m, zeros.data(), workRe.data(), workIm.data());

    if (mode != 0)
    {
        // Zero-phase response, centred at N / 2.
        std::copy (workRe.data() + half, workRe.data() + N, dst);
        std::copy (workRe.data(), workRe.data() + half, dst + half);
        return;
    }

    // Fold the real cepstrum onto positive quefrencies.
    double* c = workRe.data();
    for (unsigned k = 1; k < half; ++k)
        c[k] *= 2.0;
    std::fill (c + half, c + N, 0.0);

    double* re = zeros.data();
    double* im = workIm.data();
    forward (c, re, im);

    // The packed pair (zero frequency, Nyquist) is real: no phase.
    const double dc = std::exp (re[0]);
    const double nyquist = std::exp (im[0]);
    for (unsigned k = 1; k < half; ++k)
    {
        const double a = std::exp (re[k]);
        const double phase = im[k];
        re[k] = a * std::cos (phase);
        im[k] = a * std::sin (phase);
    }
    re[0] = dc;
    im[0] = nyquist;

    inverseReal (re, im, dst);
}

void CVNMinPhase::fromLinearMagnitude (const double* magnitudeIn, double* dst) noexcept
{
    const double lo = std::exp (-logLimit), hi = std::exp (logLimit);
    for (unsigned k = 0; k < half; ++k)
    {
        const double v = magnitudeIn[k];
        magnitude[k] = v > lo ? (v < hi ? v : hi) : lo; // NaN gives the lower limit
    }
    compute (dst, false);
}

/*
 * Turns biquad coefficients into frequency responses by evaluating numerator and denominator
 * directly on the unit circle. The constructor tabulates the grid's cosines and sines and the
 * evaluations only read them, so new coefficients need no further trigonometry.
 * setFilterFractional builds on setFilter, which designs its sections on the stack and hands them
 * to magnitude.
 */
#include "plugins/rsqa/CVNMagnitudeResponse.h"

#include "dsp/library/CVNBiquadDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
    // Enough for any design of the types and orders the blocks ask for (order 16).
    constexpr uint32_t maxSections = 16;
}

CVNMagnitudeResponse::CVNMagnitudeResponse (double rate, const double* frequencies, uint32_t n)
    : sampleRate (rate), count (n), cos1 (n), cos2 (n), sin1 (n), sin2 (n)
{
    for (uint32_t k = 0; k < n; ++k)
    {
        // A quarter of the rate gives w = pi / 2, so up to rounding cos1 is 0, cos2 is -1, sin1 is
        // 1 and sin2 is 0.
        const double w = 2.0 * std::numbers::pi * frequencies[k] / rate;
        cos1[k] = std::cos (w);
        cos2[k] = std::cos (2.0 * w);
        sin1[k] = std::sin (w);
        sin2[k] = std::sin (2.0 * w);
    }
}

void CVNMagnitudeResponse::magnitude (const CVNBiquadSection* s, uint32_t sectionCount, double* out) const noexcept
{
    std::fill (out, out + count, 1.0);
    for (uint32_t j = 0; j < sectionCount; ++j)
        for (uint32_t k = 0; k < count; ++k)
        {
            const double br = s[j].b0 + s[j].b1 * cos1[k] + s[j].b2 * cos2[k];
            // The minus sign of z^-1's imaginary part is left out here and in ai, because squaring
            // removes it.
            const double bi = s[j].b1 * sin1[k] + s[j].b2 * sin2[k];
            // a0 takes part in the denominator, so sections need not be normalised to a0 = 1.
            const double ar = s[j].a0 + s[j].a1 * cos1[k] + s[j].a2 * cos2[k];
            const double ai = s[j].a1 * sin1[k] + s[j].a2 * sin2[k];
            const double m = std::sqrt (br * br + bi * bi) / std::sqrt (ar * ar + ai * ai);
            out[k] = j == 0 ? m : out[k] * m;
        }
}

void CVNMagnitudeResponse::response (const CVNBiquadSection& s, double* re, double* im) const noexcept
{
    // H = B / A with z^-1 = cos w - j sin w.
    for (uint32_t k = 0; k < count; ++k)
    {
        const double br = s.b0 + s.b1 * cos1[k] + s.b2 * cos2[k];
        const double bi = -(s.b1 * sin1[k] + s.b2 * sin2[k]);
        const double ar = s.a0 + s.a1 * cos1[k] + s.a2 * cos2[k];
        const double ai = -(s.a1 * sin1[k] + s.a2 * sin2[k]);
        const double d = ar * ar + ai * ai;
        re[k] = (br * ar + bi * ai) / d;
        im[k] = (bi * ar - br * ai) / d;
    }
}

void CVNMagnitudeResponse::setFilter (double* out, double frequency, double gainDb, double q, double order, int type) const noexcept
{
    CVNBiquadSection sections[maxSections];
    // Asked before designing, because the design writes into a fixed array of maxSections entries.
    if (designBiquadSectionCount (order, type) > maxSections)
    {
        std::fill (out, out + count, 1.0);
        return;
    }
    const unsigned n = designBiquadSections (sections, sampleRate, frequency, gainDb, q, order, type, false);
    magnitude (sections, n, out);
}

void CVNMagnitudeResponse::setFilterFractional (double* out, double* work, double frequency, double gainDb, double q, double order,
                                                int type) const noexcept
{
    const double below = std::floor (order), frac = order - below;
    setFilter (out, frequency, gainDb, q, below, type);
    if (frac == 0.0)
        return;
    // Order 2.25 blends 0.25 of order 3 with 0.75 of order 2. A whole order has returned by now,
    // with work untouched.
    setFilter (work, frequency, gainDb, q, below + 1.0, type);
    for (uint32_t k = 0; k < count; ++k)
        out[k] = frac * work[k] + (1.0 - frac) * out[k];
}

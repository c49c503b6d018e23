#include "dsp/library/CVNBiquadDesign.h"

#include "dsp/library/CVNTargetClones.h"

#include <cmath>
#include <numbers>

namespace
{
    constexpr double pi = std::numbers::pi;

    // Types 0, 1, 4, 5 and 6 keep their frequency below Nyquist.
    constexpr double frequencyLimit = 0.5 * 0.99;

    // Orders are used as whole numbers; negative, NaN and absurd orders design nothing
    // rather than running into an undefined conversion.
    unsigned wholeOrder (double order) noexcept
    {
        return (order >= 1.0 && order < 4294967296.0) ? static_cast<unsigned> (order) : 0u;
    }

    double decibelsToGain (double gainDb) noexcept
    {
        return std::exp (gainDb * std::numbers::ln10 / 20.0);
    }

    // Butterworth low-pass by the bilinear transform (high-pass: the low-pass at the
    // mirrored frequency with z -> -z). The gain is a resonance: it scales the damping
    // of every second-order section by 2^(-g / (6P)).
    unsigned designButterworth (CVNBiquadSection* s, double fs, double f, double gainDb, double order, bool highPass) noexcept
    {
        const unsigned n = wholeOrder (order);
        if (n == 0)
            return 0;

        f = std::fmin (f, fs * frequencyLimit);
        if (highPass)
            f = fs * 0.5 - f;

        const double k = std::tan (pi * f / fs);
        const double k2 = k * k;
        const unsigned pairs = n / 2;
        const double t = (gainDb == 0.0 || pairs == 0) ? 1.0
                                                       : 1.0 / std::pow (std::pow (2.0, gainDb / 3.0), 1.0 / (2.0 * pairs));
        unsigned count = 0;

        for (unsigned m = 1; m <= pairs; ++m)
        {
            const double theta = (2.0 * m + n - 1.0) * pi / (2.0 * n);
            const double damping = 2.0 * t * k * std::cos (theta);
            s[count++] = { k2, 2.0 * k2, k2, 1.0 + k2 - damping, 2.0 * k2 - 2.0, 1.0 + k2 + damping };
        }

        if ((n & 1u) != 0)
        {
            const double p = (1.0 - k) / (1.0 + k);
            const double b = (1.0 - p) * 0.5;
            s[count++] = { b, b, 0.0, 1.0, -p, 0.0 };
        }

        if (highPass)
            for (unsigned i = 0; i < count; ++i)
            {
                s[i].b1 = -s[i].b1;
                s[i].a1 = -s[i].a1;
            }

        return count;
    }

    // Audio EQ Cookbook (R. Bristow-Johnson) shelves with the slope S in q.
    unsigned designShelf (CVNBiquadSection* s, double fs, double f, double gainDb, double q, bool high) noexcept
    {
        if (gainDb == 0.0)
        {
            s[0] = {};
            return 1;
        }

        f = std::fmin (f, fs * frequencyLimit);
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w0 = 2.0 * pi * f / fs;
        const double cw = std::cos (w0);
        // The steepest slope for which the square root below stays real.
        const double slope = std::fmin (q, (A * A + 1.0) / ((A - 1.0) * (A - 1.0)));
        const double beta = 2.0 * std::sqrt (A) * std::sin (w0) / 2.0
                            * std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);

        if (! high)
            s[0] = { A * ((A + 1.0) - (A - 1.0) * cw + beta),
                     2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                     A * ((A + 1.0) - (A - 1.0) * cw - beta),
                     (A + 1.0) + (A - 1.0) * cw + beta,
                     -2.0 * ((A - 1.0) + (A + 1.0) * cw),
                     (A + 1.0) + (A - 1.0) * cw - beta };
        else
            s[0] = { A * ((A + 1.0) + (A - 1.0) * cw + beta),
                     -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                     A * ((A + 1.0) + (A - 1.0) * cw - beta),
                     (A + 1.0) - (A - 1.0) * cw + beta,
                     2.0 * ((A - 1.0) - (A + 1.0) * cw),
                     (A + 1.0) - (A - 1.0) * cw - beta };
        return 1;
    }

    // The remaining cookbook sections; f is used as given except for the peaking filter.
    unsigned designSecondOrder (CVNBiquadSection* s, double fs, double f, double gainDb, double q, int type) noexcept
    {
        if (type == CVNBiquadPeaking)
            f = std::fmin (f, fs * frequencyLimit);

        const double w0 = 2.0 * pi * f / fs;
        const double cw = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * q);

        switch (type)
        {
            case CVNBiquadPeaking:
            {
                const double A = std::pow (10.0, gainDb / 40.0);
                s[0] = { 1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A };
                return 1;
            }
            case CVNBiquadBandPass:
            {
                const double G = decibelsToGain (gainDb);
                s[0] = { G * alpha, 0.0, -G * alpha, 1.0 + alpha, -2.0 * cw, 1.0 - alpha };
                return 1;
            }
            case CVNBiquadLowPass:
                s[0] = { (1.0 - cw) * 0.5, 1.0 - cw, (1.0 - cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha };
                return 1;
            case CVNBiquadHighPass:
                s[0] = { (1.0 + cw) * 0.5, -(1.0 + cw), (1.0 + cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha };
                return 1;
            case CVNBiquadNotch:
                s[0] = { 1.0, -2.0 * cw, 1.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha };
                return 1;
            default:
                return 0;
        }
    }

    unsigned designUninverted (CVNBiquadSection* s, double fs, double f, double gainDb, double q, double order, int type) noexcept
    {
        switch (static_cast<unsigned> (type))
        {
            case CVNBiquadButterworthLowPass:
            case CVNBiquadButterworthHighPass:
                return designButterworth (s, fs, f, gainDb, order, type == CVNBiquadButterworthHighPass);

            case CVNBiquadLinkwitzRileyLowPass:
            case CVNBiquadLinkwitzRileyHighPass:
            {
                const bool high = type == CVNBiquadLinkwitzRileyHighPass;
                if (order == 2.0)
                    return designSecondOrder (s, fs, f, 0.0, 0.5, high ? CVNBiquadHighPass : CVNBiquadLowPass);

                // The same Butterworth cascade twice.
                const unsigned c = designButterworth (s, fs, f, gainDb, order * 0.5, high);
                for (unsigned i = 0; i < c; ++i)
                    s[c + i] = s[i];
                return 2 * c;
            }

            case CVNBiquadLowShelf:
            case CVNBiquadHighShelf:
                return designShelf (s, fs, f, gainDb, q, type == CVNBiquadHighShelf);

            case CVNBiquadAllPass:
            {
                // First order, no prewarping: -1 at 0 Hz, +1 at Nyquist.
                const double c = fs / (pi * f);
                s[0] = { c - 1.0, -(c + 1.0), 0.0, c + 1.0, 1.0 - c, 0.0 };
                return 1;
            }

            case CVNBiquadGain:
                s[0] = { decibelsToGain (gainDb), 0.0, 0.0, 1.0, 0.0, 0.0 };
                return 1;

            case CVNBiquadPeaking:
            case CVNBiquadBandPass:
            case CVNBiquadLowPass:
            case CVNBiquadHighPass:
            case CVNBiquadNotch:
                return designSecondOrder (s, fs, f, gainDb, q, type);

            default:
                return 0;
        }
    }
}

unsigned designBiquadSections (CVNBiquadSection* sections, double sampleRate, double frequency,
                               double gainDb, double q, double order, int type, bool invert) noexcept
{
    const unsigned count = designUninverted (sections, sampleRate, frequency, gainDb, q, order, type);

    if (invert && count > 0)
    {
        sections[0].b0 = -sections[0].b0;
        sections[0].b1 = -sections[0].b1;
        sections[0].b2 = -sections[0].b2;
    }
    return count;
}

unsigned designBiquadSectionCount (double order, int type) noexcept
{
    const auto butterworth = [] (double o) { const unsigned n = wholeOrder (o); return n / 2 + (n & 1u); };

    switch (static_cast<unsigned> (type))
    {
        case CVNBiquadButterworthLowPass:
        case CVNBiquadButterworthHighPass:
            return butterworth (order);
        case CVNBiquadLinkwitzRileyLowPass:
        case CVNBiquadLinkwitzRileyHighPass:
            return order == 2.0 ? 1u : 2u * butterworth (order * 0.5);
        default:
            return static_cast<unsigned> (type) <= CVNBiquadNotch ? 1u : 0u;
    }
}

namespace
{
    // The second pass of the block designs: the cosines in a1 and the sines in a2 become
    // the coefficients with the same operations, in the same order, as designSecondOrder
    // (its divisions, the bulk of the work, four wide where the processor has them). b1 is
    // 2 b0 (or -2 b0) exactly: halving before the division only moves the exponent.
    CVN_TARGET_CLONES void passFromSineCosine (double* __restrict b0, double* __restrict b1, double* __restrict b2,
                                               double* __restrict a1, double* __restrict a2, const double* __restrict q,
                                               unsigned n, bool highPass) noexcept;

    void passFromSineCosine (double* __restrict b0, double* __restrict b1, double* __restrict b2, double* __restrict a1,
                             double* __restrict a2, const double* __restrict q, unsigned n, bool highPass) noexcept
    {
        // The high-pass's signs: (1 + cos) and -2 b, both exact flips of the low-pass's.
        const double sign = highPass ? -1.0 : 1.0;
        for (unsigned i = 0; i < n; ++i)
        {
            const double cw = a1[i];
            const double alpha = a2[i] / (2.0 * q[i]);
            const double a0 = 1.0 + alpha;
            const double b = (1.0 - sign * cw) * 0.5 / a0;
            b0[i] = b;
            b1[i] = 2.0 * sign * b;
            b2[i] = b;
            a1[i] = -2.0 * cw / a0;
            a2[i] = (1.0 - alpha) / a0;
        }
    }

    void angles (double* __restrict w, double sampleRate, const double* __restrict frequency, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            w[i] = 2.0 * pi * frequency[i] / sampleRate;
    }

    // cos and sin of w in 0 .. pi through y = w - pi / 2 (pi / 2 in two parts, so y is
    // exact to the last bits): cos w = -sin y, sin w = cos y, their Taylor series on
    // |y| <= pi / 2 to y^21 and y^22 (truncation under 1e-18). Absolute error about one
    // unit in the last place of 1. Angles outside 0 .. pi (or NaN) take the library's.
    CVN_TARGET_CLONES void sineCosine (double* __restrict c, double* __restrict s, const double* __restrict w, unsigned n) noexcept;

    void sineCosine (double* __restrict c, double* __restrict s, const double* __restrict w, unsigned n) noexcept
    {
        constexpr double halfPiHigh = 1.5707963267948966, halfPiLow = 6.123233995736766e-17;
        for (unsigned i = 0; i < n; ++i)
        {
            const double y = (w[i] - halfPiHigh) - halfPiLow;
            const double z = y * y;
            double ps = 1.0 / 51090942171709440000.0;
            ps = ps * z - 1.0 / 121645100408832000.0;
            ps = ps * z + 1.0 / 355687428096000.0;
            ps = ps * z - 1.0 / 1307674368000.0;
            ps = ps * z + 1.0 / 6227020800.0;
            ps = ps * z - 1.0 / 39916800.0;
            ps = ps * z + 1.0 / 362880.0;
            ps = ps * z - 1.0 / 5040.0;
            ps = ps * z + 1.0 / 120.0;
            ps = ps * z - 1.0 / 6.0;
            double pc = -1.0 / 1124000727777607680000.0;
            pc = pc * z + 1.0 / 2432902008176640000.0;
            pc = pc * z - 1.0 / 6402373705728000.0;
            pc = pc * z + 1.0 / 20922789888000.0;
            pc = pc * z - 1.0 / 87178291200.0;
            pc = pc * z + 1.0 / 479001600.0;
            pc = pc * z - 1.0 / 3628800.0;
            pc = pc * z + 1.0 / 40320.0;
            pc = pc * z - 1.0 / 720.0;
            pc = pc * z + 1.0 / 24.0;
            c[i] = -(y + y * z * ps);
            s[i] = 1.0 - 0.5 * z + z * z * pc;
        }
        for (unsigned i = 0; i < n; ++i)
            if (! (w[i] >= 0.0 && w[i] <= pi))
            {
                c[i] = std::cos (w[i]);
                s[i] = std::sin (w[i]);
            }
    }
}

void designBiquadPassBlock (double* __restrict b0, double* __restrict b1, double* __restrict b2, double* __restrict a1,
                            double* __restrict a2, double sampleRate, const double* __restrict frequency,
                            const double* __restrict q, unsigned n, bool highPass) noexcept
{
    for (unsigned i = 0; i < n; ++i)
    {
        if (i > 0 && frequency[i] == frequency[i - 1])
        {
            a1[i] = a1[i - 1];
            a2[i] = a2[i - 1];
            continue;
        }
        const double w0 = 2.0 * pi * frequency[i] / sampleRate;
        a1[i] = std::cos (w0);
        a2[i] = std::sin (w0);
    }
    passFromSineCosine (b0, b1, b2, a1, a2, q, n, highPass);
}

void designBiquadPassGlide (double* __restrict b0, double* __restrict b1, double* __restrict b2, double* __restrict a1,
                            double* __restrict a2, double sampleRate, const double* __restrict frequency,
                            const double* __restrict q, unsigned n, bool highPass) noexcept
{
    // b0 holds the angles until the second pass.
    angles (b0, sampleRate, frequency, n);
    sineCosine (a1, a2, b0, n);
    passFromSineCosine (b0, b1, b2, a1, a2, q, n, highPass);
}

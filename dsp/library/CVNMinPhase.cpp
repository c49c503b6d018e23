#include "dsp/library/CVNMinPhase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

    // Four doubles: two SSE2 registers in the baseline clone, one in the AVX2 clone. Casts
    // between the vector types reinterpret the bits.
    using Quad = double __attribute__ ((vector_size (32)));
    using QuadBits = uint64_t __attribute__ ((vector_size (32)));

    constexpr double largestReducedPhase = 400000.0;
    // pi / 2 in three parts; the first two have 33 significant bits, so n x part is exact
    // for the |n| < 2^20 the reduction sees.
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double piOver2Part1 = 1.57079632673412561417e+00;
    constexpr double piOver2Part2 = 6.07710050630396597660e-11;
    constexpr double piOver2Part2Tail = 2.02226624879595063154e-21;
    // Adding and taking away 1.5 x 2^52 rounds to the nearest integer and leaves it in
    // the low bits of the sum.
    constexpr double roundingShift = 6755399441055744.0;

    // exp x = 2^n x exp r with r = x - n ln 2 (ln 2 in two parts, the first of 32 bits),
    // exp r on the rational form of the classic kernel; |x| beyond 700 (or NaN) takes the
    // scalar call, so 2^n always goes straight into the exponent.
    constexpr double largestExponent = 700.0;
    constexpr double oneOverLn2 = 1.44269504088896338700e+00;
    constexpr double ln2Part1 = 6.93147180369123816490e-01;
    constexpr double ln2Part2 = 1.90821492927058770002e-10;
}

CVNMinPhase::CVNMinPhase (unsigned size, int modeIn)
    : mode (modeIn), N (powerOfTwoAtLeast (size)), half (N / 2),
      magnitude (N), zeros (N), workRe (N), workIm (N),
      forward (N), inverseComplex (N), inverseReal (N)
{
}

void CVNMinPhase::complexExponential (double* re, double* im, unsigned count) noexcept
{
    complexExponentialClones (re, im, count);
}

void CVNMinPhase::complexExponentialClones (double* re, double* im, unsigned count) noexcept
{
    unsigned k = 0;
    for (; k + 4 <= count; k += 4)
    {
        Quad e, p;
        std::memcpy (&e, re + k, sizeof e);
        std::memcpy (&p, im + k, sizeof p);

        const Quad shiftedExponent = e * oneOverLn2 + roundingShift;
        const Quad m = shiftedExponent - roundingShift;
        const Quad high = e - m * ln2Part1, low = m * ln2Part2;
        const Quad reduced = high - low;
        const Quad r2 = reduced * reduced;
        const Quad series = reduced
                            - r2 * (1.66666666666666019037e-01
                                    + r2 * (-2.77777777770155933842e-03
                                            + r2 * (6.61375632143793436117e-05
                                                    + r2 * (-1.65339022054652515390e-06 + r2 * 4.13813679705723846039e-08))));
        const Quad unscaled = 1.0 - ((low - (reduced * series) / (2.0 - series)) - high);
        const Quad a = (Quad) ((QuadBits) unscaled + ((QuadBits) shiftedExponent << 52));

        const Quad shifted = p * twoOverPi + roundingShift;
        const Quad n = shifted - roundingShift;
        const QuadBits quadrant = (QuadBits) shifted;

        // Two steps of the reduction: the head r - w and its tail.
        const Quad t = p - n * piOver2Part1;
        Quad w = n * piOver2Part2;
        const Quad r = t - w;
        w = n * piOver2Part2Tail - ((t - r) - w);
        const Quad x = r - w;
        const Quad y = (r - x) - w;

        // Sine and cosine of x + y (|x + y| <= pi / 4, y the tail) on the minimax
        // polynomials of the classic kernels. (Written out: a function returning a
        // vector would change the baseline clone's calling convention.)
        const Quad z = x * x, zz = z * z;
        const Quad rs = 8.33333333332248946124e-03 + z * (-1.98412698298579493134e-04 + z * 2.75573137070700676789e-06)
                        + z * zz * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10);
        const Quad v = z * x;
        const Quad s = x - ((z * (0.5 * y - v * rs) - y) - v * -1.66666666666666324348e-01);
        const Quad rc = z * (4.16666666666666019037e-02 + z * (-1.38888888888741095749e-03 + z * 2.48015872894767294178e-05))
                        + zz * zz * (-2.75573143513906633035e-07 + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11));
        const Quad hz = 0.5 * z;
        const Quad u = 1.0 - hz;
        const Quad c = u + (((1.0 - u) - hz) + (z * rc - x * y));
        // Quadrant q: sine = (s, c, -s, -c), cosine = (c, -s, -c, s).
        const QuadBits swap = (QuadBits) ((quadrant & 1) != 0);
        const QuadBits sb = (QuadBits) s, cb = (QuadBits) c;
        const Quad sn = (Quad) (((sb & ~swap) | (cb & swap)) ^ ((quadrant & 2) << 62));
        const Quad cs = (Quad) (((cb & ~swap) | (sb & swap)) ^ (((quadrant + 1) & 2) << 62));

        const Quad outRe = a * cs, outIm = a * sn;
        std::memcpy (re + k, &outRe, sizeof outRe);
        std::memcpy (im + k, &outIm, sizeof outIm);

        // Out of the reductions' ranges (or NaN): those lanes again, on the scalar calls.
        const QuadBits mask = { 0x7fffffffffffffffull, 0x7fffffffffffffffull, 0x7fffffffffffffffull, 0x7fffffffffffffffull };
        const Quad absoluteP = (Quad) ((QuadBits) p & mask), absoluteE = (Quad) ((QuadBits) e & mask);
        const QuadBits outside = (QuadBits) (absoluteP > largestReducedPhase) | (QuadBits) (absoluteP != absoluteP)
                                 | (QuadBits) (absoluteE > largestExponent) | (QuadBits) (absoluteE != absoluteE);
        if ((outside[0] | outside[1] | outside[2] | outside[3]) != 0)
            for (unsigned j = 0; j < 4; ++j)
                if (outside[j] != 0)
                {
                    const double scalar = std::exp (e[j]);
                    re[k + j] = scalar * std::cos (p[j]);
                    im[k + j] = scalar * std::sin (p[j]);
                }
    }
    for (; k < count; ++k)
    {
        const double a = std::exp (re[k]), p = im[k];
        re[k] = a * std::cos (p);
        im[k] = a * std::sin (p);
    }
}

void CVNMinPhase::compute (double* dst, bool isDecibels) noexcept
{
    double* m = magnitude.data();

    if (mode != 0)
    {
        if (isDecibels)
            for (unsigned k = 0; k < half; ++k)
                m[k] = std::exp (m[k] * ln10Over20);

        // Even spectrum over N bins.
        for (unsigned k = 1; k < half; ++k)
            m[N - k] = m[k];
        m[half] = m[half - 1];

        inverseComplex (m, zeros.data(), workRe.data(), workIm.data());

        // Zero-phase response, centred at N / 2.
        std::copy (workRe.data() + half, workRe.data() + N, dst);
        std::copy (workRe.data(), workRe.data() + half, dst + half);
        return;
    }

    // Log magnitude of the even spectrum, whose value at N / 2 repeats the last bin's.
    for (unsigned k = 0; k < half; ++k)
        m[k] = isDecibels ? m[k] * ln10Over20 : std::log (m[k]);
    m[half] = m[half - 1];

    // The real cepstrum: the spectrum is real and even, so the inverse real transform
    // of its lower half (the Nyquist value in the packed place) gives it at half the cost
    // of a complex transform.
    // zeros stays zero but for the packed Nyquist place, which is cleared again.
    double* c = workRe.data();
    zeros[0] = m[half];
    inverseReal (m, zeros.data(), c);
    zeros[0] = 0.0;

    // Fold the real cepstrum onto positive quefrencies.
    for (unsigned k = 1; k < half; ++k)
        c[k] *= 2.0;
    std::fill (c + half, c + N, 0.0);

    double* re = workIm.data();
    double* im = workIm.data() + half;
    forward (c, re, im);

    // The packed pair (zero frequency, Nyquist) is real: no phase.
    const double nyquist = std::exp (im[0]);
    im[0] = 0.0;
    complexExponentialClones (re, im, half);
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

/*
 * Checks the design that turns a half spectrum of magnitudes into an impulse response, first on
 * inputs with a known outcome, then against the same design worked in long double. A test supplies
 * size / 2 bins, linear or in decibels, and gets size samples back; the second constructor
 * argument is 0 for minimum phase and 1 for the zero-phase response. The reference goes from
 * decibels to cepstrum, to phase, to samples through three passes of one DFT. The complex
 * exponential is also tested alone, on paired arrays it overwrites.
 */
#include "dsp/library/CVNMinPhase.h"
#include "dsp/library/vCVN_FFT.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

TEST (CVNMinPhase, FlatMagnitudeGivesAUnitImpulse)
{
    CVNMinPhase mp (256, 0);
    std::vector<double> mag (mp.getHalf(), 1.0), out (mp.getSize());
    mp.fromLinearMagnitude (mag.data(), out.data());
    EXPECT_NEAR (out[0], 1.0, 1e-12);
    for (unsigned i = 1; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.0, 1e-12);
}

TEST (CVNMinPhase, KeepsTheMagnitudeAndPutsEnergyUpFront)
{
    // A low-pass magnitude: the minimum-phase response must have (nearly) that
    // magnitude and more early energy than any other phase, here the zero-phase one.
    const unsigned n = 1024;
    CVNMinPhase mp (n, 0), zp (n, 1);
    std::vector<double> mag (n / 2), minimum (n), zero (n);
    // Flat up to about bin 40, then steeply down: 0.707 at k = 40 and 0.062 at k = 80.
    for (unsigned k = 0; k < n / 2; ++k)
        mag[k] = 1.0 / std::sqrt (1.0 + std::pow (k / 40.0, 8.0));
    mp.fromLinearMagnitude (mag.data(), minimum.data());
    std::copy (mag.begin(), mag.end(), zp.getMagnitude());
    // The flag tells how to read the bins already written: false for linear gains, true for
    // decibels.
    zp.compute (zero.data(), false);

    vCVN_FFT::Fwd_RtoC<double> fft (n);
    std::vector<double> re (n / 2), im (n / 2);
    fft (minimum.data(), re.data(), im.data());
    for (unsigned k = 1; k < n / 2; k += 17)
        EXPECT_NEAR (std::hypot (re[k], im[k]), mag[k], 1e-3 + 0.01 * mag[k]) << k;

    // The zero-phase response peaks at sample 512, so its first 32 samples hold little energy,
    // while the minimum-phase one starts at sample 0.
    double eMin = 0, eZero = 0;
    for (unsigned i = 0; i < 32; ++i)
    {
        eMin += minimum[i] * minimum[i];
        eZero += zero[i] * zero[i];
    }
    EXPECT_GT (eMin, eZero);

    // Zero phase is symmetric around N/2.
    for (unsigned i = 1; i < 100; ++i)
        EXPECT_NEAR (zero[n / 2 + i], zero[n / 2 - i], 1e-12);
}

TEST (CVNMinPhase, DecibelInputEqualsLinear)
{
    CVNMinPhase a (128, 0), b (128, 0);
    std::vector<double> outA (128), outB (128);
    for (unsigned k = 0; k < 64; ++k)
    {
        // Falls to -18.9 dB at k = 63, a linear gain of about 0.113.
        const double db = -0.3 * k;
        a.getMagnitude()[k] = db;
        b.getMagnitude()[k] = std::pow (10.0, db / 20.0);
    }
    a.compute (outA.data(), true);
    b.compute (outB.data(), false);
    for (unsigned i = 0; i < 128; ++i)
        EXPECT_NEAR (outA[i], outB[i], 1e-12);
}

namespace
{
    using LongComplex = std::complex<long double>;

    // An iterative radix-2 DFT in long double (sign -1 forward, +1 inverse, unscaled),
    // with every twiddle from its own cosl / sinl: the reference the double design is held to.
    void longDoubleDft (std::vector<LongComplex>& x, int sign)
    {
        const size_t n = x.size();
        // Puts the input in bit-reversed order, which needs a power-of-two length. j counts up
        // from the top bit: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j keeps
        // a pair from being swapped back.
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j |= bit;
            if (i < j)
                std::swap (x[i], x[j]);
        }
        const long double pi = 3.141592653589793238462643383279502884L;
        // Each pass joins neighbouring transforms of len / 2 points into one of len points, so the
        // order of the passes matters. For len = 4, k = 1 and sign = -1 the angle is -pi / 2 and
        // the twiddle -i.
        for (size_t len = 2; len <= n; len <<= 1)
            for (size_t i = 0; i < n; i += len)
                for (size_t k = 0; k < len / 2; ++k)
                {
                    const long double a = sign * 2.0L * pi * (long double) k / (long double) len;
                    const LongComplex w (cosl (a), sinl (a));
                    const LongComplex u = x[i + k], v = x[i + k + len / 2] * w;
                    x[i + k] = u + v;
                    x[i + k + len / 2] = u - v;
                }
    }

    // The minimum-phase design by the real cepstrum, worked in long double throughout.
    std::vector<long double> referenceMinimumPhase (const std::vector<double>& decibels)
    {
        const size_t half = decibels.size(), n = 2 * half;
        // Decibels to natural logarithms: 20 dB becomes ln 10, about 2.3026.
        const long double ln10Over20 = 2.302585092994045684017991454684364208L / 20.0L;
        std::vector<LongComplex> x (n);
        for (size_t k = 0; k < half; ++k)
            x[k] = (long double) decibels[k] * ln10Over20;
        // The input has no bin at N / 2, so the last one given is repeated there. The mirroring
        // below then makes the spectrum even, and its cepstrum real.
        x[half] = x[half - 1];
        for (size_t k = 1; k < half; ++k)
            x[n - k] = x[k];
        longDoubleDft (x, 1);
        // Folds the cepstrum onto its first half: sample 0 stays, 1 to half - 1 double, and the
        // rest become 0. For n = 4 the weights are 1, 2, 0, 0. The next transform then yields the
        // log magnitude as real part and the minimum phase as imaginary part. Dividing by n makes
        // up for the unscaled DFT.
        for (size_t k = 0; k < n; ++k)
            x[k] = k == 0 ? x[k].real() / (long double) n
                          : (k < half ? 2.0L * x[k].real() / (long double) n : 0.0L);
        longDoubleDft (x, -1);
        for (size_t k = 0; k <= half; ++k)
        {
            const long double a = expl (x[k].real());
            // A real response needs real values at bins 0 and N / 2, so any rounding residue in
            // their phase is dropped.
            const long double p = k == 0 || k == half ? 0.0L : x[k].imag();
            x[k] = LongComplex (a * cosl (p), a * sinl (p));
        }
        // Conjugate symmetry makes the inverse transform real, so taking only the real part below
        // loses nothing but rounding.
        for (size_t k = 1; k < half; ++k)
            x[n - k] = std::conj (x[k]);
        longDoubleDft (x, 1);
        std::vector<long double> h (n);
        for (size_t k = 0; k < n; ++k)
            h[k] = x[k].real() / (long double) n;
        return h;
    }
}

TEST (CVNMinPhase, MinimumPhaseDesignAgreesWithALongDoubleDesign)
{
    struct Case
    {
        const char* name;
        unsigned size;
        double (*decibels) (unsigned k, unsigned half);
    };
    const Case cases[] = {
        { "tape-like bell and roll-off", 4096,
          [] (unsigned k, unsigned half) {
              // The floor of 10 keeps bin 0 away from log (0); with 2048 bins, bin 1 is already at
              // 11.7.
              const double f = std::max (24000.0 * k / half, 10.0);
              return 4.0 * std::sin (std::log (f)) - 9.0 / (1.0 + std::exp (-(f - 12000.0) / 1500.0));
          } },
        { "steep low-pass to -90 dB", 4096,
          [] (unsigned k, unsigned half) { return -90.0 / (1.0 + std::exp (-(double (k) - 0.3 * half) / 3.0)); } },
        { "rough: a different gain on every bin", 1024,
          [] (unsigned k, unsigned) { return 12.0 * std::sin (double (k) * k * 0.7311); } },
        { "both limits, +-300 dB", 1024,
          [] (unsigned k, unsigned half) { return k < half / 3 ? 300.0 : (k < half / 2 ? -300.0 : 20.0); } },
        { "small", 256, [] (unsigned k, unsigned) { return 0.25 * std::cos (k * 0.05); } },
        { "four points", 4, [] (unsigned k, unsigned) { return k == 0 ? -6.0 : 3.0; } },
        { "two points", 2, [] (unsigned, unsigned) { return -20.0; } },
    };
    for (const auto& c : cases)
    {
        CVNMinPhase design (c.size, 0);
        const unsigned half = design.getHalf();
        std::vector<double> db (half), out (c.size);
        for (unsigned k = 0; k < half; ++k)
            db[k] = c.decibels (k, half);
        std::copy (db.begin(), db.end(), design.getMagnitude());
        design.compute (out.data(), true);

        const auto reference = referenceMinimumPhase (db);
        // The error is held against the peak, not against each sample, because a tiny sample
        // carries rounding from the large terms that cancel in it. For 4096 points the bound is
        // about 2.1e-14 of the peak.
        long double peak = 0, worst = 0;
        for (unsigned i = 0; i < c.size; ++i)
        {
            peak = std::max (peak, fabsl (reference[i]));
            worst = std::max (worst, fabsl ((long double) out[i] - reference[i]));
        }
        // A few units of double rounding per stage of the transforms, relative to the peak.
        const long double bound = 8.0L * std::log2 (double (c.size)) * DBL_EPSILON * peak;
        EXPECT_LE (worst, bound) << c.name << ": " << double (worst / peak) << " of the peak";
    }
}

TEST (CVNMinPhase, ComplexExponentialAgreesWithLongDouble)
{
    // Phases over every quadrant, right at and next to multiples of pi / 2, far out, past
    // the vector reduction's range and not finite; real parts from tiny to past the vector
    // range; lengths that leave a tail.
    std::vector<double> phases;
    for (int i = -40; i <= 40; ++i)
        phases.push_back (i * 0.0413);
    for (int q = -8; q <= 8; ++q)
        for (const double d : { -1e-9, 0.0, 1e-12 })
            phases.push_back (q * 1.5707963267948966 + d);
    // 355 and 103993 lie very close to 113 pi and 33102 pi, so nearly all leading digits cancel
    // when the phase is reduced.
    for (const double p : { 1e-300, -0.0, 355.0, 103993.0, 399999.9, -250000.123, 400001.0, 1e7, -3e15 })
        phases.push_back (p);
    // The two values near 0.34657 sit on either side of ln 2 / 2 in size, where rounding x / ln 2
    // to a whole number changes from 0 to 1.
    const std::vector<double> logMagnitudes { 0.0, 1e-17, -0.34657359, 0.34657360, 1.0, -2.5, 20.0, -34.5, 34.5,
                                              345.6789, -699.9, 699.9, 700.1, -700.1, 1e-300, -7e-5 };
    std::vector<double> re, im;
    // Each phase takes every third log magnitude, starting at k % 3, so three phases in a row
    // cover the whole list at a third of the pairs.
    for (size_t k = 0; k < phases.size(); ++k)
        for (size_t j = k % 3; j < logMagnitudes.size(); j += 3)
        {
            re.push_back (logMagnitudes[j]);
            im.push_back (phases[k]);
        }
    const size_t finite = re.size();
    for (const double v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        re.push_back (0.5);
        im.push_back (v);
        re.push_back (std::numeric_limits<double>::quiet_NaN());
        im.push_back (0.5);
    }
    const size_t specials = re.size();
    re.push_back (1.0); // the tail
    im.push_back (1.0);
    // A length divisible by 4 would leave no tail, so one more pair is added then. The lists above
    // give 752 finite pairs, 756 with the specials and 757 with the tail.
    if (re.size() % 4 == 0)
    {
        re.push_back (-1.0);
        im.push_back (2.0);
    }

    // The call works in place, log magnitude to real part and phase to imaginary part, so the
    // expected values need copies of the inputs.
    const std::vector<double> inRe (re), inIm (im);
    CVNMinPhase::complexExponential (re.data(), im.data(), unsigned (re.size()));

    for (size_t k = 0; k < re.size(); ++k)
    {
        if (k >= finite && k < specials)
        {
            // One input that is not finite must turn both outputs into NaN, whichever of the two
            // it is.
            EXPECT_TRUE (std::isnan (re[k]) && std::isnan (im[k])) << inRe[k] << " " << inIm[k];
            continue;
        }
        const long double p = inIm[k], a = expl ((long double) inRe[k]);
        // Relative to the magnitude, not to each part: near multiples of pi / 2 one part is almost
        // 0 and a bound relative to it would be far too tight.
        const long double bound = 3.0L * DBL_EPSILON * a;
        EXPECT_LE (fabsl (re[k] - a * cosl (p)), bound) << "cos " << inRe[k] << " " << inIm[k];
        EXPECT_LE (fabsl (im[k] - a * sinl (p)), bound) << "sin " << inRe[k] << " " << inIm[k];
    }
}

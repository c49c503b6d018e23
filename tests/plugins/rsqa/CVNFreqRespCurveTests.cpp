// The filter display's ladder models against a reference written out here in double
// precision: the skirt forms from their formulas and the resonance's peaking section from
// the cookbook's transfer function evaluated on the unit circle.

#include "plugins/rsqa/CVNFreqRespCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
    // Half of this rate is 80000 Hz, just above the grid's top frequency of 79621.4 Hz.
    constexpr double displayRate = 160000.0;

    // Points are evenly spaced in log frequency, each a constant factor above the last, and i / (n
    // - 1) puts the last one on the top frequency.
    std::vector<float> logGrid (unsigned n = 274)
    {
        std::vector<float> f (n);
        for (unsigned i = 0; i < n; ++i)
            f[i] = (float) (5.0238 * std::pow (79621.4 / 5.0238, (double) i / (n - 1)));
        return f;
    }

    // The values derived from slope and resonance: h is the resonance shape the others build on, l
    // the factor that shifts the cutoff, q and G the peaking section's Q and gain in dB, and c the
    // skirt's exponent.
    struct Shape
    {
        double h, l, q, c, G;
    };

    Shape shapeOf (double slope, double resonance)
    {
        const double a = std::abs (resonance);
        // Only the size of the resonance enters here, so +24 and -24 share h = 0.8068 and the same
        // shift. The sign matters for K and for the sign of G.
        const double h = (((9.659112e-07 * a - 8.426849e-05) * a + 0.001821032) * a + 0.025097676) * a;
        const double l = std::exp (-1.7779986 * h) * 0.13271743 + 1.4758761;
        const double t = std::sin (std::numbers::pi / 2 * h);
        const double m = std::exp (1.5021436 * h) * 0.57080984 + std::exp (14.598913 * h) * 1.6996089e-06;
        // The cubed sine below moves q from K at h = 0 towards m at h = 1, so small resonances
        // stay close to K.
        const double K = resonance >= 0 ? 0.17274345 : 0.3454869;
        // Both forms give 0 at slope 0, so the exponent has no step there. Slope -1 gives 2 * (25
        // - 1) / 6 = 8, and a positive slope gives a negative exponent, 0.6 becoming -2.4.
        const double c = slope > 0 ? -4 * slope : 2 * (std::pow (25.0, -slope) - 1) / 6;
        // This is the level in dB of the first-order skirt at the unshifted cutoff. Raised to c it
        // loses -c * w dB there, which the peak gives back in proportion to a / 24. For slope -1
        // and resonance 24, w is about -1.584, so G = 8 * 1.584 + 24 = 36.67. A negative c would
        // make the term negative, hence the limit at 0.
        const double w = 20 * std::log10 (1 / std::sqrt (1 + 1 / (l * l)));
        const double G = resonance == 0 ? 0 : std::copysign (std::max (-c * w, 0.0) * std::min (a / 24, 1.0) + a, resonance);
        return { h, l, t * t * t * (m - K) + K, c, G };
    }

    /** |H| of the cookbook peaking section at f. */
    double peaking (double f, double f0, double gainDb, double q)
    {
        // A is the square root of the linear gain, hence the division by 40: at the centre the
        // section reaches A * A. The centre is held below half the rate, where sin (w0) would
        // otherwise vanish.
        const double A = std::pow (10.0, gainDb / 40), w0 = 2 * std::numbers::pi * std::min (f0, 0.99 * displayRate / 2) / displayRate;
        const double alpha = std::sin (w0) / (2 * q);
        const std::complex<double> z1 = std::polar (1.0, -2 * std::numbers::pi * f / displayRate), z2 = z1 * z1;
        const auto num = (1 + alpha * A) - 2 * std::cos (w0) * z1 + (1 - alpha * A) * z2;
        const auto den = (1 + alpha / A) - 2 * std::cos (w0) * z1 + (1 - alpha / A) * z2;
        return std::abs (num / den);
    }

    double reference (double f, double fc, double slope, double resonance, bool highPass)
    {
        const auto s = shapeOf (slope, resonance);
        // The shift goes up for a low-pass and down for a high-pass, so in either case a falling
        // skirt's ratio at fc is 1 / l.
        const double fcE = highPass ? fc / s.l : fc * s.l;
        // A positive slope acts on the opposite side: a low-pass with slope above 0 uses the
        // first-order high-pass term and so lifts the highs.
        const bool inverted = slope <= 0 ? highPass : ! highPass;
        const double ratio = inverted ? fcE / f : f / fcE;
        const double base = 1 / std::sqrt (1 + ratio * ratio);
        // sin (phi) equals base in both cases, so base * sin (phi) and base * cos (phi) are the
        // real and imaginary parts of the first-order response, up to the sign of the phase.
        const double phi = inverted ? std::atan2 (f, fcE) : std::atan2 (fcE, f);
        double mag;
        // Three forms follow. A positive slope boosts by |1 + H| to the power -c, at most 2^2.4 or
        // 14.5 dB for slope 0.6. Below c = 1 the skirt mixes the dry signal with H and levels off
        // at 1 - c: slope -0.3 gives c = 0.54 and a floor near -6.8 dB. From c = 1 on it is a pure
        // power of base, and the two forms meet there because both equal base.
        if (slope > 0)
            mag = std::pow (std::abs (std::complex<double> (1 + base * std::sin (phi), base * std::cos (phi))), -s.c);
        else if (s.c < 1)
            mag = std::abs (std::complex<double> ((1 - s.c) + s.c * base * std::sin (phi), s.c * base * std::cos (phi)));
        else
            mag = std::pow (base, s.c);
        // The peak sits on the unshifted cutoff fc, not on fcE.
        return s.G == 0 ? mag : mag * peaking (f, fc, s.G, s.q);
    }
}

TEST (CVNFreqRespCurve, FlatWithoutSlopeOrResonance)
{
    const auto f = logGrid();
    for (const bool highPass : { false, true })
        for (const float cutoff : { 20.0f, 125.0f, 4000.0f, 20000.0f })
        {
            CVNFreqRespCurve model (f.data(), (unsigned) f.size(), (float) displayRate);
            model.highPass = highPass;
            model.cutoff = cutoff;
            model.update();
            // Exact zeros are expected: 25 to the power 0 is 1, so the exponent vanishes, and
            // without resonance no peak is added.
            EXPECT_EQ (model.exponent, 0.0f);
            EXPECT_EQ (model.peakGain, 0.0f);
            for (unsigned i = 0; i < f.size(); ++i)
                ASSERT_NEAR (model.output[i], 1.0f, 1e-6f) << highPass << " " << cutoff << " at " << f[i];
        }
}

TEST (CVNFreqRespCurve, TheResonanceShapeAndPeak)
{
    const auto f = logGrid();
    struct Case
    {
        float slope, resonance;
        float c, h, l, q, G;
    };
    // Each row is slope and resonance, then the expected c, h, l, q and G. The fixed figures also
    // pin the reference formulas, since the model is compared with both.
    const Case cases[] = {
        { -1.0f, 0.0f, 8.0f, 0.0f, 1.6085935f, 0.17274345f, 0.0f },
        { 0.0f, 24.0f, 0.0f, 0.8067972f, 1.5074945f, 1.882019f, 24.0f },
        { -1.0f, 24.0f, 8.0f, 0.8067972f, 1.5074945f, 1.882019f, 36.669876f },
        { 0.0f, 12.0f, 0.0f, 0.43781f, 1.53681f, 0.4106366f, 12.0f },
        { 0.0f, -24.0f, 0.0f, 0.8067972f, 1.5074945f, 1.9046353f, -24.0f },
    };
    for (const auto& c : cases)
    {
        CVNFreqRespCurve model (f.data(), (unsigned) f.size(), (float) displayRate);
        model.slope = c.slope;
        model.resonance = c.resonance;
        model.update();
        const auto s = shapeOf (c.slope, c.resonance);
        EXPECT_NEAR (model.exponent, c.c, 1e-5f) << c.slope << " " << c.resonance;
        EXPECT_NEAR (model.shape, s.h, 1e-5) << c.slope << " " << c.resonance;
        EXPECT_NEAR (model.shift, s.l, 1e-5) << c.slope << " " << c.resonance;
        EXPECT_NEAR (model.peakQ, s.q, 1e-4) << c.slope << " " << c.resonance;
        EXPECT_NEAR (model.peakGain, s.G, 1e-3) << c.slope << " " << c.resonance;
        // The figures.
        EXPECT_NEAR (model.shape, c.h, 1e-4f);
        EXPECT_NEAR (model.shift, c.l, 1e-4f);
        EXPECT_NEAR (model.peakGain, c.G, 1e-3f);
        EXPECT_NEAR (model.peakQ, c.q, 1e-3f);
    }
}

TEST (CVNFreqRespCurve, ResponsesMatchTheReference)
{
    const auto f = logGrid();
    struct Case
    {
        float cutoff, slope, resonance;
        bool highPass;
    };
    // The slopes reach every skirt form: -0.3 the mix, 0.6 and 0.4 the boost, -0.7 and -1 the pure
    // power, and 0 leaves the peak alone.
    const Case cases[] = {
        { 4000, -1, 0, false },  { 125, -1, 0, true },      { 1000, -0.3f, 0, false }, { 1000, -0.3f, 0, true },
        { 2000, 0.6f, 0, false }, { 300, 0.6f, 0, true },   { 4000, 0, 24, false },    { 125, 0, -24, true },
        { 4000, -1, 24, false }, { 125, -1, 12, true },     { 800, 0.4f, -9, false },  { 20000, -0.7f, 18, false },
        { 20, -0.7f, 18, true },
    };
    for (const auto& c : cases)
    {
        CVNFreqRespCurve model (f.data(), (unsigned) f.size(), (float) displayRate);
        model.cutoff = c.cutoff;
        model.slope = c.slope;
        model.resonance = c.resonance;
        model.highPass = c.highPass;
        model.update();
        for (unsigned i = 0; i < f.size(); ++i)
        {
            const auto want = reference (f[i], c.cutoff, c.slope, c.resonance, c.highPass);
            // Within 0.01 dB, or far below the display's -96 dB floor.
            if (want > 1e-6)
            {
                ASSERT_NEAR (20 * std::log10 (model.output[i]), 20 * std::log10 (want), 0.01)
                    << c.cutoff << " " << c.slope << " " << c.resonance << " " << c.highPass << " at " << f[i];
            }
            else
            {
                ASSERT_LT (model.output[i], 2e-6f);
            }
        }
    }

    // Slope -1 is the first-order skirt to the 8th power: 48 dB an octave far below a
    // high-pass cutoff.
    CVNFreqRespCurve steep (f.data(), (unsigned) f.size(), (float) displayRate);
    steep.highPass = true;
    steep.cutoff = 4000.0f;
    steep.slope = -1.0f;
    steep.update();
    // This finds the first grid point at or above the frequency. The points only approximate 100
    // and 200 Hz, so the distance in octaves is taken from the grid itself.
    const auto at = [&] (double hertz) { return std::lower_bound (f.begin(), f.end(), (float) hertz) - f.begin(); };
    const auto i = at (100), j = at (200);
    const double octaves = std::log2 ((double) f[(size_t) j] / f[(size_t) i]);
    // The limit far below the cutoff is 8 * 6.02 = 48.16 dB an octave. The shifted cutoff is 4000
    // / 1.6086, about 2487 Hz, and the slight bend towards it takes off about 0.17 dB, within the
    // tolerance.
    EXPECT_NEAR (20 * std::log10 (steep.output[(size_t) j] / steep.output[(size_t) i]) / octaves, 48.0, 0.2);
}

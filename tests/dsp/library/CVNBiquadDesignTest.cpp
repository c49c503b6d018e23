/*
 * Checks the biquad design functions against results worked out in other ways. Responses are
 * compared with analog prototypes mapped through the bilinear transform, and single coefficients
 * with closed formulas or with a related design. designBiquadSections() writes a cascade of
 * sections, returns their number and leaves a0 in place. The two block designs write one set of
 * coefficients per sample, already divided by a0, so the comparisons must divide the sections in
 * the same way. The filter type is a plain number, which reference() maps to a formula.
 */
#include "dsp/library/CVNBiquadDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
    using cd = std::complex<double>;
    constexpr double pi = std::numbers::pi;

    // Multiplies the responses of the sections at the angular frequency w, in radians per sample.
    // The full denominator with a0 is used, so sections need not be normalised. A count of 0 gives
    // a response of 1.
    cd responseOf (const CVNBiquadSection* s, unsigned count, double w)
    {
        // On the unit circle a delay of one sample is a rotation by -w.
        const cd z1 = std::polar (1.0, -w);
        const cd z2 = z1 * z1;
        cd h = 1.0;
        for (unsigned i = 0; i < count; ++i)
            h *= (s[i].b0 + s[i].b1 * z1 + s[i].b2 * z2) / (s[i].a0 + s[i].a1 * z1 + s[i].a2 * z2);
        return h;
    }

    // Analog prototypes evaluated through the bilinear transform: with the cut-off or centre
    // at w0, s = j tan(w/2) / tan(w0/2) maps the prototype onto the digital response.
    cd bilinearS (double w, double w0) { return cd (0.0, std::tan (w / 2.0) / std::tan (w0 / 2.0)); }

    // A low-pass with its cut-off at s = j; callers pass 1 / s to get the high-pass. Each pair of
    // poles gives one second-order factor, and an odd order adds a real pole.
    cd butterworthPrototype (cd s, unsigned n, double gainDb)
    {
        const unsigned pairs = n / 2;
        // Spreads the resonance evenly over the pairs by lowering their damping. At 6 dB and order
        // 4 there are two pairs, each with t = 2^-0.5, which together double the level at the
        // cut-off. Order 1 has no pair, so the gain is ignored and the division by zero avoided.
        const double t = pairs > 0 ? std::pow (2.0, -gainDb / (6.0 * pairs)) : 1.0;
        cd h = 1.0;
        // For order 4 the angles are pi/8 and 3 pi/8.
        for (unsigned m = 1; m <= pairs; ++m)
            h /= s * s + 2.0 * t * std::sin ((2.0 * m - 1.0) * pi / (2.0 * n)) * s + 1.0;
        if (n % 2 == 1)
            h /= s + 1.0;
        return h;
    }

    // One design to compare. Types that make no use of a field have a filler there, such as the
    // order 0 of the shelves.
    struct Case
    {
        const char* name;
        int type;
        double frequency, gainDb, q, order;
    };

    // The expected complex response at w, computed without the design code, so that a mistake
    // there cannot cancel itself out.
    cd reference (const Case& c, double fs, double w)
    {
        // These types limit the frequency to 0.495 of the rate, which is 23760 Hz at 48000. The
        // others take it as given.
        const double f = (c.type <= 1 || (c.type >= 4 && c.type <= 6)) ? std::fmin (c.frequency, fs * 0.495) : c.frequency;
        const double w0 = 2.0 * pi * f / fs;
        const cd s = bilinearS (w, w0);
        // A is the square root of the linear gain: 6 dB gives about 1.41, and A * A about 2.
        const double A = std::pow (10.0, c.gainDb / 40.0);
        const double q = c.q;

        switch (c.type)
        {
            // The cast drops the fraction, so order 3.7 is designed as 3.
            case 0: return butterworthPrototype (s, unsigned (c.order), c.gainDb);
            case 1: return butterworthPrototype (1.0 / s, unsigned (c.order), c.gainDb);
            case 2:
            {
                // Order 2 is a single section with a Q of 0.5, the same as two equal real poles.
                if (c.order == 2.0)
                    return 1.0 / (s * s + s / 0.5 + 1.0);
                // Otherwise a Butterworth filter of half the order is applied twice: order 8 is
                // order 4 squared.
                const cd h = butterworthPrototype (s, unsigned (c.order / 2), c.gainDb);
                return h * h;
            }
            case 3:
            {
                if (c.order == 2.0)
                    return s * s / (s * s + s / 0.5 + 1.0);
                // Order 3 halves to 1.5 and is cut to 1, giving two first-order sections.
                const cd h = butterworthPrototype (1.0 / s, unsigned (c.order / 2), c.gainDb);
                return h * h;
            }
            case 4:
            {
                // Here q is the shelf slope. At a slope of 1 the first term vanishes and 1/Q is
                // the square root of 2, whatever the gain.
                const double inverseQ = std::sqrt ((A + 1.0 / A) * (1.0 / q - 1.0) + 2.0);
                return A * (s * s + std::sqrt (A) * inverseQ * s + A) / (A * s * s + std::sqrt (A) * inverseQ * s + 1.0);
            }
            case 5:
            {
                const double inverseQ = std::sqrt ((A + 1.0 / A) * (1.0 / q - 1.0) + 2.0);
                return A * (A * s * s + std::sqrt (A) * inverseQ * s + 1.0) / (s * s + std::sqrt (A) * inverseQ * s + A);
            }
            // At the centre, s = j, only the middle terms remain and their ratio is A * A, the
            // full gain.
            case 6: return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
            // The fraction is 1 at the centre, so the gain alone sets the peak.
            case 7: return std::pow (10.0, c.gainDb / 20.0) * (s / q) / (s * s + s / q + 1.0);
            case 8:
            {
                // No prewarping: s = 2 fs (1 - z^-1) / (1 + z^-1) against the analog 2 pi f.
                const cd sa (0.0, fs / (pi * c.frequency) * std::tan (w / 2.0));
                return (sa - 1.0) / (sa + 1.0);
            }
            case 9: return std::pow (10.0, c.gainDb / 20.0);
            case 10: return 1.0 / (s * s + s / q + 1.0);
            case 11: return s * s / (s * s + s / q + 1.0);
            case 12: return (s * s + 1.0) / (s * s + s / q + 1.0);
            default: return 0.0;
        }
    }

    // The rows include the special paths: odd, fractional and halved orders, resonance of both
    // signs, and frequencies above the limit. The 30000 Hz row is limited at 44100 and 48000 but
    // not at 96000.
    const std::vector<Case> cases = {
        { "Butterworth LP order 1", 0, 1000.0, 0.0, 0.7, 1.0 },
        { "Butterworth LP order 2", 0, 1000.0, 0.0, 0.7, 2.0 },
        { "Butterworth LP order 5", 0, 3000.0, 0.0, 0.7, 5.0 },
        { "Butterworth LP order 8", 0, 200.0, 0.0, 0.7, 8.0 },
        { "Butterworth LP order 4 resonant", 0, 2000.0, 6.0, 0.7, 4.0 },
        { "Butterworth LP fractional order", 0, 2000.0, 0.0, 0.7, 3.7 },
        { "Butterworth LP above the limit", 0, 30000.0, 0.0, 0.7, 2.0 },
        { "Butterworth HP order 1", 1, 1000.0, 0.0, 0.7, 1.0 },
        { "Butterworth HP order 3", 1, 150.0, 0.0, 0.7, 3.0 },
        { "Butterworth HP order 6 resonant", 1, 5000.0, -4.0, 0.7, 6.0 },
        { "Linkwitz-Riley LP order 2", 2, 800.0, 0.0, 0.7, 2.0 },
        { "Linkwitz-Riley LP order 4", 2, 800.0, 0.0, 0.7, 4.0 },
        { "Linkwitz-Riley LP order 8", 2, 12000.0, 0.0, 0.7, 8.0 },
        { "Linkwitz-Riley HP order 2", 3, 800.0, 0.0, 0.7, 2.0 },
        { "Linkwitz-Riley HP order 3", 3, 800.0, 0.0, 0.7, 3.0 },
        { "Linkwitz-Riley HP order 4", 3, 2500.0, 0.0, 0.7, 4.0 },
        { "low shelf +6", 4, 300.0, 6.0, 1.0, 0.0 },
        { "low shelf -12 gentle", 4, 1200.0, -12.0, 0.5, 0.0 },
        { "high shelf +9", 5, 6000.0, 9.0, 1.0, 0.0 },
        { "high shelf -3 steep", 5, 3000.0, -3.0, 1.5, 0.0 },
        { "peaking +12 narrow", 6, 1000.0, 12.0, 8.0, 0.0 },
        { "peaking -9 wide", 6, 250.0, -9.0, 0.4, 0.0 },
        { "band-pass", 7, 2000.0, 0.0, 2.0, 0.0 },
        { "band-pass scaled", 7, 440.0, -6.0, 0.7, 0.0 },
        { "all-pass", 8, 1000.0, 0.0, 0.7, 0.0 },
        { "all-pass high", 8, 15000.0, 0.0, 0.7, 0.0 },
        { "gain", 9, 0.0, -7.5, 0.0, 0.0 },
        { "low-pass Q", 10, 5000.0, 0.0, 4.0, 0.0 },
        { "low-pass above Nyquist*0.99 unlimited", 10, 23900.0, 0.0, 0.7, 0.0 },
        { "high-pass Q", 11, 90.0, 0.0, 0.5, 0.0 },
        { "notch", 12, 3000.0, 0.0, 10.0, 0.0 },
    };
}

TEST (CVNBiquadDesign, ResponsesMatchAnalogPrototypesThroughTheBilinearTransform)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            std::array<CVNBiquadSection, 8> s {};
            const unsigned count = designBiquadSections (s.data(), fs, c.frequency, c.gainDb, c.q, c.order, c.type, false);
            // An empty cascade would have a response of 1 and could hide a missing design behind a
            // poor message.
            ASSERT_GT (count, 0u) << c.name;

            // The fractions stop short of 0.5, where the tangent in bilinearS() grows without
            // bound.
            for (double fraction : { 0.001, 0.01, 0.03, 0.1, 0.2, 0.35, 0.45, 0.49 })
            {
                const double w = 2.0 * pi * fraction;
                const cd got = responseOf (s.data(), count, w);
                const cd want = reference (c, fs, w);
                // The difference is taken between complex values, so phase errors count as well as
                // level errors. The tolerance grows with the expected value only above 1, which
                // keeps it absolute in the stop bands.
                EXPECT_NEAR (std::abs (got - want), 0.0, 1e-9 * std::max (1.0, std::abs (want)))
                    << c.name << " at " << fraction * fs << " Hz, fs " << fs << ": |H| " << std::abs (got) << " vs " << std::abs (want)
                    << ", arg " << std::arg (got) << " vs " << std::arg (want);
            }
        }
}

TEST (CVNBiquadDesign, SectionCounts)
{
    struct Row { int type; double order; unsigned count; };
    // Order 7.9 is cut to 7, which takes three pairs and one single pole, 4 sections.
    // Linkwitz-Riley order 6 is order 3 twice, 2 + 2 sections. Orders of zero or below and unknown
    // types give none.
    const Row rows[] = {
        { 0, 0.0, 0 }, { 0, 1.0, 1 }, { 0, 2.0, 1 }, { 0, 3.0, 2 }, { 0, 4.0, 2 }, { 0, 7.9, 4 }, { 0, -3.0, 0 },
        { 1, 5.0, 3 }, { 2, 2.0, 1 }, { 2, 4.0, 2 }, { 2, 6.0, 4 }, { 3, 3.0, 2 }, { 3, 8.0, 4 },
        { 4, 0.0, 1 }, { 6, 0.0, 1 }, { 12, 0.0, 1 }, { 13, 4.0, 0 }, { -1, 4.0, 0 }, { 1000, 2.0, 0 },
    };
    for (const auto& r : rows)
    {
        std::array<CVNBiquadSection, 8> s {};
        EXPECT_EQ (designBiquadSections (s.data(), 48000.0, 1000.0, 3.0, 0.7, r.order, r.type, false), r.count)
            << "type " << r.type << " order " << r.order;
    }
}

TEST (CVNBiquadDesign, OtherTypesWriteNothing)
{
    for (int type : { 13, -1, 99 })
    {
        // The sevens would show a stray write, and inversion is switched on because it too must
        // leave them alone.
        CVNBiquadSection s { 7, 7, 7, 7, 7, 7 };
        EXPECT_EQ (designBiquadSections (&s, 48000.0, 1000.0, 3.0, 0.7, 2.0, type, true), 0u);
        EXPECT_EQ (s.b0, 7.0);
        EXPECT_EQ (s.a2, 7.0);
    }
}

TEST (CVNBiquadDesign, ButterworthEdgeCases)
{
    CVNBiquadSection s[4];
    ASSERT_EQ (designBiquadSections (s, 48000.0, 1234.0, 5.0, 0.7, 1.0, 0, false), 1u);
    // A first-order low-pass has equal numerator terms and no second-order ones.
    EXPECT_EQ (s[0].b0, s[0].b1);
    EXPECT_EQ (s[0].b2, 0.0);
    EXPECT_EQ (s[0].a2, 0.0);
    EXPECT_EQ (s[0].a0, 1.0);

    ASSERT_EQ (designBiquadSections (s, 48000.0, 1000.0, 0.0, 0.7, 4.0, 0, false), 2u);
    const double k = std::tan (pi * 1000.0 / 48000.0);
    // Pins the order of the sections, smaller angle first, as well as the value of a0 before any
    // division.
    EXPECT_NEAR (s[0].a0, 1.0 + k * k + 2.0 * k * std::sin (pi / 8.0), 1e-15);
    EXPECT_NEAR (s[1].a0, 1.0 + k * k + 2.0 * k * std::sin (3.0 * pi / 8.0), 1e-15);

    // A high-pass is the low-pass at the mirrored frequency with b1 and a1 negated.
    CVNBiquadSection hp, lp;
    // 1000 and 23000 Hz mirror each other about a quarter of the rate and add up to Nyquist,
    // 24000.
    designBiquadSections (&hp, 48000.0, 1000.0, 0.0, 0.7, 2.0, 1, false);
    designBiquadSections (&lp, 48000.0, 23000.0, 0.0, 0.7, 2.0, 0, false);
    EXPECT_DOUBLE_EQ (hp.b0, lp.b0);
    EXPECT_DOUBLE_EQ (hp.b1, -lp.b1);
    EXPECT_DOUBLE_EQ (hp.b2, lp.b2);
    EXPECT_DOUBLE_EQ (hp.a0, lp.a0);
    EXPECT_DOUBLE_EQ (hp.a1, -lp.a1);
    EXPECT_DOUBLE_EQ (hp.a2, lp.a2);
}

TEST (CVNBiquadDesign, LinkwitzRileyIsTheButterworthCascadeTwice)
{
    CVNBiquadSection lr[4], ref[4];
    ASSERT_EQ (designBiquadSections (lr, 48000.0, 700.0, 0.0, 0.9, 2.0, 2, false), 1u);
    // Type 10 with a Q of 0.5 is the same filter; the Q of 0.9 given to the Linkwitz-Riley design
    // has no influence.
    ASSERT_EQ (designBiquadSections (ref, 48000.0, 700.0, 0.0, 0.5, 0.0, 10, false), 1u);
    EXPECT_EQ (lr[0].b0, ref[0].b0);
    EXPECT_EQ (lr[0].a1, ref[0].a1);

    ASSERT_EQ (designBiquadSections (lr, 48000.0, 700.0, 0.0, 0.9, 4.0, 2, false), 2u);
    ASSERT_EQ (designBiquadSections (ref, 48000.0, 700.0, 0.0, 0.9, 2.0, 0, false), 1u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (lr[i].b0, ref[0].b0);
        EXPECT_EQ (lr[i].a0, ref[0].a0);
        EXPECT_EQ (lr[i].a2, ref[0].a2);
    }

    // Order 3 halves to 1 as a whole number, so the result is two equal first-order high-passes.
    ASSERT_EQ (designBiquadSections (lr, 48000.0, 700.0, 0.0, 0.9, 3.0, 3, false), 2u);
    ASSERT_EQ (designBiquadSections (ref, 48000.0, 700.0, 0.0, 0.9, 1.0, 1, false), 1u);
    EXPECT_EQ (lr[0].b1, ref[0].b1);
    EXPECT_EQ (lr[1].a1, ref[0].a1);
    EXPECT_EQ (lr[1].a2, 0.0);
}

TEST (CVNBiquadDesign, ShelvesAtZeroGainAreUnityAndSlopesAreLimited)
{
    for (int type : { 4, 5 })
    {
        // Starts from threes so that the checked coefficients must have been written, not left
        // over.
        CVNBiquadSection s { 3, 3, 3, 3, 3, 3 };
        // At 0 dB the limit formula below would divide by zero, since A is 1; the result here is a
        // plain pass-through section.
        ASSERT_EQ (designBiquadSections (&s, 48000.0, 1000.0, 0.0, 1.0, 0.0, type, false), 1u);
        EXPECT_EQ (s.b0, 1.0);
        EXPECT_EQ (s.b1, 0.0);
        EXPECT_EQ (s.a0, 1.0);
        EXPECT_EQ (s.a2, 0.0);

        // A slope of 10 at 12 dB is limited to (A^2 + 1) / (A - 1)^2: the coefficients stay finite
        // and equal those of the limit itself.
        const double A = std::pow (10.0, 12.0 / 40.0);
        // At 12 dB A is about 1.995 and the limit about 5.03, so a slope of 10 lies well above it.
        // At the limit the term under the square root in 1/Q reaches zero; any steeper slope would
        // make it negative.
        const double limit = (A * A + 1.0) / ((A - 1.0) * (A - 1.0));
        CVNBiquadSection steep, atLimit;
        designBiquadSections (&steep, 48000.0, 1000.0, 12.0, 10.0, 0.0, type, false);
        designBiquadSections (&atLimit, 48000.0, 1000.0, 12.0, limit, 0.0, type, false);
        EXPECT_TRUE (std::isfinite (steep.b0) && std::isfinite (steep.a0));
        EXPECT_EQ (steep.b0, atLimit.b0);
        EXPECT_EQ (steep.a2, atLimit.a2);
    }
}

TEST (CVNBiquadDesign, FrequencyLimitAppliesToPeakingButNotToTheQFilters)
{
    CVNBiquadSection a, b;
    designBiquadSections (&a, 48000.0, 30000.0, 6.0, 1.0, 0.0, 6, false);
    // 23760 is 0.495 of 48000, the value that 30000 is brought down to.
    designBiquadSections (&b, 48000.0, 23760.0, 6.0, 1.0, 0.0, 6, false);
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.a1, b.a1);

    designBiquadSections (&a, 48000.0, 30000.0, 0.0, 1.0, 0.0, 10, false);
    designBiquadSections (&b, 48000.0, 23760.0, 0.0, 1.0, 0.0, 10, false);
    EXPECT_NE (a.a1, b.a1);
    // Without a limit, a1 follows the cosine of the frequency as given, even above Nyquist.
    EXPECT_NEAR (a.a1, -2.0 * std::cos (2.0 * pi * 30000.0 / 48000.0), 1e-15);
}

TEST (CVNBiquadDesign, InvertNegatesOnlyTheFirstNumerator)
{
    CVNBiquadSection plain[2], inverted[2];
    ASSERT_EQ (designBiquadSections (plain, 48000.0, 900.0, 0.0, 0.7, 4.0, 2, false), 2u);
    ASSERT_EQ (designBiquadSections (inverted, 48000.0, 900.0, 0.0, 0.7, 4.0, 2, true), 2u);
    // Negating one numerator flips the sign of the whole cascade; negating both would cancel out.
    EXPECT_EQ (inverted[0].b0, -plain[0].b0);
    EXPECT_EQ (inverted[0].b1, -plain[0].b1);
    EXPECT_EQ (inverted[0].b2, -plain[0].b2);
    EXPECT_EQ (inverted[0].a1, plain[0].a1);
    EXPECT_EQ (inverted[1].b0, plain[1].b0);
    EXPECT_EQ (inverted[1].b1, plain[1].b1);
}

TEST (CVNBiquadDesign, AllPassEndsAndGainSection)
{
    CVNBiquadSection s;
    designBiquadSections (&s, 48000.0, 1000.0, 0.0, 0.7, 0.0, 8, false);
    // The first-order all-pass inverts at zero frequency and passes Nyquist with its sign
    // unchanged.
    EXPECT_NEAR (std::real (responseOf (&s, 1, 0.0)), -1.0, 1e-12);
    EXPECT_NEAR (std::real (responseOf (&s, 1, pi)), 1.0, 1e-12);

    designBiquadSections (&s, 48000.0, 1000.0, 20.0, 0.7, 0.0, 9, false);
    EXPECT_NEAR (s.b0, 10.0, 1e-12);
    EXPECT_EQ (s.b1, 0.0);
    EXPECT_EQ (s.a0, 1.0);
}

TEST (CVNBiquadDesign, PassBlockIsEachPointsDesignDividedByA0)
{
    struct Row { double rate; int type; };
    const Row rows[] = { { 48000.0, 10 }, { 48000.0, 11 }, { 96000.0, 10 }, { 44100.0, 11 } };

    // A sweep from 20 Hz to just below Nyquist with Q moving too, a stretch of repeated
    // frequencies (a ramp that arrived) and the two ends exactly.
    constexpr unsigned n = 1500;
    for (const auto& row : rows)
    {
        std::vector<double> f (n), q (n);
        for (unsigned i = 0; i < n; ++i)
        {
            // A geometric sweep: the first point is 20 Hz and the last 0.4999 of the rate.
            f[i] = 20.0 * std::pow (row.rate * 0.4999 / 20.0, double (i) / double (n - 1));
            // Q runs from 0.3 to 10 and starts again every 97 points, so frequency and Q meet in
            // many combinations.
            q[i] = 0.3 + 9.7 * double (i % 97) / 96.0;
        }
        // Holds the frequency while Q keeps moving, so a result kept for an unchanged frequency
        // must still follow Q.
        for (unsigned i = 700; i < 800; ++i)
            f[i] = f[699];
        // Zero and exact Nyquist replace two points of the sweep, right after the held stretch.
        f[800] = 0.0;
        f[801] = row.rate * 0.5;

        std::vector<double> b0 (n), b1 (n), b2 (n), a1 (n), a2 (n);
        designBiquadPassBlock (b0.data(), b1.data(), b2.data(), a1.data(), a2.data(), row.rate, f.data(), q.data(), n,
                               row.type == 11);
        for (unsigned i = 0; i < n; ++i)
        {
            CVNBiquadSection s;
            ASSERT_EQ (designBiquadSections (&s, row.rate, f[i], 0.0, q[i], 0.0, row.type, false), 1u);
            // Bit for bit: the swept filters rely on giving what a redesign per sample gives.
            ASSERT_EQ (b0[i], s.b0 / s.a0) << row.rate << " " << row.type << " " << i;
            ASSERT_EQ (b1[i], s.b1 / s.a0) << row.rate << " " << row.type << " " << i;
            ASSERT_EQ (b2[i], s.b2 / s.a0) << row.rate << " " << row.type << " " << i;
            ASSERT_EQ (a1[i], s.a1 / s.a0) << row.rate << " " << row.type << " " << i;
            ASSERT_EQ (a2[i], s.a2 / s.a0) << row.rate << " " << row.type << " " << i;
        }
    }
}

TEST (CVNBiquadDesign, PassGlideIsWithinAFewUlpsOfALongDoubleDesign)
{
    // Both block designs against the design in long double; the bound is a few units in the
    // last place of 1 (or of the coefficient, when larger), the scale of the cosine's own
    // rounding that every coefficient carries.
    const double bound = 4.0 * std::numeric_limits<double>::epsilon();
    struct Row { double rate; int type; };
    const Row rows[] = { { 48000.0, 10 }, { 48000.0, 11 }, { 96000.0, 10 }, { 44100.0, 11 } };
    constexpr unsigned n = 2000;
    for (const auto& row : rows)
    {
        std::vector<double> f (n), q (n);
        for (unsigned i = 0; i < n; ++i)
        {
            // The exponent runs from 0 to 1, which takes the frequency from 1 Hz to half the rate.
            f[i] = std::pow (row.rate * 0.5, double (i) / double (n - 1));  // 1 Hz to Nyquist
            q[i] = 0.3 + 9.7 * double (i % 89) / 88.0;
        }
        // Zero, and frequencies outside 0 .. Nyquist, which these types take as given.
        f[0] = 0.0;
        f[1] = row.rate * 0.6;
        f[2] = row.rate * 1.3;
        f[3] = -100.0;

        // Five runs of n values lie back to back in the order b0, b1, b2, a1, a2, so coefficient k
        // of point i is at k * n + i.
        std::vector<double> exact (5 * n), glide (5 * n);
        // Takes the design as a parameter so that both functions get the same inputs and the same
        // layout.
        const auto run = [&] (auto design, std::vector<double>& out)
        {
            design (out.data(), out.data() + n, out.data() + 2 * n, out.data() + 3 * n, out.data() + 4 * n, row.rate, f.data(),
                    q.data(), n, row.type == 11);
        };
        run (designBiquadPassBlock, exact);
        run (designBiquadPassGlide, glide);

        for (unsigned i = 0; i < n; ++i)
        {
            const long double w = 2.0L * std::numbers::pi_v<long double> * f[i] / row.rate;
            const long double cw = std::cos (w), alpha = std::sin (w) / (2.0L * q[i]), a0 = 1.0L + alpha;
            // One formula serves both types: b0 is (1 - cos) / 2 for the low-pass and (1 + cos) /
            // 2 for the high-pass, whose b1 is also negative.
            const long double sign = row.type == 11 ? -1.0L : 1.0L;
            const long double want[5] = { (1.0L - sign * cw) * 0.5L / a0, sign * (1.0L - sign * cw) / a0,
                                          (1.0L - sign * cw) * 0.5L / a0, -2.0L * cw / a0, (1.0L - alpha) / a0 };
            for (unsigned k = 0; k < 5; ++k)
            {
                // Rounds the reference to double before comparing, and widens the bound only for
                // coefficients larger than 1.
                const double scaled = bound * std::max (1.0, std::abs (double (want[k])));
                ASSERT_NEAR (exact[k * n + i], double (want[k]), scaled) << row.type << " " << f[i] << " " << k;
                ASSERT_NEAR (glide[k * n + i], double (want[k]), scaled) << row.type << " " << f[i] << " " << k;
            }
        }
    }
}

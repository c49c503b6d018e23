/*
 * Models a filter's drawn magnitude as a skirt times a resonance peak. update first derives the
 * exponent, corner shift, peak Q and peak gain from the public settings, then fills base and phase
 * with a first-order section, shapes that into work and multiplies in the biquad's peak. The
 * settings take effect at the next update; until the first one the output is 1 throughout.
 */
#include "plugins/rsqa/CVNFreqRespCurve.h"

#include "dsp/library/CVNBiquadSection.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    std::vector<double> widened (const float* f, unsigned n)
    {
        std::vector<double> d (n);
        for (unsigned i = 0; i < n; ++i)
            d[i] = std::max ((double) f[i], 0.1);
        return d;
    }

    // Fits of the ladder's resonance: how far its peak lifts the cutoff and how narrow it is.
    float resonanceShape (float a) noexcept
    {
        return (((9.659112e-07f * a - 8.426849e-05f) * a + 0.001821032f) * a + 0.025097676f) * a;
    }
}

CVNFreqRespCurve::CVNFreqRespCurve (const float* f, unsigned n, float sampleRate)
    : frequencies (f), count (n), output (n), base (n), phase (n), work (n), peak (n),
      response (std::make_unique<CVNMagnitudeResponse> ((double) sampleRate, widened (f, n).data(), n))
{
    std::fill_n (output.data(), n, 1.0f);
}

void CVNFreqRespCurve::update() noexcept
{
    const float r = slope, s = resonance, fc = cutoff;
    // Slope 0 gives 0, -0.5 gives 2 * (5 - 1) / 6 = 1.33 and -1 gives 8; a positive slope gives a
    // negative value, 0.5 becoming -2.
    const float c = r > 0.0f ? -4.0f * r : 2.0f * (std::pow (25.0f, -r) - 1.0f) / 6.0f;
    const float a = std::abs (s);
    const float h = resonanceShape (a);
    const float l = std::exp (-1.7779986f * h) * 0.13271743f + 1.4758761f;
    const float fcE = highPass ? fc / l : fc * l;

    const float t = std::sin (1.5707964f * h);
    const float m = std::exp (1.5021436f * h) * 0.57080984f + std::exp (14.598913f * h) * 1.6996089e-06f;
    const float K = s >= 0.0f ? 0.17274345f : 0.3454869f;
    const float q = t * t * t * (m - K) + K;

    const float w = std::log (1.0f / std::sqrt (1.0f + (1.0f / l) * (1.0f / l))) * 8.685889f;
    const float A = std::clamp (a / 24.0f, 0.0f, 1.0f);
    // The skirt's own loss w (dB, negative) is made up in proportion to the resonance: c = 2, w =
    // -1 and a = 12 give 2 * 0.5 + 12 = 13 dB, with the sign of s. Lifting slopes (c < 0) add
    // nothing.
    const float G = s == 0.0f ? 0.0f : std::copysign (std::max (-c * w, 0.0f) * A + a, s);

    exponent = c;
    shape = h;
    shift = l;
    peakQ = q;
    peakGain = G;

    // The skirt: a first-order section, inverted for a positive slope, whose magnitude is
    // raised to the slope's power (steep slopes) or mixed with 1 (gentle ones).
    const bool inverted = r <= 0.0f ? highPass : ! highPass;
    vCVN_vButterworthMagnitude (fcE, 1.0f, frequencies, base.data(), count, inverted);
    // Chosen so that base * sin (phase) is the section's real part and base * cos (phase) its
    // imaginary part, sign aside; the mixes below need both.
    for (unsigned i = 0; i < count; ++i)
        phase[i] = inverted ? std::atan2 (frequencies[i], fcE) : std::atan2 (fcE, frequencies[i]);

    float* mag = work.data();
    if (r > 0.0f)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            const float re = 1.0f + base[i] * std::sin (phase[i]), im = base[i] * std::cos (phase[i]);
            // The magnitude of 1 + H, raised to -c: where H is 1, slope 0.25 gives 2 and slope 1
            // gives 2^4 = 16; where H fades out the result stays 1.
            mag[i] = std::pow (std::sqrt (re * re + im * im), -c);
        }
    }
    else if (c < 1.0f)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            // Mixes 1 and H by c: 0 is flat and 1 would be H itself, so the curve passes smoothly
            // into the power form used from c = 1 on.
            const float re = (1.0f - c) + c * base[i] * std::sin (phase[i]), im = c * base[i] * std::cos (phase[i]);
            mag[i] = std::sqrt (re * re + im * im);
        }
    }
    else
    {
        vCVN_vPowScalar (base.data(), c, mag, count);
    }

    // G is 0 just when the resonance is 0, so the biquad can be left out.
    if (G == 0.0f)
    {
        std::copy_n (mag, count, output.data());
        return;
    }
    response->setFilter (peak.data(), (double) fc, (double) G, (double) q, 2.0, CVNBiquadPeaking);
    for (unsigned i = 0; i < count; ++i)
        output[i] = mag[i] * (float) peak[i];
}

/*
 * Works out a smooth tilt curve in dB over the bin frequencies and hands it to an FFT-convolution
 * equaliser. The double computeTiltCurve serves the class, the float one fills a caller's array.
 * makeCurve writes into one shared array, so its result stands until the next curve is made.
 * setTilt and setWeightedTilt make the curve at once; the request forms store their parameters and
 * leave makeCurve to run when the equaliser asks through the pending Request.
 */
#include "plugins/rsqa/CVNTiltEQ.h"

#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
    // ln 10 / 20 and its reciprocal: a level in dB times the first is the natural logarithm of the
    // gain, so 6 dB is about 0.69, a gain of about 2.
    constexpr double nepersPerDecibel = 0.11512925464970228;
    constexpr double decibelsPerNeper = 8.685889638065037;
    constexpr double minimumSpanDb = 12.0;

    // sqrt (1 / (x^p + 1)): a Butterworth-like magnitude of order p / 2.
    double weightTerm (double x, double p) noexcept
    {
        // x = 1 gives sqrt (1/2), about -3 dB. The constructor passes corner / h for a high-pass
        // term and h / corner for a low-pass one.
        return std::sqrt (1.0 / (std::pow (x, p) + 1.0));
    }
}

double computeTiltCurve (const double* freqs, double amount, double f1, double f2, const double* weights, double* scratch,
                         double* curve, unsigned n) noexcept
{
    if (n == 0)
        return 0.0;
    // S below falls from 1 to 10^(-E / 10), that is by E dB, and the power A / -E turns that into
    // 0 to A dB. With amount 3, A is 6 and E is held at 12, so the exponent is -0.5 and -12 dB
    // becomes +6 dB. The floor on E also keeps the division defined at amount 0.
    const double A = 2.0 * amount;
    const double E = std::max (std::abs (A), minimumSpanDb);
    // At least an octave above f1, so ln (F / f1) is at least ln 2 and P stays finite; f1 must be
    // above 0.
    const double F = f2 > 2.0 * f1 ? f2 : 2.0 * f1;
    // (F / f1)^P + 1 = 10^(E / 10): at F the transition has reached the full span.
    const double P = std::log (1.0 / std::exp (-2.0 * nepersPerDecibel * E) - 1.0) / (2.0 * std::log (F / f1)) * 2.0;
    // C is 10^(E / 10) - 1 and G is 10^(-E / 10): for E = 12, about 14.85 and 0.063.
    const double C = std::pow (F / f1, P);
    const double G = 1.0 / (C + 1.0);

    // S = G sqrt (1 / ((F / h)^P + 1)) + 1 / ((h / f1)^P + 1), with (F / h)^P = C / (h / f1)^P,
    // so one exponential per bin: e = exp (P (ln h - ln f1)). The curve is (sqrt S)^(A / -E),
    // in dB (A / -E) x 10 log10 S.
    for (unsigned k = 0; k < n; ++k)
        curve[k] = std::max (freqs[k], 1.0);
    ippsLn_64f_A53 (curve, curve, Ipp32s (n));
    // Still in logarithms: P (ln h - ln f1), which the exponential after it turns into (h / f1)^P
    // in place.
    vCVN_vScaleOffset (curve, P, -P * std::log (f1), curve, n);
    ippsExp_64f_A53 (curve, curve, Ipp32s (n));
    for (unsigned k = 0; k < n; ++k)
    {
        const double e = curve[k];
        curve[k] = G * std::sqrt (1.0 / (C / e + 1.0)) + 1.0 / (e + 1.0);
    }
    // From here to the final scaling curve holds ln S; the weighted branch reads it in that form,
    // so the scaling has to come last.
    ippsLn_64f_A53 (curve, curve, Ipp32s (n));
    const double exponent = A / -E;

    double offset = 0.0;
    if (weights != nullptr && scratch != nullptr)
    {
        // The linear curve, exp (ln S x exponent / 2), weighted.
        vCVN_vScale (curve, 0.5 * exponent, scratch, n);
        ippsExp_64f_A53 (scratch, scratch, Ipp32s (n));
        const double rw = vCVN_vRMS (weights, nullptr, n);
        vCVN_vMultiplyInPlace (weights, scratch, n);
        const double rs = vCVN_vRMS (scratch, nullptr, n);
        // The gain that brings the weighted curve back to the level of the weights: a tilt that
        // doubles the weighted RMS gives about -6.02 dB.
        offset = std::log (rw / rs) * decibelsPerNeper;
    }
    vCVN_vScale (curve, 0.5 * exponent * decibelsPerNeper, curve, n);
    return offset;
}

// Takes two powers per bin where the double form shares one exponential. The curve stays linear
// until the offset is known and becomes dB at the end.
float computeTiltCurve (const float* freqs, float amount, float f1, float f2, const float* weights, const float* secondWeights,
                        float* scratch, float* curve, unsigned n) noexcept
{
    if (n == 0)
        return 0.0f;
    const float A = 2.0f * amount;
    const float E = std::max (std::abs (A), (float) minimumSpanDb);
    const float F = f2 > 2.0f * f1 ? f2 : 2.0f * f1;
    const float P = std::log (1.0f / std::exp (-2.0f * (float) nepersPerDecibel * E) - 1.0f) / (2.0f * std::log (F / f1)) * 2.0f;
    const float G = 1.0f / (std::pow (F / f1, P) + 1.0f);
    for (unsigned k = 0; k < n; ++k)
    {
        const float h = std::max (freqs[k], 1.0f);
        curve[k] = std::sqrt (G * std::sqrt (1.0f / (std::pow (F / h, P) + 1.0f)) + 1.0f / (std::pow (h / f1, P) + 1.0f));
    }
    vCVN_vPowScalar (curve, A / -E, curve, n);

    float offset = 0.0f;
    if (weights != nullptr && scratch != nullptr)
    {
        const float* w = weights;
        if (secondWeights != nullptr)
        {
            vCVN_vMultiply (weights, secondWeights, scratch, n);
            w = scratch;
        }
        // Taken before the next line, which may overwrite the product of the weights in scratch.
        const float rw = vCVN_vRMS (w, nullptr, n);
        vCVN_vMultiply (w, curve, scratch, n);
        const float rs = vCVN_vRMS (scratch, nullptr, n);
        offset = std::log (rw / rs) * (float) decibelsPerNeper;
    }
    vCVN_vToDecibels (curve, curve, n);
    return offset;
}

template <typename S>
unsigned CVNTiltEQ<S>::fftSizeFor (double sampleRate) noexcept
{
    const unsigned base = std::is_same_v<S, float> ? 4096u : 1024u;
    // Rates up to 48 kHz give 0; 88.2 kHz rounds up to 1, so the float form uses 8192 and the
    // double form 2048.
    const double m = std::ceil (std::max (std::log2 (sampleRate / 48000.0), 0.0));
    return base << unsigned (m);
}

template <typename S>
CVNTiltEQ<S>::CVNTiltEQ (unsigned blockSize, unsigned channels, double sampleRate, double windowScale)
    : fftSize (fftSizeFor (sampleRate)), numBins (fftSize / 2), equaliser (std::make_unique<Equaliser>()),
      binFrequencies (numBins), curve (numBins), weighting (std::is_same_v<S, float> ? numBins : 0u),
      scratch (std::is_same_v<S, float> ? numBins : 0u)
{
    equaliser->setup (blockSize, sampleRate, channels, fftSize, false, windowScale);
    equaliser->getBinFrequencies (binFrequencies.data());

    if constexpr (std::is_same_v<S, float>)
    {
        // Two high-pass terms (500 Hz order 2, 63 Hz order 2.7) and two low-pass terms
        // (5 kHz order 4.8, 100 Hz order 1.5), multiplied in this order: a band weighting
        // peaking near 370 Hz.
        for (unsigned k = 0; k < numBins; ++k)
        {
            // The same 1 Hz floor as in computeTiltCurve; it keeps a bin at 0 Hz from dividing by
            // zero.
            const double h = std::max (binFrequencies[k], 1.0);
            double w = weightTerm (500.0 / h, 2.0);
            w *= weightTerm (63.0 / h, 2.7);
            w *= weightTerm (h / 5000.0, 4.8);
            w *= weightTerm (h / 100.0, 1.5);
            weighting[k] = w;
        }
    }
}

// The double form has an empty weighting array, so a weighted call there takes the plain curve and
// reports an offset of 0.
template <typename S>
const double* CVNTiltEQ<S>::makeCurve (double amount, double f1, double f2, bool weighted, double* offsetOut) noexcept
{
    double offset = 0.0;
    if (weighted && weighting.size() > 0)
    {
        offset = computeTiltCurve (binFrequencies.data(), amount, f1, f2, weighting.data(), scratch.data(), curve.data(), numBins);
        vCVN_vAddScalar (curve.data(), offset, curve.data(), numBins);
    }
    else
        computeTiltCurve (binFrequencies.data(), amount, f1, f2, nullptr, nullptr, curve.data(), numBins);
    if (offsetOut != nullptr)
        *offsetOut = offset;
    return curve.data();
}

template <typename S>
void CVNTiltEQ<S>::setTilt (double amount, double f1, double f2) noexcept
{
    equaliser->setResponse (makeCurve (amount, f1, f2, false, nullptr));
}

template <typename S>
double CVNTiltEQ<S>::setWeightedTilt (double amount, double f1, double f2) noexcept
{
    double offset = 0.0;
    equaliser->setResponse (makeCurve (amount, f1, f2, true, &offset));
    return offset;
}

template <typename S>
void CVNTiltEQ<S>::request (double amount, double f1, double f2, bool weighted) noexcept
{
    // Overwrites the previous request, so currentResponse works from the latest values; the fields
    // are filled before pending is handed over.
    pending.amount = amount;
    pending.f1 = f1;
    pending.f2 = f2;
    pending.weighted = weighted;
    equaliser->setResponseFrom (pending);
}

template <typename S>
void CVNTiltEQ<S>::requestTilt (double amount, double f1, double f2) noexcept { request (amount, f1, f2, false); }

template <typename S>
void CVNTiltEQ<S>::requestWeightedTilt (double amount, double f1, double f2) noexcept { request (amount, f1, f2, true); }

// The template bodies live in this source file, so other sources can link against these two forms.
template class CVNTiltEQ<float>;
template class CVNTiltEQ<double>;

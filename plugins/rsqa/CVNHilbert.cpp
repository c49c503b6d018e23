#include "plugins/rsqa/CVNHilbert.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNKaiserWindow.h"
#include "platform/ipp/ippVectorMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

template <typename T>
unsigned CVNHilbert<T>::tapsFor (double lengthSeconds, double sampleRate, unsigned oversampling) noexcept
{
    const unsigned d = std::max (oversampling, 1u);
    const auto e = static_cast<unsigned> (std::ceil (lengthSeconds * sampleRate / (2.0 * d)));
    return 2 * d * e + 1;
}

template <typename T>
void CVNHilbert<T>::designKernel (T* taps, unsigned numTaps, double kaiserBeta)
{
    std::vector<double> window (numTaps);
    CVNKaiserWindow (window.data(), numTaps, kaiserBeta, false);
    const double centre = 0.5 * static_cast<double> (numTaps - 1);
    for (unsigned k = 0; k < numTaps; ++k)
    {
        const double t = 0.5 * (centre - static_cast<double> (k));
        const double sinc = t == 0.0 ? 1.0 : std::sin (std::numbers::pi * t) / (std::numbers::pi * t);
        // sin (pi t) is exactly 0 at whole t (even n): the centre and every second tap.
        const double s = t == std::floor (t) ? 0.0 : std::sin (std::numbers::pi * t);
        taps[k] = static_cast<T> (s * sinc * window[k]);
    }
}

template <typename T>
CVNHilbert<T>::CVNHilbert (const CVNAudioBaseM::Config& config, double lengthSeconds, double kaiserBeta, unsigned oversampling)
    : CVNAudioBaseM (config),
      factor (std::max (oversampling, 1u)),
      length (lengthSeconds),
      numTaps (tapsFor (lengthSeconds, config.sampleRate, oversampling)),
      latency ((numTaps - 1) / 2),
      inPhase (static_cast<uint32_t> (std::max (config.numChannels, 1)), std::max (config.maxBlockSize, 1u)),
      quadrature (static_cast<uint32_t> (std::max (config.numChannels, 1)), std::max (config.maxBlockSize, 1u), numTaps)
{
    if (! (lengthSeconds >= 0.0) || ! (config.sampleRate > 0.0))
        throw std::invalid_argument ("CVNHilbert: length and sample rate must be positive");
    inPhaseDelay.setup (static_cast<uint32_t> (std::max (config.numChannels, 1)), std::max (config.maxBlockSize, 1u), latency);

    std::vector<T> taps (numTaps);
    designKernel (taps.data(), numTaps, kaiserBeta);
    quadrature.setTrim (0.0, false);
    quadrature.setTaps (taps.data());
}

template <typename T>
void CVNHilbert<T>::reset() noexcept
{
    // Both parts: an in-phase part left from before a reset would reach the detector of
    // the new audio as a burst of the old signal's envelope.
    quadrature.clear();
    inPhaseDelay.reset();
}

template <typename T>
void CVNHilbert<T>::processEnvelope (const CVNAudioBuffer<T>& src, CVNAudioBuffer<T>& envelope, unsigned n) noexcept
{
    static_assert (std::is_same_v<T, double>, "the envelope's kernels are the double ones");
    n = std::min (n, maxBlockSize);
    if (n == 0)
        return;
    inPhaseDelay.write (src, n);
    inPhaseDelay.read (latency, inPhase, n);
    quadrature.process (src, envelope, n);

    const uint32_t channels = std::min ({ envelope.getNumChannels(), inPhase.getNumChannels(), src.getNumChannels() });
    for (uint32_t c = 0; c < channels; ++c)
    {
        const T* i = inPhase.getChannel (c);
        T* q = envelope.getChannel (c);
        simdDispatcher->sumOfProductsDouble (i, i, q, q, q, static_cast<int> (n));
        ippsSqrt_64f (q, q, static_cast<int> (n));
    }
}

template class CVNHilbert<double>;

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
      firstTap ((latency + 1) % 2),
      sparseTaps ((numTaps - firstTap + 1) / 2),
      taps (numTaps), sparseReversed (sparseTaps),
      inPhase (static_cast<uint32_t> (std::max (config.numChannels, 1)), std::max (config.maxBlockSize, 1u)),
      history (static_cast<uint32_t> (std::max (config.numChannels, 1)), numTaps - 1 + std::max (config.maxBlockSize, 1u)),
      evens ((numTaps + std::max (config.maxBlockSize, 1u)) / 2 + 1), odds ((numTaps + std::max (config.maxBlockSize, 1u)) / 2 + 1),
      evenOut (std::max (config.maxBlockSize, 1u) / 2 + 1), oddOut (std::max (config.maxBlockSize, 1u) / 2 + 1)
{
    if (! (lengthSeconds >= 0.0) || ! (config.sampleRate > 0.0))
        throw std::invalid_argument ("CVNHilbert: length and sample rate must be positive");
    inPhaseDelay.setup (static_cast<uint32_t> (std::max (config.numChannels, 1)), std::max (config.maxBlockSize, 1u), latency);

    designKernel (taps.data(), numTaps, kaiserBeta);
    // Non-zero taps at firstTap, firstTap + 2, ...; reversed, so the kernel's forward
    // correlation computes the convolution.
    for (unsigned j = 0; j < sparseTaps; ++j)
        sparseReversed[sparseTaps - 1 - j] = taps[firstTap + 2 * j];
}

template <typename T>
void CVNHilbert<T>::reset() noexcept
{
    // Both parts: an in-phase part left from before a reset would reach the detector of
    // the new audio as a burst of the old signal's envelope.
    history.clear (history.getNumSamples());
    inPhaseDelay.reset();
}

template <typename T>
void CVNHilbert<T>::quadratureChannel (const T* src, T* dst, unsigned channel, unsigned n) noexcept
{
    // q[i] = sum over j of g[j] x[P - firstTap - 2 j], P = numTaps - 1 + i the input's
    // place in the history: outputs of one parity of P - firstTap read samples of that
    // parity alone.
    T* h = history.getChannel (channel);
    const unsigned kept = numTaps - 1, total = kept + n;
    std::copy_n (src, n, h + kept);
    for (unsigned t = 0; 2 * t < total; ++t)
        evens[t] = h[2 * t];
    for (unsigned t = 0; 2 * t + 1 < total; ++t)
        odds[t] = h[2 * t + 1];

    for (unsigned parity = 0; parity < 2; ++parity)
    {
        const unsigned first = (kept + parity + 2 - firstTap) % 2 == 0 ? 0u : 1u; // first i of this parity
        if (first >= n)
            continue;
        const unsigned count = (n - first + 1) / 2;
        const unsigned base = (kept + first - firstTap - parity) / 2; // the newest sample of output first
        const T* stream = parity == 0 ? evens.data() : odds.data();
        T* out = parity == 0 ? evenOut.data() : oddOut.data();
        simdDispatcher->convolveDouble (stream + base - (sparseTaps - 1), 1, sparseReversed.data(), 1, out, 1, count, sparseTaps);
        for (unsigned t = 0; t < count; ++t)
            dst[first + 2 * t] = out[t];
    }
    std::copy (h + n, h + total, h);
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

    const uint32_t channels = std::min ({ envelope.getNumChannels(), inPhase.getNumChannels(), src.getNumChannels() });
    for (uint32_t c = 0; c < channels; ++c)
    {
        const T* i = inPhase.getChannel (c);
        T* q = envelope.getChannel (c);
        quadratureChannel (src.getChannel (c), q, c, n);
        simdDispatcher->sumOfProductsDouble (i, i, q, q, q, static_cast<int> (n));
        ippsSqrt_64f (q, q, static_cast<int> (n));
    }
}

template class CVNHilbert<double>;

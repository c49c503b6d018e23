/*
 * Correlates a block with a fixed kernel, either by a direct sum or by overlap-add of spectra,
 * whichever a cost estimate favours for the block length. Until setKernel has run, process gives
 * silence; setKernel prepares the plain taps for the direct road, the spectrum of the reversed
 * taps for the FFT road and the length where they switch. process works in member buffers, so one
 * object cannot serve two calls at once, though no result depends on an earlier call.
 */
#include "dsp/library/CVNFFTConvolver.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    // Smallest power of two that is at least twice the kernel length: 60 taps give 128, so a hop
    // of 64 holds the whole kernel.
    unsigned fftSizeFor (unsigned kernelLength) noexcept
    {
        unsigned n = 2;
        while (n < 2u * std::max (kernelLength, 1u))
            n <<= 1;
        return n;
    }

    // The threshold as a 64-bit integer whose low 32 bits are kept: a negative
    // value (short kernels) becomes very large, so every block goes direct.
    // Values no integer can hold (a zero denominator) also mean direct.
    template <typename F>
    unsigned lowBitsOf (F value) noexcept
    {
        if (! std::isfinite (value) || value >= F (9.2e18) || value <= F (-9.2e18))
            return std::numeric_limits<unsigned>::max();
        return static_cast<unsigned> (static_cast<uint64_t> (static_cast<int64_t> (std::round (value))));
    }
}

template <typename T>
CVNFFTConvolver<T>::CVNFFTConvolver (unsigned kernelLengthIn)
    : fftSize (fftSizeFor (kernelLengthIn)), hop (fftSize / 2),
      forward (fftSize), inverse (fftSize),
      directKernel (hop), frame (fftSize),
      kernelRe (fftSize), kernelIm (fftSize),
      inputRe (fftSize), inputIm (fftSize),
      ring (2 * fftSize)
{
}

// For h above 1 the quotient is negative while l is below 8 log2 h. In float with h = 64, l = 60
// gives about 675.6, so blocks under 676 go direct; l = 32 gives about -507, which wraps to
// 4294966789.
template <typename T>
unsigned CVNFFTConvolver<T>::computeDirectThreshold (unsigned h, unsigned l) noexcept
{
    if constexpr (std::is_same_v<T, double>)
    {
        const double lnH = std::log (static_cast<double> (h));
        const double v = 2.0 * 8.0 * (1.0 - 2.0 * static_cast<double> (h)) * lnH
                         / (8.0 * lnH - static_cast<double> (l) * 0.6931471824645996);
        return lowBitsOf (v);
    }
    else
    {
        const float lnH = std::log (static_cast<float> (h));
        const float v = 1.33f * 8.0f * (1.0f - 2.0f * static_cast<float> (h)) * lnH
                        / (8.0f * lnH - static_cast<float> (l) * 0.6931472f);
        return lowBitsOf (v);
    }
}

template <typename T>
void CVNFFTConvolver<T>::setKernel (const T* kernel, unsigned L) noexcept
{
    L = std::min (L, hop);
    kernelLength = L;
    directKernel.fill (T (0));
    if (L > 0)
        std::memcpy (directKernel.data(), kernel, L * sizeof (T));
    headroom = hop - L;

    // Correlation is convolution with the reversed kernel.
    frame.fill (T (0));
    // The taps stay within the first hop, so a hop of input convolved with them fits in fftSize
    // and nothing wraps around.
    for (unsigned j = 0; j < L; ++j)
        frame[j] = kernel[L - 1 - j];

    forward (frame.data(), kernelRe.data(), kernelIm.data());
    // The packed pair (zero frequency, Nyquist) is multiplied apart; a unit value
    // there leaves the input's pair untouched in the complex product.
    kernelDC = kernelRe[0];
    kernelNyquist = kernelIm[0];
    kernelRe[0] = T (1);
    kernelIm[0] = T (0);

    // Computed anew for each kernel, which discards a threshold forced earlier.
    directThreshold = computeDirectThreshold (hop, L);
    ring.fill (T (0));
    current = previousHalf = 0;
}

template <typename T>
void CVNFFTConvolver<T>::process (const T* x, T* out, unsigned n) noexcept
{
    if (n == 0)
        return;

    if (n < directThreshold || kernelLength == 0)
    {
        if constexpr (std::is_same_v<T, float>)
            simdDispatcher->convolveFloat (x, 1, directKernel.data(), 1, out, 1, n, kernelLength);
        else
            simdDispatcher->convolveDouble (x, 1, directKernel.data(), 1, out, 1, n, kernelLength);
        if (kernelLength == 0)
            std::fill (out, out + n, T (0));
        return;
    }

    // With hop 64, 60 taps and n = 700, headroom is 4 and x spans 759 samples. Frame 0 takes
    // x[0..59], frame 1 starts at x[60], and frame 11 takes the last 59 samples and yields the
    // last 59 outputs.
    const unsigned inputLength = n + kernelLength - 1;
    unsigned written = 0;
    for (unsigned i = 0; written < n; ++i)
    {
        // Frame i covers the input with headroom zeros in front.
        frame.fill (T (0));
        if (i == 0)
            std::memcpy (frame.data() + headroom, x, std::min (kernelLength, inputLength) * sizeof (T));
        else
        {
            const unsigned start = i * hop - headroom;
            const unsigned len = start < inputLength ? std::min (hop, inputLength - start) : 0u;
            if (len > 0)
                std::memcpy (frame.data(), x + start, len * sizeof (T));
        }

        // Must be set before current moves: it marks the tail of the preceding inverse, which
        // stays intact because the two results alternate between the ring's halves.
        previousHalf = current + hop;
        current = (current + fftSize) % (2 * fftSize);

        forward (frame.data(), inputRe.data(), inputIm.data());
        const T dc = inputRe[0] * kernelDC;
        const T nyquist = inputIm[0] * kernelNyquist;
        const CVNSplitRecord<T> p { inputRe.data(), inputIm.data() };
        const CVNSplitRecord<T> q { kernelRe.data(), kernelIm.data() };
        if constexpr (std::is_same_v<T, float>)
            simdDispatcher->complexMultiplyInPlaceFloat (&p, &q, hop);
        else
            simdDispatcher->complexMultiplyInPlaceDouble (&p, &q, hop);
        inputRe[0] = dc;
        inputIm[0] = nyquist;

        T* now = ring.data() + current;
        inverse (inputRe.data(), inputIm.data(), now);

        if (i == 0)
        {
            // Headroom puts the first full overlap of kernel and input at index hop - 1, so frame
            // 0 yields one output and later frames start on a hop boundary.
            out[0] = now[hop - 1];
            written = 1;
            continue;
        }

        const unsigned count = std::min (hop, n - written);
        const T* before = ring.data() + previousHalf;
        if constexpr (std::is_same_v<T, float>)
            simdDispatcher->addFloat (now, before, out + written, static_cast<int> (count));
        else
            simdDispatcher->addDouble (now, before, out + written, static_cast<int> (count));
        written += count;
    }
}

template class CVNFFTConvolver<float>;
template class CVNFFTConvolver<double>;

/*
 * Splits a frame into centred bands and transforms each with its own size and window. The
 * constructor checks the configuration, then builds windows, transforms and buffers once, and
 * forward reuses them for each frame. forward reads only the frame it is given and leaves the
 * FIFOs alone, so moving samples through them is the caller's part.
 */
#include "plugins/rsqa/CVNMultirateSTFT.h"

#include "dsp/library/CVNKaiserWindow.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
    constexpr float kaiserBeta = 8.168141f; // 2.6 pi
    constexpr float twoPi = 6.2831855f;
}

template <typename T>
unsigned CVNMultirateSTFT<T>::nextPowerOfTwo (unsigned n) noexcept
{
    // 5 gives 8 and 0 gives 1. The bound stops at 2^31, where another shift would wrap p to 0 and
    // the loop would not end.
    unsigned p = 1;
    while (p < n && p < (1u << 31))
        p <<= 1;
    return p;
}

template <typename T>
CVNMultirateSTFT<T>::Config::Config (unsigned size, unsigned hopIn)
    : frameSize (nextPowerOfTwo (std::max (size, 2u))), hop (hopIn), sizes { frameSize }
{
}

template <typename T>
unsigned CVNMultirateSTFT<T>::fifoCapacity (const Config& c, unsigned maxBlock) noexcept
{
    // Frame 1024, hop 256 and blocks of 512 give 1792: the 768 priming zeros plus room for 1024
    // samples. The minimum keeps the unsigned subtraction from wrapping, since this runs before
    // the constructor has checked the hop.
    return c.frameSize + std::max (c.frameSize, maxBlock) - std::min (c.hop, c.frameSize);
}

// The FIFOs and buffers read c before it is moved from, which holds only while config is declared
// after them in the class.
template <typename T>
CVNMultirateSTFT<T>::CVNMultirateSTFT (unsigned maxBlock, Config c)
    : inputFifo (1, fifoCapacity (c, maxBlock), false), outputFifo (1, fifoCapacity (c, maxBlock), false),
      frameA (c.frameSize), frameB (c.frameSize), frameBuffer (1, c.frameSize), hopBuffer (1, std::max (1u, c.hop)),
      config (std::move (c))
{
    // Size 1 is refused too: the Kaiser formula divides by n - 1.
    const auto isPowerOfTwo = [] (unsigned n) { return n >= 2 && (n & (n - 1)) == 0; };
    if (config.hop == 0 || config.hop > config.frameSize)
        throw std::invalid_argument ("CVNMultirateSTFT: hop out of range");
    if (! isPowerOfTwo (config.frameSize) || config.sizes.size() != config.numBands || config.sizes.empty())
        throw std::invalid_argument ("CVNMultirateSTFT: bands do not match the configuration");

    for (const unsigned n : config.sizes)
    {
        if (! isPowerOfTwo (n) || n > config.frameSize)
            throw std::invalid_argument ("CVNMultirateSTFT: band size must be a power of two within the frame");

        Band band;
        band.size = n;
        band.window = std::make_shared<CVNArray<T>> (n);
        T* w = band.window->data();
        for (unsigned i = 0; i < n; ++i)
        {
            if (config.kaiser)
            {
                const float m = float (n - 1);
                // x is 0 at both ends and kaiserBeta in the middle, where the root is m / 2. The
                // maximum with 0 keeps rounding from putting a negative number under the root.
                const float x = kaiserBeta * (2.0f / m) * std::sqrt (std::max (0.0f, float (i) * m - float (i) * float (i)));
                w[i] = T (besselI0 (x) / besselI0 (kaiserBeta));
            }
            else
            {
                w[i] = T (1.0f - std::cos (float (i) * twoPi * (1.0f / float (n))));
            }
        }
        double sum = 0.0;
        for (unsigned i = 0; i < n; ++i)
            sum += double (w[i]);
        const T mean = T (sum / double (n));
        for (unsigned i = 0; i < n; ++i)
            w[i] /= mean;

        // c = 1 / the window's mean before normalising.
        const T inverseMean = T (1) / mean;
        // The raised cosine already has mean 1, so a hop of 256 gives about 170.7 in mode 0 and
        // 256 in modes 1 to 3.
        const T h = T (config.hop);
        switch (config.scalingMode)
        {
            case 0: band.overlapAddGain = h / (T (1.5) * inverseMean * inverseMean); break;
            case 1: case 2: band.overlapAddGain = h / inverseMean; break;
            case 3: band.overlapAddGain = h; break;
            default: band.overlapAddGain = T (0); break;
        }
        // A band of 1024 in a frame of 4096 starts at sample 1536.
        band.frameOffset = int ((config.frameSize - n) / 2);
        band.forward = std::make_shared<vCVN_FFT::Fwd_RtoC<T>> (n);
        band.inverse = std::make_shared<vCVN_FFT::Inv_CtoR<T>> (n);
        band.spectrum = std::make_shared<CVNSpectrum::Cartesian<T>> (1, n / 2 + 1);
        bands.push_back (std::move (band));
        // Pushed in step with bands, because forward uses one index for both.
        bandBuffers.emplace_back (1, n);
    }
    resetFifos();
}

template <typename T>
void CVNMultirateSTFT<T>::resetFifos() noexcept
{
    inputFifo.reset();
    outputFifo.reset();
    // The hop was checked to be at most the frame size, so this cannot wrap; a hop equal to the
    // frame writes no zeros.
    inputFifo.writeValue (T (0), config.frameSize - config.hop);
}

template <typename T>
void CVNMultirateSTFT<T>::forward (const T* frame) noexcept
{
    const bool windowed = config.scalingMode == 0 || config.scalingMode == 1;
    for (size_t k = 0; k < bands.size(); ++k)
    {
        auto& band = bands[k];
        const unsigned n = band.size;
        const T* src = frame + band.frameOffset;
        T* x = bandBuffers[k].getChannel (0);
        if (windowed)
            for (unsigned i = 0; i < n; ++i)
                x[i] = src[i] * (*band.window)[i];
        else
            std::copy_n (src, n, x);

        auto& s = *band.spectrum;
        T* re = s.real (0);
        T* im = s.imaginary (0);
        (*band.forward) (x, re, im);
        // The packed pair holds the zero-frequency value and the Nyquist value.
        re[n / 2] = im[0];
        im[n / 2] = T (0);
        // Cleared only after the Nyquist value has been copied out of it.
        im[0] = T (0);
        // A sine's energy is split between two mirrored bins, hence the 2. The zero-frequency bin
        // has no mirror, so a constant 1 reads 2 there.
        const T scale = T (2) / T (n);
        for (unsigned i = 0; i <= n / 2; ++i)
        {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
    // Called once the spectra of all bands are complete.
    if (callback)
        callback();
}

template class CVNMultirateSTFT<float>;

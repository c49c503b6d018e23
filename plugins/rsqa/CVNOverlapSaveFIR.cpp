/*
 * Filters through one shared input history per channel, which process shifts first and then reads
 * by either of two routes, direct sums or FFT. Since both start from the same history, the route
 * may change from block to block without a break in the output. The constructor prepares the taps
 * for both: reversed for the sums, transformed for the FFT.
 */
#include "plugins/rsqa/CVNOverlapSaveFIR.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    uint32_t fftSizeFor (uint32_t taps, uint32_t blockSize) noexcept
    {
        // 129 taps and blocks of 512 need 640 points, so m becomes 1024.
        uint32_t m = 2;
        while (m < taps - 1 + blockSize)
            m <<= 1;
        return m;
    }

    /** Direct sums cost taps multiply-adds per output; a transform pair of m points serves
        two channels for about 3 m log2 m of them. */
    uint32_t directLimit (uint32_t taps, uint32_t m) noexcept
    {
        // With 129 taps and m = 1024 this is 30720 / 258, so blocks below 119 samples are summed
        // directly.
        return uint32_t (3.0 * double (m) * std::log2 (double (m)) / (2.0 * double (std::max (1u, taps))));
    }
}

CVNOverlapSaveFIR::CVNOverlapSaveFIR (uint32_t channels, uint32_t blockSizeIn, const double* tapsIn, uint32_t numTaps)
    : blockSize (std::max (1u, blockSizeIn)),
      fftSize (fftSizeFor (std::max (1u, numTaps), blockSize)),
      directBelow (directLimit (numTaps, fftSize)),
      taps (std::max (1u, numTaps)), reversed (std::max (1u, numTaps)),
      kernelRe (fftSize), kernelIm (fftSize), re (fftSize), im (fftSize),
      history (std::max (1u, channels), fftSize),
      forward (fftSize), inverse (fftSize)
{
    if (numTaps > 0)
        std::memcpy (taps.data(), tapsIn, sizeof (double) * numTaps);
    // The sums run from the oldest sample to the newest, so the last tap has to come first.
    for (uint32_t u = 0; u < taps.size(); ++u)
        reversed[u] = taps[taps.size() - 1 - u];
    re.fill (0.0);
    im.fill (0.0);
    // re and im serve as scratch here and again in process; the zeros behind the taps pad the
    // kernel to the transform size.
    std::memcpy (re.data(), taps.data(), sizeof (double) * taps.size());
    forward (re.data(), im.data(), kernelRe.data(), kernelIm.data());
}

void CVNOverlapSaveFIR::clear() noexcept
{
    history.clear (fftSize);
}

void CVNOverlapSaveFIR::process (const CVNAudioBuffer<double>& in, CVNAudioBuffer<double>& out, uint32_t n) noexcept
{
    // Samples beyond blockSize are neither read nor written. The limit also keeps fftSize - n at
    // or above taps - 1, which both routes rely on.
    n = std::min (n, blockSize);
    const uint32_t channels = history.getNumChannels();
    if (n == 0 || in.getNumChannels() == 0)
        return;
    // All inputs are stored before any output is written, which is what lets in and out be the
    // same buffer. Channels that in lacks take its last one.
    for (uint32_t c = 0; c < channels; ++c)
    {
        double* h = history.getChannel (c);
        std::memmove (h, h + n, sizeof (double) * (fftSize - n));
        std::memcpy (h + fftSize - n, in.getChannel (std::min (c, in.getNumChannels() - 1)), sizeof (double) * n);
    }
    const uint32_t produced = std::min (channels, out.getNumChannels());
    const uint32_t length = taps.size();

    if (n < directBelow)
    {
        for (uint32_t c = 0; c < produced; ++c)
            simdDispatcher->convolveDouble (history.getChannel (c) + fftSize - n - (length - 1), 1, reversed.data(), 1,
                                            out.getChannel (c), 1, n, length);
        return;
    }

    // The newest n outputs of the circular convolution are the linear ones: fftSize - n
    // is at least taps - 1.
    const CVNSplitRecord<double> spectrum { re.data(), im.data() };
    const CVNSplitRecord<double> kernel { kernelRe.data(), kernelIm.data() };
    for (uint32_t c = 0; c < produced; c += 2)
    {
        // The taps are real, so filtering the pair as one complex signal keeps the first channel
        // in the real part and the second in the imaginary part.
        const bool pair = c + 1 < produced;
        if (pair)
            forward (history.getChannel (c), history.getChannel (c + 1), re.data(), im.data());
        else
        {
            std::fill (im.data(), im.data() + fftSize, 0.0);
            forward (history.getChannel (c), im.data(), re.data(), im.data());
        }
        simdDispatcher->complexMultiplyInPlaceDouble (&spectrum, &kernel, fftSize);
        inverse (re.data(), im.data(), re.data(), im.data());
        // With 1024 points, 129 taps and n = 512, outputs 0 to 127 are wrapped around and 512 to
        // 1023 are taken.
        std::memcpy (out.getChannel (c), re.data() + fftSize - n, sizeof (double) * n);
        if (pair)
            std::memcpy (out.getChannel (c + 1), im.data() + fftSize - n, sizeof (double) * n);
    }
}

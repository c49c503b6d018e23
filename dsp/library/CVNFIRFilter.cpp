/*
 * Runs each input block through a per-channel history and convolves it with the kernel's active
 * taps. A load of new taps rebuilds the reversed, zero-padded copy that the convolution reads. For
 * each block the input is appended at the write position, the output is computed from there
 * backwards, and only then does the position move on. An identity kernel with its unit at tap 0
 * skips the convolution but still records the input, so a later kernel finds a continuous history.
 */
#include "dsp/library/CVNFIRFilter.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
    constexpr uint32_t shortBlock = 16;
    // Blocks of room behind the kept taps.
    constexpr uint32_t roomBlocks = 4;

    // Inputs kept: the taps, rounded up to the widest vector (16 floats).
    uint32_t keptFor (uint32_t taps) noexcept
    {
        // Integer division rounds up: 17 taps give 32, 16 give 16 and 0 gives 0.
        return (taps + 15) / 16 * 16;
    }

}

template <typename T>
double CVNFIRFilter<T>::now() noexcept
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

template <typename T>
CVNFIRFilter<T>::Kernel::Kernel (uint32_t tapsIn)
    : taps (tapsIn), coefficients (tapsIn), timeStamp (now()), activeLength (tapsIn)
{
    if (taps > 0)
        coefficients[0] = T (1);
}

// With a single tap, taps / 2 is 0, so a centred identity also passes straight through.
template <typename T>
void CVNFIRFilter<T>::Kernel::setIdentity (bool centred) noexcept
{
    coefficients.fill (T (0));
    if (taps > 0)
        coefficients[centred ? taps / 2 : 0u] = T (1);
    identity = true;
    timeStamp = now();
    updateActiveLength();
}

template <typename T>
void CVNFIRFilter<T>::Kernel::updateActiveLength() noexcept
{
    activeLength = taps;
    if (trim && taps > 1)
    {
        activeLength = 1;
        double sum = 0.0;
        // Stops at k = 1, so tap 0 is never dropped. With a threshold of 0.1 and taps 1, 0.5,
        // 0.08, 0.04 the sums are 0.04, then 0.12 at k = 2, which leaves an active length of 2 and
        // a zero tail of 2.
        for (uint32_t k = taps - 1; k >= 1; --k)
        {
            sum += std::abs (double (coefficients[k]));
            if (sum > threshold)
            {
                activeLength = k;
                break;
            }
        }
    }
    zeroTail = taps - activeLength;
}

template <typename T>
void CVNFIRFilter<T>::Kernel::setTaps (const T* src) noexcept
{
    if (taps > 0)
        std::memcpy (coefficients.data(), src, sizeof (T) * taps);
    identity = false;
    timeStamp = now();
    updateActiveLength();
}

template <typename T>
CVNFIRFilter<T>::CVNFIRFilter (uint32_t channels, uint32_t blockSizeIn, uint32_t taps)
    : kernel (taps), keep (keptFor (taps)), reversed (keptFor (taps)),
      history (channels, keptFor (taps) + roomBlocks * std::max (1u, blockSizeIn)), writePos (channels, keptFor (taps)),
      blockSize (blockSizeIn),
      lanes (uint32_t (std::is_same_v<T, float> ? simdDispatcher->getFloatsPerVector() : simdDispatcher->getDoublesPerVector()))
{
    // Needs lanes and keep, both set in the initialiser list, and gives span its first value.
    updateReversed();
}

template <typename T>
void CVNFIRFilter<T>::updateReversed() noexcept
{
    // The taps run up to whole vectors where the kept inputs allow: zero taps in front of
    // the last active one spare the kernels a scalar remainder per output.
    const uint32_t active = kernel.activeLength;
    // With 5 active taps, 4 lanes and keep 16, span is 8 and pad is 3: reversed holds three zeros,
    // then taps 4 down to 0. The cap at keep stops the convolution from reading further back than
    // the history reaches.
    span = std::min ((active + lanes - 1) / lanes * lanes, keep);
    const uint32_t pad = span - active;
    std::fill (reversed.data(), reversed.data() + pad, T (0));
    for (uint32_t u = 0; u < active; ++u)
        reversed[pad + u] = kernel.coefficients[active - 1 - u];
}

template <typename T>
bool CVNFIRFilter<T>::passesThrough() const noexcept
{
    // A centred identity still delays by its centre.
    return kernel.identity && kernel.taps > 0 && kernel.coefficients[0] == T (1);
}

// The active length comes from k, not from this filter's own trim settings, which stay as they
// were for the next setTaps or setIdentity. A shorter k leaves zeros in the remaining taps.
template <typename T>
void CVNFIRFilter<T>::setKernel (const Kernel& k) noexcept
{
    const uint32_t taps = std::min (k.taps, kernel.taps);
    kernel.coefficients.fill (T (0));
    if (taps > 0)
        std::memcpy (kernel.coefficients.data(), k.coefficients.data(), sizeof (T) * taps);
    kernel.identity = k.identity;
    kernel.timeStamp = k.timeStamp;
    kernel.activeLength = std::min (k.activeLength, kernel.taps);
    kernel.zeroTail = kernel.taps - kernel.activeLength;
    updateReversed();
}

template <typename T>
void CVNFIRFilter<T>::setTaps (const T* taps) noexcept
{
    kernel.setTaps (taps);
    updateReversed();
}

template <typename T>
void CVNFIRFilter<T>::setIdentity (bool centred) noexcept
{
    kernel.setIdentity (centred);
    updateReversed();
}

template <typename T>
void CVNFIRFilter<T>::setTrim (double threshold, bool on) noexcept
{
    kernel.threshold = threshold;
    kernel.trim = on;
}

// Writes the block but leaves writePos at its start, because convolve counts back from there; the
// caller advances it afterwards. Needs n <= blockSize, so that the block fits once the history has
// moved back.
template <typename T>
void CVNFIRFilter<T>::append (const T* src, uint32_t channel, uint32_t n) noexcept
{
    T* h = history.getChannel (channel);
    uint32_t& pos = writePos[channel];
    if (pos + n > history.getNumSamples())
    {
        // With keep 16 and blocks of 64 the channel holds 272 samples, so four blocks fit and the
        // fifth triggers this move. The two ranges can overlap while pos is below 2 * keep, hence
        // memmove.
        std::memmove (h, h + pos - keep, sizeof (T) * keep);
        pos = keep;
    }
    std::memcpy (h + pos, src, sizeof (T) * n);
}

template <typename T>
void CVNFIRFilter<T>::keepInput (const T* src, uint32_t channel, uint32_t n) noexcept
{
    // Only the last kept inputs are ever read again.
    if (n < keep)
    {
        append (src, channel, n);
        writePos[channel] += n;
        return;
    }
    // The block alone fills the whole kept stretch, so older samples can be overwritten from the
    // start.
    std::memcpy (history.getChannel (channel), src + (n - keep), sizeof (T) * keep);
    writePos[channel] = keep;
}

template <typename T>
void CVNFIRFilter<T>::convolve (uint32_t channel, T* dst, uint32_t n) noexcept
{
    const T* newest = history.getChannel (channel) + writePos[channel];
    if (kernel.activeLength == 0)
    {
        vCVN_vFill (dst, T (0), n);
        return;
    }
    const uint32_t active = span;
    // A true convolution: the kernel read backwards from its last active tap, which the
    // reversed copy gives in forward order (no lane reversal per load; the same sums). A
    // few outputs go through vector dot products instead of the convolution's scalar
    // remainder path. dst never overlaps the history.
    const T* x = newest - (active - 1);
    if (n < shortBlock)
    {
        for (uint32_t i = 0; i < n; ++i)
            vCVN_vDotProduct (x + i, reversed.data(), dst + i, active);
        return;
    }
    vCVN_vConvolve (x, reversed.data(), 1, dst, n, active);
}

template <typename T>
void CVNFIRFilter<T>::process (const CVNAudioBuffer<T>& in, CVNAudioBuffer<T>& out, uint32_t n) noexcept
{
    n = std::min (n, blockSize);
    const uint32_t historyChannels = history.getNumChannels();
    const uint32_t inputChannels = in.getNumChannels();
    if (inputChannels == 0 || n == 0)
        return;

    const uint32_t fed = inputChannels == 1 ? historyChannels : std::min (inputChannels, historyChannels);
    const uint32_t produced = std::min ({ inputChannels, historyChannels, out.getNumChannels() });
    if (passesThrough())
    {
        for (uint32_t c = 0; c < fed; ++c)
            keepInput (in.getChannel (inputChannels == 1 ? 0u : c), c, n);
        for (uint32_t c = 0; c < produced; ++c)
            if (out.getChannel (c) != in.getChannel (c))
                std::memmove (out.getChannel (c), in.getChannel (c), sizeof (T) * n);
        return;
    }

    // Every channel is stored before any output is written, so out may share its memory with in.
    for (uint32_t c = 0; c < fed; ++c)
        append (in.getChannel (inputChannels == 1 ? 0u : c), c, n);
    for (uint32_t c = 0; c < produced; ++c)
        convolve (c, out.getChannel (c), n);

    // Advances every fed channel, including those that produced no output, so their histories stay
    // in step.
    for (uint32_t c = 0; c < fed; ++c)
        writePos[c] += n;
}

template <typename T>
void CVNFIRFilter<T>::processChannel (const T* src, T* dst, uint32_t channel, uint32_t n) noexcept
{
    n = std::min (n, blockSize);
    if (channel >= history.getNumChannels() || n == 0)
        return;
    if (passesThrough())
    {
        keepInput (src, channel, n);
        if (dst != src)
            std::memmove (dst, src, sizeof (T) * n);
        return;
    }
    // The order matters: src is copied before dst may overwrite it, and the position moves only
    // after convolve has used it.
    append (src, channel, n);
    convolve (channel, dst, n);
    writePos[channel] += n;
}

template <typename T>
void CVNFIRFilter<T>::pushHistory (const T* src, uint32_t channel, uint32_t n) noexcept
{
    n = std::min (n, blockSize);
    if (channel >= history.getNumChannels() || n == 0)
        return;
    append (src, channel, n);
    writePos[channel] += n;
}

template <typename T>
void CVNFIRFilter<T>::copyHistoryFrom (const CVNFIRFilter& other) noexcept
{
    if (other.keep != keep || &other == this)
        return;
    const uint32_t channels = std::min (history.getNumChannels(), other.history.getNumChannels());
    for (uint32_t c = 0; c < channels; ++c)
    {
        // writePos never falls below keep, so the source starts inside the buffer wherever other's
        // position stands.
        std::memcpy (history.getChannel (c), other.history.getChannel (c) + other.writePos[c] - keep, sizeof (T) * keep);
        writePos[c] = keep;
    }
}

template <typename T>
void CVNFIRFilter<T>::clear() noexcept
{
    history.clear (history.getNumSamples());
    // Restarting at keep rather than 0 leaves a full stretch of zeros in front of the first new
    // sample.
    std::fill (writePos.begin(), writePos.end(), keep);
}

// The member templates are defined in this source file, so both sample types are instantiated here
// for other translation units to link against.
template class CVNFIRFilter<float>;
template class CVNFIRFilter<double>;

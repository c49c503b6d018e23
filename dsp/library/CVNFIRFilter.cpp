#include "dsp/library/CVNFIRFilter.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
    constexpr uint32_t shortBlock = 16;
    // Blocks of room behind the kept taps.
    constexpr uint32_t roomBlocks = 4;
}

double CVNFIRFilter::now() noexcept
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

CVNFIRFilter::Kernel::Kernel (uint32_t tapsIn)
    : taps (tapsIn), coefficients (tapsIn), timeStamp (now()), activeLength (tapsIn)
{
    if (taps > 0)
        coefficients[0] = 1.0f;
}

void CVNFIRFilter::Kernel::setIdentity (bool centred) noexcept
{
    coefficients.fill (0.0f);
    if (taps > 0)
        coefficients[centred ? taps / 2 : 0u] = 1.0f;
    identity = true;
    timeStamp = now();
    updateActiveLength();
}

void CVNFIRFilter::Kernel::updateActiveLength() noexcept
{
    activeLength = taps;
    zeroTail = 0;
}

void CVNFIRFilter::Kernel::setCoefficients (const float* src) noexcept
{
    if (taps > 0)
        std::memcpy (coefficients.data(), src, sizeof (float) * taps);
    identity = false;
    timeStamp = now();
    updateActiveLength();
}

CVNFIRFilter::CVNFIRFilter (uint32_t channels, uint32_t blockSizeIn, uint32_t taps)
    : kernel (taps), reversed (taps), history (channels, taps + roomBlocks * std::max (1u, blockSizeIn)),
      writePos (channels, taps), blockSize (blockSizeIn)
{
    updateReversed();
}

void CVNFIRFilter::updateReversed() noexcept
{
    const uint32_t active = kernel.activeLength;
    for (uint32_t u = 0; u < active; ++u)
        reversed[u] = kernel.coefficients[active - 1 - u];
}

void CVNFIRFilter::setKernel (const Kernel& k) noexcept
{
    const uint32_t taps = std::min (k.taps, kernel.taps);
    kernel.coefficients.fill (0.0f);
    if (taps > 0)
        std::memcpy (kernel.coefficients.data(), k.coefficients.data(), sizeof (float) * taps);
    kernel.identity = k.identity;
    kernel.timeStamp = k.timeStamp;
    kernel.activeLength = std::min (k.activeLength, kernel.taps);
    kernel.zeroTail = kernel.taps - kernel.activeLength;
    updateReversed();
}

void CVNFIRFilter::append (const float* src, uint32_t channel, uint32_t n) noexcept
{
    float* h = history.getChannel (channel);
    uint32_t& pos = writePos[channel];
    if (pos + n > history.getNumSamples())
    {
        std::memmove (h, h + pos - kernel.taps, sizeof (float) * kernel.taps);
        pos = kernel.taps;
    }
    std::memcpy (h + pos, src, sizeof (float) * n);
}

void CVNFIRFilter::convolve (uint32_t channel, float* dst, uint32_t n) noexcept
{
    const uint32_t active = kernel.activeLength;
    if (active == 0)
    {
        simdDispatcher->clearFloat (dst, int (n));
        return;
    }
    // A true convolution: the kernel read backwards from its last active tap, which the
    // reversed copy gives in forward order (no lane reversal per load; the same sums). A
    // few outputs go through vector dot products instead of the convolution's scalar
    // remainder path. dst never overlaps the history.
    const float* x = history.getChannel (channel) + writePos[channel] - (active - 1);
    if (n < shortBlock)
    {
        for (uint32_t i = 0; i < n; ++i)
            simdDispatcher->dotProductFloat (x + i, reversed.data(), dst + i, active);
        return;
    }
    simdDispatcher->convolveFloat (x, 1, reversed.data(), 1, dst, 1, n, active);
}

void CVNFIRFilter::process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t n) noexcept
{
    n = std::min (n, blockSize);
    const uint32_t historyChannels = history.getNumChannels();
    const uint32_t inputChannels = in.getNumChannels();
    if (inputChannels == 0 || n == 0)
        return;

    const uint32_t fed = inputChannels == 1 ? historyChannels : std::min (inputChannels, historyChannels);
    for (uint32_t c = 0; c < fed; ++c)
        append (in.getChannel (inputChannels == 1 ? 0u : c), c, n);

    const uint32_t produced = std::min ({ inputChannels, historyChannels, out.getNumChannels() });
    for (uint32_t c = 0; c < produced; ++c)
        convolve (c, out.getChannel (c), n);

    for (uint32_t c = 0; c < fed; ++c)
        writePos[c] += n;
}

void CVNFIRFilter::processChannel (const float* src, float* dst, uint32_t channel, uint32_t n) noexcept
{
    n = std::min (n, blockSize);
    if (channel >= history.getNumChannels() || n == 0)
        return;
    append (src, channel, n);
    convolve (channel, dst, n);
    writePos[channel] += n;
}

void CVNFIRFilter::pushHistory (const float* src, uint32_t channel, uint32_t n) noexcept
{
    n = std::min (n, blockSize);
    if (channel >= history.getNumChannels() || n == 0)
        return;
    append (src, channel, n);
    writePos[channel] += n;
}

void CVNFIRFilter::clear() noexcept
{
    history.clear (history.getNumSamples());
    std::fill (writePos.begin(), writePos.end(), kernel.taps);
}

#include "dsp/library/CVNInterpolatedDelay.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Samples of storage beyond the delay that each kernel's window needs.
    uint32_t windowRoom (int type) noexcept
    {
        switch (type)
        {
            case 1: return 2;
            case 2: return 6;
            case 3:
            case 4: return 8;
            default: return 0;
        }
    }

    uint8_t latencyOf (int type) noexcept
    {
        return type == 2 ? 3 : (type == 3 || type == 4) ? 4 : 0;
    }
}

template <typename T>
bool CVNInterpolatedDelay<T>::setup (int type, uint32_t blockSize, uint32_t maxDelay, double sampleRate, unsigned ratio)
{
    interpolator.setup (type, blockSize, sampleRate, ratio);
    extraLatency = latencyOf (type);
    this->scratch = CVNArray<T> (blockSize);
    this->buffer = std::make_unique<CVNCircularBuffer<T>> (1u, blockSize + windowRoom (type) + maxDelay, true);
    this->lastWriteLength = 0;
    this->ready = true;
    if (interpolator.isOversampled())
        preFilterBuffer = CVNAudioBuffer<T> (1, blockSize);
    return true;
}

template <typename T>
void CVNInterpolatedDelay<T>::write (const CVNAudioBuffer<T>& src, uint32_t n) noexcept
{
    auto* preFilter = interpolator.getPreFilter();
    if (preFilter == nullptr || src.getNumChannels() == 0)
    {
        CVNDelay<T>::write (src, n);
        return;
    }

    n = std::min (n, preFilterBuffer.getNumSamples());
    std::memcpy (preFilterBuffer.getChannel (0), src.getChannel (0), sizeof (T) * n);
    preFilter->process (preFilterBuffer, n);
    CVNDelay<T>::write (preFilterBuffer, n);
}

template <typename T>
void CVNInterpolatedDelay<T>::reset() noexcept
{
    CVNDelay<T>::reset();
    // Otherwise the filter's ringing from before the reset is written into the emptied line.
    if (auto* preFilter = interpolator.getPreFilter())
        preFilter->reset();
}

template <typename T>
T CVNInterpolatedDelay<T>::maxReadableDelay (uint32_t available) const noexcept
{
    const int64_t room = int64_t (available) - int64_t (this->fixedDelay) - extraLatency - interpolator.getWindowOffset() - 1;
    return T (std::max<int64_t> (room, 0));
}

template <typename T>
void CVNInterpolatedDelay<T>::readSamples (const T* base, uint32_t available, uint32_t delay, T* dst, uint32_t n) noexcept
{
    if (! interpolator.isOversampled())
    {
        const int64_t offset = int64_t (available) - extraLatency - this->fixedDelay - delay;
        std::memmove (dst, base + this->clampedStart (available, offset, n), sizeof (T) * n);
        return;
    }

    const T d = std::min (T (delay), maxReadableDelay (available));
    const T position = T (int64_t (available) - extraLatency - int64_t (this->fixedDelay)) - d;
    n = std::min (n, this->scratch.size());
    std::fill_n (this->scratch.data(), n, position);
    interpolator.interpolateBlock (base, this->scratch.data(), dst, n);
}

template <typename T>
void CVNInterpolatedDelay<T>::readModulated (const T* base, uint32_t available, const T* delays, T* dst, uint32_t n) noexcept
{
    const T limit = maxReadableDelay (available);
    const T offset = T (int64_t (available) - int64_t (this->fixedDelay) - extraLatency);
    n = std::min (n, this->scratch.size());
    T* positions = this->scratch.data();
    for (uint32_t i = 0; i < n; ++i)
    {
        const T d = delays[i];
        positions[i] = offset - (d > limit ? limit : (d >= T (0) ? d : T (0)));  // NaN reads at 0
    }
    interpolator.interpolateBlock (base, positions, dst, n);
}

template class CVNInterpolatedDelay<double>;

/*
 * Turns a ring that is kept full into a delay line: a write pushes out the oldest samples, and a
 * read looks back from the first sample of the latest write. The length of that write is the state
 * that converts a delay into an index from the oldest sample, so the write must come before the
 * reads of a block. Constant delays copy one contiguous run, modulated ones pick an index per
 * sample, and both hold the index inside what is stored.
 */
#include "dsp/library/CVNDelay.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
    // Pointer tables for the one-channel write and for sources with fewer channels.
    constexpr uint32_t maxRepeatedChannels = 64;
}

// The ring needs room for the newest block on top of the longest delay. With blocks of 512 and
// maxDelay 1000 it holds 1512 samples, so 1000 remain available behind a full block.
template <typename T>
bool CVNDelay<T>::setup (uint32_t numChannels, uint32_t blockSize, uint32_t maxDelay)
{
    scratch = CVNArray<T> (blockSize);
    buffer = std::make_unique<CVNCircularBuffer<T>> (numChannels, blockSize + maxDelay, true);
    lastWriteLength = 0;
    ready = true;
    return true;
}

template <typename T>
void CVNDelay<T>::reset() noexcept
{
    if (buffer != nullptr)
        buffer->reset();
    lastWriteLength = 0;
}

// Writing a whole capacity replaces everything stored. With no last write, delays are then
// measured from the end of the data.
template <typename T>
void CVNDelay<T>::fill (T value) noexcept
{
    if (buffer != nullptr)
    {
        buffer->writeValue (value, buffer->getCapacity());
        lastWriteLength = 0;
    }
}

// The last write length must travel with the samples, or delays would be measured from the wrong
// point. fixedDelay is not copied.
template <typename T>
bool CVNDelay<T>::copyFrom (const CVNDelay& other, uint32_t recent) noexcept
{
    if (buffer == nullptr || other.buffer == nullptr || ! buffer->copyFrom (*other.buffer, recent))
        return false;
    lastWriteLength = other.lastWriteLength;
    return true;
}

template <typename T>
bool CVNDelay<T>::write (const CVNArray<T>& src, uint32_t n) noexcept
{
    if (buffer == nullptr || buffer->getNumChannels() > maxRepeatedChannels)
        return false;

    // The ring wants one pointer per channel; a table on the stack that repeats the same source
    // provides them without allocating.
    std::array<const T*, maxRepeatedChannels> sources;
    sources.fill (src.data());
    const bool written = buffer->write (sources.data(), n);
    lastWriteLength = written ? n : 0u;
    return written;
}

template <typename T>
void CVNDelay<T>::write (const CVNAudioBuffer<T>& src, uint32_t n) noexcept
{
    if (buffer == nullptr || src.getNumChannels() == 0)
        return;

    bool written;
    if (src.getNumChannels() >= buffer->getNumChannels())
        written = buffer->write (src.getChannels(), n);
    else if (buffer->getNumChannels() <= maxRepeatedChannels)
    {
        // For 2 source channels and a line of 4, the table selects source channels 0, 1, 1, 1.
        std::array<const T*, maxRepeatedChannels> sources;
        for (uint32_t c = 0; c < buffer->getNumChannels(); ++c)
            sources[c] = src.getChannel (std::min (c, src.getNumChannels() - 1));
        written = buffer->write (sources.data(), n);
    }
    else
        written = false;

    // After a refused write this is 0, so getAvailable does not subtract a block that was not
    // stored.
    lastWriteLength = written ? n : 0u;
}

// available plus the last write length is the stored count, so last is the highest start that
// leaves n samples to read. With 1000 available, a last write of 512 and n = 512, last is 1000: a
// delay of 100 starts at 900, while 1200 gives -200 and is held at 0.
template <typename T>
int64_t CVNDelay<T>::clampedStart (uint32_t available, int64_t offset, uint32_t n) const noexcept
{
    const int64_t last = int64_t (available) + int64_t (lastWriteLength) - int64_t (n);
    return std::clamp<int64_t> (offset, 0, std::max<int64_t> (last, 0));
}

template <typename T>
void CVNDelay<T>::readSamples (const T* base, uint32_t available, uint32_t delay, T* dst, uint32_t n) noexcept
{
    // The subtraction is done in signed 64 bits, so an overlong delay turns negative and can be
    // clamped instead of wrapping round.
    const int64_t start = clampedStart (available, int64_t (available) - fixedDelay - delay, n);
    std::memmove (dst, base + start, sizeof (T) * n);
}

// It is the position that gets truncated: with 1000 available and no fixed delay, sample 0 at a
// delay of 2.5 lands on 997.5 and reads index 997, three samples before the block.
template <typename T>
void CVNDelay<T>::readModulated (const T* base, uint32_t available, const T* delays, T* dst, uint32_t n) noexcept
{
    const T newest = T (std::max<int64_t> (int64_t (available) + lastWriteLength - 1, 0));
    const T offset = T (int64_t (available) - int64_t (fixedDelay));
    for (uint32_t i = 0; i < n; ++i)
    {
        const T position = T (i) - delays[i] + offset;
        // Held inside the stored samples (a NaN position reads the newest).
        const T held = position > T (0) ? (position < newest ? position : newest) : (position <= T (0) ? T (0) : newest);
        // The cast comes after the hold because converting a NaN or out-of-range value to an
        // integer is undefined.
        dst[i] = base[static_cast<int64_t> (held)];
    }
}

template <typename T>
void CVNDelay<T>::read (uint32_t delay, T* dst, uint32_t n) noexcept
{
    if (buffer != nullptr)
        readSamples (getOldest (0), getAvailable(), delay, dst, n);
}

template <typename T>
void CVNDelay<T>::read (uint32_t delay, CVNArray<T>& dst, uint32_t n) noexcept
{
    read (delay, dst.data(), n);
}

// Stops at the shortest of dst, the line and the delay list; further channels of dst keep their
// contents.
template <typename T>
void CVNDelay<T>::read (const std::vector<unsigned>& delays, CVNAudioBuffer<T>& dst, uint32_t n) noexcept
{
    if (buffer == nullptr)
        return;
    const uint32_t channels = std::min ({ dst.getNumChannels(), buffer->getNumChannels(), uint32_t (delays.size()) });
    for (uint32_t c = 0; c < channels; ++c)
        readSamples (getOldest (c), getAvailable(), delays[c], dst.getChannel (c), n);
}

template <typename T>
void CVNDelay<T>::read (uint32_t delay, CVNAudioBuffer<T>& dst, uint32_t n) noexcept
{
    if (buffer == nullptr)
        return;
    const uint32_t channels = std::min (dst.getNumChannels(), buffer->getNumChannels());
    for (uint32_t c = 0; c < channels; ++c)
        readSamples (getOldest (c), getAvailable(), delay, dst.getChannel (c), n);
}

template class CVNDelay<float>;
template class CVNDelay<double>;

#include "dsp/library/CVNCircularBuffer.h"

#include <algorithm>
#include <cstring>

template <typename T>
CVNCircularBuffer<T>::CVNCircularBuffer (unsigned numChannelsIn, unsigned capacityIn, bool keepFullIn)
    : numChannels (numChannelsIn), capacity (capacityIn), keepFull (keepFullIn)
{
    channels.reserve (numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        channels.emplace_back (2u * capacity);
    count = keepFull ? capacity : 0u;
}

template <typename T>
template <typename Copy>
bool CVNCircularBuffer<T>::place (unsigned n, Copy&& copy) noexcept
{
    if (keepFull)
    {
        const unsigned d = std::min (n, count);
        readPos = capacity > 0 ? (readPos + d) % capacity : 0u;
        count -= d;
    }
    if (capacity - count < n)
        return false;
    if (n == 0)
        return true;

    const unsigned w = writePos;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        T* data = channels[c].data();
        // The n samples go to w (running on into the upper half when they wrap),
        // then their mirror copies.
        copy (c, data + w, 0u, n);
        if (w + n < capacity)
            copy (c, data + w + capacity, 0u, n);
        else
        {
            if (w != capacity)
                copy (c, data + w + capacity, 0u, capacity - w);
            if (w + n > capacity)
                copy (c, data, capacity - w, w + n - capacity);
        }
    }

    lastWritePos = w;
    writePos = w + n < capacity ? w + n : w + n - capacity;
    count += n;
    return true;
}

template <typename T>
bool CVNCircularBuffer<T>::write (const T* const* src, unsigned offset, unsigned n) noexcept
{
    return place (n, [src, offset] (unsigned c, T* dst, unsigned from, unsigned len)
    {
        std::memcpy (dst, src[c] + offset + from, static_cast<std::size_t> (len) * sizeof (T));
    });
}

template <typename T>
bool CVNCircularBuffer<T>::writeValue (T value, unsigned n) noexcept
{
    return place (n, [value] (unsigned, T* dst, unsigned, unsigned len)
    {
        std::fill (dst, dst + len, value);
    });
}

template <typename T>
void CVNCircularBuffer<T>::reset() noexcept
{
    readPos = lastWritePos = writePos = 0;
    count = 0;
    if (keepFull)
    {
        for (auto& ch : channels)
            ch.fill (T (0));
        count = capacity;
    }
}

template <typename T>
void CVNCircularBuffer<T>::consume (unsigned n) noexcept
{
    n = std::min (n, count);
    readPos = capacity > 0 ? (readPos + n) % capacity : 0u;
    count -= n;
}

template class CVNCircularBuffer<float>;
template class CVNCircularBuffer<double>;

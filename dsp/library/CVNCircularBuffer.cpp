/*
 * Stores a multichannel ring in arrays of twice its capacity, where copies past the end let a read
 * that crosses the seam stay contiguous. Both kinds of write hand a small copy routine to one
 * placement step, which makes room or refuses, splits the run at the seam, adds the mirror copies
 * and moves the positions all channels share. That step also maintains a high-water mark, which
 * reset and whole-buffer copies use to skip storage that is still zero.
 */
#include "dsp/library/CVNCircularBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

template <typename T>
CVNCircularBuffer<T>::CVNCircularBuffer (unsigned numChannelsIn, unsigned capacityIn, bool keepFullIn)
    : numChannels (numChannelsIn), capacity (capacityIn), keepFull (keepFullIn), mirrored (capacityIn)
{
    channels.reserve (numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        channels.emplace_back (2u * capacity);
    count = keepFull ? capacity : 0u;
}

// Shared body of write and writeValue. copy receives a channel, a destination, an offset into the
// incoming run and a length, so mirror copies come from the source again and not from the ring.
// With capacity 8, write position 6, n = 5 and a full mirror, 2 samples go to index 6 and 3 to
// index 0, their mirrors go to 14 and 8, and the write position becomes 3.
template <typename T>
template <typename Copy>
bool CVNCircularBuffer<T>::place (unsigned n, Copy&& copy) noexcept
{
    // A full ring has no free space, so its oldest samples must go before the space test, which
    // would otherwise refuse the write.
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
    // The samples up to the seam go to w, the rest to the start of the ring; then the
    // mirror copies of those in the mirrored span.
    const unsigned first = std::min (n, capacity - w);
    const unsigned wrapped = n - first;
    // Only ring indices below mirrored have copies: with mirrored = 4 in the example above, the 2
    // samples at index 6 get none and the 3 at index 0 do.
    const unsigned firstMirror = w < mirrored ? std::min (first, mirrored - w) : 0u;
    const unsigned wrappedMirror = std::min (wrapped, mirrored);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        T* data = channels[c].data();
        copy (c, data + w, 0u, first);
        if (wrapped > 0)
            copy (c, data, first, wrapped);
        if (firstMirror > 0)
            copy (c, data + capacity + w, 0u, firstMirror);
        if (wrappedMirror > 0)
            copy (c, data + capacity, first, wrappedMirror);
    }

    lastWritePos = w;
    writePos = w + n < capacity ? w + n : w + n - capacity;
    count += n;
    // A run that reaches the seam may have covered the last index, so the mark goes straight to
    // capacity; otherwise it can only rise.
    touched = w + n < capacity ? std::max (touched, w + n) : capacity;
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

// Without keepFull the old samples stay in storage, since a count of 0 already marks them as gone.
template <typename T>
void CVNCircularBuffer<T>::reset() noexcept
{
    readPos = lastWritePos = writePos = 0;
    count = 0;
    if (keepFull)
    {
        // Zero bits are +0; memset beats a vector fill loop on storages of megabytes.
        for (auto& ch : channels)
        {
            std::memset (ch.data(), 0, sizeof (T) * touched);
            std::memset (ch.data() + capacity, 0, sizeof (T) * std::min (touched, mirrored));
        }
        touched = 0;
        count = capacity;
    }
}

// Growing has to fill in copies that earlier writes skipped: from a span of 2 to one of 6, ring
// indices 2 to 5 are copied. Shrinking copies nothing, and later writes stop updating the copies
// beyond the new span.
template <typename T>
void CVNCircularBuffer<T>::setMirroredSpan (unsigned span) noexcept
{
    span = std::min (span, capacity);
    if (span > mirrored)
        for (auto& ch : channels)
            std::memcpy (ch.data() + capacity + mirrored, ch.data() + mirrored, sizeof (T) * (span - mirrored));
    mirrored = span;
}

template <typename T>
bool CVNCircularBuffer<T>::copyFrom (const CVNCircularBuffer& other, unsigned recent) noexcept
{
    if (other.numChannels != numChannels || other.capacity != capacity)
        return false;

    // With capacity 8, write position 3 and recent = 5, the run starts at index 6 and splits into
    // 2 samples there and 3 at index 0. The default recent is never below capacity, so it takes
    // the full copy further down.
    if (recent < capacity && other.writePos == writePos && other.readPos == readPos && other.count == count)
    {
        // The last recent samples end at the write position: up to two runs of the ring,
        // each with its mirror copies.
        const unsigned start = writePos >= recent ? writePos - recent : writePos + capacity - recent;
        const unsigned first = std::min (recent, capacity - start);
        const std::pair<unsigned, unsigned> runs[2] = { { start, first }, { 0u, recent - first } };
        for (unsigned c = 0; c < numChannels; ++c)
        {
            T* data = channels[c].data();
            const T* from = other.channels[c].data();
            for (const auto& [at, length] : runs)
            {
                std::memcpy (data + at, from + at, sizeof (T) * length);
                if (at < mirrored)
                    std::memcpy (data + capacity + at, data + at, sizeof (T) * (std::min (at + length, mirrored) - at));
            }
        }
        touched = std::max (touched, other.touched);
        lastWritePos = other.lastWritePos;
        return true;
    }

    // Only what other holds valid: its ring and its mirrored span (within this one's).
    // Beyond what either has written both are zeros already.
    const unsigned span = std::min (mirrored, other.mirrored);
    // The larger of the two marks is needed so that other's zeros also overwrite whatever this
    // buffer wrote above other's mark; only then may touched drop to other's value.
    const unsigned length = std::max (touched, other.touched);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        std::memcpy (channels[c].data(), other.channels[c].data(), sizeof (T) * length);
        std::memcpy (channels[c].data() + capacity, other.channels[c].data() + capacity, sizeof (T) * std::min (span, length));
        // Copies that other does not keep are rebuilt from the ring contents just taken over.
        if (span < mirrored)
            std::memcpy (channels[c].data() + capacity + span, channels[c].data() + span, sizeof (T) * (mirrored - span));
    }
    touched = other.touched;
    readPos = other.readPos;
    lastWritePos = other.lastWritePos;
    writePos = other.writePos;
    count = other.count;
    return true;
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

#pragma once

#include "dsp/library/CVNArray.h"

#include <cstdint>
#include <type_traits>
#include <vector>

/** A multichannel FIFO whose storage is mirrored (every sample at ring index i is
    also at i + capacity), so the stored samples can always be read as one
    contiguous run from getReadPointer.

    keepFull: the buffer starts full of zeros and drops its oldest samples to make
    room, so every write of at most capacity samples succeeds (delay lines).
    Otherwise a write that does not fit returns false and changes nothing.

    Construction allocates; writes, reads, consume and reset are audio-thread safe. */
template <typename T>
class CVNCircularBuffer
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    CVNCircularBuffer (unsigned numChannels, unsigned capacity, bool keepFull);

    /** Appends n samples per channel from src[c]. */
    bool write (const T* const* src, unsigned n) noexcept { return write (src, 0, n); }

    /** Appends n samples per channel from src[c] + offset. */
    bool write (const T* const* src, unsigned offset, unsigned n) noexcept;

    /** Appends n copies of value to every channel. */
    bool writeValue (T value, unsigned n) noexcept;

    /** Empties the buffer (keepFull: refills it with zeros). */
    void reset() noexcept;

    /** Drops the n oldest samples; n must not exceed getCount(). */
    void consume (unsigned n) noexcept;

    /** getCount() contiguous samples of a channel, oldest first. */
    const T* getReadPointer (unsigned channel) const noexcept { return channels[channel].data() + readPos; }
    T* getReadPointer (unsigned channel) noexcept { return channels[channel].data() + readPos; }

    unsigned getCount() const noexcept { return count; }
    unsigned getFree() const noexcept { return capacity - count; }
    unsigned getCapacity() const noexcept { return capacity; }
    unsigned getNumChannels() const noexcept { return numChannels; }
    unsigned getWritePos() const noexcept { return writePos; }
    unsigned getLastWritePos() const noexcept { return lastWritePos; }
    unsigned getReadPos() const noexcept { return readPos; }

    /** The whole mirrored storage of a channel (2 x capacity). */
    const T* getStorage (unsigned channel) const noexcept { return channels[channel].data(); }

private:
    template <typename Copy>
    bool place (unsigned n, Copy&& copy) noexcept;

    unsigned numChannels;
    unsigned capacity;
    bool keepFull;
    unsigned readPos = 0;
    unsigned lastWritePos = 0;
    unsigned writePos = 0;
    unsigned count = 0;
    std::vector<CVNArray<T>> channels;
};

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

    An owner whose reads are short runs may mirror only the first ring indices
    (setMirroredSpan): each write then stores its samples once, plus the mirror copies
    of those that land in the span. Runs of up to the span are read through getRun;
    getReadPointer's run of getCount() samples only holds with the whole ring mirrored.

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

    /** Empties the buffer (keepFull: refills it with zeros). Only the ring indices written
        since the buffer was last all zeros are cleared, so resetting a buffer that has
        seen little since costs little. */
    void reset() noexcept;

    /** Drops the n oldest samples; n must not exceed getCount(). */
    void consume (unsigned n) noexcept;

    /** Mirrors only ring indices below span (at most the capacity, the default). Setting
        a larger span copies the indices it adds; set-up time, as it may copy the ring. */
    void setMirroredSpan (unsigned span) noexcept;
    unsigned getMirroredSpan() const noexcept { return mirrored; }

    /** length contiguous samples of a channel from offset samples after the oldest;
        offset + length must not exceed getCount(), length not getMirroredSpan(). */
    const T* getRun (unsigned channel, unsigned offset, unsigned length) const noexcept
    {
        (void) length;
        const unsigned p = readPos + offset;
        return channels[channel].data() + (p >= capacity ? p - capacity : p);
    }

    /** Makes this buffer's samples, positions and count those of other (same channels
        and capacity; false, and nothing changes, otherwise). Keeps this mirrored span.
        Copies only the ring indices either buffer has written since it was all zeros.

        recent: the caller knows that both buffers were written in step (the same lengths)
        since they last held the same samples, recent samples ago at most: only those last
        recent samples are copied. Buffers at different positions are copied whole. */
    bool copyFrom (const CVNCircularBuffer& other, unsigned recent = ~0u) noexcept;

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

    /** The whole mirrored storage of a channel (2 x capacity); beyond capacity only the
        mirrored span is valid. */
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
    unsigned mirrored;
    // Ring indices below this may hold something other than zero; all above are zero.
    unsigned touched = 0;
    std::vector<CVNArray<T>> channels;
};

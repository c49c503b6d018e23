#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

/** A multichannel delay line over a mirrored circular buffer, with integer and
    per-sample (truncated) read positions.

    Per block the owner writes first, then reads: a read with delay d returns the samples
    written d + fixedDelay samples before the start of the last written block (d = 0 and
    no fixed delay give that block back). d + fixedDelay + n must stay within
    maxDelay + blockSize; positions outside the stored samples are held at the oldest or
    the newest sample rather than read out of bounds.

    setup allocates (set-up time); everything else is audio-thread safe. */
template <typename T>
class CVNDelay
{
public:
    CVNDelay() = default;

    /** Zeros every stored sample (the line stays full). */
    virtual void reset() noexcept;

    /** Makes every stored sample equal value. */
    virtual void fill (T value) noexcept;

    virtual ~CVNDelay() = default;

    /** Appends n samples of one channel (a delay of several channels gets the same samples
        in each). False when n exceeds the capacity. */
    virtual bool write (const CVNArray<T>& src, uint32_t n) noexcept;

    /** Appends n samples per channel; a source with fewer channels repeats its last one. */
    virtual void write (const CVNAudioBuffer<T>& src, uint32_t n) noexcept;

    /** Channel 0, delayed by delay samples. */
    virtual void read (uint32_t delay, T* dst, uint32_t n) noexcept;
    virtual void read (uint32_t delay, CVNArray<T>& dst, uint32_t n) noexcept;

    /** Every channel of dst, channel c delayed by delays[c]. */
    virtual void read (const std::vector<unsigned>& delays, CVNAudioBuffer<T>& dst, uint32_t n) noexcept;

    /** Every channel of dst, all delayed by delay. */
    virtual void read (uint32_t delay, CVNAudioBuffer<T>& dst, uint32_t n) noexcept;

    /** Sample i read at delays[i] samples (truncated toward zero), from a channel's oldest
        sample base with available = getAvailable(). */
    virtual void readModulated (const T* base, uint32_t available, const T* delays, T* dst, uint32_t n) noexcept;

    /** n samples at a constant delay, from a channel's oldest sample base. */
    virtual void readSamples (const T* base, uint32_t available, uint32_t delay, T* dst, uint32_t n) noexcept;

    /** Channel c with a per-sample delay: readModulated on that channel. */
    void readModulated (uint32_t channel, const T* delays, T* dst, uint32_t n) noexcept
    {
        readModulated (getOldest (channel), getAvailable(), delays, dst, n);
    }

    /** numChannels channels holding up to maxDelay samples of delay for blocks of up to
        blockSize samples; replaces any previous buffer (its contents are lost). */
    bool setup (uint32_t numChannels, uint32_t blockSize, uint32_t maxDelay);

    bool isReady() const noexcept { return ready; }

    /** Takes other's stored samples and last write (same channels and capacity; false,
        and nothing changes, otherwise). An owner's own state, as a pre-filter's, stays.
        recent: as for CVNCircularBuffer::copyFrom, for two delays written in step. */
    bool copyFrom (const CVNDelay& other, uint32_t recent = ~0u) noexcept;

    /** The oldest stored sample of a channel. */
    const T* getOldest (uint32_t channel) const noexcept { return buffer->getReadPointer (channel); }

    /** Samples from the oldest one to the first of the last write. */
    uint32_t getAvailable() const noexcept { return buffer->getCount() - lastWriteLength; }

    uint32_t getNumChannels() const noexcept { return buffer != nullptr ? buffer->getNumChannels() : 0u; }

    /** Samples added to every read (an owner's constant extra delay). */
    uint32_t fixedDelay = 0;

protected:
    /** The read position for a constant delay, held inside the stored samples. */
    int64_t clampedStart (uint32_t available, int64_t offset, uint32_t n) const noexcept;

    std::unique_ptr<CVNCircularBuffer<T>> buffer;
    CVNArray<T> scratch;
    uint32_t lastWriteLength = 0;
    bool ready = false;
};

/** Owners hold delays through this pointer, so a derived line is destroyed whole. */
template <typename T>
using CVNDelayPtr = std::unique_ptr<CVNDelay<T>>;

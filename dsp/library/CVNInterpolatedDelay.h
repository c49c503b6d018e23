#pragma once

#include "dsp/library/CVNDelay.h"
#include "dsp/library/CVNInterpolatorOS.h"

#include <cstdint>

/** A one-channel delay line with fractional read positions through an interpolation
    kernel (CVNInterpolator's types 0 .. 4). Reads come extraLatency samples later than
    those of a plain CVNDelay, the samples the kernel needs after its read point.

    Data written into the line at twice the rate with type 2 go through the kernel's
    pre-filter first, and every read, integer or not, is interpolated.

    setMirroredSpan lets the storage keep a second copy of only part of its ring, so a
    write stores most samples once. Reads from getOldest (0) then go to whichever copy
    holds each run whole; another base must hold its samples as one run.

    setup allocates; the rest is audio-thread safe. */
template <typename T>
class CVNInterpolatedDelay : public CVNDelay<T>
{
public:
    CVNInterpolatedDelay() = default;
    ~CVNInterpolatedDelay() override = default;

    /** Kernel type, largest block, largest delay in samples, sample rate, and the
        oversampling ratio of the data written. */
    bool setup (int type, uint32_t blockSize, uint32_t maxDelay, double sampleRate, unsigned ratio);

    void write (const CVNAudioBuffer<T>& src, uint32_t n) noexcept override;
    using CVNDelay<T>::write;

    /** Empties the stored samples and the pre-filter's state with them. */
    void reset() noexcept override;

    /** Takes other's samples and positions (same set-up); the pre-filter starts afresh,
        as after a reset, so nothing of this line's past is written after them. recent:
        as for CVNCircularBuffer::copyFrom, for two lines written in step. */
    bool copyFrom (const CVNInterpolatedDelay& other, uint32_t recent = ~0u) noexcept;

    void readModulated (const T* base, uint32_t available, const T* delays, T* dst, uint32_t n) noexcept override;
    void readSamples (const T* base, uint32_t available, uint32_t delay, T* dst, uint32_t n) noexcept override;
    using CVNDelay<T>::readModulated;

    /** The storage mirrors only its first span samples (at least minimumMirroredSpan, at
        most the whole ring). Set-up time. */
    void setMirroredSpan (uint32_t span) noexcept;
    static constexpr uint32_t minimumMirroredSpan = 32;

    uint8_t getExtraLatency() const noexcept { return extraLatency; }
    const CVNInterpolatorOS<T>& getInterpolator() const noexcept { return interpolator; }

private:
    /** The largest delay whose kernel window still lies inside the stored samples. */
    T maxReadableDelay (uint32_t available) const noexcept;

    /** The interpolator's block read from base, which the storage holds as one run
        unless it is the oldest sample of a partly mirrored storage. */
    void interpolateStored (const T* base, const T* positions, T* dst, uint32_t n) const noexcept;
    /** For a read whose windows span logical offsets [from, to) from the oldest sample:
        the base that holds them as one run, or null when neither copy does. */
    const T* runBase (const T* base, int64_t from, int64_t to) const noexcept;
    bool readsRing (const T* base) const noexcept;

    uint8_t extraLatency = 0;
    CVNAudioBuffer<T> preFilterBuffer;
    CVNInterpolatorOS<T> interpolator;
};

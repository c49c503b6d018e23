/*
 * Turns delays into positions counted from the oldest stored sample and runs an interpolation
 * kernel at them. setup comes first, since it sizes the storage and the scratch array. write
 * passes samples through the interpolator's pre-filter when there is one, then to the base class.
 * Both read methods limit the delay so the kernel's window stays inside the stored samples, then
 * go through interpolateStored, which picks the ring copy to read from; whole-sample reads of data
 * that is not oversampled are copied instead. Interpolated reads share the scratch array, so one
 * object serves one read at a time.
 */
#include "dsp/library/CVNInterpolatedDelay.h"

#include <algorithm>
#include <cmath>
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

    // The samples a window reaches past its read point: type 2 covers two before to three after,
    // types 3 and 4 three before to four after.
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
    // For type 3, blocks of 64 and a largest delay of 1000, this asks for 64 + 8 + 1000 = 1072
    // samples.
    this->buffer = std::make_unique<CVNCircularBuffer<T>> (1u, blockSize + windowRoom (type) + maxDelay, true);
    this->lastWriteLength = 0;
    this->ready = true;
    // Depends on interpolator.setup having run above, which decides whether the data count as
    // oversampled.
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

    // The filter works in place on a copy, so src stays as it was. The copy holds one block;
    // samples past the block size given to setup are not written.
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

// The pre-filter is cleared whatever the base class's copy returns.
template <typename T>
bool CVNInterpolatedDelay<T>::copyFrom (const CVNInterpolatedDelay& other, uint32_t recent) noexcept
{
    if (auto* preFilter = interpolator.getPreFilter())
        preFilter->reset();
    return CVNDelay<T>::copyFrom (other, recent);
}

// Does nothing before setup, and a later setup builds a new buffer, so the span has to be set
// again after it.
template <typename T>
void CVNInterpolatedDelay<T>::setMirroredSpan (uint32_t span) noexcept
{
    if (this->buffer != nullptr)
        this->buffer->setMirroredSpan (std::max (span, minimumMirroredSpan));
}

// Tells by pointer equality whether runBase applies, as its sums start at the read position. A
// fully mirrored buffer needs no choice of copy.
template <typename T>
bool CVNInterpolatedDelay<T>::readsRing (const T* base) const noexcept
{
    const auto* b = this->buffer.get();
    return b != nullptr && b->getMirroredSpan() < b->getCapacity() && base == b->getReadPointer (0);
}

template <typename T>
const T* CVNInterpolatedDelay<T>::runBase (const T* base, int64_t from, int64_t to) const noexcept
{
    // Physical index readPos + x holds logical offset x below capacity + span, and
    // readPos + x - capacity holds it from capacity on.
    const auto& b = *this->buffer;
    // With capacity 1024, span 32 and read position 1000, offsets 20 to 36 end at 1036, within
    // 1056, and use base. Offsets 30 to 60 end at 1060 but start at 1030, so they use base - 1024.
    // Offsets 10 to 60 fit neither copy.
    const int64_t start = int64_t (b.getReadPos()) + from, end = int64_t (b.getReadPos()) + to;
    const int64_t capacity = b.getCapacity();
    if (start >= 0 && end <= capacity + int64_t (b.getMirroredSpan()))
        return base;
    if (start >= capacity)
        return base - capacity;
    return nullptr;
}

template <typename T>
void CVNInterpolatedDelay<T>::interpolateStored (const T* base, const T* positions, T* dst, uint32_t n) const noexcept
{
    if (n == 0)
        return;
    if (! readsRing (base))
    {
        interpolator.interpolateBlock (base, positions, dst, n);
        return;
    }

    // Window k starts windowOffset before trunc (positions[k]) + k, which lies within one
    // below floor (positions[k] + k) (the sum may round up to the next whole number).
    // Eight points cover every kernel.
    const int64_t before = 1 + interpolator.getWindowOffset();
    // With a window offset of 3, position 10.5 reads samples 7 to 14; before = 4 and after = 5
    // give the range 6 up to but not including 15.
    const int64_t after = 8 - interpolator.getWindowOffset();
    const auto extent = [positions] (uint32_t from, uint32_t len, T& lo, T& hi)
    {
        T l[4], h[4];
        // All four lanes start from the first sample, so lanes that a short run never reaches
        // cannot distort the result.
        for (uint32_t k = 0; k < 4; ++k)
            l[k] = h[k] = positions[from] + T (from);
        uint32_t i = from;
        for (; i + 4 <= from + len; i += 4)
            for (uint32_t k = 0; k < 4; ++k)
            {
                const T q = positions[i + k] + T (i + k);
                l[k] = q < l[k] ? q : l[k];
                h[k] = q > h[k] ? q : h[k];
            }
        for (; i < from + len; ++i)
        {
            const T q = positions[i] + T (i);
            l[0] = q < l[0] ? q : l[0];
            h[0] = q > h[0] ? q : h[0];
        }
        lo = std::min (std::min (l[0], l[1]), std::min (l[2], l[3]));
        hi = std::max (std::max (h[0], h[1]), std::max (h[2], h[3]));
    };
    const auto baseFor = [&] (uint32_t from, uint32_t len) -> const T*
    {
        T lo, hi;
        extent (from, len, lo, hi);
        return runBase (base, static_cast<int64_t> (std::floor (lo)) - before, static_cast<int64_t> (std::floor (hi)) + after);
    };

    if (const T* whole = baseFor (0, n))
    {
        interpolator.interpolateBlock (whole, positions, dst, n);
        return;
    }
    // The block crosses the seam: groups of eight (and single samples where a group's
    // windows spread wider than the mirrored span), each from a copy that holds it whole.
    // Sample i of a part from `from` reads base + from at position i - from: the same
    // windows and fractions.
    for (uint32_t from = 0; from < n; from += 8)
    {
        // Eight is the least count for which interpolateBlock takes its vector path. With a steady
        // delay, a group's windows span 7 + 9 = 16 offsets, which fits a mirrored span of 32.
        const uint32_t len = std::min (8u, n - from);
        if (const T* part = baseFor (from, len))
            interpolator.interpolateBlock (part + from, positions + from, dst + from, len);
        else
            for (uint32_t i = from; i < from + len; ++i)
            {
                // One window spans nine offsets, so it fits where a whole group with fast-moving
                // delays does not.
                const T* single = baseFor (i, 1);
                interpolator.interpolateBlock ((single != nullptr ? single : base) + i, positions + i, dst + i, 1);
            }
    }
}

template <typename T>
T CVNInterpolatedDelay<T>::maxReadableDelay (uint32_t available) const noexcept
{
    // For type 3 with 1000 samples available and a fixed delay of 64, the limit is 1000 - 64 - 4 -
    // 3 - 1 = 928. The position is then 4 and the window starts at sample 1. Too few samples give
    // a limit of 0.
    const int64_t room = int64_t (available) - int64_t (this->fixedDelay) - extraLatency - interpolator.getWindowOffset() - 1;
    return T (std::max<int64_t> (room, 0));
}

template <typename T>
void CVNInterpolatedDelay<T>::readSamples (const T* base, uint32_t available, uint32_t delay, T* dst, uint32_t n) noexcept
{
    if (! interpolator.isOversampled())
    {
        const int64_t offset = int64_t (available) - extraLatency - this->fixedDelay - delay;
        const int64_t start = this->clampedStart (available, offset, n);
        if (! readsRing (base))
        {
            std::memmove (dst, base + start, sizeof (T) * n);
            return;
        }
        // In runs of at most the mirrored span, each from the copy that holds it.
        const uint32_t span = this->buffer->getMirroredSpan();
        // A run no longer than the span either starts below the capacity and ends inside the
        // mirrored part, or starts at or past it and lies in the first copy.
        for (uint32_t done = 0; done < n;)
        {
            const uint32_t len = std::min (span, n - done);
            const T* run = runBase (base, start + done, start + done + len);
            std::memmove (dst + done, (run != nullptr ? run : base) + start + done, sizeof (T) * len);
            done += len;
        }
        return;
    }

    const T d = std::min (T (delay), maxReadableDelay (available));
    const T position = T (int64_t (available) - extraLatency - int64_t (this->fixedDelay)) - d;
    n = std::min (n, this->scratch.size());
    // The position is the same for the whole block because the interpolator adds the sample index
    // itself.
    std::fill_n (this->scratch.data(), n, position);
    interpolateStored (base, this->scratch.data(), dst, n);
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
        // Delays below 0 read at 0 and those above the limit read at the limit. Every position is
        // computed before dst is written, so delays and dst may be the same array.
        positions[i] = offset - (d > limit ? limit : (d >= T (0) ? d : T (0)));  // NaN reads at 0
    }
    interpolateStored (base, positions, dst, n);
}

// The template bodies live in this source file, so another sample type needs its own instantiation
// here and for CVNInterpolator.
template class CVNInterpolatedDelay<double>;

#pragma once

#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/MeterData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

/** The payloads of the meter channel. Each is built once, when its queue is created,
    and refilled in place by the producer; fill() never allocates and never writes past
    what was allocated at construction. */
namespace SharedMeterTypes
{
    /** Up to `capacity` floats. */
    template <typename T>
    class DataArray : public MeterData
    {
    public:
        explicit DataArray (unsigned valuesPerSlot)
            : capacity (valuesPerSlot), values (std::make_unique<T[]> (std::max (1u, valuesPerSlot))) {}

        /** Copies min(n, capacity) values. */
        void fill (const T* src, unsigned n) noexcept
        {
            count = std::min (n, capacity);
            if (count > 0)
                std::memcpy (values.get(), src, sizeof (T) * count);
        }

        uint32_t capacity;
        std::unique_ptr<T[]> values;
        uint32_t count = 0;
    };

    /** One value. */
    template <typename T>
    class DataPoint : public MeterData
    {
    public:
        DataPoint() = default;
        void fill (T v) noexcept { value = v; }

        T value = T (0);
    };

    /** A block of audio: numSamples valid samples per channel of `buffer`. */
    template <typename T>
    class CVNAudioBufferMeter : public MeterData
    {
    public:
        CVNAudioBufferMeter (unsigned numChannels, unsigned sampleCapacity)
            : buffer (numChannels, std::max (1u, sampleCapacity)), capacity (sampleCapacity) {}

        /** Copies min(n, capacity) samples of the first channels the two share (a mono
            source feeds every channel). */
        void fill (const CVNAudioBuffer<T>& src, unsigned n) noexcept
        {
            numSamples = std::min (n, capacity);
            buffer.copyFrom (src, numSamples);
        }

        CVNAudioBuffer<T> buffer;
        uint32_t capacity;
        uint32_t numSamples = 0;
    };
} // namespace SharedMeterTypes

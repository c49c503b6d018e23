#pragma once

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNArray.h"
#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

/** The library's multichannel sample buffer (float or double).

    Owning buffers hold one aligned block cut into channels whose starts are each
    vector-aligned (channelStride is numSamples rounded up to the kernel set's vector
    width), so every channel can go to the kernels directly. A view holds no storage:
    it points at some channels of another buffer, which must outlive it.

    Sizing (constructor, setSize, copies) allocates: set-up time only. The copy
    operations are audio-thread safe. Copy rule: equal channel counts copy channel i
    to i; a mono source feeds every channel; otherwise the first min(count) channels
    are copied and the rest are left alone. */
template <typename T>
class CVNAudioBuffer
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    CVNAudioBuffer() = default;

    CVNAudioBuffer (uint32_t numChannelsIn, uint32_t numSamplesIn)
        : numChannels (numChannelsIn), channels (numChannelsIn, nullptr)
    {
        setSize (numSamplesIn);
    }

    /** A view of channels first .. last - 1 of other. */
    CVNAudioBuffer (const CVNAudioBuffer& other, uint32_t first, uint32_t last)
        : channelStride (other.channelStride),
          numChannels (last > first ? last - first : 0u),
          channels (other.channels.begin() + std::min<std::size_t> (first, other.channels.size()),
                    other.channels.begin() + std::min<std::size_t> (std::max (first, last), other.channels.size()))
    {
        numChannels = static_cast<uint32_t> (channels.size());
    }

    CVNAudioBuffer (const CVNAudioBuffer& other)
        : numSamples (other.numSamples), channelStride (other.channelStride), numChannels (other.numChannels),
          channels (other.channels), storage (other.storage)
    {
        if (isOwning())
            updateChannels();
    }

    CVNAudioBuffer& operator= (const CVNAudioBuffer& other)
    {
        if (this == &other)
            return *this;
        numSamples = other.numSamples;
        channelStride = other.channelStride;
        numChannels = other.numChannels;
        channels = other.channels;
        storage = other.storage;
        if (isOwning())
            updateChannels();
        return *this;
    }

    CVNAudioBuffer (CVNAudioBuffer&&) noexcept = default;
    CVNAudioBuffer& operator= (CVNAudioBuffer&&) noexcept = default;

    /** Reallocates for numSamplesIn zeroed samples per channel (old contents dropped). */
    void setSize (uint32_t numSamplesIn)
    {
        const auto perVector = static_cast<uint32_t> (std::max (1, simdDispatcher->getAlignment() / static_cast<int> (sizeof (T))));
        channelStride = (numSamplesIn + perVector - 1) / perVector * perVector;
        storage = CVNArray<T> (numChannels * channelStride);
        numSamples = numSamplesIn;
        updateChannels();
    }

    /** Points every channel into the storage; throws std::out_of_range when a
        channel would start at or beyond its end (a buffer of 0 samples). */
    void updateChannels()
    {
        channels.resize (numChannels);
        for (uint32_t i = 0; i < numChannels; ++i)
        {
            const auto start = static_cast<std::size_t> (i) * channelStride;
            if (start >= storage.size())
                throw std::out_of_range ("CVNArray::at() : index is out of range");
            channels[i] = storage.data() + start;
        }
    }

    /** n samples per channel from source (same precision). */
    void copyFrom (const CVNAudioBuffer& source, uint32_t n) noexcept
    {
        copyInto (source, n, 0);
    }

    /** n samples per channel from a source of the other precision. */
    template <typename S, std::enable_if_t<! std::is_same_v<S, T>, int> = 0>
    void copyFrom (const CVNAudioBuffer<S>& source, uint32_t n) noexcept
    {
        forEachPair (source, [n] (const S* src, T* dst)
        {
            if constexpr (std::is_same_v<T, float>)
                ippsConvert_64f32f (src, dst, static_cast<int> (n));
            else
                ippsConvert_32f64f (src, dst, static_cast<int> (n));
        });
    }

    /** n samples per channel from source, written at sample offset of this buffer. */
    void copyInto (const CVNAudioBuffer& source, uint32_t n, uint32_t offset) noexcept
    {
        if (n == 0)
            return;
        forEachPair (source, [n, offset] (const T* src, T* dst)
        {
            if (src != dst + offset)
                std::memmove (dst + offset, src, static_cast<std::size_t> (n) * sizeof (T));
        });
    }

    /** Every channel: the count samples from offset on move to the start. */
    void discardFront (uint32_t offset, uint32_t count) noexcept
    {
        if (offset == 0 || count == 0)
            return;
        for (auto* c : channels)
            if (c != nullptr)
                std::memmove (c, c + offset, static_cast<std::size_t> (count) * sizeof (T));
    }

    /** Zeroes n samples of every channel. */
    void clear (uint32_t n) noexcept
    {
        for (auto* c : channels)
            if (c != nullptr && n > 0)
                std::memset (c, 0, static_cast<std::size_t> (n) * sizeof (T));
    }

    bool isOwning() const noexcept { return storage.size() > 0; }

    T* getChannel (uint32_t i) noexcept { return channels[i]; }
    const T* getChannel (uint32_t i) const noexcept { return channels[i]; }
    T* const* getChannels() noexcept { return channels.data(); }
    const T* const* getChannels() const noexcept { return channels.data(); }
    uint32_t getNumChannels() const noexcept { return numChannels; }
    uint32_t getNumSamples() const noexcept { return numSamples; }

    uint32_t numSamples = 0;
    uint32_t channelStride = 0;
    uint32_t numChannels = 0;
    std::vector<T*> channels;
    CVNArray<T> storage;

private:
    template <typename S, typename F>
    void forEachPair (const CVNAudioBuffer<S>& source, F&& copyOne) const noexcept
    {
        const auto sourceChannels = static_cast<uint32_t> (source.channels.size());
        if (sourceChannels == 0)
            return;
        const uint32_t count = sourceChannels == 1 ? numChannels : std::min (numChannels, sourceChannels);
        for (uint32_t i = 0; i < count && i < channels.size(); ++i)
        {
            const S* src = source.channels[sourceChannels == 1 ? 0 : i];
            T* dst = channels[i];
            if (src != nullptr && dst != nullptr)
                copyOne (src, dst);
        }
    }

    template <typename> friend class CVNAudioBuffer;
};

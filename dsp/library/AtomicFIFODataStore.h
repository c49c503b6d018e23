#pragma once

#include "dsp/library/MeterData.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

/** The meter channel's queue of payloads, oldest first (the consumer's view). */
class DataStore
{
public:
    virtual ~DataStore() = default;
    virtual bool isEmpty() const noexcept = 0;
    virtual const MeterData& front() const noexcept = 0;
    virtual void pop() noexcept = 0;
    virtual unsigned size() const noexcept = 0;

    /** Which payload type the slots hold, so a producer can check before it fills one. */
    const void* payloadType = nullptr;
};

/** A single-producer, single-consumer ring of preallocated payloads of type T.

    The producer (audio thread) fills the slot at writeIndex and publishes it by storing
    writeIndex (release); the consumer (render thread) reads front() and pops after its
    listeners have returned, so a slot being delivered is never refilled. One slot stays
    empty: the ring holds at most capacity - 1 payloads. */
template <typename T>
class AtomicFIFODataStore : public DataStore
{
public:
    template <typename... Args>
    AtomicFIFODataStore (unsigned slotsPerFifo, const Args&... payloadArgs)
        : capacity (std::max (2u, slotsPerFifo))
    {
        payloadType = typeTag();
        slots.reserve (capacity);
        for (uint32_t i = 0; i < capacity; ++i)
            slots.emplace_back (payloadArgs...);
    }

    static const void* typeTag() noexcept
    {
        static const char tag = 0;
        return &tag;
    }

    bool isEmpty() const noexcept override
    {
        return readIndex.load (std::memory_order_relaxed) == writeIndex.load (std::memory_order_acquire);
    }

    const MeterData& front() const noexcept override { return slots[readIndex.load (std::memory_order_relaxed)]; }

    void pop() noexcept override
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        if (r == writeIndex.load (std::memory_order_acquire))
            return;
        readIndex.store (r + 1 == capacity ? 0 : r + 1, std::memory_order_release);
    }

    unsigned size() const noexcept override
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        const auto w = writeIndex.load (std::memory_order_acquire);
        return r <= w ? w - r : w + capacity - r;
    }

    /** Producer: fills the next free slot through fill (T&) and publishes it; false when
        the ring is full (nothing written). */
    template <typename Fill>
    bool tryPush (Fill&& fill) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto next = w + 1 == capacity ? 0u : w + 1;
        if (next == readIndex.load (std::memory_order_acquire))
            return false;
        fill (slots[w]);
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    const uint32_t capacity;

private:
    std::atomic<uint32_t> readIndex { 0 };
    std::atomic<uint32_t> writeIndex { 0 };
    std::vector<T> slots;
};

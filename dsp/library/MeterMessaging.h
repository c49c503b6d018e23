#pragma once

#include "dsp/library/AtomicFIFODataStore.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/MeterData.h"
#include "dsp/library/SharedMeterTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

/** The meter channel of one DSP instance towards the user interface.

    Keys are (meter index, position 0..19). Every key exists from construction, so the
    audio thread never inserts; a subscription (render thread) gives its key a fresh
    single-producer queue of preallocated payloads, and the dispatch (render thread,
    once per frame) hands the queued payloads to the key's listeners in the order they
    subscribed. Pushing (audio thread) is lock-free and allocation-free and drops the
    payload when the key is not subscribed, pushing is disabled, or its queue is full
    (then the next dispatch delivers only the newest payload of every queue).

    A queue replaced by a new subscription is freed only once no push can still be
    writing into it, so subscribing is safe even while the audio thread runs. */
class MeterMessaging
{
public:
    static constexpr int numPositions = 20;

    struct Key
    {
        uint32_t meterIndex = 0;
        int32_t position = 0;
        bool operator== (const Key&) const = default;
    };

    struct KeyHash
    {
        std::size_t operator() (const Key& k) const noexcept
        {
            return static_cast<std::size_t> (k.meterIndex) * numPositions + static_cast<std::size_t> (static_cast<uint32_t> (k.position));
        }
    };

    using Listener = std::function<void (const MeterData&)>;

    MeterMessaging (unsigned meterCountIn, unsigned slotsPerFifoIn)
        : subscribed (std::make_unique<std::atomic<bool>[]> (std::size_t (meterCountIn) * numPositions)),
          lastPrints (std::make_unique<std::atomic<uint64_t>[]> (std::size_t (meterCountIn) * numPositions)),
          slotsPerFifo (slotsPerFifoIn), meterCount (meterCountIn)
    {
        stores.reserve (std::size_t (meterCount) * numPositions);
        for (uint32_t i = 0; i < meterCount; ++i)
            for (int32_t j = 0; j < numPositions; ++j)
            {
                stores.try_emplace (Key { i, j });
                subscribed[flagIndex (i, j)].store (false);
                lastPrints[flagIndex (i, j)].store (0);
            }
    }

    ~MeterMessaging()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            active.store (false);
            disabled.store (true, std::memory_order_relaxed);
        }
        for (std::size_t i = 0; i < std::size_t (meterCount) * numPositions; ++i)
            subscribed[i].store (false);
    }

    unsigned getMeterCount() const noexcept { return meterCount; }
    unsigned getFifoSlots() const noexcept { return slotsPerFifo; }

    /** Any thread: true while at least one subscription exists. Producers skip
        gathering meter data while it is false. */
    bool hasSubscribers() const noexcept { return active.load(); }
    bool isActive() const noexcept { return active.load(); }
    void setHasSubscribers (bool on) noexcept { active.store (on); }

    /** Render thread: pushing fills queues only while not disabled (cleared by the
        sketch host once the product sketch has subscribed). */
    void setDisabled (bool on) noexcept { disabled.store (on, std::memory_order_relaxed); }
    bool isDisabled() const noexcept { return disabled.load (std::memory_order_relaxed); }
    bool hasOverflowed() const noexcept { return overflowed.load(); }
    /** Any thread: a payload unlike its key's previous one was queued since the last
        dispatch began, or a key was subscribed (an editor that draws only on change asks
        this before it asks for a frame; a DSP pushing the same silence block after block
        does not wake it). */
    bool hasPendingData() const noexcept { return pendingData.load (std::memory_order_relaxed); }

    static bool isValidKey (unsigned meterIndex, int position, unsigned meterCount) noexcept
    {
        return meterIndex < meterCount && position >= 0 && position < numPositions;
    }

    //==============================================================================
    // Audio thread.

    /** count floats into the key's DataArray queue (at most the slot's capacity). */
    void push (unsigned meterIndex, int position, const float* values, unsigned count) noexcept
    {
        pushInto<SharedMeterTypes::DataArray<float>> (meterIndex, position, fingerprint (values, count, 0),
                                                      [values, count] (auto& slot) { slot.fill (values, count); });
    }

    /** A fixed group of floats into the key's DataArray queue. */
    template <std::size_t N>
    void push (unsigned meterIndex, int position, const std::array<float, N>& values) noexcept
    {
        push (meterIndex, position, values.data(), static_cast<unsigned> (N));
    }

    /** One value into the key's DataPoint queue. */
    void push (unsigned meterIndex, int position, float value) noexcept
    {
        pushInto<SharedMeterTypes::DataPoint<float>> (meterIndex, position, fingerprint (&value, 1, 0),
                                                      [value] (auto& slot) { slot.fill (value); });
    }

    /** numSamples of every channel into the key's CVNAudioBufferMeter queue. */
    template <typename T>
    void push (unsigned meterIndex, int position, const CVNAudioBuffer<T>& buffer, unsigned numSamples) noexcept
    {
        // Blocks of silence print alike whatever their length: a decimated stream's blocks
        // alternate in length, and silence must not wake an idle editor every block.
        uint64_t print = 0;
        for (uint32_t c = 0; c < buffer.numChannels; ++c)
            print = fingerprint (buffer.channels[c], numSamples, print, false);
        pushInto<SharedMeterTypes::CVNAudioBufferMeter<T>> (meterIndex, position, print,
                                                            [&buffer, numSamples] (auto& slot) { slot.fill (buffer, numSamples); });
    }

    //==============================================================================
    // Render thread.

    /** Adds listener to the key and gives the key a fresh queue of Payload built from
        payloadArgs (DataArray: values per slot; DataPoint: none; CVNAudioBufferMeter:
        channels and sample capacity). Throws std::out_of_range for a key outside the
        channel. */
    template <typename Payload, typename... Args>
    void subscribe (unsigned meterIndex, int position, Listener listener, const Args&... payloadArgs)
    {
        if (! isValidKey (meterIndex, position, meterCount))
            throw std::out_of_range ("MeterMessaging: meter key out of range");

        const Key key { meterIndex, position };
        addListener (key, std::move (listener));

        auto fifo = std::make_unique<AtomicFIFODataStore<Payload>> (slotsPerFifo, payloadArgs...);
        auto& entry = storeFor (key);
        entry.fifo.store (fifo.get());
        if (entry.owned != nullptr)
            retired.push_back (std::move (entry.owned));
        entry.owned = std::move (fifo);
        freeRetired();

        subscribed[flagIndex (meterIndex, position)].store (true);
        active.store (true);
        pendingData.store (true, std::memory_order_relaxed);
    }

    /** Subscribes a member of a shared layer at position 0; the listener keeps the layer
        alive. A returned value is dropped. */
    template <typename Payload, typename Layer, typename R, typename... Args>
    void subscribeMember (unsigned meterIndex, R (Layer::*member) (const MeterData&), std::shared_ptr<Layer> layer,
                          const Args&... payloadArgs)
    {
        subscribe<Payload> (meterIndex, 0, [member, layer = std::move (layer)] (const MeterData& d) { ((*layer).*member) (d); },
                            payloadArgs...);
    }

    void addListener (const Key& key, Listener listener) { listeners[key].push_back (std::move (listener)); }

    bool hasStore (const Key& key) const noexcept
    {
        const auto it = stores.find (key);
        return it != stores.end() && it->second.fifo.load() != nullptr;
    }

    /** The key's queue, or nullptr when it has none. */
    DataStore* storeFor (const Key& key, std::nothrow_t) const noexcept
    {
        const auto it = stores.find (key);
        return it != stores.end() ? it->second.fifo.load() : nullptr;
    }

    /** Once per frame: hands every queued payload to its key's listeners. A listener
        that throws (or holds no callable) is skipped for that payload; the others still
        get it and the queue is still drained. */
    void dispatch()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        pendingData.store (false, std::memory_order_relaxed);
        freeRetired();

        if (! active.load())
            return;

        const bool ov = overflowed.load();

        for (auto& [key, entry] : stores)
        {
            auto* fifo = entry.fifo.load();
            if (fifo == nullptr)
                continue;
            const auto found = listeners.find (key);
            if (found == listeners.end() || found->second.empty())
                continue;

            for (auto n = fifo->size(); n > 0 && ! fifo->isEmpty(); --n)
            {
                if (! ov || fifo->size() == 1)
                    for (auto& listener : found->second)
                    {
                        try
                        {
                            listener (fifo->front());
                        }
                        catch (...)
                        {
                        }
                    }
                fifo->pop();
            }
        }

        if (ov)
            overflowed.store (false);
    }

    /** Drops every subscription and listener; ends inactive and disabled. The queues
        stay until their key is subscribed again. */
    void unsubscribeAll()
    {
        for (std::size_t i = 0; i < std::size_t (meterCount) * numPositions; ++i)
            subscribed[i].store (false);
        listeners.clear();
        active.store (false);
        disabled.store (true, std::memory_order_relaxed);
        freeRetired();
    }

    MeterMessaging (const MeterMessaging&) = delete;
    MeterMessaging& operator= (const MeterMessaging&) = delete;

private:
    struct Entry
    {
        std::atomic<DataStore*> fifo { nullptr };
        std::unique_ptr<DataStore> owned;
    };

    std::size_t flagIndex (unsigned meterIndex, int position) const noexcept
    {
        return std::size_t (meterIndex) * numPositions + std::size_t (position);
    }

    Entry& storeFor (const Key& key) { return stores[key]; }

    /** A cheap summary of the values' bits: equal values (-0 and 0 alike) give equal
        prints; with countsLength, runs of different lengths differ too. */
    template <typename T>
    static uint64_t fingerprint (const T* values, unsigned n, uint64_t seed, bool countsLength = true) noexcept
    {
        static_assert (sizeof (T) == 4 || sizeof (T) == 8);
        using Bits = std::conditional_t<sizeof (T) == 4, uint32_t, uint64_t>;
        uint64_t sum = seed, weighted = 0;
        for (unsigned i = 0; i < n; ++i)
        {
            Bits bits;
            std::memcpy (&bits, values + i, sizeof bits);
            // -0 is 0: a filter's silence comes out as either.
            if ((Bits) (bits << 1) == 0)
                bits = 0;
            sum += bits;
            weighted += (uint64_t) bits * (uint64_t) (i + 1);
        }
        return (sum ^ (weighted * 0x9E3779B97F4A7C15ull)) + (countsLength ? n : 0u);
    }

    template <typename Payload, typename Fill>
    void pushInto (unsigned meterIndex, int position, uint64_t print, Fill&& fill) noexcept
    {
        if (disabled.load (std::memory_order_relaxed) || ! isValidKey (meterIndex, position, meterCount))
            return;

        // Counted before the queue pointer is read: a replaced queue is freed only
        // while no push is between here and the decrement.
        pushesInFlight.fetch_add (1);
        if (subscribed[flagIndex (meterIndex, position)].load())
        {
            const auto it = stores.find (Key { meterIndex, position });
            auto* store = it != stores.end() ? it->second.fifo.load() : nullptr;
            if (store != nullptr && store->payloadType == AtomicFIFODataStore<Payload>::typeTag())
            {
                if (! static_cast<AtomicFIFODataStore<Payload>*> (store)->tryPush (fill))
                    overflowed.store (true);
                else if (lastPrints[flagIndex (meterIndex, position)].exchange (print, std::memory_order_relaxed) != print)
                    pendingData.store (true, std::memory_order_relaxed);
            }
        }
        pushesInFlight.fetch_sub (1);
    }

    void freeRetired() noexcept
    {
        if (! retired.empty() && pushesInFlight.load() == 0)
            retired.clear();
    }

    std::unordered_map<Key, Entry, KeyHash> stores;
    std::unordered_map<Key, std::vector<Listener>, KeyHash> listeners;
    std::unique_ptr<std::atomic<bool>[]> subscribed;
    /** The print of each key's last pushed payload (audio thread). */
    std::unique_ptr<std::atomic<uint64_t>[]> lastPrints;
    uint32_t slotsPerFifo;
    uint32_t meterCount;
    std::atomic<bool> overflowed { false };
    std::atomic<bool> pendingData { false };
    std::atomic<bool> active { false };
    std::atomic<bool> disabled { true };
    std::atomic<int> pushesInFlight { 0 };
    /** Replaced queues waiting until no push can still reach them (render thread). */
    std::vector<std::unique_ptr<DataStore>> retired;
    std::mutex mutex;
};

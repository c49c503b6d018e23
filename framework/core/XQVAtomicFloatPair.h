#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <utility>

/** Two floats kept in one lock-free 64-bit atomic, so readers never see a torn pair.
    The first float sits in the low half. Safe on any thread, the audio thread included. */
class XQVAtomicFloatPair
{
public:
    XQVAtomicFloatPair (float first = 0.0f, float second = 0.0f) noexcept : bits (pack (first, second)) {}

    std::pair<float, float> load() const noexcept { return unpack (bits.load (std::memory_order_acquire)); }
    void store (float first, float second) noexcept { bits.store (pack (first, second), std::memory_order_release); }

    /** Stores the new pair and returns the one it replaced. */
    std::pair<float, float> exchange (float first, float second) noexcept
    {
        return unpack (bits.exchange (pack (first, second), std::memory_order_acq_rel));
    }

    static uint64_t pack (float first, float second) noexcept
    {
        return uint64_t (std::bit_cast<uint32_t> (first)) | (uint64_t (std::bit_cast<uint32_t> (second)) << 32);
    }

    static std::pair<float, float> unpack (uint64_t v) noexcept
    {
        return { std::bit_cast<float> (uint32_t (v)), std::bit_cast<float> (uint32_t (v >> 32)) };
    }

private:
    std::atomic<uint64_t> bits;
    static_assert (std::atomic<uint64_t>::is_always_lock_free);
};

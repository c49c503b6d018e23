#pragma once

#include <atomic>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace juce
{
/** The painters' lock for small per-frame geometry shared by the message and
    render threads: an atomic word taken by exchange; a taker that finds it held
    reads it until it is free, with pause instructions between the reads that
    double in number up to 64, and then tries the exchange again. Held only for a
    copy of a few numbers. */
class XQVSpinLock
{
public:
    void lock() noexcept
    {
        while (word.exchange (1, std::memory_order_acquire) != 0)
        {
            // Reading, not exchanging, while it is held keeps the cache line shared.
            int pauses = 1;
            while (word.load (std::memory_order_relaxed) != 0)
            {
                for (int i = 0; i < pauses; ++i)
                    pause();
                pauses = pauses < 64 ? pauses * 2 : 64;
            }
        }
    }

    void unlock() noexcept { word.exchange (0, std::memory_order_release); }

    /** Holds the lock for its scope. */
    struct Scoped
    {
        explicit Scoped (XQVSpinLock& l) noexcept : lock (l) { lock.lock(); }
        ~Scoped() { lock.unlock(); }
        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;
        XQVSpinLock& lock;
    };

private:
    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
        _mm_pause();
#endif
    }

    std::atomic<int> word { 0 };
};

/** A few numbers the message thread publishes and the render thread reads whole (a
    thumb's or a highlight's rectangle), each copy under the value's own spin lock. */
template <typename T>
class XQVSpinLocked
{
public:
    T get() const noexcept
    {
        const XQVSpinLock::Scoped scoped (lock);
        return value;
    }

    void set (const T& v) noexcept
    {
        const XQVSpinLock::Scoped scoped (lock);
        value = v;
    }

private:
    mutable XQVSpinLock lock;
    T value {};
};
}

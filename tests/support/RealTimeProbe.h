#pragma once

#include <ostream>

namespace corvane::test
{

/** What a thread did that a real-time thread must not do, counted call by call. */
struct RealTimeCounts
{
    long allocations = 0;   // malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign, valloc, pvalloc
    long frees = 0;         // free of a block (free of null is not counted)
    long locks = 0;         // mutex, read-write lock and spin-lock acquisitions that may block
    long tryLocks = 0;      // try-locks, which never block (allowed)
    long waits = 0;         // condition-variable, semaphore and futex waits
    long joins = 0;         // thread joins

    /** Allocations and frees together. */
    long heap() const noexcept { return allocations + frees; }
    /** Everything that can block: locks, waits and joins. */
    long blocking() const noexcept { return locks + waits + joins; }

    RealTimeCounts operator- (const RealTimeCounts& o) const noexcept
    {
        return { allocations - o.allocations, frees - o.frees, locks - o.locks,
                 tryLocks - o.tryLocks, waits - o.waits, joins - o.joins };
    }
    RealTimeCounts& operator+= (const RealTimeCounts& o) noexcept
    {
        allocations += o.allocations; frees += o.frees; locks += o.locks;
        tryLocks += o.tryLocks; waits += o.waits; joins += o.joins;
        return *this;
    }
    bool operator== (const RealTimeCounts&) const = default;
};

std::ostream& operator<< (std::ostream& os, const RealTimeCounts& c);

/** Counts, on the thread that creates it and while it lives, every call of the malloc
    family and every lock, wait and join, whoever makes it: our code, JUCE, FFTW and the
    plug-ins this program loads (the program's own definitions of these functions take
    precedence over the C library's for every module of the process).

    Probes nest; each sees the calls made during its own life. Cheap enough to wrap a
    single processBlock call.

    Under AddressSanitizer or ThreadSanitizer, which own these functions themselves, only
    operator new is counted (coversMallocFamily() and countsWaits() say so). */
class RealTimeProbe
{
public:
    RealTimeProbe() noexcept;
    ~RealTimeProbe();

    /** The calls of this thread since the probe was created. */
    RealTimeCounts counts() const noexcept;

    /** False under the sanitizers: then allocations are those of operator new alone. */
    static bool coversMallocFamily() noexcept;
    /** False under the sanitizers: then locks, waits and joins are not counted. */
    static bool countsWaits() noexcept;

private:
    RealTimeCounts start;

    RealTimeProbe (const RealTimeProbe&) = delete;
    RealTimeProbe& operator= (const RealTimeProbe&) = delete;
};

} // namespace corvane::test

// The real-time probe counts what a thread does, whichever module makes the call.

#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <thread>

using corvane::test::RealTimeCounts;
using corvane::test::RealTimeProbe;

namespace
{
// Called through volatile pointers, so the compiler cannot fold an allocation with its free.
void* (*volatile callMalloc) (size_t) = &std::malloc;
void* (*volatile callCalloc) (size_t, size_t) = &std::calloc;
void* (*volatile callRealloc) (void*, size_t) = &std::realloc;
void* (*volatile callAlignedAlloc) (size_t, size_t) = &std::aligned_alloc;
int (*volatile callPosixMemalign) (void**, size_t, size_t) = &posix_memalign;
void (*volatile callFree) (void*) = &std::free;

} // namespace

// GTEST_SKIP returns from the function it is in, so these stay macros.
#define REQUIRE_MALLOC_FAMILY()                                                                            \
    if (! RealTimeProbe::coversMallocFamily())                                                             \
    GTEST_SKIP() << "the sanitizers own the allocator: only operator new is counted in this build"

// The macro leaves off its final semicolon for the caller to supply. It has to run in the test
// body itself, ahead of the first probe, because the skip works by returning.
#define REQUIRE_WAITS()                                                                                    \
    if (! RealTimeProbe::countsWaits())                                                                    \
    GTEST_SKIP() << "the sanitizers own the thread calls: no locks or waits are counted in this build"


TEST (RealTimeProbe, CountsEveryAllocatorOfTheMallocFamily)
{
    REQUIRE_MALLOC_FAMILY();
    // A captureless lambda converts to this plain function pointer, so calling a case adds no
    // allocation of its own to the count.
    struct Case
    {
        const char* name;
        void* (*allocate)();
    };
    const Case cases[] = {
        { "malloc", [] { return callMalloc (24); } },
        { "calloc", [] { return callCalloc (3, 8); } },
        { "realloc of null", [] { return callRealloc (nullptr, 40); } },
        { "aligned_alloc", [] { return callAlignedAlloc (64, 128); } },
        { "posix_memalign", []
          {
              void* p = nullptr;
              // posix_memalign reports failure through its return code, so a nonzero code becomes
              // null here and the ASSERT_NE below catches it like any other failed allocator.
              return callPosixMemalign (&p, 64, 100) == 0 ? p : nullptr;
          } },
        { "strdup (inside the C library)", [] { return static_cast<void*> (strdup ("corvane")); } },
        { "fftwf_malloc (another library)", [] { return fftwf_malloc (256); } },
    };

    for (const auto& c : cases)
    {
        // A new probe for each case starts from zero. The exact 1 and 1 below also need the
        // passing ASSERT_NE to allocate nothing on this thread.
        RealTimeProbe probe;
        void* p = c.allocate();
        ASSERT_NE (p, nullptr) << c.name;
        callFree (p);
        EXPECT_EQ (probe.counts(), (RealTimeCounts { .allocations = 1, .frees = 1 })) << c.name;
    }
}

TEST (RealTimeProbe, CountsOperatorNewInEveryBuild)
{
    void* (*volatile allocate) (std::size_t) = &::operator new;
    void (*volatile release) (void*) noexcept = &::operator delete;
    RealTimeProbe probe;
    release (allocate (100));
    // Both numbers come from one reading taken before the expectations, so nothing the test
    // framework does can slip in between them.
    const auto c = probe.counts();
    EXPECT_EQ (c.allocations, 1);
    EXPECT_EQ (c.frees, 1);
}

TEST (RealTimeProbe, AGrowingReallocIsAnAllocationAndFreeingNullIsNothing)
{
    REQUIRE_MALLOC_FAMILY();
    // Allocated before the probe exists, so the single allocation expected below can come only
    // from the realloc from 8 to 4096 bytes.
    void* p = callMalloc (8);
    RealTimeProbe probe;
    p = callRealloc (p, 4096);
    callFree (nullptr);
    // Frees are left at their default here: neither the block that realloc gives up nor the null
    // free may count as one.
    EXPECT_EQ (probe.counts(), (RealTimeCounts { .allocations = 1 }));
    callFree (p);
    // Reading the counts does not end the probe, so this second reading sees the free made since
    // the first.
    EXPECT_EQ (probe.counts().frees, 1);
}

TEST (RealTimeProbe, CountsLocksWaitsAndJoinsApartFromTryLocks)
{
    REQUIRE_WAITS();
    std::mutex mutex;
    std::shared_mutex shared;
    std::condition_variable condition;
    // Starting at zero with nobody to release it, the semaphore makes the timed acquire below wait
    // until it times out.
    std::counting_semaphore<1> semaphore (0);
    // Started ahead of the probe so that creating the thread stays out of the counts; only its
    // join falls inside.
    std::thread thread ([] {});

    RealTimeProbe probe;
    {
        const std::lock_guard lock (mutex);
    }
    if (mutex.try_lock())
        mutex.unlock();
    {
        const std::shared_lock lock (shared);
    }
    {
        // The wait needs the mutex held on entry. It lets go of it while waiting and holds it
        // again on return, even after a timeout.
        std::unique_lock lock (mutex);
        condition.wait_for (lock, std::chrono::milliseconds (1));
    }
    (void) semaphore.try_acquire_for (std::chrono::milliseconds (1));
    thread.join();

    const auto c = probe.counts();
    // The guard, the shared lock and the lock the condition re-takes.
    EXPECT_GE (c.locks, 3);
    EXPECT_EQ (c.tryLocks, 1);
    // The condition variable's and the semaphore's.
    EXPECT_GE (c.waits, 2);
    EXPECT_EQ (c.joins, 1);
}

TEST (RealTimeProbe, CountsOnlyTheThreadThatProbesAndNests)
{
    REQUIRE_MALLOC_FAMILY();
    RealTimeProbe outer;
    std::thread other ([]
    {
        for (int i = 0; i < 10; ++i)
            callFree (callMalloc (16));
    });
    // Joining first means all ten allocations are over before the reading, so a probe that counted
    // across threads would have to show them.
    other.join();
    // Kept as a baseline, because starting the thread can itself allocate on this thread.
    const auto afterOther = outer.counts();

    {
        RealTimeProbe inner;
        callFree (callMalloc (16));
        EXPECT_EQ (inner.counts(), (RealTimeCounts { .allocations = 1, .frees = 1 }));
    }
    // The inner probe has ended by now, yet its one malloc and one free must also show in the
    // outer one: nesting neither hides nor resets counts.
    const auto total = outer.counts() - afterOther;
    EXPECT_EQ (total.allocations, 1);
    EXPECT_EQ (total.frees, 1);
    // Below ten rather than zero: an allocation or so for starting the thread is allowed, while
    // the other thread's ten would fail this.
    EXPECT_LT (afterOther.allocations, 10) << "the other thread's ten allocations were counted here";
}

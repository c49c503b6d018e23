/*
 * Exercises a worker that runs posted callables one after another on a thread of its own. The
 * tests hold a job open with atomic flags, so they can look at the worker while it is busy and
 * then let it go. post waits while an earlier job runs, tryPost answers at once, and waitUntilIdle
 * is the point after which results written by the jobs are read. Destruction, a throwing job and
 * several posting threads are covered too.
 */
#include "dsp/library/CVNSingleFunctionWorkThread.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

TEST (CVNSingleFunctionWorkThread, WaitUntilIdleOnIdleWorkerReturnsAtOnce)
{
    CVNSingleFunctionWorkThread worker;
    const auto t0 = std::chrono::steady_clock::now();
    worker.waitUntilIdle();
    EXPECT_LT (std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_FALSE (worker.isBusy());
}

TEST (CVNSingleFunctionWorkThread, SecondPostWaitsForFirstJobAndBothRunInOrder)
{
    CVNSingleFunctionWorkThread worker;
    std::vector<int> order;
    std::atomic<bool> release { false };
    std::atomic<bool> firstStarted { false };

    // Held open by release, so the second post is sure to meet a job still running.
    worker.post ([&] {
        firstStarted = true;
        while (! release)
            std::this_thread::sleep_for (1ms);
        order.push_back (1);
    });

    std::atomic<bool> secondPosted { false };
    std::thread poster ([&] {
        worker.post ([&] { order.push_back (2); });
        secondPosted = true;
    });

    while (! firstStarted)
        std::this_thread::sleep_for (1ms);
    // Gives the poster thread time to enter post; without it the flag could be false merely
    // because that thread hadn't got there yet.
    std::this_thread::sleep_for (20ms);
    EXPECT_FALSE (secondPosted) << "post must wait while the earlier job runs";

    release = true;
    // The join comes before waitUntilIdle: until post has returned, the second job may not be with
    // the worker, and an idle wait could end too soon.
    poster.join();
    worker.waitUntilIdle();
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
}

TEST (CVNSingleFunctionWorkThread, DestructionWaitsForRunningJob)
{
    // Both flags are declared outside the worker's scope, so they outlive the job that writes
    // them.
    std::atomic<bool> finished { false };
    std::atomic<bool> started { false };
    {
        CVNSingleFunctionWorkThread worker;
        worker.post ([&] {
            started = true;
            std::this_thread::sleep_for (30ms);
            finished = true;
        });
        // The destructor must meet a job in progress, not one that hasn't started.
        while (! started)
            std::this_thread::sleep_for (1ms);
    }
    EXPECT_TRUE (finished);
}

TEST (CVNSingleFunctionWorkThread, ThrowingJobLeavesWorkerUsable)
{
    CVNSingleFunctionWorkThread worker;
    worker.post ([] { throw std::runtime_error ("test: job failed"); });
    std::atomic<int> ran { 0 };
    worker.post ([&] { ++ran; });
    worker.waitUntilIdle();
    EXPECT_EQ (ran, 1);
}

TEST (CVNSingleFunctionWorkThread, ManyPostersNoJobLost)
{
    CVNSingleFunctionWorkThread worker;
    std::atomic<int> sum { 0 };
    std::vector<std::thread> posters;
    // Four threads posting 200 jobs each compete for the worker, so a lost or repeated job would
    // move the sum off 800.
    for (int t = 0; t < 4; ++t)
        posters.emplace_back ([&] {
            for (int i = 0; i < 200; ++i)
                worker.post ([&] { sum.fetch_add (1); });
        });
    for (auto& p : posters)
        p.join();
    worker.waitUntilIdle();
    EXPECT_EQ (sum, 800);
}

TEST (CVNSingleFunctionWorkThread, TryPostNeverBlocksAndRefusesOnlyWhileAJobWaitsToStart)
{
    CVNSingleFunctionWorkThread worker;
    std::atomic<bool> release { false }, started { false };
    std::atomic<int> ran { 0 };

    corvane::test::RealTimeCounts counts;
    bool first, second, third;
    {
        const corvane::test::RealTimeProbe probe;
        first = worker.tryPost ([&] {
            started = true;
            while (! release)
                std::this_thread::sleep_for (1ms);
            ++ran;
        });
        // Read before the wait loop below, so the test's own sleeping isn't counted against
        // tryPost.
        counts += probe.counts();
    }
    while (! started)
        std::this_thread::sleep_for (1ms);
    {
        const corvane::test::RealTimeProbe probe;
        // The first runs: the slot is free for one more, which runs after it.
        second = worker.tryPost ([&] { ++ran; });
        // That one waits to start: a third is refused and not run.
        third = worker.tryPost ([&] { ran += 100; });
        counts += probe.counts();
    }
    EXPECT_TRUE (first);
    EXPECT_TRUE (second);
    EXPECT_FALSE (third);
    EXPECT_TRUE (worker.isBusy());
    EXPECT_EQ (counts.blocking(), 0) << counts;
    EXPECT_EQ (counts.heap(), 0) << counts;

    release = true;
    worker.waitUntilIdle();
    // One from each accepted job; had the refused one run, this would be 102.
    EXPECT_EQ (ran, 2);
    EXPECT_FALSE (worker.isBusy());
}

TEST (CVNSingleFunctionWorkThread, JobsRunWithDenormalsFlushedAsTheAudioThreadDoes)
{
    CVNSingleFunctionWorkThread worker;
    unsigned int csr = 0;
    float product = 1.0f;
    // Volatile operands force the multiplication to happen on the worker thread. 1.0e-39 lies
    // below the smallest normal float (about 1.18e-38), so it counts as zero only with the flags
    // set; product starts at 1 so that a job that never ran can't pass.
    volatile float denormal = 1.0e-39f, one = 1.0f;
    worker.post ([&] {
        csr = _mm_getcsr();
        product = denormal * one;
    });
    worker.waitUntilIdle();
    EXPECT_EQ (csr & 0x8040u, 0x8040u) << "flush-to-zero and denormals-are-zero";
    EXPECT_EQ (product, 0.0f);
}
} // namespace

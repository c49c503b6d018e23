/*
 * Tests a queue that brings work from other threads to the message thread. A pushed job is stored
 * and an asynchronous update follows, in which handleAsyncUpdate runs the waiting jobs in order. A
 * wake request stores no job: it makes a handler set beforehand run, and several requests may
 * share one run. The test thread acts as the message thread, so deliveries happen only while it
 * pumps messages.
 */
#include "framework/core/XQVLockFreeAsyncUpdateQueue.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using corvane::test::pumpMessagesFor;
using corvane::test::pumpMessagesUntil;
using Queue = juce::XQVLockFreeAsyncUpdateQueue;

/** Counts deliveries; otherwise the queue as the processor owns it. */
struct CountingQueue : Queue
{
    // Runs on the thread that pumps messages, which also reads the counter, so a plain int is
    // enough.
    void handleAsyncUpdate() override
    {
        ++deliveries;
        Queue::handleAsyncUpdate();
    }
    int deliveries = 0;
};

TEST (XQVLockFreeAsyncUpdateQueue, ManyPushesBetweenDeliveriesRunInOrderInOneDelivery)
{
    CountingQueue queue;
    std::vector<int> order;

    std::thread audio ([&] {
        for (int i = 0; i < 50; ++i)
            queue.push ([i, &order] (Queue*) { order.push_back (i); });
    });
    // Joining before the first pump guarantees that all 50 jobs are waiting when the delivery
    // starts; otherwise it could be split in two.
    audio.join();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return order.size() == 50; }));
    // Pumping on gives a surplus delivery the chance to be counted.
    pumpMessagesFor (30ms);

    EXPECT_EQ (queue.deliveries, 1);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (order[(size_t) i], i);
    EXPECT_FALSE (queue.isPending());
}

TEST (XQVLockFreeAsyncUpdateQueue, NextPushAfterDeliveryRequestsNewUpdate)
{
    CountingQueue queue;
    int ran = 0;
    queue.push ([&] (Queue*) { ++ran; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ran == 1; }));
    queue.push ([&] (Queue*) { ++ran; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ran == 2; }));
    EXPECT_EQ (queue.deliveries, 2);
}

TEST (XQVLockFreeAsyncUpdateQueue, JobPushedDuringDeliveryIsNotLost)
{
    CountingQueue queue;
    std::atomic<int> ran { 0 };
    std::atomic<bool> inFirst { false }, pushedSecond { false };

    // This job holds the message thread until the second push has been made, which forces that
    // push to fall inside a delivery. It has to come from another thread, since this one is
    // blocked meanwhile.
    queue.push ([&] (Queue*) {
        inFirst = true;
        while (! pushedSecond)
            std::this_thread::sleep_for (1ms);
        ++ran;
    });

    std::thread audio ([&] {
        while (! inFirst)
            std::this_thread::sleep_for (1ms);
        queue.push ([&] (Queue*) { ++ran; });
        pushedSecond = true;
    });

    EXPECT_TRUE (pumpMessagesUntil ([&] { return ran == 2; }));
    audio.join();
}

TEST (XQVLockFreeAsyncUpdateQueue, DestroyingWithJobsWaitingDestroysThemUnrun)
{
    bool ran = false;
    auto token = std::make_shared<int> (0);
    std::weak_ptr<int> watch = token;
    {
        Queue queue;
        // After the reset below, the job's copy is the only owner of the token, so the expired
        // watch proves that the job itself was destroyed.
        queue.push ([&ran, token] (Queue*) { ran = true; });
        token.reset();
        // The worker has asked JUCE for an update; the queue dies before it is delivered.
        std::this_thread::sleep_for (10ms);
    }
    pumpMessagesFor (30ms);
    EXPECT_FALSE (ran);
    EXPECT_TRUE (watch.expired());
}

// Audio thread pushing in bursts while the message thread delivers: every job that found
// room runs once, in order. Meant to be run under ThreadSanitizer too.
TEST (XQVLockFreeAsyncUpdateQueue, StressBurstsFromAudioThread)
{
    Queue queue;
    std::vector<int> seen;
    std::atomic<bool> done { false };
    constexpr int bursts = 200, perBurst = 20;

    std::thread audio ([&] {
        for (int b = 0; b < bursts; ++b)
        {
            // Jobs are numbered from 0 to 3999 as b * 20 + i. A push that finds no room loses its
            // job, so the checks allow gaps, but strictly rising numbers rule out repeated or
            // swapped jobs.
            for (int i = 0; i < perBurst; ++i)
                queue.push ([v = b * perBurst + i, &seen] (Queue*) { seen.push_back (v); });
            std::this_thread::sleep_for (200us);
        }
        done = true;
    });

    pumpMessagesUntil ([&] { return done.load(); }, 20s);
    audio.join();
    // Jobs of the last burst may still be waiting when the pushing thread is done. Only jobs touch
    // the vector, and they run on this thread, so it needs no lock.
    pumpMessagesUntil ([&] { return ! queue.isPending(); });

    ASSERT_FALSE (seen.empty());
    EXPECT_LE (seen.size(), (size_t) bursts * perBurst);
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT (seen[i - 1], seen[i]);
}

} // namespace

TEST (XQVLockFreeAsyncUpdateQueue, WakesFromSeveralThreadsAreServedAfterTheLast)
{
    Queue queue;
    std::atomic<int> requested { 0 };
    std::atomic<int> servedUpTo { -1 };
    std::atomic<int> runs { 0 };
    // Each run records how many requests it was started after.
    queue.setWakeHandler ([&] { servedUpTo = requested.load(); ++runs; });

    constexpr int threads = 4, perThread = 500;
    std::vector<std::thread> requesters;
    for (int t = 0; t < threads; ++t)
        requesters.emplace_back ([&]
        {
            for (int i = 0; i < perThread; ++i)
            {
                // The count goes up before the wake is requested, so the run serving the last
                // request reads all 4 * 500 = 2000. The other way round, that run could still read
                // 1999.
                ++requested;
                queue.requestWake();
            }
        });
    // Deliveries run meanwhile on this (the message) thread.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return requested == threads * perThread && servedUpTo == threads * perThread; }, 10000ms));
    for (auto& r : requesters)
        r.join();
    EXPECT_GE (runs.load(), 1);
    // Requests may be merged, so the number of runs is open between one and one for each request.
    EXPECT_LE (runs.load(), threads * perThread);
}

TEST (XQVLockFreeAsyncUpdateQueue, AWakeRequestedWhileTheHandlerRunsIsServedAgain)
{
    Queue queue;
    std::atomic<int> runs { 0 };
    std::atomic<bool> inFirst { false }, requestedAgain { false };
    queue.setWakeHandler ([&]
    {
        // Only the first run waits, until the other thread has made its request; the second passes
        // straight through.
        if (runs++ == 0)
        {
            inFirst = true;
            while (! requestedAgain)
                std::this_thread::sleep_for (1ms);
        }
    });

    queue.requestWake();
    std::thread other ([&]
    {
        while (! inFirst)
            std::this_thread::sleep_for (1ms);
        queue.requestWake();
        requestedAgain = true;
    });
    // A request made during a run must not be merged into it, as the handler may already have read
    // the data it was woken for.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return runs == 2; }));
    other.join();
}

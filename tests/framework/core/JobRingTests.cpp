/*
 * Exercises a job queue of fixed size, where pushed jobs wait until drain runs them in order
 * against a target. Several tests push jobs that write their number into a Target, drain on the
 * same thread and read back what ran. Others watch a captured token to see when a job is
 * destroyed, and the last sets a producer thread against a draining main thread.
 */
#include "framework/core/JobRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct Target
{
    std::vector<int> seen;
};

using Ring = JobRing<Target>;

// Each job appends its own number, so seen records which jobs ran and in what order; a push that
// is refused shows up only as a missing number.
void pushN (Ring& ring, int first, int n)
{
    for (int i = first; i < first + n; ++i)
        ring.push ([i] (Target* t) { t->seen.push_back (i); });
}

TEST (JobRing, HoldsNinetyNineJobsAndDropsTheHundredth)
{
    Ring ring;
    Target target;
    pushN (ring, 0, 100);
    EXPECT_EQ (ring.getNumWaiting(), 99);

    ring.drain (&target);
    ASSERT_EQ (target.seen.size(), 99u);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ (target.seen[(size_t) i], i);

    // After one drain, 99 more fit, across the wrap-around.
    target.seen.clear();
    pushN (ring, 1000, 99);
    ring.drain (&target);
    ASSERT_EQ (target.seen.size(), 99u);
    EXPECT_EQ (target.seen.front(), 1000);
    EXPECT_EQ (target.seen.back(), 1098);
}

TEST (JobRing, GatedRingDropsWhileDisabled)
{
    Ring ring (true);
    Target target;

    pushN (ring, 0, 3);
    ring.drain (&target);
    EXPECT_TRUE (target.seen.empty()) << "a gated ring accepts nothing before it is enabled";

    EXPECT_FALSE (ring.setEnabled (true));
    pushN (ring, 10, 2);
    ring.drain (&target);
    EXPECT_EQ (target.seen, (std::vector<int> { 10, 11 }));

    ring.setEnabled (false);
    pushN (ring, 20, 2);
    ring.drain (&target);
    EXPECT_EQ (target.seen.size(), 2u);
}

TEST (JobRing, DrainingEmptyRingDoesNothingAndEmptySlotIsSkipped)
{
    Ring ring;
    Target target;
    ring.drain (&target);
    ring.push (nullptr);
    pushN (ring, 5, 1);
    ring.drain (&target);
    EXPECT_EQ (target.seen, (std::vector<int> { 5 }));
}

TEST (JobRing, RunJobStaysInSlotUntilProducerOverwritesIt)
{
    Ring ring;
    Target target;
    auto token = std::make_shared<int> (7);
    std::weak_ptr<int> watch = token;
    ring.push ([token] (Target*) {});
    token.reset();

    ring.drain (&target);
    EXPECT_FALSE (watch.expired()) << "the consumer must not free the producer's capture";

    // The slot comes round again after capacity pushes.
    for (int i = 0; i < ring.capacity; ++i)
    {
        // Each push is drained at once, so the ring cannot fill up and refuse one; the last of the
        // capacity pushes lands on the first slot again and destroys the old capture.
        ring.push ([] (Target*) {});
        ring.drain (&target);
    }
    EXPECT_TRUE (watch.expired());
}

TEST (JobRing, WaitingJobsAreDestroyedWithoutRunningWhenRingDies)
{
    bool ran = false;
    auto token = std::make_shared<int> (1);
    std::weak_ptr<int> watch = token;
    {
        Ring ring;
        ring.push ([token, &ran] (Target*) { ran = true; });
        // From here the waiting job holds the only reference, so watch expires exactly when that
        // job is destroyed.
        token.reset();
    }
    EXPECT_FALSE (ran);
    EXPECT_TRUE (watch.expired());
}

TEST (JobRing, ThrowingJobDoesNotStopTheDrain)
{
    Ring ring;
    Target target;
    ring.push ([] (Target*) { throw std::runtime_error ("test: job failed"); });
    pushN (ring, 1, 1);
    // The exception must end inside drain: if it got out, the test would fail before job 1 could
    // be checked.
    ring.drain (&target);
    EXPECT_EQ (target.seen, (std::vector<int> { 1 }));
    EXPECT_EQ (ring.getNumWaiting(), 0);
}

TEST (JobRing, DiscardSkipsWaitingJobs)
{
    Ring ring;
    Target target;
    pushN (ring, 0, 5);
    ring.discard();
    ring.drain (&target);
    EXPECT_TRUE (target.seen.empty());
    pushN (ring, 9, 1);
    ring.drain (&target);
    EXPECT_EQ (target.seen, (std::vector<int> { 9 }));
}

// One producer, one consumer, run hard: every job either runs exactly once in order or
// was dropped on a full ring. Meant to be run under ThreadSanitizer too.
TEST (JobRing, StressOneProducerOneConsumer)
{
    struct Counter
    {
        // Plain integers are enough, since the jobs run inside drain and the main thread does all
        // the draining.
        int64_t next = 0;
        int64_t outOfOrder = 0;
        int64_t ran = 0;
    };

    JobRing<Counter> ring;
    Counter counter;
    std::atomic<bool> done { false };
    std::atomic<int64_t> accepted { 0 };
    constexpr int64_t total = 200000;

    std::thread producer ([&] {
        for (int64_t i = 0; i < total; ++i)
        {
            // Only this thread pushes, so the count can fall but not rise before the push below.
            const auto before = ring.getNumWaiting();
            ring.push ([i] (Counter* c) {
                // Dropped jobs leave gaps, which are fine: after job 4, job 7 sets next to 8, and
                // a second 7 would count as out of order.
                if (i < c->next)
                    ++c->outOfOrder;
                c->next = i + 1;
                ++c->ran;
            });
            if (before < ring.capacity - 1)
                accepted.fetch_add (1);
        }
        done = true;
    });

    while (! done)
        ring.drain (&counter);
    producer.join();
    // Jobs pushed after the loop's last drain are still waiting here; the join makes sure that no
    // more can follow.
    ring.drain (&counter);

    EXPECT_EQ (counter.outOfOrder, 0);
    // A push that saw a free slot cannot fail; one that saw a full ring may have raced
    // with a drain and succeeded.
    EXPECT_GE (counter.ran, accepted.load());
    EXPECT_LE (counter.ran, total);
}

} // namespace

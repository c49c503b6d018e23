#include "framework/drawing/CVNDataMover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace
{
struct Record
{
    int value = 0;
};
}

TEST (CVNDataMover, ReadsNothingBeforeTheFirstCommit)
{
    CVNDataMover<Record> mover;
    const auto r = mover.read();
    EXPECT_EQ (r.record, nullptr);
    EXPECT_EQ (r.status, 0);
    EXPECT_EQ (mover.read().status, 0);
}

TEST (CVNDataMover, NewThenUnchangedAndTheLatestCommitWins)
{
    CVNDataMover<Record> mover;
    mover.staging.value = 1;
    mover.commit();

    const auto first = mover.read();
    ASSERT_NE (first.record, nullptr);
    EXPECT_EQ (first.status, 1);
    EXPECT_EQ (first.record->value, 1);

    const auto again = mover.read();
    EXPECT_EQ (again.status, 2);
    EXPECT_EQ (again.record, first.record);

    // Two commits with no read between: only the later one arrives.
    mover.staging.value = 2;
    mover.commit();
    mover.staging.value = 3;
    mover.commit();
    const auto latest = mover.read();
    EXPECT_EQ (latest.status, 1);
    EXPECT_EQ (latest.record->value, 3);
    EXPECT_EQ (mover.read().status, 2);
    EXPECT_EQ (mover.read().record->value, 3);
}

TEST (CVNDataMover, SlotsKeepRecordsApartOverManyRounds)
{
    // Whatever the pattern of commits and reads, the reader sees the latest value,
    // and a record it holds is never overwritten before its next read.
    CVNDataMover<Record> mover;
    int committed = 0;
    for (int round = 0; round < 200; ++round)
    {
        const int commits = round % 4;
        for (int i = 0; i < commits; ++i)
        {
            mover.staging.value = ++committed;
            mover.commit();
        }
        const auto r = mover.read();
        if (committed == 0)
        {
            EXPECT_EQ (r.status, 0);
            continue;
        }
        EXPECT_EQ (r.status, commits > 0 ? 1 : 2) << round;
        EXPECT_EQ (r.record->value, committed) << round;
    }
}

TEST (CVNDataMover, EditHandleCommitsOnceWhenItGoes)
{
    CVNDataMover<Record> mover;
    {
        auto edit = editPainterData (mover);
        edit->value = 7;
        EXPECT_EQ (mover.read().status, 0); // not yet
        auto moved = std::move (edit);    // the commit moves with the handle
        moved->value = 8;
    }
    const auto r = mover.read();
    EXPECT_EQ (r.status, 1);
    EXPECT_EQ (r.record->value, 8);
    EXPECT_EQ (mover.read().status, 2);
}

TEST (CVNDataMover, OneWriterOneReaderStress)
{
    // A record whose fields must always agree: a torn or reused slot shows up as
    // a mismatch, a stale hand-over as a value going backwards.
    struct Pair
    {
        uint64_t a = 0, b = 0, c = 0;
    };
    CVNDataMover<Pair> mover;
    mover.staging = { 0, 0, ~uint64_t (0) };
    mover.commit();

    // The writer starts once the reader runs, and goes on until both have done
    // enough rounds side by side (bounded in time on a loaded machine).
    constexpr uint64_t minimumCommits = 200000, minimumReads = 20000;
    std::atomic<bool> started { false }, done { false };
    std::atomic<uint64_t> bad { 0 }, reads { 0 }, news { 0 }, last { 0 };

    std::thread reader ([&]
    {
        started.store (true, std::memory_order_release);
        uint64_t previous = 0;
        while (! done.load (std::memory_order_acquire))
        {
            const auto r = mover.read();
            if (r.record == nullptr)
            {
                ++bad;
                continue;
            }
            const auto p = *r.record;
            if (p.b != p.a * 3 || p.c != ~p.a || p.a < previous)
                ++bad;
            if (r.status == 1)
                ++news;
            previous = p.a;
            reads.fetch_add (1, std::memory_order_relaxed);
        }
        // After the writer stopped, one more read shows its very last record.
        const auto r = mover.read();
        if (r.record == nullptr || r.record->a != last.load())
            ++bad;
    });

    while (! started.load (std::memory_order_acquire))
        std::this_thread::yield();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    uint64_t i = 0;
    while ((i < minimumCommits || reads.load (std::memory_order_relaxed) < minimumReads) && std::chrono::steady_clock::now() < deadline)
    {
        ++i;
        mover.staging = { i, i * 3, ~i };
        mover.commit();
    }
    last = i;
    done.store (true, std::memory_order_release);
    reader.join();

    EXPECT_EQ (bad.load(), 0u);
    EXPECT_GT (reads.load(), 0u);
    EXPECT_GT (news.load(), 0u);
}

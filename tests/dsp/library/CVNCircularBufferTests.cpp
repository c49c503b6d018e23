#include "dsp/library/CVNCircularBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

TEST (CVNCircularBuffer, KeepFullHoldsCapacityAndDropsOldest)
{
    CVNCircularBuffer<float> b (1, 8, true);
    EXPECT_EQ (b.getCount(), 8u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ (b.getReadPointer (0)[i], 0.0f);

    const float in[3] = { 1, 2, 3 };
    const float* ch[1] = { in };
    ASSERT_TRUE (b.write (ch, 3));
    EXPECT_EQ (b.getCount(), 8u);
    EXPECT_EQ (b.getReadPointer (0)[5], 1.0f);
    EXPECT_EQ (b.getReadPointer (0)[7], 3.0f);

    b.reset();
    EXPECT_EQ (b.getCount(), 8u);
    EXPECT_EQ (b.getReadPointer (0)[7], 0.0f);
}

TEST (CVNCircularBuffer, NormalModeRefusesWhatDoesNotFit)
{
    CVNCircularBuffer<double> b (2, 5, false);
    ASSERT_TRUE (b.writeValue (1.0, 4));
    EXPECT_FALSE (b.writeValue (2.0, 2));
    EXPECT_EQ (b.getCount(), 4u);
    EXPECT_TRUE (b.writeValue (2.0, 1));
    EXPECT_EQ (b.getCount(), 5u);
    EXPECT_EQ (b.getReadPointer (1)[4], 2.0);
}

TEST (CVNCircularBuffer, WrappingWritesStayContiguousAgainstAQueueModel)
{
    // Random writes and consumes against a reference queue; every read of the
    // whole content must be one contiguous run in order.
    constexpr unsigned capacity = 37;
    CVNCircularBuffer<float> b (2, capacity, false);
    std::deque<float> model[2];
    std::mt19937 gen (3);
    float next = 1.0f;
    for (int step = 0; step < 2000; ++step)
    {
        const unsigned n = gen() % 20;
        if (gen() % 2 == 0)
        {
            std::vector<float> a (n), c (n);
            for (unsigned i = 0; i < n; ++i)
            {
                a[i] = next;
                c[i] = -next;
                next += 1.0f;
            }
            const float* ch[2] = { a.data(), c.data() };
            const bool fits = model[0].size() + n <= capacity;
            ASSERT_EQ (b.write (ch, n), fits);
            if (fits)
                for (unsigned i = 0; i < n; ++i)
                {
                    model[0].push_back (a[i]);
                    model[1].push_back (c[i]);
                }
        }
        else
        {
            const unsigned k = std::min<unsigned> (n, static_cast<unsigned> (model[0].size()));
            b.consume (k);
            for (unsigned i = 0; i < k; ++i)
            {
                model[0].pop_front();
                model[1].pop_front();
            }
        }
        ASSERT_EQ (b.getCount(), model[0].size());
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < b.getCount(); ++i)
                ASSERT_EQ (b.getReadPointer (c)[i], model[c][i]) << "step " << step;
    }
}

TEST (CVNCircularBuffer, OffsetWriteReadsFromTheOffset)
{
    CVNCircularBuffer<float> b (1, 4, false);
    const float in[5] = { 9, 9, 1, 2, 3 };
    const float* ch[1] = { in };
    ASSERT_TRUE (b.write (ch, 2, 3));
    EXPECT_EQ (b.getReadPointer (0)[0], 1.0f);
    EXPECT_EQ (b.getReadPointer (0)[2], 3.0f);
}

TEST (CVNCircularBuffer, PartlyMirroredRingReadsEveryShortRunAgainstAQueueModel)
{
    // Keep-full writes of every length up to the capacity (1, odd, whole ring) with only
    // part of the ring mirrored: every run of up to the span, wherever it starts, must
    // read back in order.
    for (const unsigned span : { 1u, 7u, 16u, 40u })
    {
        constexpr unsigned capacity = 41;
        CVNCircularBuffer<double> b (2, capacity, true);
        b.setMirroredSpan (span);
        ASSERT_EQ (b.getMirroredSpan(), std::min (span, capacity));
        std::deque<double> model[2];
        for (unsigned c = 0; c < 2; ++c)
            model[c].assign (capacity, 0.0);
        std::mt19937 gen (span);
        double next = 1.0;
        for (int step = 0; step < 600; ++step)
        {
            const unsigned n = step % 50 == 0 ? capacity : 1 + gen() % 23;
            std::vector<double> a (n), c (n);
            for (unsigned i = 0; i < n; ++i)
            {
                a[i] = next;
                c[i] = -next;
                next += 1.0;
            }
            const double* ch[2] = { a.data(), c.data() };
            ASSERT_TRUE (b.write (ch, n));
            for (unsigned i = 0; i < n; ++i)
            {
                model[0].pop_front();
                model[1].pop_front();
                model[0].push_back (a[i]);
                model[1].push_back (c[i]);
            }
            for (unsigned ch2 = 0; ch2 < 2; ++ch2)
                for (unsigned offset = 0; offset < capacity; ++offset)
                {
                    const unsigned length = std::min (b.getMirroredSpan(), capacity - offset);
                    const double* run = b.getRun (ch2, offset, length);
                    for (unsigned i = 0; i < length; ++i)
                        ASSERT_EQ (run[i], model[ch2][offset + i]) << "span " << span << " step " << step << " offset " << offset;
                }
        }

        // Widening the span to the whole ring makes the contiguous read whole again.
        b.setMirroredSpan (capacity);
        for (unsigned i = 0; i < capacity; ++i)
            ASSERT_EQ (b.getReadPointer (1)[i], model[1][i]) << "span " << span;
    }
}

TEST (CVNCircularBuffer, CopyFromTakesContentAndPositions)
{
    CVNCircularBuffer<double> a (1, 19, true), b (1, 19, true), other (1, 20, true);
    a.setMirroredSpan (5);
    for (int k = 0; k < 7; ++k)
    {
        std::vector<double> v (k + 3);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = double (10 * k + int (i));
        const double* ch[1] = { v.data() };
        a.write (ch, static_cast<unsigned> (v.size()));
    }
    ASSERT_TRUE (b.copyFrom (a));
    EXPECT_EQ (b.getCount(), a.getCount());
    EXPECT_EQ (b.getReadPos(), a.getReadPos());
    EXPECT_EQ (b.getWritePos(), a.getWritePos());
    // b stays wholly mirrored: its contiguous read gives a's content in order.
    for (unsigned i = 0; i < 19; ++i)
        EXPECT_EQ (b.getReadPointer (0)[i], *a.getRun (0, i, 1)) << i;
    EXPECT_FALSE (other.copyFrom (a));
}

TEST (CVNCircularBuffer, ResetAndCopyLeaveNothingOfWhatWasWritten)
{
    // A reset clears only what was written since the buffer was last all zeros, and a copy
    // only what either buffer wrote: whatever the history, the ring reads as the queue it
    // stands for, zeros where nothing was written since.
    constexpr unsigned capacity = 23;
    const auto writeRamp = [] (CVNCircularBuffer<double>& b, unsigned n, double base)
    {
        std::vector<double> v (n);
        for (unsigned i = 0; i < n; ++i)
            v[i] = base + double (i);
        const double* ch[1] = { v.data() };
        b.write (ch, n);
    };
    const auto expectAllZero = [] (const CVNCircularBuffer<double>& b, const char* what)
    {
        for (unsigned i = 0; i < b.getCapacity(); ++i)
            ASSERT_EQ (b.getReadPointer (0)[i], 0.0) << what << ": sample " << i;
    };

    for (unsigned span : { capacity, 4u })
    {
        CVNCircularBuffer<double> a (1, capacity, true), b (1, capacity, true);
        a.setMirroredSpan (span);
        b.setMirroredSpan (span);
        for (const unsigned n : { 5u, 9u, 30u, 1u })   // short, then wrapping, then short again
        {
            writeRamp (a, std::min (n, capacity), 100.0);
            a.reset();
            for (unsigned i = 0; i < span; ++i)
                ASSERT_EQ (*a.getRun (0, i, 1), 0.0) << "reset after " << n;
            if (span == capacity)
                expectAllZero (a, "reset");
        }

        // b has written more than a: the copy still leaves b exactly a.
        writeRamp (b, 20, 500.0);
        writeRamp (a, 3, 7.0);
        ASSERT_TRUE (b.copyFrom (a));
        for (unsigned i = 0; i < capacity; ++i)
        {
            const double expected = i >= capacity - 3 ? 7.0 + double (i - (capacity - 3)) : 0.0;
            ASSERT_EQ (*b.getRun (0, i, 1), expected) << "span " << span << ", sample " << i;
        }
        b.reset();
        for (unsigned i = 0; i < span; ++i)
            ASSERT_EQ (*b.getRun (0, i, 1), 0.0);
    }
}

TEST (CVNCircularBuffer, CopyOfTheRecentSamplesEqualsTheWholeCopy)
{
    // Two pairs of buffers written in step with different samples, made the same now and
    // then: the pair copied whole and the pair copied only since they last were the same
    // hold the same ring, mirror included; buffers at different positions are copied whole.
    for (const unsigned span : { 61u, 9u })
    {
        CVNCircularBuffer<double> whole[2] = { { 1, 61, true }, { 1, 61, true } };
        CVNCircularBuffer<double> recent[2] = { { 1, 61, true }, { 1, 61, true } };
        for (auto* b : { &whole[0], &whole[1], &recent[0], &recent[1] })
            b->setMirroredSpan (span);
        std::mt19937 rng (span);
        unsigned since = 0;
        for (int round = 0; round < 200; ++round)
        {
            const unsigned n = 1 + rng() % 13;
            std::vector<double> a (n), b (n);
            for (unsigned i = 0; i < n; ++i)
            {
                a[i] = double (rng() % 1000);
                b[i] = -double (rng() % 1000);
            }
            const double* pa[1] = { a.data() };
            const double* pb[1] = { b.data() };
            whole[0].write (pa, n);
            recent[0].write (pa, n);
            whole[1].write (pb, n);
            recent[1].write (pb, n);
            since += n;
            if (rng() % 7 == 0)
            {
                const unsigned from = rng() % 2;
                whole[1 - from].copyFrom (whole[from]);
                recent[1 - from].copyFrom (recent[from], since);
                since = 0;
                for (unsigned k = 0; k < 2; ++k)
                    for (unsigned i = 0; i < 61; ++i)
                        ASSERT_EQ (*recent[k].getRun (0, i, 1), *whole[k].getRun (0, i, 1)) << "span " << span << ", round " << round;
                for (unsigned i = 0; i < span; ++i)
                    ASSERT_EQ (recent[1 - from].getReadPointer (0)[i], whole[1 - from].getReadPointer (0)[i]);
            }
        }
    }

    CVNCircularBuffer<double> a (1, 10, true), b (1, 10, true);
    std::vector<double> v { 1, 2, 3, 4 };
    const double* p[1] = { v.data() };
    a.write (p, 4);
    ASSERT_TRUE (b.copyFrom (a, 1));   // not in step: copied whole
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ (*b.getRun (0, i, 1), *a.getRun (0, i, 1)) << i;
}

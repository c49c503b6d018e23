#include "dsp/library/CVNCircularBuffer.h"

#include <gtest/gtest.h>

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

#include "dsp/library/CVNVBConvPartition.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using corvane::test::noise;

    // Direct linear convolution in double precision.
    std::vector<double> convolve (const std::vector<float>& x, const std::vector<float>& h, size_t n)
    {
        std::vector<double> y (n, 0.0);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < h.size() && j <= i; ++j)
                if (i - j < x.size())
                    y[i] += double (h[j]) * double (x[i - j]);
        return y;
    }
}

TEST (CVNVBConvPartition, AUnitImpulseKernelReturnsTheInput)
{
    for (unsigned count : { 64u, 32u, 17u, 1u })
    {
        CVNVBConvPartition p (128);
        const float impulse = 1.0f;
        p.loadKernel (&impulse, 1);

        const auto x = noise (640, 3);
        std::vector<float> y (x.size());
        for (size_t pos = 0; pos + count <= x.size(); pos += count)
            p.process (x.data() + pos, y.data() + pos, count);
        for (size_t i = 0; i < x.size() / count * count; ++i)
            ASSERT_NEAR (y[i], x[i], 1e-6f) << "count " << count << " at " << i;
    }
}

TEST (CVNVBConvPartition, OverlapAddMatchesDirectConvolutionForAnyBlockPattern)
{
    const auto h = noise (64, 5);
    const auto x = noise (1024, 6);
    const auto reference = convolve (x, h, x.size());

    const std::vector<std::vector<unsigned>> patterns = { { 64 }, { 32, 32 }, { 16, 48 }, { 1, 63, 20, 44 } };
    for (const auto& pattern : patterns)
    {
        CVNVBConvPartition p (128);
        p.loadKernel (h.data(), 64);
        std::vector<float> y (x.size());
        size_t pos = 0;
        for (size_t k = 0; pos < x.size(); ++k)
        {
            const unsigned n = unsigned (std::min<size_t> (pattern[k % pattern.size()], x.size() - pos));
            p.process (x.data() + pos, y.data() + pos, n);
            pos += n;
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], reference[i], 1e-4) << i;
    }
}

TEST (CVNVBConvPartition, TwoHalfBlocksEqualOneFullBlock)
{
    const auto h = noise (32, 8);
    const auto x = noise (256, 9);
    CVNVBConvPartition whole (64), halves (64);
    whole.loadKernel (h.data(), 32);
    halves.loadKernel (h.data(), 32);
    std::vector<float> a (256), b (256);
    for (size_t pos = 0; pos < 256; pos += 32)
    {
        whole.process (x.data() + pos, a.data() + pos, 32);
        halves.process (x.data() + pos, b.data() + pos, 16);
        halves.process (x.data() + pos + 16, b.data() + pos + 16, 16);
    }
    for (size_t i = 0; i < 256; ++i)
        EXPECT_NEAR (a[i], b[i], 1e-5f) << i;
}

TEST (CVNVBConvPartition, LongPartitionsFormAFrequencyDomainDelayLine)
{
    // Partitions 3 .. 6 of one length L: partition 3 takes the newest input block and k
    // holds the block k - 4 periods before it; their kernels are segments 0 .. 3 of h.
    constexpr unsigned N = 64, L = 32, count = 7;
    std::vector<std::unique_ptr<CVNVBConvPartition>> parts;
    parts.push_back (std::make_unique<CVNVBConvPartition> (N));      // 0
    parts.push_back (std::make_unique<CVNVBConvPartition> (N));      // 1
    parts.push_back (std::make_unique<CVNVBConvPartition> (N));      // 2
    parts.push_back (std::make_unique<CVNVBConvPartition> (N));      // 3
    parts.push_back (std::make_unique<CVNVBConvPartition> (N));      // 4 owns the accumulator
    for (unsigned k = 5; k < count; ++k)
        parts.push_back (std::make_unique<CVNVBConvPartition> (*parts[4], true));
    EXPECT_TRUE (parts[5]->isSharing());

    const auto h = noise (L * (count - 4), 11);
    for (unsigned k = 4; k < count; ++k)
        parts[k]->loadKernel (h.data() + L * (k - 4), L);
    const float zero = 0.0f;
    parts[3]->loadKernel (&zero, 1);

    const auto x = noise (L * 20, 12);
    std::vector<float> y (x.size()), scratch (L);
    std::atomic<int> progress { -1 };
    for (size_t pos = 0; pos < x.size(); pos += L)
    {
        parts[3]->process (x.data() + pos, scratch.data(), L);
        CVNVBConvPartition::processLongPartitions (parts, y.data() + pos, &progress);
    }
    EXPECT_EQ (progress.load(), 4);

    // Output block b convolves the input up to block b with h, delayed by nothing: the
    // newest spectrum is multiplied by segment 0 in partition 4.
    const auto reference = convolve (x, h, x.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], reference[i], 1e-4) << i;
}

TEST (CVNVBConvPartition, FewerThanFivePartitionsDoNothing)
{
    std::vector<std::unique_ptr<CVNVBConvPartition>> parts;
    for (int i = 0; i < 4; ++i)
        parts.push_back (std::make_unique<CVNVBConvPartition> (16));
    std::vector<float> out (8, 5.0f);
    CVNVBConvPartition::processLongPartitions (parts, out.data());
    EXPECT_EQ (out, std::vector<float> (8, 5.0f));
}

namespace
{
    using Partitions = std::vector<std::unique_ptr<CVNVBConvPartition>>;

    // Partitions 0 .. count - 1 of FFT size n, 5 up sharing partition 4's accumulator;
    // partition 3 holds segment 0 of h, partitions 4 up the segments after it.
    Partitions longPartitions (unsigned n, unsigned count, const std::vector<float>& h)
    {
        Partitions parts;
        for (unsigned k = 0; k < 5; ++k)
            parts.push_back (std::make_unique<CVNVBConvPartition> (n));
        for (unsigned k = 5; k < count; ++k)
            parts.push_back (std::make_unique<CVNVBConvPartition> (*parts[4], true));
        for (unsigned k = 3; k < count; ++k)
            parts[k]->loadKernel (h.data() + n / 2 * (k - 3), n / 2);
        return parts;
    }

    void runSummedAhead (Partitions& parts, const float* x, float* y, size_t blocks, std::atomic<int>* progress = nullptr)
    {
        const unsigned L = parts[3]->getSegmentLength();
        for (size_t b = 0; b < blocks; ++b)
        {
            parts[3]->processWithAccumulator (x + b * L, y + b * L, L, *parts[4]);
            CVNVBConvPartition::accumulateLongPartitions (parts, progress);
        }
    }
}

TEST (CVNVBConvPartition, LongPartitionsSummedAheadCompletedByPartitionThree)
{
    // With the long partitions summed one block ahead (from six partitions on, two periods
    // per pass over the kernels) and partition 3 adding the newest block, the output is
    // the convolution with all of h, without delay. Eight bins (N 16) leave the pair kernel
    // no vector part, only its tail.
    struct Case { unsigned n, count; };
    for (const Case c : { Case { 64, 5 }, Case { 64, 6 }, Case { 64, 7 }, Case { 16, 9 }, Case { 128, 10 } })
    {
        SCOPED_TRACE (testing::Message() << "N " << c.n << ", partitions " << c.count);
        const unsigned L = c.n / 2;
        const auto h = noise (L * (c.count - 3), 13 + c.count);
        auto parts = longPartitions (c.n, c.count, h);

        const auto x = noise (L * 24, 14);
        std::vector<float> y (x.size());
        std::atomic<int> progress { -1 };
        runSummedAhead (parts, x.data(), y.data(), x.size() / L, &progress);
        EXPECT_EQ (progress.load(), 4);

        const auto reference = convolve (x, h, x.size());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], reference[i], 1e-4) << i;
    }
}

TEST (CVNVBConvPartition, ResetBetweenTheTwoPeriodsOfAPassStartsAfresh)
{
    // After an odd number of periods the next period's sum is half done; a reset must
    // drop it, so the output is exactly that of partitions that never ran.
    constexpr unsigned N = 64, L = 32, count = 8;
    const auto h = noise (L * (count - 3), 21);
    auto used = longPartitions (N, count, h);
    auto fresh = longPartitions (N, count, h);
    const auto before = noise (L * 7, 22), x = noise (L * 12, 23);
    std::vector<float> y (x.size()), ignored (before.size()), expected (x.size());

    runSummedAhead (used, before.data(), ignored.data(), 7);
    for (auto& p : used)
        p->reset();
    runSummedAhead (used, x.data(), y.data(), 12);
    runSummedAhead (fresh, x.data(), expected.data(), 12);
    EXPECT_EQ (y, expected);
}

TEST (CVNVBConvPartition, SmallestTransformsConvolve)
{
    // Two and four points: the real transform's twiddle passes have no or one bin pair.
    for (unsigned n : { 2u, 4u, 8u })
    {
        const auto h = noise (n / 2, 15 + n);
        const auto x = noise (64, 16 + n);
        CVNVBConvPartition p (n);
        p.loadKernel (h.data(), n / 2);
        std::vector<float> y (x.size());
        for (size_t pos = 0; pos < x.size(); pos += n / 2)
            p.process (x.data() + pos, y.data() + pos, n / 2);
        const auto reference = convolve (x, h, x.size());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], reference[i], 1e-5) << "N " << n << " at " << i;
    }
}

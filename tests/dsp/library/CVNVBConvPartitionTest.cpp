#include "dsp/library/CVNVBConvPartition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    std::vector<float> noise (size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        std::vector<float> v (n);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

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

TEST (CVNVBConvPartition, LongPartitionsSummedAheadCompletedByPartitionThree)
{
    // Partition 3 holds segment 0 of h, partitions 4 .. 6 segments 1 .. 3: with the long
    // partitions summed one block ahead and partition 3 adding the newest block, the
    // output is the convolution with all of h, without delay.
    constexpr unsigned N = 64, L = 32, count = 7;
    std::vector<std::unique_ptr<CVNVBConvPartition>> parts;
    for (unsigned k = 0; k < 5; ++k)
        parts.push_back (std::make_unique<CVNVBConvPartition> (N));
    for (unsigned k = 5; k < count; ++k)
        parts.push_back (std::make_unique<CVNVBConvPartition> (*parts[4], true));

    const auto h = noise (L * (count - 3), 13);
    for (unsigned k = 3; k < count; ++k)
        parts[k]->loadKernel (h.data() + L * (k - 3), L);

    const auto x = noise (L * 24, 14);
    std::vector<float> y (x.size());
    std::atomic<int> progress { -1 };
    for (size_t pos = 0; pos < x.size(); pos += L)
    {
        parts[3]->processWithAccumulator (x.data() + pos, y.data() + pos, L, *parts[4]);
        CVNVBConvPartition::accumulateLongPartitions (parts, &progress);
    }
    EXPECT_EQ (progress.load(), 4);

    const auto reference = convolve (x, h, x.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], reference[i], 1e-4) << i;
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

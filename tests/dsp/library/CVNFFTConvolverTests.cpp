/*
 * Checks a correlator in float and double against a plain double-precision sum, running the same
 * kernel and input through its FFT path and then its direct path. A second test bounds the
 * switch-over threshold the object holds once a kernel is set: practically unlimited for 8 taps,
 * moderate for 1024.
 */
#include "dsp/library/CVNFFTConvolver.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    // Draws in double for either T, so a seed gives the float run the rounded values of the double
    // run.
    template <typename T>
    std::vector<T> noise (unsigned n, unsigned seed)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<double> d (-1, 1);
        std::vector<T> v (n);
        for (auto& x : v)
            x = static_cast<T> (d (gen));
        return v;
    }

    template <typename T>
    class Convolver : public ::testing::Test {};
    using Precisions = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (Convolver, Precisions);
}

TYPED_TEST (Convolver, BothPathsMatchDirectCorrelationInDouble)
{
    using T = TypeParam;
    struct Case { unsigned kernel, n; };
    for (const auto c : { Case { 1, 10 }, Case { 5, 300 }, Case { 64, 1000 }, Case { 64, 64 }, Case { 261, 1024 }, Case { 300, 7 } })
    {
        CVNFFTConvolver<T> conv (c.kernel);
        const auto k = noise<T> (c.kernel, c.kernel);
        // Output i reads x[i] to x[i + kernel - 1], so n outputs need kernel - 1 extra inputs: 300
        // taps with n = 7 take 306.
        const auto x = noise<T> (c.n + c.kernel - 1, c.n);
        conv.setKernel (k.data(), c.kernel);

        std::vector<double> ref (c.n);
        for (unsigned i = 0; i < c.n; ++i)
            for (unsigned j = 0; j < c.kernel; ++j)
                ref[i] += static_cast<double> (k[j]) * static_cast<double> (x[i + j]);

        // Rounding error builds up with the number of products summed, so the tolerance scales
        // with the taps: 300 in float allow 6e-3.
        const double tol = std::is_same_v<T, float> ? 2e-5 * c.kernel : 1e-12 * c.kernel;
        for (unsigned threshold : { 0u, ~0u })
        {
            conv.setDirectThresholdForTesting (threshold);
            // Refilled with 99 for each path, so samples left unwritten cannot pass on the
            // previous path's results.
            std::vector<T> out (c.n, T (99));
            conv.process (x.data(), out.data(), c.n);
            for (unsigned i = 0; i < c.n; ++i)
                ASSERT_NEAR (out[i], ref[i], tol) << "kernel " << c.kernel << " n " << c.n << " i " << i
                                                  << (threshold == 0 ? " fft" : " direct");
        }
    }
}

TEST (ConvolverThreshold, ShortKernelsAlwaysGoDirectLongOnesUseTheCostModel)
{
    CVNFFTConvolver<double> shortKernel (8);
    std::vector<double> k (8, 0.1);
    shortKernel.setKernel (k.data(), 8);
    EXPECT_GT (shortKernel.getDirectThreshold(), 1u << 30);

    CVNFFTConvolver<float> longKernel (1024);
    std::vector<float> kl (1024, 0.01f);
    longKernel.setKernel (kl.data(), 1024);
    EXPECT_LT (longKernel.getDirectThreshold(), 100000u);
    EXPECT_GT (longKernel.getDirectThreshold(), 0u);
}

/*
 * Designs correction kernels from pairs of magnitude responses and checks them through their
 * coefficients and through audio run in blocks. Each test builds its own compensator from a rate,
 * takes the bin count from it or fixes it at 64 for 48 kHz, and fills two arrays of that size for
 * designKernel. A designed kernel is not in use until process runs, so the tests push a block
 * through before they read getKernel or compare output with a direct convolution.
 */
#include "plugins/rsqa/CVNBiquadComp.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace
{
    CVNAudioBaseM::Config config (double rate, unsigned block = 256, int channels = 2)
    {
        return { channels, block, rate, nullptr };
    }


    // Level in dB of the kernel at one frequency, by summing its transform directly at f instead
    // of on a grid. Only the first activeLength coefficients count, and long double keeps rounding
    // well below the tolerances.
    double kernelLevelAt (const CVNFIRFilter<double>::Kernel& k, double f, double fs)
    {
        std::complex<long double> sum = 0;
        for (uint32_t i = 0; i < k.activeLength; ++i)
            sum += (long double) k.coefficients[i] * std::polar (1.0L, -2 * std::numbers::pi_v<long double> * (long double) f * i / fs);
        return double (20 * std::log10 (std::abs (sum)));
    }

    // Feeds the same signal to both channels in place and keeps channel 1 only, so a fault
    // confined to channel 0 would not show. The last block may be shorter: 500 samples in blocks
    // of 200 run as 200, 200 and 100.
    void runBlocks (CVNBiquadComp<double>& comp, const std::vector<double>& x, std::vector<double>& y, unsigned block)
    {
        CVNAudioBuffer<double> b (2, block);
        y.resize (x.size());
        for (size_t pos = 0; pos < x.size(); pos += block)
        {
            const auto n = unsigned (std::min<size_t> (block, x.size() - pos));
            for (uint32_t c = 0; c < 2; ++c)
                std::copy_n (x.begin() + long (pos), n, b.getChannel (c));
            comp.process (b, n);
            std::copy_n (b.getChannel (1), n, y.begin() + long (pos));
        }
    }
}

TEST (CVNBiquadComp, LengthGridAndHoldFollowTheRate)
{
    // At 48 kHz, 1.2 ms is 57.6 samples, so the length is 64 and bins lie 375 Hz apart. Bin 56
    // falls exactly on the 21 kHz limit and is not above it, which makes the hold 57.
    struct Case { double rate; uint32_t length; unsigned hold; };
    // N = next power of two of 1.2 ms; hold at the first bin above min (0.46 rate, 21 kHz).
    for (const auto& c : { Case { 44100, 64, 59 }, Case { 48000, 64, 57 }, Case { 88200, 128, 61 }, Case { 96000, 128, 57 },
                           Case { 192000, 256, 57 } })
    {
        CVNBiquadComp<double> comp (config (c.rate), 2 * c.rate);
        EXPECT_EQ (comp.getLength(), c.length) << c.rate;
        EXPECT_EQ (comp.getHoldIndex(), c.hold) << c.rate;
        EXPECT_EQ (comp.getGrid()[1], c.rate / (2 * c.length));
        EXPECT_GT (comp.getGrid()[c.hold], std::min (0.46 * c.rate, 21000.0));
        EXPECT_LE (comp.getGrid()[c.hold - 1], std::min (0.46 * c.rate, 21000.0));
    }
}

TEST (CVNBiquadComp, EqualResponsesGiveTheIdentity)
{
    CVNBiquadComp<double> comp (config (48000), 96000);
    std::vector<double> m (64, 0.5);
    m[63] = 0.5 * std::pow (10.0, 0.04 / 20.0);  // within 0.05 dB
    std::vector<double> m1 (64, 0.5);
    comp.designKernel (m1.data(), m.data());
    EXPECT_TRUE (comp.isIdentity());
    auto x = corvane::test::noiseDouble (2048, 1);
    // Negative zero equals zero in a comparison but differs in its bits, so with memcmp the
    // identity has to pass samples through untouched; adding a positive zero would already change
    // it.
    x[7] = -0.0;
    std::vector<double> y;
    runBlocks (comp, x, y, 256);
    EXPECT_EQ (std::memcmp (x.data(), y.data(), x.size() * sizeof (double)), 0);
}

TEST (CVNBiquadComp, AKernelIsNormalisedAtZeroHertzAndFollowsTheWeightedTarget)
{
    const double fs = 48000;
    CVNBiquadComp<double> comp (config (fs), 2 * fs);
    const uint32_t n = comp.getLength();
    // A target rising to +6 dB towards the top.
    std::vector<double> m1 (n, 1.0), m2 (n);
    for (uint32_t k = 0; k < n; ++k)
        m2[k] = std::pow (10.0, 6.0 * (double (k) / n) * (double (k) / n) / 20.0);
    comp.designKernel (m1.data(), m2.data());
    EXPECT_FALSE (comp.isIdentity());

    std::vector<double> y;
    runBlocks (comp, std::vector<double> (256, 0.0), y, 256);  // the kernel takes over
    const auto& k = comp.getKernel();
    EXPECT_FALSE (k.identity);
    long double sum = 0;
    for (uint32_t i = 0; i < k.taps; ++i)
        sum += k.coefficients[i];
    EXPECT_NEAR (double (sum), 1.0, 1e-4);  // the trimmed tail is within 0.01 dB
    EXPECT_LE (k.activeLength, n);
    EXPECT_GT (k.activeLength, 1u);

    // Mid-band, where the weight is near 1 and the window leaves the shape: the target.
    for (uint32_t bin : { 20u, 30u, 40u, 50u })
    {
        const double f = comp.getGrid()[bin];
        // The weight pulls the correction towards 0 dB at low frequencies. Bin 20 is 7500 Hz
        // against a corner of 960 Hz, so the weight is about 0.992 and the 0.586 dB target becomes
        // about 0.581 dB.
        const double weight = 1.0 / std::sqrt (1.0 + std::pow (0.02 * fs / f, 2.0));
        EXPECT_NEAR (kernelLevelAt (k, f, fs), 20 * std::log10 (m2[bin]) * weight, 0.3) << bin;
    }
}

TEST (CVNBiquadComp, ANewKernelFadesInOverOneBlock)
{
    const double fs = 48000;
    const unsigned block = 200;
    CVNBiquadComp<double> comp (config (fs, block), 2 * fs);
    // The fade spans exactly one block, so it has finished when the second block starts.
    comp.setFadeLength (block);
    const uint32_t n = comp.getLength();
    std::vector<double> m1 (n, 1.0), m2 (n, 1.0);
    for (uint32_t k = n / 2; k < n; ++k)
        m2[k] = 2.0;
    comp.designKernel (m1.data(), m2.data());

    const auto x = corvane::test::noiseDouble (4 * block, 3);
    std::vector<double> y;
    runBlocks (comp, x, y, block);
    EXPECT_FALSE (comp.isFading());

    // From the second block on the output is the new kernel's convolution of the input.
    const auto& k = comp.getKernel();
    for (size_t i = block; i < x.size(); ++i)
    {
        long double want = 0;
        // The first samples of the second block reach back into input from the first, so the new
        // kernel needs that history from before its fade ended.
        for (uint32_t u = 0; u < k.activeLength && u <= i; ++u)
            want += (long double) k.coefficients[u] * x[i - u];
        ASSERT_NEAR (y[i], double (want), 1e-12) << i;
    }
    // During the first block the output moves from the input (the old identity) to it.
    EXPECT_NEAR (y[0], x[0], 0.02);
}

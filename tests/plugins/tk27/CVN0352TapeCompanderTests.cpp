#include "plugins/tk27/CVN0352TapeCompander.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Runs blocks of the compander over a two-channel signal given per sample.
std::vector<double> run (CVN0352TapeCompander& c, const std::function<double (size_t)>& signal, size_t length, unsigned block = 136)
{
    CVNAudioBuffer<double> work (2, block);
    std::vector<double> out;
    for (size_t start = 0; start < length; start += block)
    {
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < block; ++i)
                work.getChannel (ch)[i] = signal (start + i);
        c.process (work, block);
        out.insert (out.end(), work.getChannel (0), work.getChannel (0) + block);
    }
    return out;
}

double alternating (size_t i, double a) { return (i & 1) ? -a : a; }
}

TEST (CVN0352TapeCompander, TransferCurveMeetsItsEnds)
{
    for (double x : { 0.2, 0.5, 1.0 })
    {
        double u = 0.0;
        const double f = 15.0 * x - 40.0;
        EXPECT_NEAR (CVN0352TapeCompander::transfer (f, x, u), f, 1e-12);
        EXPECT_NEAR (CVN0352TapeCompander::transfer (-12.0, x, u), -12.0, 1e-12);
        EXPECT_DOUBLE_EQ (CVN0352TapeCompander::transfer (0.0, x, u), -12.0);
        EXPECT_EQ (u, 1.0);
        // Lifted inside the knee: 3.4 .. 4.1 dB at -20 dB.
        const double lift = CVN0352TapeCompander::transfer (-20.0, x, u) + 20.0;
        EXPECT_GT (lift, 3.3);
        EXPECT_LT (lift, 4.2);
    }
}

TEST (CVN0352TapeCompander, AmountZeroPassesTheInputUnchanged)
{
    CVN0352TapeCompander c (136, 48000.0, 2, nullptr);
    const auto out = run (c, [] (size_t i) { return std::sin (0.01 * double (i)); }, 136 * 50);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], std::sin (0.01 * double (i)));
    EXPECT_FALSE (c.active);
}

TEST (CVN0352TapeCompander, SteadyGains)
{
    struct Case { double level; double expectedDb; };
    // x fixed at 0.2: e = 1.208, knee from -37 dB; 0 dBFS meets the -12 dB ceiling; -60 dBFS
    // lies below the knee: (L - f)(e - 1); below the -120 dB level floor the gain is the -15 dB limit.
    const Case cases[] = { { 1.0, -12.0 }, { 0.001, (-60.0 + 37.0) * 0.208 }, { 1.0e-7, -15.0 } };
    for (const auto& k : cases)
    {
        CVN0352TapeCompander c (136, 48000.0, 2, nullptr);
        c.parameterOffset = 0.2;
        c.parameterRange = 0.0;
        c.mapScale = 0.0;
        c.amount.setTarget (1.0);
        const auto out = run (c, [&] (size_t i) { return alternating (i, k.level); }, 48000);
        const double gainDb = 20.0 * std::log10 (std::abs (out.back()) / k.level);
        EXPECT_NEAR (gainDb, k.expectedDb, 0.05) << k.level;
    }
}

TEST (CVN0352TapeCompander, RepeatsAfterReseeding)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    std::vector<double> input (136 * 100);
    for (auto& v : input)
        v = d (rng);

    CVN0352TapeCompander c (136, 48000.0, 2, nullptr);
    c.parameterOffset = 0.2;
    c.parameterRange = c.mapScale = 0.7;
    c.amount.setTarget (1.0);
    auto once = [&]
    {
        c.random.seed (0);
        c.walkState = 0.0;
        c.reset();
        std::fill (c.smoothing.begin(), c.smoothing.end(), 0.0);
        return run (c, [&] (size_t i) { return input[i]; }, input.size());
    };
    const auto first = once();
    const auto second = once();
    EXPECT_EQ (first, second);
    EXPECT_NE (first, input);
}

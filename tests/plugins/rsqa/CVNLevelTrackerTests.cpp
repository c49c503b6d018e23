/*
 * Drives CVNLevelTracker with synthetic two-channel sines and compares its readings with values
 * worked out independently. One helper evaluates the high-pass gain in closed form, the other
 * generates and processes the tone block by block. Most tests run a tracker through loud and
 * silent stretches and read it afterwards, while the last steps its own double-precision filter
 * and power average alongside the tracker. Levels here are powers, averaged over the two channels.
 */
#include "plugins/rsqa/CVNLevelTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{
    constexpr double pi = std::numbers::pi;

    /** |H|^2 of the tracker's high-pass at f, from its design formulas. */
    double highPassPower (double f, double rate)
    {
        const double w = 239.6107310591773 / rate, s = std::sin (w) / (2.0 * 0.500336485098841), g = 1.003713542945104;
        const double b0 = (std::cos (w) + 1.0) * 0.5 * g, b1 = -(std::cos (w) + 1.0) * g;
        const double a0 = 1.0 + s, a1 = -2.0 * std::cos (w), a2 = 1.0 - s;
        // This is z^-1 on the unit circle, so the polynomials below use it directly. The numerator
        // is symmetric, hence b0 twice, and a0 stays in the denominator because nothing is
        // normalised here.
        const std::complex<double> z = std::polar (1.0, -2.0 * pi * f / rate);
        const auto h = (b0 + b1 * z + b0 * z * z) / (a0 + a1 * z + a2 * z * z);
        return std::norm (h);
    }

    // The phase counts samples and belongs to the caller, so successive calls continue the sine
    // without a jump, even across a stretch of zero amplitude. Only whole blocks are fed: 6 s at
    // 44.1 kHz in blocks of 512 gives 516 blocks and drops the remainder.
    void feed (CVNLevelTracker& t, double f, double amplitude, double rate, double seconds, unsigned block, double& phase,
               bool restartFirst = false)
    {
        CVNAudioBuffer<double> b (2, block);
        const auto blocks = int (seconds * rate / block);
        for (int k = 0; k < blocks; ++k)
        {
            for (unsigned i = 0; i < block; ++i, phase += 1.0)
                b.getChannel (0)[i] = b.getChannel (1)[i] = amplitude * std::sin (2.0 * pi * f * phase / rate);
            // The restart flag goes with the first block alone; the later ones run normally.
            t.process (b, block, restartFirst && k == 0);
        }
    }
}

TEST (CVNLevelTracker, SteadySineSettlesOnItsWeightedPower)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        CVNLevelTracker t (512, 2, rate);
        EXPECT_FALSE (t.isLevelValid());
        double phase = 0.0;
        feed (t, 1000.0, 0.5, rate, 6.0, 512, phase);
        ASSERT_TRUE (t.isLevelValid());
        // A sine of amplitude 0.5 has a mean square of 0.5 * 0.5 / 2 = 0.125. Both channels carry
        // it, so their average is the same.
        const double expected = 0.125 * highPassPower (1000.0, rate);
        EXPECT_NEAR (t.getLevel() / expected, 1.0, 0.01) << rate;
    }
}

TEST (CVNLevelTracker, HeldPowerDecaysToItsFloorFasterAfterARestart)
{
    const double rate = 48000.0;
    CVNLevelTracker slow (256, 2, rate), fast (256, 2, rate);
    double p1 = 0.0, p2 = 0.0;
    feed (slow, 1000.0, 0.5, rate, 2.0, 256, p1);
    feed (fast, 1000.0, 0.5, rate, 2.0, 256, p2);
    const float loud = slow.getHeldPower();
    EXPECT_NEAR (fast.getHeldPower(), loud, 1e-9f);
    feed (slow, 1000.0, 0.0, rate, 1.0, 256, p1);
    feed (fast, 1000.0, 0.0, rate, 1.0, 256, p2, true);
    EXPECT_LT (fast.getHeldPower(), 0.01f * slow.getHeldPower());
    EXPECT_GT (slow.getHeldPower(), 0.5f * loud); // normal settle: 6 % left after 10 s
    EXPECT_LT (fast.getSettle(), 1.0f);
    feed (fast, 1000.0, 0.0, rate, 30.0, 256, p2);
    EXPECT_FLOAT_EQ (fast.getSettle(), 1.0f);
    EXPECT_NEAR (fast.getHeldPower(), CVNLevelTracker::powerFloor, 0.05f * CVNLevelTracker::powerFloor);

    fast.clear();
    EXPECT_FALSE (fast.isLevelValid());
    EXPECT_FALSE (fast.isHeldValid());
    // After clearing, the level reads 0, not powerFloor.
    EXPECT_EQ (fast.getLevel(), 0.0f);
}

TEST (CVNLevelTracker, SilenceAfterASignalComesDownToTheFloorItself)
{
    // Under -72 dB the top level reads no level: the decays must reach the floor, not stall
    // just above it.
    for (const unsigned block : { 32u, 512u })
    {
        CVNLevelTracker t (block, 2, 48000.0);
        double phase = 0.0;
        feed (t, 1000.0, 0.5, 48000.0, 2.0, block, phase);
        feed (t, 1000.0, 0.0, 48000.0, 150.0, block, phase);
        EXPECT_EQ (t.getHeldPower(), CVNLevelTracker::powerFloor) << block;
        EXPECT_EQ (t.getLevel(), CVNLevelTracker::powerFloor) << block;
        // The level is a power, so its root is compared with the amplitude of -72 dB.
        EXPECT_LE (std::sqrt (t.getLevel()), 0.00025118867f) << block;
    }
}

TEST (CVNLevelTracker, BlocksShorterThanTheLargestFollowTheSampleBySampleRecursion)
{
    // A rising tone, so every block's power is the new held power: the tracker against the
    // high-pass and the 0.3 s one-pole run sample by sample in double, blocks of any length.
    const double rate = 48000.0;
    const double w = 239.6107310591773 / rate, s = std::sin (w) / (2.0 * 0.500336485098841), g = 1.003713542945104;
    const double a0 = 1.0 + s;
    const double b0 = (std::cos (w) + 1.0) * 0.5 * g / a0, b1 = -(std::cos (w) + 1.0) * g / a0;
    const double a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - s) / a0;
    // The average keeps 1 % of its old value after 0.3 s: 14400 samples at 48 kHz give exp
    // (-4.605171) = 0.01.
    const double pole = std::exp (-4.605171 / (rate * 0.3));

    CVNLevelTracker t (512, 2, rate);
    CVNAudioBuffer<double> b (2, 512);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, power = 0.0, phase = 0.0;
    for (const unsigned n : { 512u, 100u, 1u, 37u, 300u, 511u, 512u, 2u })
    {
        for (unsigned i = 0; i < n; ++i, phase += 1.0)
        {
            // The amplitude climbs from 0.05 to about 0.44 over the 1975 samples of all blocks.
            const double x = (0.05 + phase * 2.0e-4) * std::sin (2.0 * pi * 440.0 * phase / rate);
            b.getChannel (0)[i] = x;
            b.getChannel (1)[i] = 0.5 * x;
            const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            // The second channel is half the first and the filter is linear, so its power is a
            // quarter and one filter run serves both.
            power = pole * power + (1.0 - pole) * (y * y + 0.25 * y * y);
        }
        t.process (b, n, false);
        EXPECT_NEAR (t.getHeldPower() / (power / 2.0), 1.0, 1.0e-4) << n;
    }
}

/*
 * Checks the tape limiter against a plain per-sample model of its gain recursion. Reference::step
 * turns one wet-plus-dry total into a gain, and two of the tests feed it the totals that process
 * works on and compare it with limiter.envelope. The model's gain carries over between samples, so
 * each channel has its own Reference, stepped in sample order. The last test instead compares two
 * limiters, one of them given a following gain.
 */
#include "plugins/tk27/CVN0352TapeLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    // The limiter's recursion written out per sample, a log and an exp for every step.
    struct Reference
    {
        double rate, g = 1.0;

        // Moves g toward the gain that brings the total down to the threshold: a total of
        // 3.319173814875122 gives a target of 0.5, one below the threshold gives 1. exp
        // (-3.912023005428145) is 0.02, so with a steady target 2 percent of the gap is left after
        // time seconds.
        double step (double total)
        {
            const double level = std::abs (total);
            const double target = level > 1.659586907437561 ? 1.659586907437561 / level : 1.0;
            const double diff = target - g;
            // Inside this dead zone g is held, so a release can stop just short of unity.
            if (diff < -1e-6 || diff > 1e-6)
            {
                const double l = std::log (target);
                // The further the target is from unity, the shorter the time: an attack toward 0.5
                // takes about 0.00154 s, while a release to 1, where the log is 0, takes 0.2975 s.
                const double time = diff < 0.0 ? 0.013 / (18.861169701161398 * l * l + 1.0) + 0.00025
                                               : 0.295 / (8.382742089405065 * l * l + 1.0) + 0.0025;
                g = std::exp (-3.912023005428145 / (time * rate)) * (g - target) + target;
            }
            return g;
        }
    };
}

TEST (CVN0352TapeLimiter, StaysWithinItsRoundingBoundOfThePerSampleRecursion)
{
    // Bursts above the threshold, releases back to unity and long stretches below it, at
    // the internal rates of normal and HQ mode.
    for (double rate : { 48000.0, 96000.0, 384000.0 })
    {
        const unsigned block = 150;
        CVN0352TapeLimiter limiter (rate, block);
        Reference ref[2] { { rate }, { rate } };
        CVNAudioBuffer<double> wet (2, block), dry (2, block);
        double phase = 0.0, largest = 0.0;
        for (int frame = 0; frame < 400; ++frame)
        {
            const double burst = (frame / 40) % 2 == 0 ? 3.5 : 0.4;
            // 53 shares no factor with 150, so 150 consecutive frames cover the lengths 1 to 150,
            // starting 1, 54, 107, 10.
            const unsigned n = 1 + unsigned (frame * 53) % block;
            std::vector<double> totals[2];
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    const double d = 0.3 * std::sin (phase + c);
                    const double w = burst * std::sin (0.37 * phase + 2.0 * c);
                    dry.getChannel (c)[i] = d;
                    wet.getChannel (c)[i] = w;
                    // process overwrites wet with its output, so the totals are kept for the
                    // checks below.
                    totals[c].push_back (w + d);
                    phase += 0.011;
                }
            limiter.process (wet, dry, n);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    const double g = ref[c].step (totals[c][i]);
                    const double got = limiter.envelope.getChannel (c)[i];
                    largest = std::max (largest, std::abs (got - g));
                    ASSERT_NEAR (got, g, CVN0352TapeLimiter::roundingBound) << rate << " " << frame << " " << c << " " << i;
                    // Uses the limiter's own gain instead of the reference's, which keeps gain
                    // rounding out of it and lets the output formula be checked exactly.
                    ASSERT_EQ (wet.getChannel (c)[i], totals[c][i] * got - dry.getChannel (c)[i]);
                }
        }
        EXPECT_LT (limiter.state[0], 1.0);
        // The vector functions do differ in the last bits: the bound is not idle.
        EXPECT_GT (largest, 0.0) << rate;
        std::printf ("rate %.0f: largest gain difference %.3g\n", rate, largest);
    }
}

TEST (CVN0352TapeLimiter, BelowTheThresholdIsThePerSampleRecursionExactly)
{
    // Releasing from a held gain and resting, never above the threshold: unity targets
    // take the per-sample form's coefficients, bit for bit.
    const double rate = 96000.0;
    const unsigned block = 128;
    CVN0352TapeLimiter limiter (rate, block);
    Reference ref[2] { { rate, 0.4 }, { rate, 0.7 } };
    // Both sides must start from the same gains, as the recursion carries a difference forward.
    limiter.state = { 0.4, 0.7 };
    CVNAudioBuffer<double> wet (2, block), dry (2, block);
    double phase = 0.0;
    for (int frame = 0; frame < 300; ++frame)
    {
        const unsigned n = 1 + unsigned (frame * 37) % block;
        std::vector<double> totals[2];
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                dry.getChannel (c)[i] = 0.3 * std::sin (phase + c);
                // The two peaks add up to at most 1.5, below the threshold of about 1.66, so the
                // target stays exactly 1.0.
                wet.getChannel (c)[i] = 1.2 * std::sin (0.21 * phase + c);
                totals[c].push_back (wet.getChannel (c)[i] + dry.getChannel (c)[i]);
                phase += 0.017;
            }
        limiter.process (wet, dry, n);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ (limiter.envelope.getChannel (c)[i], ref[c].step (totals[c][i])) << frame << " " << c << " " << i;
    }
    // About 19000 samples are 0.2 s of the 0.2975 s release, which leaves some 7 percent of the
    // gap: 0.4 rises to about 0.96 and 0.7 to about 0.98.
    EXPECT_GT (limiter.state[0], 0.8);
    EXPECT_GT (limiter.state[1], 0.9);
}

TEST (CVN0352TapeLimiter, FollowingGainInTheSamePassIsTheSameAsAfterwards)
{
    // Resting, limiting and releasing blocks; the following gain ramps in some and rests in others.
    const unsigned block = 64;
    CVN0352TapeLimiter fused (48000.0, block), plain (48000.0, block);
    CVNAudioBuffer<double> wetA (2, block), wetB (2, block), dry (2, block);
    std::vector<double> after (block);
    double phase = 0.0;
    for (int frame = 0; frame < 300; ++frame)
    {
        const double burst = (frame / 25) % 2 == 0 ? 0.3 : 2.5;
        const unsigned n = 1 + unsigned (frame * 29) % block;
        for (unsigned i = 0; i < n; ++i)
            after[i] = frame % 3 == 0 ? 0.25 + 0.5 * double (i) / block : 0.8;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                dry.getChannel (c)[i] = 0.3 * std::sin (phase + c);
                wetA.getChannel (c)[i] = wetB.getChannel (c)[i] = burst * std::sin (0.37 * phase + 2.0 * c);
                phase += 0.013;
            }
        fused.process (wetA, dry, n, after.data());
        plain.process (wetB, dry, n);
        // The following gain must scale the finished output, after dry is subtracted. With total
        // 2, limiter gain 0.5, dry 0.25 and following gain 0.5 that gives 0.375; scaling before
        // the subtraction would give 0.25.
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ (wetA.getChannel (c)[i], wetB.getChannel (c)[i] * after[i]) << frame << " " << c << " " << i;
    }
}

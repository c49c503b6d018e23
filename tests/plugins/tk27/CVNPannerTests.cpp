/*
 * Feeds a stereo panner buffers of ones, so that each output sample is the gain of its channel at
 * that moment. The panner's pan fields are written directly and the pan value goes in through its
 * ramp's target, then a block is processed and its last sample compared with the expected law. The
 * last test shares one ramp between two panners and follows the gains sample by sample while it
 * moves.
 */
#include "plugins/tk27/CVNPanner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr unsigned block = 64;
    constexpr double rate = 48000.0;

    /** Gains seen on a buffer of ones after one block. */
    std::pair<float, float> run (CVNPanner& p, unsigned n = block)
    {
        // Needs 1 <= n <= block: the buffer is always 64 long, and n = 0 would index sample -1.
        CVNAudioBuffer<float> b (2, block);
        for (unsigned i = 0; i < n; ++i)
            b.channels[0][i] = b.channels[1][i] = 1.0f;
        p.process (b, n);
        return { b.channels[0][n - 1], b.channels[1][n - 1] };
    }

    void configureAsDry (CVNPanner& p, float base)
    {
        p.panMode = 2;
        p.compensationOn = false;
        p.levelCompensation = 1.0f;
        p.basePosition = base;
        p.cached = false;
    }
} // namespace

TEST (CVNPanner, DefaultsMatchTheirDefinitions)
{
    CVNPanner p (block, rate);
    EXPECT_FLOAT_EQ (p.levelCompensation, 1.4125375747680664f);
    EXPECT_FLOAT_EQ (p.lawExponent, 0.9965784549713135f);
}

TEST (CVNPanner, DryPanPositions)
{
    // The law gives cos(pi/4)^0.99658, about 0.708, which is -3 dB; the default compensation of
    // 1.41254 is its inverse.
    const double centre = std::pow (std::cos (M_PI / 4.0), 0.9965784549713135);
    struct Case { float base, rampValue; double left, right; };
    // The position is base + rampValue, held to -1..1: 1 + 2 = 3 ends at 1, and -1 + 1 = 0 is the
    // centre.
    const Case cases[] = {
        { -1.0f, 0.0f, 1.0, 0.0 },       // left input stays left
        { -1.0f, 1.0f, centre, centre }, // both at -3 dB
        { 1.0f, 2.0f, 0.0, 1.0 },        // forced to the right end
        { 1.0f, 0.0f, 0.0, 1.0 },
        { -1.0f, -2.0f, 1.0, 0.0 },      // beyond the end holds the end gains
        { 1.0f, -1.0f, centre, centre },
    };
    for (const auto& c : cases)
    {
        CVNPanner p (block, rate);
        configureAsDry (p, c.base);
        p.ramp->setTarget (c.rampValue);
        const auto [l, r] = run (p);
        EXPECT_NEAR (l, c.left, 1e-6) << c.base << " " << c.rampValue;
        EXPECT_NEAR (r, c.right, 1e-6) << c.base << " " << c.rampValue;
    }
}

TEST (CVNPanner, CompensationPutsTheCentreAtUnity)
{
    CVNPanner p (block, rate);
    p.ramp->setTarget (0.0f);
    const auto [l, r] = run (p);
    EXPECT_EQ (l, 1.0f);
    EXPECT_EQ (r, 1.0f);
}

TEST (CVNPanner, BalanceLaw)
{
    struct Case { float b; double left, right; };
    // The side panned away from falls as (1 - |b|) squared, so 0.5 leaves 0.25, while the other
    // stays at 1.
    for (const auto& c : { Case { 0.5f, 0.25, 1.0 }, Case { -0.5f, 1.0, 0.25 }, Case { 0.0f, 1.0, 1.0 } })
    {
        CVNPanner p (block, rate);
        p.panMode = 0;
        p.ramp->setTarget (c.b);
        const auto [l, r] = run (p);
        EXPECT_NEAR (l, c.left, 1e-6);
        EXPECT_NEAR (r, c.right, 1e-6);
    }
}

TEST (CVNPanner, MovingRampIsSmoothAndLandsOnTheConstantGains)
{
    CVNPanner left (block, rate), right (block, rate);
    configureAsDry (left, -1.0f);
    configureAsDry (right, 1.0f);
    // From here one setTarget moves both panners; left is declared first and so outlives right,
    // which uses its ramp.
    right.ownRamp.reset();
    right.ramp = left.ramp;
    left.ramp->setTarget (0.0f);
    run (left);
    run (right);

    left.ramp->setTarget (2.0f); // Dry Pan +100: the left input moves to the right
    // The left input starts with no gain on the right; prev carries over between blocks, so jumps
    // at block edges count too.
    float prev = 0.0f;
    std::pair<float, float> lr {}, rr {};
    // 300 blocks of 64 are 19200 samples, 0.4 s for the ramp to settle.
    for (int b = 0; b < 300; ++b)
    {
        CVNAudioBuffer<float> buf (2, block);
        for (unsigned i = 0; i < block; ++i)
            buf.channels[0][i] = buf.channels[1][i] = 1.0f;
        left.process (buf, block);
        for (unsigned i = 0; i < block; ++i)
        {
            EXPECT_LE (std::abs (buf.channels[1][i] - prev), 0.02f);
            prev = buf.channels[1][i];
        }
        lr = { buf.channels[0][block - 1], buf.channels[1][block - 1] };
        rr = run (right);
    }
    EXPECT_NEAR (lr.first, 0.0f, 1e-6);
    EXPECT_NEAR (lr.second, 1.0f, 1e-6);
    EXPECT_NEAR (rr.first, 0.0f, 1e-6);
    EXPECT_NEAR (rr.second, 1.0f, 1e-6);
}

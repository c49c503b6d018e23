/*
 * Tests the wobble generator, whose per-channel output is a bounded random walk that is smoothed
 * and then limited. Tests write depth, scale and mono straight into the object and call update
 * before they render, so that the new settings take effect. Two tests rebuild the work by hand,
 * one for the walk and one for the whole of advance, and ask for bit-identical results. Those
 * comparisons need the same seed and the same block lengths on both sides, because the noise and
 * filter carry state from block to block.
 */
#include "plugins/tk27/CVN0352TapeWobble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Joins the frames of each channel into one long run, copying after each advance because the next
// one reuses output.
std::vector<std::vector<double>> render (CVN0352TapeWobble& w, unsigned frame, unsigned frames)
{
    std::vector<std::vector<double>> out (w.numChannels);
    for (unsigned f = 0; f < frames; ++f)
    {
        w.advance (frame);
        for (unsigned c = 0; c < w.numChannels; ++c)
            out[c].insert (out[c].end(), w.output.getChannel (c), w.output.getChannel (c) + frame);
    }
    return out;
}

// advance written out without its rest: every channel's walk, the filter and the limit.
void advanceInFull (CVN0352TapeWobble& w, unsigned n)
{
    for (unsigned c = 0; c < (w.mono ? 1u : w.numChannels); ++c)
        w.renderChannel (c, w.output.getChannel (c), n);
    for (unsigned c = 1; w.mono && c < w.numChannels; ++c)
    {
        std::copy_n (w.output.getChannel (0), n, w.output.getChannel (c));
        // Channel 0's walk position is copied as well as its samples, so a later switch to stereo
        // starts the channels from the same place.
        w.walk[c] = w.walk[0];
    }
    w.smoothing.process (w.output, n);
    // The limit acts on the filtered samples alone and is not fed back into the walk or the
    // filter.
    for (unsigned c = 0; c < w.numChannels; ++c)
        for (unsigned i = 0; i < n; ++i)
            w.output.getChannel (c)[i] = std::clamp (w.output.getChannel (c)[i], -double (w.limit), double (w.limit));
}

double peak (const std::vector<double>& v)
{
    double p = 0.0;
    for (double x : v)
        p = std::max (p, std::abs (x));
    return p;
}
}

TEST (CVN0352TapeWobble, SilentAtDepthZeroOrScaleZero)
{
    struct Case { float depth; float scaleFraction; };
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f }, Case { 0.5f, 0.0f } })
    {
        CVN0352TapeWobble w (2, 136, 48000.0, nullptr);
        w.depth = c.depth;
        w.scale = c.scaleFraction * w.baseScale;
        w.update();
        const auto out = render (w, 136, 200);
        EXPECT_EQ (peak (out[0]), 0.0) << c.depth << " " << c.scaleFraction;
        EXPECT_EQ (peak (out[1]), 0.0);
    }
}

TEST (CVN0352TapeWobble, RateAndExcursionAtTheEnds)
{
    CVN0352TapeWobble w (2, 136, 48000.0, nullptr);
    EXPECT_NEAR (w.getWobbleRate(), 0.55f, 1e-5f);
    w.depth = 1.0f;
    w.update();
    EXPECT_NEAR (w.getWobbleRate(), 13.7f, 1e-4f);
    EXPECT_NEAR (w.getExcursion(), 1.0f / std::pow (13.7f, 1.4f), 1e-7f);
    // Depth is 1 here, yet the limit follows from the depth 0 rate of 0.55, giving 5542: it does
    // not shrink as the wobble gets faster.
    EXPECT_FLOAT_EQ (w.limit, std::round (2400.0f / std::pow (0.55f, 1.4f)));
}

TEST (CVN0352TapeWobble, MonoIsIdenticalStereoDiffersAndStaysWithinTheLimit)
{
    for (bool mono : { true, false })
    {
        CVN0352TapeWobble w (2, 136, 48000.0, nullptr);
        w.depth = 0.3f;
        w.scale = w.baseScale;
        w.mono = mono;
        w.update();
        const auto out = render (w, 136, 1500);
        // Guards the checks below, which silence would partly satisfy.
        EXPECT_GT (peak (out[0]), 1.0);
        EXPECT_LE (peak (out[0]), w.limit);
        EXPECT_LE (peak (out[1]), w.limit);
        EXPECT_EQ (out[0] == out[1], mono);
    }
}

TEST (CVN0352TapeWobble, RepeatsAfterReseeding)
{
    CVN0352TapeWobble w (2, 128, 44100.0, nullptr);
    w.depth = 0.7f;
    w.scale = w.baseScale;
    w.update();
    w.reseed (17);
    const auto first = render (w, 128, 300);
    // The first render has moved the walk and the filter, so equal output needs reseed to reset
    // both along with the noise.
    w.reseed (17);
    const auto second = render (w, 128, 300);
    EXPECT_EQ (first, second);
}

TEST (CVN0352TapeWobble, WalkMatchesClampingEveryStep)
{
    // The walk against the same noise walked by hand, clamped at every step, at random
    // block lengths: bit for bit, with steps both inside and at the bounds, and with the
    // bounds at 0 (every step clamped).
    for (const float depth : { 0.0f, 0.05f, 0.5f, 1.0f })
    {
        CVN0352TapeWobble walked (1, 97, 48000.0, nullptr), reference (1, 97, 48000.0, nullptr);
        for (auto* w : { &walked, &reference })
        {
            w->depth = depth;
            w->scale = w->baseScale;
            w->update();
            w->reseed (11);
        }
        ASSERT_EQ (walked.lowerBound == walked.upperBound, depth == 0.0f);
        std::vector<double> a (97), noise (97);
        double state = 0.0;
        int atBounds = 0, inside = 0;
        unsigned n = 1;
        for (int block = 0; block < 400; ++block)
        {
            // Repeats the nine lengths 97, 4, 31, 27, 96, 94, 80, 79 and 72, all within the block
            // size of 97.
            n = block % 9 == 0 ? 97 : (n * 7 + 3) % 97 + 1;
            walked.renderChannel (0, a.data(), n);
            // The reference object supplies just noise and bounds; its own walk is not run, as
            // that would draw from the same noise.
            reference.noise.processBlock (noise.data(), n);
            for (unsigned i = 0; i < n; ++i)
            {
                // The clamped value feeds the next step. With bounds of -1 and 1, steps of 0.8,
                // 0.8 and -0.5 end at 0.5; clamping just the final sum of 1.1 would give 1.
                state = std::clamp (state + noise[i], reference.lowerBound, reference.upperBound);
                ASSERT_EQ (a[i], state) << "depth " << depth << " block " << block << " i " << i;
                (state == reference.lowerBound || state == reference.upperBound ? atBounds : inside)++;
            }
        }
        EXPECT_GT (atBounds, 0) << depth;
        // At depth 0 the bounds coincide, so no step can count as inside.
        EXPECT_EQ (inside > 0, depth > 0.0f) << depth;
    }
}

TEST (CVN0352TapeWobble, RestingAtDepthZeroKeepsTheOutputAndTheNoiseSequence)
{
    // Depth 0 long enough to rest, a wobble, 0 again while the filter rings, a reseed:
    // bit for bit what the full computation gives, so the noise went on drawing.
    for (bool mono : { false, true })
    {
        const unsigned frame = 150;
        CVN0352TapeWobble resting (2, frame, 96000.0, nullptr), full (2, frame, 96000.0, nullptr);
        bool rested = false;
        const auto set = [&] (float depth)
        {
            for (auto* w : { &resting, &full })
            {
                w->depth = depth;
                w->scale = 0.8f * w->baseScale;
                w->mono = mono;
                w->update();
            }
        };
        const auto run = [&] (unsigned frames)
        {
            for (unsigned f = 0; f < frames; ++f)
            {
                const unsigned n = f % 7 == 3 ? frame / 3 : frame;
                // Read before advance changes the state. It records that an idle filter and a walk
                // at 0 did occur together, without which the comparison would not cover resting.
                rested = rested || (resting.smoothing.isIdle (n) && resting.walk[0] == 0.0);
                resting.advance (n);
                advanceInFull (full, n);
                // Comparing bytes also tells 0.0 from -0.0, which == treats as equal.
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        ASSERT_TRUE (std::memcmp (&resting.output.getChannel (c)[i], &full.output.getChannel (c)[i], sizeof (double)) == 0)
                            << mono << " " << f << " " << c << " " << i;
            }
        };
        set (0.0f);
        run (400);
        EXPECT_TRUE (rested);
        // At depth 0 the output is zero whether or not noise is drawn, so a skipped draw would
        // stay hidden there. It shows once the wobble returns and the two noise sequences are out
        // of step.
        set (0.4f);
        run (600);
        EXPECT_GT (peak (std::vector<double> (resting.output.getChannel (0), resting.output.getChannel (0) + frame)), 0.0);
        // The bounds close to 0 and stop the walk, but the filter still holds the earlier wobble,
        // so the output has to ring out before resting is possible.
        set (0.0f);
        run (300);
        for (auto* w : { &resting, &full })
            w->reseed (7);
        run (300);
        set (0.25f);
        run (300);
    }
}

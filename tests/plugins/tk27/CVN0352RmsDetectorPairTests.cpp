/*
 * Checks that two detectors run jointly over one buffer give, bit for bit, what two detectors give
 * when run one after the other. A helper feeds the same random samples to both arrangements and
 * compares outputs and running sums after every block. The detectors keep their state between
 * blocks, so a slip in one block can also show in later ones. A second test checks that a reset
 * pair behaves like a newly built one.
 */
#include "plugins/tk27/CVN0352RmsDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Two detector pairs fed the same signals, one through processPair, one through process:
// the outputs and running sums must agree bit for bit.
void comparePairWithSeparate (unsigned channelsA, unsigned channelsB, unsigned frame, int windowA, int windowB)
{
    constexpr double rate = 48000.0;
    CVN0352RmsDetector pairA (channelsA, frame, windowA, rate), pairB (channelsB, frame, windowB, rate);
    CVN0352RmsDetector aloneA (channelsA, frame, windowA, rate), aloneB (channelsB, frame, windowB, rate);
    CVNAudioBuffer<double> joint (channelsA + channelsB, frame);
    CVNAudioBuffer<double> inputA (channelsA, frame), inputB (channelsB, frame), scratchA (channelsA, frame), scratchB (channelsB, frame);

    std::mt19937 rng (channelsA * 10 + channelsB);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    long compared = 0;
    // Every block length from 1 to the frame, long enough to fill the windows, with the
    // level stepping down so the sums also fall.
    for (int round = 0; round < 3; ++round)
        for (unsigned n = 1; n <= frame; ++n)
        {
            const double level = round == 1 ? 1e-3 : 0.7;
            for (unsigned c = 0; c < channelsA; ++c)
                for (unsigned i = 0; i < n; ++i)
                    joint.getChannel (c)[i] = inputA.getChannel (c)[i] = level * d (rng);
            // The second detector's channels start at index channelsA: with 1 + 2 channels it
            // takes joint channels 1 and 2.
            for (unsigned c = 0; c < channelsB; ++c)
                for (unsigned i = 0; i < n; ++i)
                    joint.getChannel (channelsA + c)[i] = inputB.getChannel (c)[i] = level * d (rng);

            CVN0352RmsDetector::processPair (pairA, pairB, joint, n);
            aloneA.process (inputA, scratchA, n);
            aloneB.process (inputB, scratchB, n);
            // Only the first n outputs belong to this block. memcmp compares the bits, so even 0.0
            // against -0.0 would fail.
            ASSERT_EQ (std::memcmp (pairA.output.data(), aloneA.output.data(), n * sizeof (double)), 0) << "block " << n;
            ASSERT_EQ (std::memcmp (pairB.output.data(), aloneB.output.data(), n * sizeof (double)), 0) << "block " << n;
            ASSERT_EQ (pairA.sum, aloneA.sum);
            ASSERT_EQ (pairB.sum, aloneB.sum);
            compared += n;
        }
    EXPECT_GT (pairA.output[0], 0.0);
    // With a frame of 136 each round passes 136 × 137 / 2 = 9316 samples, just over three times
    // the longest window of 3100.
    EXPECT_GT (compared, 3 * windowA);
}
}

TEST (CVN0352RmsDetector, PairMatchesTwoSeparateDetectors)
{
    struct Case { unsigned a, b; int windowA, windowB; };
    const Case cases[] = {
        { 2, 2, 2000, 2000 },   // the level matcher's shape: the joint four-chain pass
        { 2, 2, 700, 3100 },    // windows of different lengths
        { 1, 2, 1500, 1500 },   // other channel counts run one after the other
        { 2, 1, 1500, 1500 },
        { 1, 1, 900, 1200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.a << " + " << c.b << " channels");
        comparePairWithSeparate (c.a, c.b, 136, c.windowA, c.windowB);
    }
}

TEST (CVN0352RmsDetector, PairAfterResetMatchesAFreshPair)
{
    CVN0352RmsDetector a (2, 64, 500, 48000.0), b (2, 64, 500, 48000.0);
    CVN0352RmsDetector freshA (2, 64, 500, 48000.0), freshB (2, 64, 500, 48000.0);
    CVNAudioBuffer<double> buffer (4, 64), copy (4, 64);
    for (unsigned c = 0; c < 4; ++c)
        std::fill_n (buffer.getChannel (c), 64, 0.5);
    // 20 blocks of 64 are 1280 samples, well past the 500-sample window, so the reset has full
    // windows to clear.
    for (int k = 0; k < 20; ++k)
        CVN0352RmsDetector::processPair (a, b, buffer, 64);
    a.reset();
    b.reset();
    // Both buffers get the same values, so the fresh pair's input does not depend on what the
    // first call leaves in buffer.
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned i = 0; i < 64; ++i)
            buffer.getChannel (c)[i] = copy.getChannel (c)[i] = (i % 3) * 0.25 - 0.25 * c;
    CVN0352RmsDetector::processPair (a, b, buffer, 64);
    CVN0352RmsDetector::processPair (freshA, freshB, copy, 64);
    EXPECT_EQ (std::memcmp (a.output.data(), freshA.output.data(), 64 * sizeof (double)), 0);
    EXPECT_EQ (std::memcmp (b.output.data(), freshB.output.data(), 64 * sizeof (double)), 0);
}

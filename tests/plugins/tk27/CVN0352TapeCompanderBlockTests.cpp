#include "plugins/tk27/CVN0352TapeCompander.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr unsigned frame = 136;

void prepare (CVN0352TapeCompander& c)
{
    c.parameterOffset = 0.2;
    c.parameterRange = c.mapScale = 0.7;
    c.amount.setTarget (1.0);
}

// Two channels whose level steps through all three regions of the curve (above the
// ceiling, inside the knee, below it), so the gain both rises and falls.
std::vector<double> signal (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    const double levels[] = { 1.0, 0.03, 0.001, 0.5, 0.0001 };
    std::vector<double> s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = levels[(i / 2000) % std::size (levels)] * d (rng);
    return s;
}

// Runs channels of the compander in blocks of the lengths the generator gives.
template <typename Lengths>
std::vector<std::vector<double>> run (unsigned channels, const std::vector<std::vector<double>>& input, Lengths&& nextLength)
{
    CVN0352TapeCompander c (frame, 48000.0, channels, nullptr);
    prepare (c);
    CVNAudioBuffer<double> work (channels, frame);
    std::vector<std::vector<double>> out (channels, std::vector<double> (input[0].size()));
    for (size_t start = 0; start < input[0].size();)
    {
        const auto n = static_cast<unsigned> (std::min<size_t> (nextLength(), input[0].size() - start));
        for (unsigned ch = 0; ch < channels; ++ch)
            std::copy_n (input[ch].data() + start, n, work.getChannel (ch));
        c.process (work, n);
        for (unsigned ch = 0; ch < channels; ++ch)
            std::copy_n (work.getChannel (ch), n, out[ch].data() + start);
        start += n;
    }
    return out;
}
}

TEST (CVN0352TapeCompander, KneePositionsFollowTheTransferCurveAtEveryBlockLength)
{
    // After a block the level buffer holds each sample's natural log level and the random
    // buffer its knee parameter: the knee positions the block computed (a vector at a time,
    // the rest one by one) must be transfer()'s, bit for bit, in all three regions.
    CVN0352TapeCompander c (frame, 48000.0, 2, nullptr);
    prepare (c);
    const std::vector<std::vector<double>> input { signal (60000, 1), signal (60000, 2) };
    CVNAudioBuffer<double> work (2, frame);
    long regions[3] = {};
    size_t start = 0;
    for (unsigned round = 0; start + frame <= input[0].size(); ++round)
    {
        const unsigned n = round % frame + 1;
        for (unsigned ch = 0; ch < 2; ++ch)
            std::copy_n (input[ch].data() + start, n, work.getChannel (ch));
        c.process (work, n);
        start += n;
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < n; ++i)
            {
                double u = -1.0;
                CVN0352TapeCompander::transfer (c.level.getChannel (ch)[i] * 8.685889638065035, c.randomValues[i], u);
                ASSERT_EQ (c.knee.getChannel (ch)[i], u) << "block length " << n << " sample " << i;
                ++regions[u == 0.0 ? 0 : u == 1.0 ? 2 : 1];
            }
    }
    EXPECT_GT (regions[0], 1000);
    EXPECT_GT (regions[1], 1000);
    EXPECT_GT (regions[2], 1000);
}

TEST (CVN0352TapeCompander, EachChannelAsIfAlone)
{
    // A channel's output depends on its own signal and the shared knee walk only: one
    // channel on its own (the single-channel smoothing) gives what it gives beside another
    // (the two-lane smoothing), and so does a third channel.
    const std::vector<std::vector<double>> input { signal (20000, 3), signal (20000, 4), signal (20000, 5) };
    const auto together = run (3, input, [] { return frame; });
    for (unsigned ch = 0; ch < 3; ++ch)
    {
        const auto alone = run (1, { input[ch] }, [] { return frame; });
        EXPECT_EQ (std::memcmp (alone[0].data(), together[ch].data(), alone[0].size() * sizeof (double)), 0) << "channel " << ch;
    }
}

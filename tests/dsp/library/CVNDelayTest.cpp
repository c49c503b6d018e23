/*
 * Writes known ramps into a multichannel delay line and compares what comes back with samples
 * worked out by hand or kept in a list. A block is written first and then read, so a delay of 0
 * returns the block just written, and reads reaching before the first write return zeros or the
 * fill value.
 */
#include "dsp/library/CVNDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    CVNAudioBuffer<double> ramp (uint32_t channels, uint32_t n, double start)
    {
        CVNAudioBuffer<double> b (channels, n);
        // The offset of 1000 per channel makes swapped channels show up.
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < n; ++i)
                b.getChannel (c)[i] = start + i + 1000.0 * c;
        return b;
    }
}

TEST (CVNDelay, ReadsReturnTheBlockDelayedBySamples)
{
    CVNDelay<double> d;
    ASSERT_TRUE (d.setup (2, 16, 40));
    const auto block = ramp (2, 16, 1.0);
    d.write (block, 16);

    for (uint32_t delay : { 0u, 1u, 5u, 16u, 40u })
    {
        CVNAudioBuffer<double> out (2, 16);
        d.read (delay, out, 16);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 16; ++i)
            {
                const double want = i < delay ? 0.0 : block.getChannel (c)[i - delay];
                ASSERT_EQ (out.getChannel (c)[i], want) << "delay " << delay << " ch " << c << " i " << i;
            }
    }
}

TEST (CVNDelay, DelaysAcrossBlocksAndFixedDelay)
{
    CVNDelay<float> d;
    d.setup (1, 8, 100);
    d.fixedDelay = 3;
    std::vector<float> written;
    CVNArray<float> in (8), out (8);
    for (int block = 0; block < 20; ++block)
    {
        for (uint32_t i = 0; i < 8; ++i)
        {
            in[i] = float (written.size() + 1);
            written.push_back (in[i]);
        }
        ASSERT_TRUE (d.write (in, 8));
        d.read (10, out, 8);
        for (uint32_t i = 0; i < 8; ++i)
        {
            // The read delay of 10 and the fixedDelay of 3 add up to 13, so the first written
            // value appears at sample 5 of the second block: 16 - 8 + 5 - 13 = 0.
            const long at = long (written.size()) - 8 + long (i) - 13;
            ASSERT_EQ (out[i], at >= 0 ? written[size_t (at)] : 0.0f) << block << " " << i;
        }
    }
}

TEST (CVNDelay, PerChannelDelaysAndFill)
{
    CVNDelay<double> d;
    d.setup (3, 4, 10);
    d.fill (0.25);
    CVNAudioBuffer<double> out (3, 4);
    d.read (7, out, 4);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ (out.getChannel (c)[i], 0.25);

    const auto block = ramp (3, 4, 1.0);
    d.write (block, 4);
    // Channel c is delayed by c samples, so its first c outputs still come from the fill.
    d.read (std::vector<unsigned> { 0, 1, 2 }, out, 4);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ (out.getChannel (c)[i], i < c ? 0.25 : block.getChannel (c)[i - c]) << c << " " << i;

    d.reset();
    d.write (block, 4);
    d.read (2, out, 4);
    EXPECT_EQ (out.getChannel (1)[0], 0.0);
    EXPECT_EQ (out.getChannel (1)[2], block.getChannel (1)[0]);
}

TEST (CVNDelay, ModulatedReadTruncatesThePosition)
{
    CVNDelay<double> d;
    d.setup (1, 8, 20);
    const auto first = ramp (1, 8, 1.0), second = ramp (1, 8, 9.0);
    d.write (first, 8);
    d.write (second, 8);  // samples 1 .. 16 written

    // Sample 5 reads position 5 - 3.999 = 1.001, truncated to 1, value 10; sample 7 reads 7 - 15 =
    // -8, the first value of the previous block.
    const double delays[8] = { 0.0, 0.9, 1.0, 2.5, 8.0, 3.999, 0.0, 15.0 };
    double out[8];
    d.readModulated (0, delays, out, 8);
    // Sample i of the block is 9 + i; positions i - delay are truncated toward zero.
    const double want[8] = { 9.0, 9.0, 10.0, 9.0, 5.0, 10.0, 15.0, 1.0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out[i], want[i]) << i;
}

TEST (CVNDelay, ReadsBeyondTheLineStayInsideIt)
{
    CVNDelay<double> d;
    d.setup (1, 4, 4);
    d.write (ramp (1, 4, 1.0), 4);
    double out[4] = { -1, -1, -1, -1 };
    d.read (1000, out, 4);  // held at the oldest samples
    for (double v : out)
        EXPECT_EQ (v, 0.0);

    // A negative delay is held at the newest sample, 4, and a huge one at the oldest, still 0 in
    // this line.
    const double delays[4] = { -50.0, 1e9, 2.0, 0.0 };
    d.readModulated (0, delays, out, 4);
    EXPECT_EQ (out[0], 4.0);
    EXPECT_EQ (out[1], 0.0);
    EXPECT_EQ (out[2], 1.0);
    EXPECT_EQ (out[3], 4.0);
}

/*
 * Checks two pseudo-random generators, a noise source and a random walk against values worked out
 * in the tests themselves. The comparisons come from known outputs, from recurrences written out
 * by hand, and from twin objects given the same seed or count. Twins stay comparable only while
 * both take the same number of draws in the same order, so adding or moving a draw on one side
 * breaks the checks after it. Range checks run beside the exact ones, with small allowances where
 * rounding matters.
 */
#include "dsp/library/CVNFastRandom.h"
#include "dsp/library/CVNNoiseSource.h"
#include "dsp/library/CVNRandom.h"
#include "dsp/library/CVNRandomWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST (CVNRandom, SeededSequenceIsTheStandardMersenneTwister)
{
    // The standard's published check: the 10000th output of MT19937 seeded with 5489.
    CVNRandom r (5489);
    uint32_t x = 0;
    for (int i = 0; i < 10000; ++i)
        x = r.next();
    EXPECT_EQ (x, 4123659995u);

    // Seeding again must drop the position reached after 10000 draws and start from output one.
    r.seed (5489);
    EXPECT_EQ (r.next(), 3499211612u); // first output
}

TEST (CVNRandom, UniformCombinesTwoOutputs)
{
    CVNRandom a (42), b (42);
    // The declarators run left to right, so x1 is the earlier output and becomes the low 32 bits.
    const uint64_t x1 = b.next(), x2 = b.next();
    const double u = double (x1 + (x2 << 32)) / 18446744073709551616.0;
    EXPECT_EQ (a.uniform (-1.0, 3.0), u * 4.0 - 1.0);

    std::vector<double> values (1000);
    a.fill (values.data(), uint32_t (values.size()), 2.0, 5.0);
    for (double v : values)
    {
        EXPECT_GE (v, 2.0);
        EXPECT_LT (v, 5.0);
    }
}

TEST (CVNRandom, DeviceSeededGeneratorsDiffer)
{
    CVNRandom a, b;
    // XOR gives the same result whichever of the two draws is evaluated first.
    EXPECT_NE (a.next() ^ a.next(), b.next() ^ b.next()); // 2^-32 chance of a false alarm
}

TEST (CVNFastRandom, StepAndUniform)
{
    CVNFastRandom r (0);
    // From state 0 the multiply contributes nothing, so one step leaves the added constant
    // 0x80000001, which is 2147483649.
    EXPECT_EQ (r.uniform (0.0, 1.0), 2147483649.0 / 4294967295.0);
    EXPECT_EQ (r.getState(), 0x80000001u);

    // The multiply-add form of the same step.
    CVNFastRandom s (12345);
    uint32_t expected = 12345;
    for (int i = 0; i < 100; ++i)
    {
        expected = expected * 0x8000000Bu + 0x80000001u;
        ASSERT_EQ (s.step(), expected);
    }
}

TEST (CVNFastRandom, SeedStepsFromTheSeed)
{
    // The step counts fit seed % 10 + 3: 7 gives 10, 10 and 0 give 3, and 123456789 gives 12.
    const struct { uint32_t seed; int steps; } rows[] = { { 7, 10 }, { 10, 3 }, { 0, 3 }, { 123456789, 12 } };
    for (const auto& row : rows)
    {
        CVNFastRandom seeded, manual (row.seed);
        seeded.seed (row.seed);
        for (int i = 0; i < row.steps; ++i)
            manual.step();
        EXPECT_EQ (seeded.getState(), manual.getState()) << row.seed;
    }
}

TEST (CVNFastRandom, FillMapsRawStatesOntoTheRange)
{
    CVNFastRandom a (99), b (99);
    std::vector<double> out (37);
    for (auto [lo, hi] : { std::pair { -1.0, 1.0 }, { -1.0, 1.0 }, { 0.0, 10.0 } })
    {
        a.fill (out.data(), uint32_t (out.size()), lo, hi);
        // The divisor is the largest 32-bit state, so state 4294967295 lands on hi itself; the
        // upper check therefore allows equality.
        const double scale = (hi - lo) / 4294967295.0;
        for (double v : out)
        {
            const double raw = double (b.step());
            ASSERT_DOUBLE_EQ (v, raw * scale + lo);
            ASSERT_GE (v, lo);
            ASSERT_LE (v, hi);
        }
    }
}

TEST (CVNNoiseSource, GainConstantHasItsExactBits)
{
    // The divisor is 2^30 - 1, so the quotient is 2^-30 * (1 + 2^-30) after rounding: exponent
    // field 0x3E1 and mantissa bit 22.
    const double gain = 1.0 / 1073741823.0;
    uint64_t bits = 0;
    std::memcpy (&bits, &gain, sizeof bits);
    EXPECT_EQ (bits, 0x3E10000000400000ull);
}

TEST (CVNNoiseSource, SameCountGivesSameNoiseWithinRange)
{
    constexpr uint32_t count = 64;
    CVNNoiseSource a (count), b (count);
    std::vector<double> x (count), y (count);
    double energy = 0;
    for (int block = 0; block < 50; ++block)
    {
        // Blocks 0, 3, 6 and so on use all 64 generators and the others only 40, so partial blocks
        // are mixed in.
        const uint32_t n = block % 3 == 0 ? count : 40;
        a.processBlock (x.data(), n);
        b.processBlock (y.data(), n);
        for (uint32_t i = 0; i < n; ++i)
        {
            ASSERT_EQ (x[i], y[i]);
            // The allowance covers the top of the range: a state of 2147483647 would give
            // 1073741824 / 1073741823, about 1 + 9.3e-10.
            ASSERT_LE (std::abs (x[i]), 1.0 + 1e-9);
            energy += x[i] * x[i];
        }
    }
    EXPECT_GT (energy, 0.0);

    // Re-seeding restarts the same noise.
    CVNNoiseSource c (count);
    a.seed (CVNNoiseSource::defaultSeed);
    a.processBlock (x.data(), count);
    c.processBlock (y.data(), count);
    EXPECT_EQ (x, y);
}

TEST (CVNNoiseSource, GeneratorsFollowTheirRecurrence)
{
    // Position 0 is never refreshed in the first block: its state is the seeded draw,
    // stepped once in double precision.
    CVNRandom reference (CVNNoiseSource::defaultSeed);
    const double state0 = reference.canonical() * 2147483647.0;
    CVNNoiseSource noise (4);
    double out[4];
    noise.processBlock (out, 4);
    double stepped = state0 * 2147483629.0 + 2147483587.0;
    // This is a modulo by 2147483647 through the fractional part. The product can reach about
    // 2^62, more than a double holds exactly, so the result depends on rounding and the order of
    // operations must stay as written.
    stepped = (stepped * (1.0 / 2147483647.0) - std::trunc (stepped * (1.0 / 2147483647.0))) * 2147483647.0;
    EXPECT_NEAR (out[0], (stepped - 1073741823.0) / 1073741823.0, 1e-12);
}

TEST (CVNNoiseSource, SilentLevelWritesZerosAndBlocksBeyondTheCountAreSafe)
{
    CVNNoiseSource noise (8);
    noise.setLevel (0.0);
    EXPECT_TRUE (noise.isSilent());
    // The value 5.0 lies outside the noise range, so a sample left unwritten shows up.
    std::vector<double> out (16, 5.0);
    noise.processBlock (out.data(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out[size_t (i)], 0.0);

    noise.setLevel (0.5);
    std::fill (out.begin(), out.end(), 5.0);
    noise.processBlock (out.data(), 16);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ (out[size_t (i)], 0.0);
    for (int i = 0; i < 8; ++i)
        EXPECT_LE (std::abs (out[size_t (i)]), 0.5 + 1e-9);
}

TEST (CVNRandomWalk, StaysWithinItsBounds)
{
    CVNFastRandom source (3);
    CVNRandomWalk walk (source, 5.0, -1.0, 1.0, 0.2); // starts outside: the first step clamps
    std::vector<double> out (500);
    walk.fill (out.data(), uint32_t (out.size()));
    EXPECT_EQ (out[0], 1.0);
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_GE (out[i], -1.0);
        ASSERT_LE (out[i], 1.0);
        if (i > 0)
        {
            // Clamping can only shorten a step, so the 0.2 limit holds at the bounds too.
            ASSERT_LE (std::abs (out[i] - out[i - 1]), 0.2 + 1e-12);
        }
    }
    // Only out[0] is overwritten, so out[499] still holds the last value of the previous fill and
    // shows that the walk continues between calls.
    walk.fill (out.data(), 1);
    EXPECT_LE (std::abs (out[0] - out[499]), 0.2 + 1e-12);
}

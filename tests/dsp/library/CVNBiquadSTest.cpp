/*
 * Compares a filter whose frequency glides between settings with references worked out sample by
 * sample. A helper feeds it noise or a sine in blocks, and the same signal runs from silence
 * through the designed sections. The filter runs per sample while a change is under way and
 * block-wise once settled; isPerSample tells which. Its state stays between blocks, so successive
 * runs form one signal and reference indices must count from where that signal began.
 */
#include "dsp/library/CVNBiquadS.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr unsigned block = 480;

    std::vector<double> noise (size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        std::vector<double> v (n);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    std::vector<double> reference (const std::vector<double>& x, double f, double g, double q, double order, int type)
    {
        // Holds two sections, so designs that need more must not be asked for here. A count of 0
        // returns the input unchanged.
        CVNBiquadSection s[2];
        const unsigned count = designBiquadSections (s, fs, f, g, q, order, type, false);
        std::vector<double> y = x;
        for (unsigned k = 0; k < count; ++k)
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (auto& v : y)
            {
                // Input and output share y, so the input is kept before v is overwritten; x1 needs
                // it afterwards.
                const double in = v;
                v = (s[k].b0 * in + s[k].b1 * x1 + s[k].b2 * x2 - s[k].a1 * y1 - s[k].a2 * y2) / s[k].a0;
                x2 = x1; x1 = in; y2 = y1; y1 = v;
            }
        }
        return y;
    }

    // Feeds one signal to both channels and expects bit-equal outputs, so the returned channel 0
    // stands for both. A fresh Runner starts from silence.
    struct Runner
    {
        Runner() : filter ({ 2, block, fs, nullptr }), buffer (2, block) {}

        std::vector<double> run (const std::vector<double>& x, size_t from, size_t to)
        {
            std::vector<double> y;
            for (size_t pos = from; pos < to; pos += block)
            {
                const auto n = unsigned (std::min<size_t> (block, to - pos));
                for (unsigned i = 0; i < n; ++i)
                    buffer.getChannel (0)[i] = buffer.getChannel (1)[i] = x[pos + i];
                filter.process (buffer, n);
                for (unsigned i = 0; i < n; ++i)
                {
                    EXPECT_EQ (buffer.getChannel (1)[i], buffer.getChannel (0)[i]);
                    y.push_back (buffer.getChannel (0)[i]);
                }
            }
            return y;
        }

        // Blocks until the filter runs block-wise again.
        int blocksToSettle (const std::vector<double>& x)
        {
            // Sends the first 480 samples of x again and again; gives 0 if the filter is already
            // block-wise. The limit of 1000 blocks turns a filter that never settles into a wrong
            // count instead of an endless loop.
            int blocks = 0;
            while (filter.isPerSample() && blocks < 1000)
            {
                run (x, 0, block);
                ++blocks;
            }
            return blocks;
        }

        CVNBiquadS filter;
        CVNAudioBuffer<double> buffer;
    };
}

TEST (CVNBiquadS, TheFirstSettingAppliesAtOnceThenRunsBlockWise)
{
    const auto x = noise (4800, 1);
    Runner r;
    r.filter.setFilter (1000.0, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass);
    EXPECT_TRUE (r.filter.isPerSample());
    const auto head = r.run (x, 0, block);
    EXPECT_FALSE (r.filter.isPerSample());  // handed over after one block
    const auto tail = r.run (x, block, x.size());

    // One reference spans head and tail, so tail[i] is held against want[480 + i]; state lost at
    // the hand-over between the modes would show up there.
    const auto want = reference (x, 1000.0, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass);
    for (size_t i = 0; i < head.size(); ++i)
        ASSERT_NEAR (head[i], want[i], 1e-12) << i;
    for (size_t i = 0; i < tail.size(); ++i)
        ASSERT_NEAR (tail[i], want[block + i], 1e-12) << i;
}

TEST (CVNBiquadS, GlideTimes)
{
    struct Row { double from, to; int blocks; };
    // 500 ms for a factor of 100; 125 ms (the quarter minimum) for an octave; then one
    // more block finds the ramp done.
    const Row rows[] = { { 100.0, 10000.0, 51 }, { 1000.0, 2000.0, 14 } };
    const auto x = noise (block, 2);
    // In blocks of 480, 500 ms are 24000 samples or 50 blocks, and one more makes 51. 125 ms are
    // 6000 samples or 12.5 blocks, so the ramp ends inside the 13th and the 14th finds it done.
    for (const auto& row : rows)
    {
        Runner r;
        r.filter.setFilter (row.from, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass);
        EXPECT_EQ (r.blocksToSettle (x), 1);
        r.filter.setFilter (row.to, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass);
        EXPECT_EQ (r.blocksToSettle (x), row.blocks) << row.from << " -> " << row.to;
        EXPECT_NEAR (r.filter.getBankA().designFrequency, row.to, 1e-6 * row.to);
    }
}

TEST (CVNBiquadS, FrequenciesAboveTheLimitAreOneChange)
{
    const auto x = noise (block, 3);
    Runner r;
    // 23760 Hz is 0.495 of the sample rate. It and 30000 Hz must end up as the same effective
    // frequency, so moving between them in either direction starts no glide.
    r.filter.setFilter (30000.0, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass);
    r.blocksToSettle (x);
    r.filter.setFilter (23760.0, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass);
    EXPECT_FALSE (r.filter.isPerSample());
    r.filter.setFilter (30000.0, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass);
    EXPECT_FALSE (r.filter.isPerSample());
}

TEST (CVNBiquadS, FractionalOrdersMixNeighbouringDesigns)
{
    const auto x = noise (2400, 4);
    for (double order : { 1.5, 0.25, 1.0, 2.0 })
    {
        Runner r;
        r.filter.setFilter (2000.0, 0.0, 0.7, order, CVNBiquadButterworthLowPass);
        EXPECT_TRUE (r.filter.hasTwoBanks());
        const auto y = r.run (x, 0, x.size());
        const auto two = reference (x, 2000.0, 0.0, 0.7, 2.0, 0);
        const auto one = reference (x, 2000.0, 0.0, 0.7, 1.0, 0);
        // The weights add up to 1: order 1.5 gives 0.5, 0.5 and 0, order 0.25 gives 0, 0.25 and
        // 0.75, the last on the dry input. Whole orders need one design only, yet still use two
        // banks.
        const double w2 = order >= 1.0 ? order - 1.0 : 0.0;
        const double w1 = order >= 1.0 ? 2.0 - order : order;
        const double w0 = order >= 1.0 ? 0.0 : 1.0 - order;
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], w2 * two[i] + w1 * one[i] + w0 * x[i], 1e-12) << order << " " << i;
    }
}

TEST (CVNBiquadS, SecondOrderTypesUseOneBank)
{
    const auto x = noise (960, 5);
    Runner r;
    r.filter.setFilter (500.0, 0.0, 0.7, 1.5, CVNBiquadButterworthLowPass);
    r.run (x, 0, 480);
    EXPECT_TRUE (r.filter.hasTwoBanks());
    r.filter.setFilter (500.0, 0.0, 2.0, 1.5, CVNBiquadLowPass);
    EXPECT_FALSE (r.filter.hasTwoBanks());
    // Starts again at x[0] and is held to a reference from silence, so the switch of type must
    // drop the old state and apply without a glide. The reference gets order 0 where the filter
    // got 1.5, as the order has no effect on this type.
    const auto y = r.run (x, 0, 960);
    const auto want = reference (x, 500.0, 0.0, 2.0, 0.0, CVNBiquadLowPass);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], want[i], 1e-12) << i;
}

TEST (CVNBiquadS, GlidesAreContinuousAndHandOverSeamlessly)
{
    for (unsigned interval : { 0u, 4u })
        for (int type : { CVNBiquadButterworthLowPass, CVNBiquadLowPass })
        {
            Runner r;
            r.filter.designInterval = interval;
            std::vector<double> x (48000);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = std::sin (2.0 * 3.141592653589793 * 100.0 * double (i) / fs);
            r.filter.setFilter (300.0, 0.0, 0.7, 2.0, type);
            r.run (x, 0, 4800);
            r.filter.setFilter (8000.0, 0.0, 0.7, 2.0, type);
            const auto y = r.run (x, 4800, x.size());
            EXPECT_FALSE (r.filter.isPerSample());

            // A 100 Hz sine through a low-pass well above it moves by at most ~0.013 per sample.
            double largestStep = 0.0;
            for (size_t i = 1; i < y.size(); ++i)
                largestStep = std::max (largestStep, std::abs (y[i] - y[i - 1]));
            EXPECT_LT (largestStep, 0.02) << interval << " " << type;

            // Settled: the output is the new design's steady state.
            const auto want = reference (x, 8000.0, 0.0, 0.7, 2.0, type);
            // The reference has used the 8000 Hz design since sample 0, so the two agree only
            // after the glide has ended and its traces in the state have died away; hence the late
            // start at 40000.
            for (size_t i = 40000; i < x.size(); ++i)
                ASSERT_NEAR (y[i - 4800], want[i], 1e-6) << interval << " " << type << " " << i;
        }
}

TEST (CVNBiquadS, DesignIntervalSpacesTheRedesigns)
{
    // lastDesignAt is an index into the block. For one bank, length 5 tells the spacings apart: a
    // design every 4th sample would leave the last one at 4, not at 0.
    struct Row { int type; unsigned blockLength; unsigned lastDesignAt; };
    // Two banks: a design every 4th sample (0, 4, 8 ...); one bank: every 5th (0, 5 ...).
    const Row rows[] = {
        { CVNBiquadButterworthLowPass, 6, 4 }, { CVNBiquadButterworthLowPass, 9, 8 },
        { CVNBiquadLowPass, 5, 0 }, { CVNBiquadLowPass, 6, 5 }, { CVNBiquadLowPass, 9, 5 },
    };
    for (const auto& r : rows)
    {
        CVNBiquadS f ({ 1, 64, fs, nullptr });
        f.designInterval = 4;
        CVNAudioBuffer<double> b (1, 64);
        f.setFilter (200.0, 0.0, 0.7, 2.0, r.type);
        f.process (b, 8);
        f.setFilter (5000.0, 0.0, 0.7, 2.0, r.type);  // a glide
        f.process (b, r.blockLength);
        EXPECT_TRUE (f.isPerSample());
        EXPECT_DOUBLE_EQ (f.getBankA().designFrequency, f.getFrequencyRamp().getValues()[r.lastDesignAt])
            << r.type << " " << r.blockLength;
    }
}

TEST (CVNBiquadS, SecondOrderGlidesAreRedesignedEverySample)
{
    // Reference per channel, in long double: the design at each sample's ramp value through
    // one transposed direct form II section. The filter follows it through glides, still
    // stretches run block-wise and the hand-overs between them (the state carried across).
    struct Row { int type; int channels; unsigned length; };
    const Row rows[] = { { CVNBiquadLowPass, 2, block }, { CVNBiquadHighPass, 2, 160 },
                         { CVNBiquadLowPass, 1, block }, { CVNBiquadHighPass, 3, 100 } };
    const double q = 0.7071067811865476;
    // Must be a multiple of each row's length, because whole blocks are copied from x: 36000 makes
    // 75 blocks of 480, 225 of 160 and 360 of 100.
    constexpr size_t total = 36000;
    for (const auto& row : rows)
    {
        const auto channels = unsigned (row.channels);
        CVNBiquadS f ({ row.channels, block, fs, nullptr });
        CVNAudioBuffer<double> b (channels, block);
        std::vector<std::array<long double, 2>> state (channels, { 0.0L, 0.0L });
        std::vector<std::vector<double>> x;
        for (unsigned c = 0; c < channels; ++c)
            x.push_back (noise (total, 10 + c));

        // The first setting applies at once; a glide; a still stretch; a glide retargeted
        // half-way.
        const std::pair<size_t, double> targets[] = { { 0, 300.0 }, { 480, 9000.0 }, { 24000, 150.0 }, { 26400, 2000.0 } };
        bool ranBlockWise = false;
        double largestError = 0.0;
        for (size_t pos = 0, next = 0; pos < total; pos += row.length)
        {
            // Targets are set at the first block start at or after their position: with blocks of
            // 100 the one due at 480 is set at 500.
            if (next < std::size (targets) && pos >= targets[next].first)
                f.setFilter (targets[next++].second, 0.0, q, 0.0, row.type);
            for (unsigned c = 0; c < channels; ++c)
                std::copy_n (x[c].data() + pos, row.length, b.getChannel (c));

            // Read before process, which may finish the glide and change the mode; the ramp values
            // are read after it, once they belong to this block.
            const bool gliding = f.isPerSample();
            f.process (b, row.length);
            ranBlockWise = ranBlockWise || ! gliding;

            for (unsigned i = 0; i < row.length; ++i)
            {
                const double frequency = gliding ? f.getFrequencyRamp().getValues()[i] : f.getBankA().designFrequency;
                const long double w = 2.0L * 3.141592653589793238462643383279502884L * frequency / fs;
                const long double cw = std::cos (w), alpha = std::sin (w) / (2.0L * q), a0 = 1.0L + alpha;
                // c0 serves as first and last feed-forward coefficient, and the sign turns the
                // low-pass into the high-pass. At 12000 Hz cos w is 0, so c0 is 0.5 / a0 and c1 is
                // 1 / a0 or -1 / a0.
                const long double sign = row.type == CVNBiquadHighPass ? -1.0L : 1.0L;
                const long double c0 = (1.0L - sign * cw) * 0.5L / a0, c1 = 2.0L * sign * c0, d1 = -2.0L * cw / a0,
                                  d2 = (1.0L - alpha) / a0;
                for (unsigned c = 0; c < channels; ++c)
                {
                    // A reference, so the state carries on through glides and still stretches
                    // alike. s1 is updated before s2 because it needs the old s2.
                    auto& [s1, s2] = state[c];
                    const long double in = x[c][pos + i];
                    const long double want = c0 * in + s1;
                    s1 = c1 * in + s2 - d1 * want;
                    s2 = c0 * in - d2 * want;
                    largestError = std::max (largestError, double (std::abs (b.getChannel (c)[i] - want)));
                }
            }
        }
        // Unit-level noise in, so this is relative: a few hundred times the rounding of double.
        EXPECT_LT (largestError, 1e-13) << row.type << " " << row.channels;
        // Without a block-wise stretch the hand-overs between the modes would go untested.
        EXPECT_TRUE (ranBlockWise);
        EXPECT_FALSE (f.isPerSample());
    }
}

/*
 * Checks a delay line that can be read at fractional and changing delays through a choice of
 * interpolation kernels. Blocks are written first, and reads then refer to the block written last,
 * with some kernels answering a fixed number of samples later. The fixture records what was
 * written, so expected values can be looked up or interpolated directly. Other cases try delays
 * out of range, clearing by reset, and storage that mirrors only part of its ring.
 */
#include "dsp/library/CVNInterpolatedDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    // Both components change slowly from sample to sample, so eight-point interpolation can come
    // within 1e-6 of the true value between samples.
    double signal (double t) { return std::sin (0.05 * t) + 0.3 * std::cos (0.011 * t + 0.4); }

    // Lagrange interpolation through 8 points at abscissae -3 .. 4 around floor(x).
    double lagrangeAt (const std::vector<double>& y, double x)
    {
        // The points run from y[k - 3] to y[k + 4], so x must be at least 3 and k + 4 must lie
        // inside y; there is no check here.
        const long k = long (std::floor (x));
        double sum = 0.0;
        for (int j = -3; j <= 4; ++j)
        {
            double l = 1.0;
            for (int m = -3; m <= 4; ++m)
                if (m != j)
                    l *= (x - double (k + m)) / double (j - m);
            sum += l * y[size_t (k + j)];
        }
        return sum;
    }

    struct Fixture
    {
        Fixture (int type, unsigned ratio = 1)
        {
            // Sets the largest block to 64 samples and the longest delay to 500.
            delay.setup (type, 64, 500, 48000.0, ratio);
        }

        // Writes blocks of 64 of signal(t) until `blocks` have gone in.
        void writeBlocks (int blocks)
        {
            CVNAudioBuffer<double> b (1, 64);
            for (int k = 0; k < blocks; ++k)
            {
                for (uint32_t i = 0; i < 64; ++i)
                {
                    // The count of samples written serves as the time, so the signal runs on
                    // without a break over blocks and repeated calls, and written[i] is always
                    // signal (i).
                    b.getChannel (0)[i] = signal (double (written.size()));
                    written.push_back (b.getChannel (0)[i]);
                }
                delay.write (b, 64);
            }
        }

        CVNInterpolatedDelay<double> delay;
        std::vector<double> written;
    };
}

TEST (CVNInterpolatedDelay, ExtraLatencyPerKernel)
{
    struct Row { int type; unsigned ratio; uint8_t latency; bool oversampled; };
    // A kernel that looks ahead must wait for those samples. The eight-point Lagrange window ends
    // four samples after its read point, which gives a latency of 4, while type 2 needs 3. Types 0
    // and 1 add none.
    const Row rows[] = { { 0, 1, 0, false }, { 1, 1, 0, false }, { 2, 1, 3, false }, { 2, 2, 3, true }, { 3, 1, 4, false }, { 4, 1, 4, false } };
    for (const auto& r : rows)
    {
        Fixture f (r.type, r.ratio);
        EXPECT_EQ (f.delay.getExtraLatency(), r.latency) << r.type;
        EXPECT_EQ (f.delay.getInterpolator().isOversampled(), r.oversampled) << r.type;
    }
}

TEST (CVNInterpolatedDelay, IntegerReadsComeTheExtraLatencyLater)
{
    for (int type : { 0, 1, 2, 3, 4 })
    {
        Fixture f (type);
        f.writeBlocks (10);
        const size_t blockStart = f.written.size() - 64;
        std::vector<double> out (64), modulated (64), delays (64, 37.0);
        f.delay.read (37, out.data(), 64);
        // The same delay of 37 given once per sample must agree with the constant read above.
        f.delay.readModulated (0, delays.data(), modulated.data(), 64);
        const size_t extra = f.delay.getExtraLatency();
        for (size_t i = 0; i < 64; ++i)
        {
            // Ten blocks make 640 samples, so the last one starts at 576. For type 4 the first
            // output is therefore sample 576 - 37 - 4 = 535.
            const double want = f.written[blockStart + i - 37 - extra];
            // A constant whole-sample read must return the stored value itself, but a modulated
            // one is allowed some rounding.
            EXPECT_EQ (out[i], want) << type << " " << i;
            EXPECT_NEAR (modulated[i], want, 1e-12) << type << " " << i;
        }
    }
}

TEST (CVNInterpolatedDelay, FractionalReadsInterpolate)
{
    Fixture lagrange (4), linear (1);
    lagrange.writeBlocks (8);
    linear.writeBlocks (8);
    std::vector<double> delays (64), a (64), b (64);
    // The delay grows by 0.37 per sample, so the read point moves on by 0.63 and passes through
    // many different fractions.
    for (size_t i = 0; i < 64; ++i)
        delays[i] = 20.0 + 0.37 * double (i) + 0.123;
    lagrange.delay.readModulated (0, delays.data(), a.data(), 64);
    linear.delay.readModulated (0, delays.data(), b.data(), 64);

    const double blockStart = double (lagrange.written.size() - 64);
    for (size_t i = 0; i < 64; ++i)
    {
        // For i = 0 this is 448 - 20.123 = 427.877. The linear read mixes samples 427 and 428 with
        // a fraction of 0.877, while the Lagrange read lies four samples earlier, at 423.877.
        const double at = blockStart + double (i) - delays[i];
        EXPECT_NEAR (a[i], lagrangeAt (lagrange.written, at - 4.0), 1e-12) << i;
        const double lo = std::floor (at), frac = at - lo;
        EXPECT_NEAR (b[i], linear.written[size_t (lo)] * (1 - frac) + linear.written[size_t (lo) + 1] * frac, 1e-12) << i;
        EXPECT_NEAR (a[i], signal (at - 4.0), 1e-6);
    }
}

TEST (CVNInterpolatedDelay, OversampledKernelReadsAPreFilteredConstant)
{
    Fixture f (2, 2);
    CVNAudioBuffer<double> b (1, 64);
    // The pre-filter starts from silence, so 40 blocks of the constant let its response to the
    // jump settle before the level is measured.
    for (int k = 0; k < 40; ++k)
    {
        std::fill_n (b.getChannel (0), 64, 0.6);
        f.delay.write (b, 64);
    }
    std::vector<double> out (64);
    f.delay.read (10, out.data(), 64);
    for (double v : out)
        EXPECT_NEAR (v, 0.6, 1e-6);
}

TEST (CVNInterpolatedDelay, ReadsStayInsideTheLine)
{
    Fixture f (4);
    f.writeBlocks (3);
    // A negative delay, one far beyond the line and a NaN have to be brought into range before
    // they become an index. Only finiteness is asked for, not a certain value.
    std::vector<double> delays { -5.0, 1e12, std::nan (""), 3.5 }, out (4);
    f.delay.readModulated (0, delays.data(), out.data(), 4);
    for (double v : out)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (CVNInterpolatedDelay, ResetLeavesNothingOfThePastToRead)
{
    // The oversampled kernel pre-filters what is written: its ringing must go with the samples.
    for (const auto& [type, ratio] : { std::pair { 2, 2u }, std::pair { 4, 1u } })
    {
        Fixture f (type, ratio);
        f.writeBlocks (6);
        f.delay.reset();
        CVNAudioBuffer<double> zeros (1, 64);
        zeros.clear (64);
        std::vector<double> out (64);
        // Ten blocks are 640 samples, more than the longest delay of 500, so the whole line is
        // written over once during the checks.
        for (int k = 0; k < 10; ++k)
        {
            f.delay.write (zeros, 64);
            // In the first block, a delay of 200 reaches positions from before the reset, and
            // these must already read as exact zeros.
            for (uint32_t delay : { 0u, 10u, 63u, 200u })
            {
                f.delay.read (delay, out.data(), 64);
                for (double v : out)
                    ASSERT_EQ (v, 0.0) << "type " << type << " block " << k << " delay " << delay;
            }
        }
    }
}

TEST (CVNInterpolatedDelay, PartlyMirroredStorageReadsAsTheWhollyMirroredOne)
{
    // Twins fed the same blocks, one with the smallest mirrored span: modulated and
    // constant reads at random block lengths (1, odd, the largest), delays at both ends
    // of the line, jumping and sweeping across the ring's seam, must match bit for bit.
    struct Row { int type; unsigned ratio; };
    for (const Row r : { Row { 4, 1 }, Row { 2, 2 }, Row { 1, 1 }, Row { 0, 1 } })
    {
        constexpr uint32_t block = 48, maxDelay = 300;
        CVNInterpolatedDelay<double> whole, part;
        whole.setup (r.type, block, maxDelay, 48000.0, r.ratio);
        part.setup (r.type, block, maxDelay, 48000.0, r.ratio);
        // The span is reduced after setup, and the twin left as set up supplies the expected
        // values.
        part.setMirroredSpan (0);

        std::mt19937 gen (static_cast<unsigned> (r.type));
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        CVNAudioBuffer<double> in (1, block);
        std::vector<double> delays (block), a (block), b (block);
        double t = 0.0, sweep = 0.0;
        for (int step = 0; step < 1500; ++step)
        {
            // The largest block is tested first, so step 35, which matches both conditions, has 48
            // samples and not one.
            const uint32_t n = step % 7 == 0 ? block : (step % 5 == 0 ? 1u : 1u + gen() % block);
            for (uint32_t i = 0; i < n; ++i)
                in.getChannel (0)[i] = signal (t++);
            whole.write (in, n);
            part.write (in, n);

            const int kind = step % 4;
            for (uint32_t i = 0; i < n; ++i)
            {
                if (kind == 0)
                    delays[i] = unit (gen) * (maxDelay + 20.0) - 10.0;   // jumping, past both ends
                else if (kind == 1)
                    {
                    sweep += 0.37;
                    // The sweep rises by 0.37 per sample and carries on from one sweeping step to
                    // the next. When it reaches 300 it falls back to near 0, so the read point
                    // also jumps the length of the line.
                    delays[i] = std::fmod (sweep, double (maxDelay));
                }
                else if (kind == 2)
                    delays[i] = step % 8 == 2 ? 0.0 : double (maxDelay) + 5.0;
                else
                    delays[i] = 100.0 + 30.0 * std::sin (0.01 * (t + i)) + unit (gen) * 0.5;
            }
            // This form of the read is given the oldest sample and the number available, and each
            // twin passes its own.
            whole.readModulated (whole.getOldest (0), whole.getAvailable(), delays.data(), a.data(), n);
            part.readModulated (part.getOldest (0), part.getAvailable(), delays.data(), b.data(), n);
            // Comparing bytes also tells 0.0 from -0.0, which ASSERT_EQ would accept as equal.
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (&a[i], &b[i], sizeof (double)), 0) << "type " << r.type << " step " << step << " i " << i;

            // Constant delays run from 0 to 309, so some of them exceed the maximum as well.
            const uint32_t d = gen() % (maxDelay + 10);
            whole.read (d, a.data(), n);
            part.read (d, b.data(), n);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (&a[i], &b[i], sizeof (double)), 0) << "type " << r.type << " step " << step << " constant " << d;
        }
    }
}

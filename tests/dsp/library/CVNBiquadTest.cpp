/*
 * Checks three filters against cascades computed one sample at a time: a single-channel cascade of
 * sections, a bank giving several channels the same cascade, and a Butterworth of fractional
 * order. The helpers cut noise into blocks, filter it in place and collect the result, while the
 * references run the designed sections in turn from silence. Changes of setting are the main
 * concern: applied at once on a new or reset filter, crossfaded or restarted later. Comparisons
 * with a reference allow a small tolerance, whereas pass-through and the equivalence of call
 * styles must hold bit for bit.
 */
#include "dsp/library/CVNBiquad.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNBiquadSpec.h"
#include "dsp/library/CVNVSButterworth.h"
#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/kernels/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;

    std::vector<double> noise (size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        std::vector<double> v (n);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    // Direct form I of a designed cascade, from silence.
    std::vector<double> reference (const std::vector<double>& x, double f, double g, double q, double order, int type)
    {
        // Designs of order 3 and order 4 both take two of these eight places. Each section filters
        // the output of the one before, and a count of 0 returns x.
        CVNBiquadSection s[8];
        const unsigned count = designBiquadSections (s, fs, f, g, q, order, type, false);
        std::vector<double> y = x;
        for (unsigned k = 0; k < count; ++k)
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (auto& v : y)
            {
                const double in = v;
                v = (s[k].b0 * in + s[k].b1 * x1 + s[k].b2 * x2 - s[k].a1 * y1 - s[k].a2 * y2) / s[k].a0;
                x2 = x1; x1 = in; y2 = y1; y1 = v;
            }
        }
        return y;
    }

    CVNAudioBase::Config config (unsigned block = 512) { return { block, fs, nullptr }; }

    // Input indices are absolute and output indices start at 0, so a test can run a stretch,
    // change the filter and go on with the next one. For float each sample is narrowed on the way
    // in and widened on the way out.
    template <typename T>
    std::vector<double> run (CVNBiquad<T>& f, const std::vector<double>& x, size_t from, size_t to, unsigned block)
    {
        std::vector<double> y (to - from);
        std::vector<T> buffer (block);
        for (size_t pos = from; pos < to; pos += block)
        {
            const auto n = unsigned (std::min<size_t> (block, to - pos));
            for (unsigned i = 0; i < n; ++i)
                buffer[i] = T (x[pos + i]);
            f.process (buffer.data(), n);
            for (unsigned i = 0; i < n; ++i)
                y[pos - from + i] = double (buffer[i]);
        }
        return y;
    }
}

class CVNVSButterworthEveryVariant : public corvane::test::EveryVariant {};

TEST (CVNBiquad, ANewFilterPassesAudio)
{
    CVNBiquad<double> d (config(), 4, true);
    CVNBiquad<float> f (config());
    const auto x = noise (1000, 1);
    // Exact equality: before any setFilter the samples must come out without rounding, also with
    // spare sections and crossfading enabled.
    EXPECT_EQ (run (d, x, 0, 1000, 256), x);
    const auto y = run (f, x, 0, 1000, 256);
    // The expected value is the input rounded to float, since the narrowing happens before the
    // filter sees it.
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (y[i], double (float (x[i])));
}

TEST (CVNBiquad, DesignedFiltersMatchADirectFormReference)
{
    struct Row { double f, g, q, order; int type; };
    const Row rows[] = { { 1000, 0, 0.7, 4, 0 }, { 300, 0, 0.7, 3, 1 }, { 2000, 6, 2, 0, 6 }, { 800, 0, 0.7, 4, 3 }, { 5000, -4, 0.8, 0, 5 } };
    const auto x = noise (4000, 2);
    for (const auto& r : rows)
    {
        // Both modes must give the same result, because the first design after construction has
        // nothing to fade from and applies at once.
        for (bool fading : { false, true })
        {
            CVNBiquad<double> d (config(), 4, fading);
            d.setFilter (r.f, r.g, r.q, r.order, r.type);
            const auto y = run (d, x, 0, x.size(), 300);
            const auto want = reference (x, r.f, r.g, r.q, r.order, r.type);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR (y[i], want[i], 1e-9) << r.type << " fading " << fading << " at " << i;
        }
    }

    CVNBiquad<float> f (config());
    f.setFilter (1000, 0, 0.7, 2, 0);
    const auto y = run (f, x, 0, x.size(), 300);
    const auto want = reference (x, 1000, 0, 0.7, 2, 0);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], want[i], 1e-4) << i;
}

TEST (CVNBiquad, DesignsBeyondTheCapacityPassAudio)
{
    CVNBiquad<double> d (config(), 2, false);
    d.setFilter (1000, 0, 0.7, 8, 0);  // needs 4 sections
    // A single design that does not fit is dropped as a whole, leaving no active section, unlike a
    // list of rows given to the bank, which keeps the rows that fit.
    EXPECT_EQ (d.getDesignedCount(), 0u);
    const auto x = noise (100, 3);
    EXPECT_EQ (run (d, x, 0, 100, 100), x);
}

TEST (CVNBiquad, WithoutCrossfadingEveryChangeRestartsFromSilence)
{
    const auto x = noise (2000, 4);
    CVNBiquad<double> d (config(), 2, false);
    d.setFilter (500, 0, 0.7, 2, 0);
    run (d, x, 0, 1000, 250);
    d.setFilter (500, 0, 0.7, 2, 0);  // the same design again
    const auto y = run (d, x, 1000, 2000, 250);

    // The reference begins at sample 1000 with empty state. Had the filter kept its state because
    // the design is unchanged, the first outputs would differ from it.
    const std::vector<double> second (x.begin() + 1000, x.end());
    const auto fresh = reference (second, 500, 0, 0.7, 2, 0);
    for (size_t i = 0; i < fresh.size(); ++i)
        ASSERT_NEAR (y[i], fresh[i], 1e-9) << i;
}

TEST (CVNBiquad, CrossfadeLastsTheRampAndQueuesChanges)
{
    const size_t n = 30000;
    const auto x = noise (n, 5);
    CVNBiquad<double> d (config (480), 1, true);
    d.setFilter (500, 0, 0.7, 2, 0);
    const auto head = run (d, x, 0, 4800, 480);  // first change: at once

    const auto oldRef = reference (x, 500, 0, 0.7, 2, 0);
    for (size_t i = 0; i < 4800; ++i)
        ASSERT_NEAR (head[i], oldRef[i], 1e-9);

    d.setFilter (4000, 0, 0.7, 2, 0);
    const auto fade = run (d, x, 4800, 9600, 480);
    // At this point 4800 of the 7200 fade samples have passed, so 2400 or 5 blocks remain. A
    // change that took over here would spoil the match with the 4000 Hz reference checked below.
    d.setFilter (200, 0, 0.7, 2, 10);  // arrives during the fade: waits
    const auto rest = run (d, x, 9600, n, 480);

    std::vector<double> y (head);
    y.insert (y.end(), fade.begin(), fade.end());
    y.insert (y.end(), rest.begin(), rest.end());

    // The incoming filter starts from silence at the change, while the old one runs on, so each
    // has its own reference with its own origin.
    const std::vector<double> fromChange (x.begin() + 4800, x.end());
    const auto newRef = reference (fromChange, 4000, 0, 0.7, 2, 0);

    // 7200 samples (150 ms) of fade; then the new filter alone.
    size_t firstExact = 0;
    // Ends up one past the last sample that is off, so 7200 means that index 7199 is the last to
    // differ. The search stops at 7680 because the second fade begins there.
    for (size_t i = 0; i < 7680; ++i)
        if (std::abs (y[4800 + i] - newRef[i]) > 1e-9)
            firstExact = i + 1;
    EXPECT_NEAR (double (firstExact), 7200.0, 1.0);
    // The output moves from the old filter towards the new one during the fade.
    EXPECT_NEAR (y[4800], oldRef[4800], 1e-3);

    // The queued change starts a second fade once the first has finished (at the next block).
    const size_t secondStart = 4800 + 7680;
    // The fade fills 15 blocks and one further block runs on the new filter alone: 7200 + 480 =
    // 7680, which puts the second start at sample 12480. The queued filter too begins there from
    // silence.
    const std::vector<double> fromSecond (x.begin() + long (secondStart), x.end());
    const auto thirdRef = reference (fromSecond, 200, 0, 0.7, 2, 10);
    EXPECT_NEAR (y[secondStart - 1], newRef[secondStart - 1 - 4800], 1e-9);
    EXPECT_GT (std::abs (y[secondStart + 100] - newRef[secondStart + 100 - 4800]), 1e-6);
    size_t lastOff = 0;
    for (size_t i = 0; i < thirdRef.size(); ++i)
        if (std::abs (y[secondStart + i] - thirdRef[i]) > 1e-9)
            lastOff = i + 1;
    EXPECT_NEAR (double (lastOff), 7200.0, 1.0);
}

TEST (CVNBiquad, AfterResetAChangeIsHeardAtOnce)
{
    const auto x = noise (3000, 6);
    CVNBiquad<double> d (config(), 1, true);
    d.setFilter (500, 0, 0.7, 2, 0);
    run (d, x, 0, 1000, 500);
    // Without the reset this second change would crossfade from the 500 Hz filter; after it the
    // next design starts alone, with empty state.
    d.reset();
    d.setFilter (3000, 0, 0.7, 1, 0);
    const auto y = run (d, x, 1000, 3000, 500);
    const std::vector<double> tail (x.begin() + 1000, x.end());
    const auto want = reference (tail, 3000, 0, 0.7, 1, 0);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR (y[i], want[i], 1e-9) << i;
}

TEST (CVNBiquadM, EveryChannelGetsTheSameDesign)
{
    CVNBiquadM<double> bank (3, 2, 256, fs, false);
    bank.setFilter (700, 3, 1.2, 4, 1);
    EXPECT_EQ (bank.getChannel (0).getDesignedCount(), 2u);
    for (int c = 1; c < 3; ++c)
    {
        EXPECT_EQ (bank.getChannel (c).getDesignedCount(), 2u);
        // Order 4 gives two sections of five coefficients each, hence ten values.
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ (bank.getChannel (c).getCoefficients()[k], bank.getChannel (0).getCoefficients()[k]);
    }

    const auto x = noise (256, 7);
    CVNAudioBuffer<double> b (3, 256);
    for (uint32_t c = 0; c < 3; ++c)
        std::copy (x.begin(), x.end(), b.getChannel (c));
    bank.process (b, 256);
    const auto want = reference (x, 700, 3, 1.2, 4, 1);
    for (uint32_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < 256; ++i)
            ASSERT_NEAR (b.getChannel (c)[i], want[i], 1e-9);
}

TEST (CVNVSButterworth, FractionalOrdersMixNeighbouringOrders)
{
    // Between 1 and 2 the fraction is the share of the second-order output: 1.75 gives 0.75 and
    // 0.25. Below 1 the first order is mixed with the dry input, and 3.0 counts as 2.
    struct Row { double order; double weightOrder2, weightOrder1, weightNone; };
    const Row rows[] = {
        { 1.5, 0.5, 0.5, 0.0 }, { 0.25, 0.0, 0.25, 0.75 }, { 3.0, 1.0, 0.0, 0.0 },
        { 2.0, 1.0, 0.0, 0.0 }, { 1.0, 0.0, 1.0, 0.0 }, { 0.0, 0.0, 0.0, 1.0 }, { 1.75, 0.75, 0.25, 0.0 },
    };
    const auto x = noise (2048, 8);
    const auto order2 = reference (x, 300, 0, 0, 2, 1);
    const auto order1 = reference (x, 300, 0, 0, 1, 1);
    for (const auto& r : rows)
    {
        CVNVSButterworth f (2, 512, fs, nullptr);
        f.setFilter (300, r.order, 0.0);
        std::vector<double> y0 (x), y1 (x);
        for (size_t pos = 0; pos < x.size(); pos += 512)
        {
            // Both channels get the same stretch in separate calls; equal results show that the
            // call for channel 0 leaves channel 1's state and mix alone.
            f.processChannel (y0.data() + pos, 0, 512);
            f.processChannel (y1.data() + pos, 1, 512);
        }
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double want = r.weightOrder2 * order2[i] + r.weightOrder1 * order1[i] + r.weightNone * x[i];
            ASSERT_NEAR (y0[i], want, 1e-9) << r.order << " " << i;
            ASSERT_NEAR (y1[i], want, 1e-9) << r.order << " " << i;
        }
    }
}

TEST_P (CVNVSButterworthEveryVariant, PairIsBitForBitTwoChannelCalls)
{
    // Under each kernel set; changes land during bank crossfades and weight ramps, across
    // whole and fractional orders, a resonant gain, a reset and blocks of odd sizes.
    const auto variant = GetParam();
    {
        // Comes before the filters are built and lives to the closing brace, so construction,
        // design and processing all run under the same kernel set.
        CVNScopedSIMDOverride use (variant);
        struct Change { size_t block; double frequency, order, gainDb; };
        const Change changes[] = { { 0, 300, 1.0, 0.0 },   { 6, 120, 2.0, 0.0 },   { 9, 120, 0.0, 0.0 },  { 20, 60, 1.5, 1.2 },
                                   { 23, 900, 0.25, 0.0 }, { 40, 900, 3.0, 0.7 },  { 47, 40, 0.6, 0.0 },  { 70, 88, 2.0, 1.75 },
                                   { 71, 18, 1.1, 0.0 },   { 95, 2000, 0.0, 0.0 }, { 120, 500, 1.999, 0.3 } };
        const size_t resetAt = 60;
        const auto left = noise (60000, 21), right = noise (60000, 22);

        CVNVSButterworth pair (2, 700, fs, nullptr), single (2, 700, fs, nullptr);
        std::vector<double> pl (left), pr (right), sl (left), sr (right);
        size_t next = 0, pos = 0;
        for (size_t block = 0; pos < left.size(); ++block)
        {
            // Both filters get the same settings in the same order before the block is processed;
            // otherwise equality could not be expected.
            for (; next < std::size (changes) && changes[next].block == block; ++next)
                for (auto* f : { &pair, &single })
                    f->setFilter (changes[next].frequency, changes[next].order, changes[next].gainDb);
            if (block == resetAt)
                for (auto* f : { &pair, &single })
                    f->reset();
            // Sizes run from 1 to 700, the size the filters were made for: 1, 264, 527, 90 and so
            // on. 263 shares no factor with 700, so no size repeats within 700 blocks, and the
            // last block is cut to what is left.
            const auto n = unsigned (std::min<size_t> (1 + (block * 263) % 700, left.size() - pos));
            pair.processPair (pl.data() + pos, pr.data() + pos, n);
            single.processChannel (sl.data() + pos, 0, n);
            single.processChannel (sr.data() + pos, 1, n);
            pos += n;
        }
        // Makes sure the noise lasted to block 120, or the later changes would not have been
        // tried.
        ASSERT_EQ (next, std::size (changes));
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (pl[i], sl[i]) << getSIMDVariantName (variant) << " " << i;
            ASSERT_EQ (pr[i], sr[i]) << getSIMDVariantName (variant) << " " << i;
        }
        // The changes were heard: the output is not the input.
        EXPECT_NE (pl, left);
    }
}

TEST (CVNVSButterworth, PairMixesNeighbouringOrders)
{
    const auto x = noise (2048, 9);
    const auto order2 = reference (x, 300, 0, 0, 2, 1);
    const auto order1 = reference (x, 300, 0, 0, 1, 1);
    CVNVSButterworth f (2, 512, fs, nullptr);
    // Order 1.25 is a quarter second order and three quarters first order. Equality with channel
    // calls would not reveal an error common to both paths, so the pair call is also held to a
    // reference.
    f.setFilter (300, 1.25, 0.0);
    std::vector<double> y0 (x), y1 (x);
    for (size_t pos = 0; pos < x.size(); pos += 512)
        f.processPair (y0.data() + pos, y1.data() + pos, 512);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double want = 0.25 * order2[i] + 0.75 * order1[i];
        ASSERT_NEAR (y0[i], want, 1e-9) << i;
        ASSERT_NEAR (y1[i], want, 1e-9) << i;
    }
}

TEST (CVNVSButterworth, TwoFiltersInOnePassMatchTheirPairCalls)
{
    // Two filters with their own settings and changes, as the tape stage's dry and wet
    // high-passes, against per-channel calls.
    const auto x0 = noise (30000, 31), x1 = noise (30000, 32), x2 = noise (30000, 33), x3 = noise (30000, 34);
    // a and b go through one joint call; sa and sb are their twins, set alike and run channel by
    // channel.
    CVNVSButterworth a (2, 400, fs, nullptr), b (2, 400, fs, nullptr), sa (2, 400, fs, nullptr), sb (2, 400, fs, nullptr);
    std::vector<double> y0 (x0), y1 (x1), y2 (x2), y3 (x3), z0 (x0), z1 (x1), z2 (x2), z3 (x3);
    size_t pos = 0;
    for (size_t block = 0; pos < x0.size(); ++block)
    {
        // a moves from 18 Hz to 60 Hz with a gain of 0.9 at block 40. b goes from 40 Hz to 65 Hz
        // with order 1.4 at block 25, then to 110 Hz at block 70, so after block 0 no block
        // changes both.
        if (block == 0 || block == 40)
            for (auto* f : { &a, &sa })
                f->setFilter (block == 0 ? 18.0 : 60.0, 2.0, block == 0 ? 0.0 : 0.9);
        if (block == 0 || block == 25 || block == 70)
            for (auto* f : { &b, &sb })
                f->setFilter (40.0 + double (block), block == 25 ? 1.4 : 2.0, 0.0);
        const auto n = unsigned (std::min<size_t> (1 + (block * 151) % 400, x0.size() - pos));
        CVNVSButterworth::processPairs (a, y0.data() + pos, y1.data() + pos, b, y2.data() + pos, y3.data() + pos, n);
        sa.processChannel (z0.data() + pos, 0, n);
        sa.processChannel (z1.data() + pos, 1, n);
        sb.processChannel (z2.data() + pos, 0, n);
        sb.processChannel (z3.data() + pos, 1, n);
        pos += n;
    }
    EXPECT_EQ (y0, z0);
    EXPECT_EQ (y1, z1);
    EXPECT_EQ (y2, z2);
    EXPECT_EQ (y3, z3);
    EXPECT_NE (y0, x0);
}

namespace
{
    // Long-double direct form I of a list of rows, each row's sections in turn.
    std::vector<double> cascadeReference (const std::vector<double>& x, const std::vector<CVNBiquadSpec>& rows)
    {
        // Kept in long double through all rows and rounded to double only on return, which leaves
        // room for the bound of 1e-12 in the tests.
        std::vector<long double> y (x.begin(), x.end());
        for (const auto& r : rows)
        {
            CVNBiquadSection s[8];
            const unsigned count = designBiquadSections (s, fs, r.frequency, r.gain, r.q, r.order, r.type, r.invert);
            for (unsigned k = 0; k < count; ++k)
            {
                long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
                for (auto& v : y)
                {
                    const long double in = v;
                    v = (s[k].b0 * in + s[k].b1 * x1 + s[k].b2 * x2 - s[k].a1 * y1 - s[k].a2 * y2) / s[k].a0;
                    x2 = x1; x1 = in; y2 = y1; y1 = v;
                }
            }
        }
        return { y.begin(), y.end() };
    }

    // Gives every channel the same input, checks that the outputs are bit-equal and returns
    // channel 0. With one channel the comparison loop has nothing to do.
    std::vector<double> runBank (CVNBiquadM<double>& bank, const std::vector<double>& x, unsigned channels, unsigned block)
    {
        std::vector<double> y (x.size());
        CVNAudioBuffer<double> b (channels, block);
        for (size_t pos = 0; pos < x.size(); pos += block)
        {
            const auto n = unsigned (std::min<size_t> (block, x.size() - pos));
            for (uint32_t c = 0; c < channels; ++c)
                std::copy_n (x.begin() + long (pos), n, b.getChannel (c));
            bank.process (b, n);
            for (uint32_t c = 1; c < channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    EXPECT_EQ (b.getChannel (c)[i], b.getChannel (0)[i]);
            std::copy_n (b.getChannel (0), n, y.begin() + long (pos));
        }
        return y;
    }
}

TEST (CVNBiquadM, DescriptionRowsAreConcatenatedInOrder)
{
    const std::vector<CVNBiquadSpec> rows {
        { 120.0, 0.0, 0.7071, 3.0, CVNBiquadButterworthHighPass, false },
        { 2500.0, 4.5, 1.3, 1.0, CVNBiquadPeaking, true },
        { 9000.0, -3.0, 0.8, 1.0, CVNBiquadNone, false },
        { 6000.0, -2.0, 0.9, 1.0, CVNBiquadHighShelf, false },
    };
    const auto x = noise (3000, 11);
    for (bool fading : { false, true })
    {
        // Six places for four sections, so the list must also work with capacity to spare. The
        // first list applies at once, hence one reference for both modes.
        CVNBiquadM<double> bank (2, 6, 256, fs, fading);
        EXPECT_TRUE (bank.setSections (rows));
        EXPECT_EQ (bank.getChannel (0).getDesignedCount(), 4u);  // 2 + 1 + 0 + 1
        const auto y = runBank (bank, x, 2, 256);
        const auto want = cascadeReference (x, rows);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], want[i], 1e-12) << "fading " << fading << " at " << i;
    }
}

TEST (CVNBiquadM, RowsOfNoTypePassAudioUnchanged)
{
    const std::vector<CVNBiquadSpec> rows { { 1000.0, 6.0, 1.0, 2.0, CVNBiquadNone, false }, { 50.0, 0.0, 0.7, 4.0, 13, true } };
    CVNBiquadM<double> bank (2, 4, 128, fs, true);
    // Rows without sections are no failure: the call returns true, the count is 0 and the output
    // equals the input exactly, also for the type number 13.
    EXPECT_TRUE (bank.setSections (rows));
    EXPECT_EQ (bank.getChannel (1).getDesignedCount(), 0u);
    const auto x = noise (500, 12);
    EXPECT_EQ (runBank (bank, x, 2, 128), x);
}

TEST (CVNBiquadM, ADescriptionBeyondTheCapacityStopsAtIt)
{
    // Three sections asked of two: the rows that fit are kept, nothing is written past.
    const std::vector<CVNBiquadSpec> rows { { 400.0, 0.0, 0.7, 4.0, CVNBiquadButterworthLowPass, false },
                                            { 2000.0, 3.0, 1.0, 1.0, CVNBiquadPeaking, false } };
    CVNBiquadM<double> bank (2, 2, 128, fs, false);
    // The first row takes both places, so the peaking row is left out and the call returns false
    // although the bank has changed.
    EXPECT_FALSE (bank.setSections (rows));
    EXPECT_EQ (bank.getChannel (0).getDesignedCount(), 2u);
    EXPECT_EQ (bank.getChannel (1).getDesignedCount(), 2u);
    const auto x = noise (600, 13);
    const auto y = runBank (bank, x, 2, 128);
    const auto want = cascadeReference (x, { rows[0] });
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], want[i], 1e-12) << i;

    const double b[3] = { 0.5, 0.0, 0.0 }, a[3] = { 1.0, 0.0, 0.0 };
    CVNBiquadM<float> floats (2, 128, fs);
    // Indices count from 0, so index 1 is outside a bank with one section; the call is refused and
    // the count stays 0.
    EXPECT_FALSE (floats.setSection (b, a, 1));  // one section of capacity
    EXPECT_EQ (floats.getChannel (0).getDesignedCount(), 0u);
}

TEST (CVNBiquadM, UnitySectionsAndSingleSections)
{
    CVNBiquadM<double> bank (2, 3, 128, fs, false);
    bank.setSections ({ { 1000.0, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass, false } });
    bank.setUnity();
    EXPECT_EQ (bank.getChannel (0).getDesignedCount(), 0u);
    const auto x = noise (300, 14);
    EXPECT_EQ (runBank (bank, x, 2, 128), x);

    // A float section given by its raw coefficients, normalised by a0; every section of
    // the capacity becomes active (the others unity).
    CVNBiquadM<float> floats (2, 3, 128, fs, false);
    const double b[3] = { 1.0, 0.5, 0.0 }, a[3] = { 2.0, 0.0, 0.0 };
    EXPECT_TRUE (floats.setSection (b, a, 1));
    EXPECT_EQ (floats.getChannel (0).getDesignedCount(), 3u);
    // Five values per section put section 1 at index 5: 1.0 / 2.0 = 0.5, then 0.5 / 2.0 = 0.25.
    EXPECT_EQ (floats.getChannel (1).getCoefficients()[5], 0.5);
    EXPECT_EQ (floats.getChannel (1).getCoefficients()[6], 0.25);
    CVNAudioBuffer<float> buf (2, 4);
    // An impulse reads the coefficients back as audio: 0.5, 0.25 and 0, with the unity sections on
    // either side changing nothing.
    for (uint32_t c = 0; c < 2; ++c)
        buf.getChannel (c)[0] = 1.0f;
    floats.process (buf, 4);
    for (uint32_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ (buf.getChannel (c)[0], 0.5f);
        EXPECT_EQ (buf.getChannel (c)[1], 0.25f);
        EXPECT_EQ (buf.getChannel (c)[2], 0.0f);
    }
}

TEST (CVNBiquadM, ANewDescriptionCrossfadesOverTheRampTime)
{
    // 10 ms at 48 kHz: 480 samples from the old cascade to the new one.
    const std::vector<CVNBiquadSpec> first { { 500.0, 0.0, 0.7, 2.0, CVNBiquadButterworthLowPass, false } };
    const std::vector<CVNBiquadSpec> second { { 4000.0, 0.0, 0.7, 2.0, CVNBiquadButterworthHighPass, false } };
    CVNBiquadM<double> bank (1, 2, 96, fs, true);
    bank.setRampTime (10.0);
    bank.setSections (first);
    const auto x = noise (4800, 15);
    // The split at 960 falls on a block boundary, ten blocks of 96. The new cascade starts there
    // from silence, so its reference takes only the tail.
    const std::vector<double> head (x.begin(), x.begin() + 960), tail (x.begin() + 960, x.end());
    const auto y0 = runBank (bank, head, 1, 96);
    bank.setSections (second);
    const auto y1 = runBank (bank, tail, 1, 96);

    const auto oldRef = cascadeReference (x, first);
    const auto newRef = cascadeReference (tail, second);
    for (size_t i = 0; i < head.size(); ++i)
        ASSERT_NEAR (y0[i], oldRef[i], 1e-12);
    size_t lastOff = 0;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::abs (y1[i] - newRef[i]) > 1e-12)
            lastOff = i + 1;
    EXPECT_NEAR (double (lastOff), 480.0, 1.0);
    // At the first sample the fade has covered about 1 of 480 steps, so the output is still close
    // to the old cascade; the bound leaves room for that small share.
    EXPECT_NEAR (y1[0], oldRef[960], 1e-2);
}

// A TEST_P runs only for the values it is instantiated with; this supplies the kernel sets.
CVN_TEST_EVERY_VARIANT (CVNVSButterworthEveryVariant);

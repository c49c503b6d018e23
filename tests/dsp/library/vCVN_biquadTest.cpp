/*
 * Checks cascades of second-order filter sections in their scalar, block and multi-channel forms
 * against each other and against independent long double recursions. Coefficients come from the
 * design helper as five numbers per section and enter a filter through setSections; the filter's
 * memory, two values per section, persists from one process call to the next. Many tests therefore
 * cut a signal into blocks, change the sections between them and require the result to continue as
 * a single recursion would. Where processPair, processQuad or processQuads handle several cascades
 * together, outputs must equal those of separate process calls bit for bit.
 */
#include "dsp/library/vCVN_biquad.h"
#include "dsp/library/CVNBiquadDesign.h"
#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/kernels/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
    // Five normalised coefficients per section, as the filter classes hand them over.
    std::vector<double> normalised (const std::vector<CVNBiquadSection>& s)
    {
        std::vector<double> c;
        // The order is b0, b1, b2, a1, a2, each divided by a0, which is then 1 and left out.
        // Consumers step through the list by five.
        for (const auto& x : s)
            c.insert (c.end(), { x.b0 / x.a0, x.b1 / x.a0, x.b2 / x.a0, x.a1 / x.a0, x.a2 / x.a0 });
        return c;
    }

    // Direct form I in long double: an independent reference of the same cascade.
    struct DirectFormI
    {
        // Four memory values per section: the last two inputs, then the last two outputs.
        explicit DirectFormI (std::vector<double> c) : coefficients (std::move (c)), memory (coefficients.size() / 5 * 4, 0.0L) {}

        // Takes one sample through the sections in turn, each section's output being the next
        // one's input.
        double operator() (double in)
        {
            long double x = in;
            for (size_t s = 0; s < coefficients.size() / 5; ++s)
            {
                const double* c = coefficients.data() + 5 * s;
                long double* m = memory.data() + 4 * s;
                const long double y = c[0] * x + c[1] * m[0] + c[2] * m[1] - c[3] * m[2] - c[4] * m[3];
                // The older value of each pair is overwritten first; the other way round, both
                // would end up holding the newest sample.
                m[1] = m[0]; m[0] = x; m[3] = m[2]; m[2] = y;
                x = y;
            }
            return double (x);
        }

        // Must stay declared before memory: members are initialised in declaration order, and the
        // size of memory is computed from this vector.
        std::vector<double> coefficients;
        std::vector<long double> memory;
    };

    // The same seed gives the same signal, so separate filters can be fed identical input without
    // sharing a buffer.
    std::vector<double> noise (size_t n, unsigned seed = 1)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        std::vector<double> v (n);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    std::vector<double> design (int type, double f, double order, double q = 0.7, double g = 0.0)
    {
        // Room for up to eight sections, cut down to the number the design call returns. An order
        // of 4 gives two sections here, so c.size() / 5 recovers the section count later.
        std::vector<CVNBiquadSection> s (8);
        s.resize (designBiquadSections (s.data(), 48000.0, f, g, q, order, type, false));
        return normalised (s);
    }
}

// Tests on this fixture take a SIMD variant as their parameter and run once for each.
class vCVN_biquadEveryVariant : public corvane::test::EveryVariant {};

TEST (vCVN_biquad, AnInactiveCascadePassesAudioAndReportsZeroState)
{
    // Built with room for three sections, but setSections is never called, so no section is
    // active.
    vCVN_biquad::Vectorized<double> v (3);
    vCVN_biquad::Biquad<float> b (2);
    auto x = noise (64);
    auto y = x;
    v.process (y.data(), 64);
    EXPECT_EQ (x, y);

    std::vector<float> xf (x.begin(), x.end()), yf = xf;
    b.process (yf.data(), 64);
    EXPECT_EQ (xf, yf);

    // Prefilled with ones so the comparison proves that getState writes two values for each of the
    // three possible sections, active or not.
    std::vector<double> state (6, 1.0);
    v.getState (state.data());
    EXPECT_EQ (state, std::vector<double> (6, 0.0));
}

TEST (vCVN_biquad, BlockProcessingMatchesADirectFormReference)
{
    const std::vector<std::vector<double>> designs = {
        design (0, 1000.0, 2.0), design (0, 300.0, 8.0), design (1, 5000.0, 5.0),
        design (6, 2000.0, 0.0, 4.0, 9.0), design (3, 700.0, 4.0),
    };
    const auto input = noise (3000);

    for (const auto& c : designs)
        for (unsigned block : { 1u, 7u, 64u, 1000u })
        {
            // The filters have room for four sections, while the designs use different numbers of
            // them, so partly filled cascades are tested as well.
            const auto sections = uint32_t (c.size() / 5);
            vCVN_biquad::Vectorized<double> vd (4);
            vCVN_biquad::Biquad<double> bd (4);
            vCVN_biquad::Vectorized<float> vf (4);
            vd.setSections (sections, c.data());
            bd.setSections (sections, c.data());
            vf.setSections (sections, c.data());
            DirectFormI reference (c);

            auto yd = input, yb = input;
            std::vector<float> yf (input.begin(), input.end());
            for (size_t pos = 0; pos < input.size(); pos += block)
            {
                // The last block may be short: with blocks of 7, 3000 samples leave 4 over, and
                // with blocks of 64 they leave 56.
                const auto n = uint32_t (std::min<size_t> (block, input.size() - pos));
                vd.process (yd.data() + pos, n);
                bd.process (yb.data() + pos, n);
                vf.process (yf.data() + pos, n);
            }

            double peak = 0.0, errD = 0.0, errF = 0.0;
            for (size_t i = 0; i < input.size(); ++i)
            {
                const double r = reference (input[i]);
                peak = std::max (peak, std::abs (r));
                // The double block filter and the base class filter share one error bound; float
                // gets its own, much wider one.
                errD = std::max ({ errD, std::abs (yd[i] - r), std::abs (yb[i] - r) });
                errF = std::max (errF, std::abs (double (yf[i]) - r));
            }
            // The bound scales with the reference peak once that exceeds 1, so a design with gain
            // isn't held to a tighter relative error than the others.
            EXPECT_LT (errD, 1e-9 * std::max (1.0, peak)) << "sections " << sections << " block " << block;
            EXPECT_LT (errF, 2e-3 * std::max (1.0, peak)) << "sections " << sections << " block " << block;
        }
}

TEST (vCVN_biquad, SweptAndSteadySectionsHandOverTheStateExactly)
{
    // A cascade whose sections change at every call runs the sample recursion, one that
    // stays runs the block recursion from its second call; switching between them
    // mid-stream must carry the state on as one recursion would.
    const std::vector<std::vector<double>> designs = { design (0, 1000.0, 4.0), design (0, 1500.0, 4.0), design (0, 800.0, 4.0) };
    const auto input = noise (4000, 5);
    // Calls of 37 samples; the sections change before calls 0, 3, 4, 5, 20, 21 and 40.
    const std::vector<int> changes = { 0, 3, 4, 5, 20, 21, 40 };

    // left and right get the same sections and input as single, so the paired pass can be compared
    // with it sample for sample.
    vCVN_biquad::Vectorized<double> single (4), left (4), right (4);
    std::vector<double> ys = input, yl = input, yr = input;
    std::vector<long double> ref (input.size());
    size_t which = 0;
    // Two values per section. They are left alone when the design changes, which is the continuity
    // expected of the filters.
    std::vector<long double> z (4, 0.0L); // transposed form, long double, two sections
    for (int call = 0; size_t (call) * 37 < input.size(); ++call)
    {
        if (std::find (changes.begin(), changes.end(), call) != changes.end())
        {
            // Advances before use, so the first call runs designs[1]. Call 0 is in the list of
            // changes, so the filters have sections before they process anything.
            which = (which + 1) % designs.size();
            for (auto* f : { &single, &left, &right })
                f->setSections (2, designs[which].data());
        }
        const size_t pos = size_t (call) * 37;
        // 4000 samples make 108 full calls of 37 and a last one of 4.
        const auto n = uint32_t (std::min<size_t> (37, input.size() - pos));
        single.process (ys.data() + pos, n);
        vCVN_biquad::processPair (left, yl.data() + pos, right, yr.data() + pos, n);
        const double* c = designs[which].data();
        for (size_t i = pos; i < pos + n; ++i)
        {
            long double x = input[i];
            for (int k = 0; k < 2; ++k)
            {
                const double* q = c + 5 * k;
                const long double y = q[0] * x + z[2 * k];
                // The first value is updated from the second before the second is replaced;
                // swapping these lines would feed the new value in one sample early.
                z[2 * k] = q[1] * x - q[3] * y + z[2 * k + 1];
                z[2 * k + 1] = q[2] * x - q[4] * y;
                x = y;
            }
            ref[i] = x;
        }
    }
    double err = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
        err = std::max (err, double (std::fabs ((long double) ys[i] - ref[i])));
    EXPECT_LT (err, 1e-12);
    // The paired results must match the single filter exactly, while that filter only has to stay
    // within rounding of the long double reference.
    EXPECT_EQ (ys, yl);
    EXPECT_EQ (ys, yr);
}

TEST (vCVN_biquad, ProcessSampleRunsTheRecursion)
{
    vCVN_biquad::Scalar<double> s (1);
    // b0 = 1 and the rest 0, so each output is its input, with no memory involved.
    const double identity[5] = { 1, 0, 0, 0, 0 };
    s.setSections (1, identity);
    for (double x : { 0.5, -1.0, 3.0 })
        EXPECT_EQ (s.processSample (x), x);

    // Output is the mean of the current and previous input. From cleared memory, 2 gives (2 + 0) /
    // 2 = 1, then 4 gives (4 + 2) / 2 = 3, then -4 gives (-4 + 4) / 2 = 0.
    const double average[5] = { 0.5, 0.5, 0, 0, 0 };
    s.setSections (1, average);
    s.reset();
    EXPECT_EQ (s.processSample (2.0), 1.0);
    EXPECT_EQ (s.processSample (4.0), 3.0);
    EXPECT_EQ (s.processSample (-4.0), 0.0);

    // Sample by sample equals the block path.
    const auto c = design (0, 2500.0, 4.0);
    vCVN_biquad::Scalar<double> bySample (2);
    vCVN_biquad::Vectorized<double> byBlock (2);
    bySample.setSections (2, c.data());
    byBlock.setSections (2, c.data());
    auto x = noise (256);
    auto y = x;
    byBlock.process (y.data(), 256);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (bySample.processSample (x[i]), y[i], 1e-12);
}

TEST (vCVN_biquad, DroppingASectionClearsOnlyItsState)
{
    const auto c = design (0, 1000.0, 4.0);
    for (bool vectorized : { false, true })
    {
        // Held through the base type, so the same steps run against both implementations.
        std::unique_ptr<vCVN_biquad::Biquad<double>> f;
        if (vectorized)
            f = std::make_unique<vCVN_biquad::Vectorized<double>> (2);
        else
            f = std::make_unique<vCVN_biquad::Biquad<double>> (2);

        f->setSections (2, c.data());
        auto x = noise (100);
        f->process (x.data(), 100);
        double before[4], after[4];
        f->getState (before);
        // The second section must hold something by now, or finding zeros there later would prove
        // nothing.
        ASSERT_NE (before[2], 0.0);

        // Going down to one section leaves the first section's two values untouched.
        f->setSections (1, c.data());
        f->getState (after);
        EXPECT_EQ (after[0], before[0]);
        EXPECT_EQ (after[1], before[1]);

        // Bringing the second section back shows that its memory was cleared when it was dropped:
        // it starts from zero and doesn't resume its old state.
        f->setSections (2, c.data());
        f->getState (after);
        EXPECT_EQ (after[0], before[0]);
        EXPECT_EQ (after[2], 0.0);
        EXPECT_EQ (after[3], 0.0);
    }
}

TEST (vCVN_biquad, NewCoefficientsOnARunningFilterKeepItsMemory)
{
    const auto a = design (0, 1000.0, 2.0);
    const auto b = design (0, 3000.0, 2.0);
    vCVN_biquad::Vectorized<double> v (1);
    vCVN_biquad::Scalar<double> s (1);
    v.setSections (1, a.data());
    s.setSections (1, a.data());

    auto x = noise (400);
    auto y = x;
    v.process (y.data(), 200);
    // The change falls between samples 199 and 200, the same place where the sample loop below
    // switches s.
    v.setSections (1, b.data());
    v.process (y.data() + 200, 200);

    for (size_t i = 0; i < 400; ++i)
    {
        if (i == 200)
            s.setSections (1, b.data());
        EXPECT_NEAR (s.processSample (x[i]), y[i], 1e-12) << i;
    }
}

TEST (vCVN_biquad, CopiesAndStateHandOverContinueTheFilter)
{
    const auto c = design (1, 200.0, 3.0);
    vCVN_biquad::Scalar<double> s (2);
    s.setSections (2, c.data());
    auto x = noise (300);
    for (size_t i = 0; i < 150; ++i)
        s.processSample (x[i]);

    vCVN_biquad::Vectorized<double> v (2);
    v.setSections (2, c.data());
    // The sections were set separately above; this brings in the memory s built up over its first
    // 150 samples, so v can go on from there.
    v.copyStateFrom (s);

    vCVN_biquad::Vectorized<double> copy (v);
    // Built for a single section on purpose: the assignment has to make it work with the two
    // sections of v.
    vCVN_biquad::Vectorized<double> assigned (1);
    assigned = v;

    // The second half of the input, copied before processing because process writes over its
    // buffer.
    auto yv = std::vector<double> (x.begin() + 150, x.end());
    auto yc = yv, ya = yv;
    v.process (yv.data(), 150);
    copy.process (yc.data(), 150);
    assigned.process (ya.data(), 150);
    for (size_t i = 0; i < 150; ++i)
    {
        // s never stopped, so its next 150 samples show what an uninterrupted filter would give.
        const double want = s.processSample (x[150 + i]);
        EXPECT_NEAR (yv[i], want, 1e-12);
        EXPECT_NEAR (yc[i], want, 1e-12);
        EXPECT_NEAR (ya[i], want, 1e-12);
    }

    v.reset();
    double state[4];
    v.getState (state);
    for (double st : state)
        EXPECT_EQ (st, 0.0);
}

TEST (vCVN_biquad, TwoChannelsInOnePassAreEachChannelOnItsOwn)
{
    // Equal section counts run in one pass, bit for bit as one by one, across a design
    // change that keeps the memory; unequal counts and float cascades go one by one.
    struct Case
    {
        std::vector<double> first, second, change;
    };
    // By section count the pairs are 1 and 1, 4 and 4, then 2 and 1. In the last case the change
    // takes the second filter from 1 to 3, so its counts differ before and after.
    const Case cases[] = { { design (0, 1000.0, 2.0), design (0, 1000.0, 2.0), design (0, 3000.0, 2.0) },
                           { design (0, 500.0, 8.0), design (1, 800.0, 8.0), design (1, 900.0, 8.0) },
                           { design (0, 500.0, 4.0), design (1, 800.0, 2.0), design (1, 900.0, 6.0) } };
    for (const auto& c : cases)
    {
        const auto sections = [] (const std::vector<double>& d) { return uint32_t (d.size() / 5); };
        vCVN_biquad::Vectorized<double> pa (8), pb (8), sa (8), sb (8);
        pa.setSections (sections (c.first), c.first.data());
        sa.setSections (sections (c.first), c.first.data());
        pb.setSections (sections (c.second), c.second.data());
        sb.setSections (sections (c.second), c.second.data());

        auto xa = noise (700, 5), xb = noise (700, 6);
        auto ya = xa, yb = xb;
        for (size_t pos = 0; pos < 700; pos += 100)
        {
            if (pos == 300)
            {
                // Only the second filter of the pair changes, along with its separately run twin;
                // the first carries on with its old design.
                pb.setSections (sections (c.change), c.change.data());
                sb.setSections (sections (c.change), c.change.data());
            }
            vCVN_biquad::processPair (pa, xa.data() + pos, pb, xb.data() + pos, 100);
            sa.process (ya.data() + pos, 100);
            sb.process (yb.data() + pos, 100);
        }
        EXPECT_EQ (xa, ya);
        EXPECT_EQ (xb, yb);
        // Sixteen values: two for each of the eight sections a filter has room for. Comparing
        // memory as well as output catches a difference that would only be heard in a later block.
        std::vector<double> s1 (16), s2 (16);
        pb.getState (s1.data());
        sb.getState (s2.data());
        EXPECT_EQ (s1, s2);
    }

    vCVN_biquad::Vectorized<float> fa (1), fb (1), ga (1), gb (1);
    const auto d = design (0, 1000.0, 2.0);
    for (auto* f : { &fa, &fb, &ga, &gb })
        f->setSections (1, d.data());
    std::vector<float> a (64, 0.5f), b (64, -0.25f), a2 = a, b2 = b;
    vCVN_biquad::processPair (fa, a.data(), fb, b.data(), 64);
    ga.process (a2.data(), 64);
    gb.process (b2.data(), 64);
    EXPECT_EQ (a, a2);
    EXPECT_EQ (b, b2);
}

TEST_P (vCVN_biquadEveryVariant, FourCascadesInOnePassAreEachOnItsOwn)
{
    // Under each kernel set (fused and separate roundings): equal section counts (1, 2, 3
    // and 8 sections) across a design change that keeps the memory, unequal counts, an
    // inactive cascade, block lengths that leave every tail.
    const auto variant = GetParam();

    using Designs = std::vector<std::vector<double>>;
    struct Case
    {
        Designs first, change;
    };
    // Section counts for the four cascades: all 1, before and after; again all 1, with different
    // orders mixed; all 2, then all 3; all 8, then 2, 3, 0 and 1. The empty design in the last
    // change is the inactive cascade.
    const Case cases[] = {
        { { design (1, 40.0, 1.0), design (1, 40.0, 1.0), design (1, 40.0, 1.0, 0.7, 1.75), design (1, 88.0, 1.0) },
          { design (1, 60.0, 1.0), design (1, 60.0, 1.0), design (1, 18.0, 1.0), design (1, 88.0, 1.0) } },
        { { design (1, 300.0, 2.0), design (1, 300.0, 2.0), design (1, 300.0, 1.0), design (1, 300.0, 1.0) },
          { design (1, 300.0, 2.0), design (1, 300.0, 2.0), design (1, 300.0, 2.0), design (1, 300.0, 2.0) } },
        { { design (0, 5000.0, 4.0), design (1, 80.0, 4.0), design (0, 900.0, 4.0), design (1, 200.0, 3.0) },
          { design (0, 5000.0, 6.0), design (1, 80.0, 6.0), design (0, 900.0, 6.0), design (1, 200.0, 5.0) } },
        { { design (0, 2000.0, 16.0), design (0, 2100.0, 16.0), design (1, 70.0, 16.0), design (1, 90.0, 16.0) },
          { design (0, 2000.0, 4.0), design (0, 2100.0, 6.0), {}, design (1, 90.0, 2.0) } },
    };
    const auto sections = [] (const std::vector<double>& d) { return uint32_t (d.size() / 5); };
    {
        // The filters below are built, run and destroyed inside this scope, so none of them
        // outlives the override.
        CVNScopedSIMDOverride use (variant);
        for (const auto& c : cases)
        {
            std::vector<std::unique_ptr<vCVN_biquad::Vectorized<double>>> quad, single;
            std::vector<std::vector<double>> x, y;
            for (int k = 0; k < 4; ++k)
            {
                quad.push_back (std::make_unique<vCVN_biquad::Vectorized<double>> (8));
                single.push_back (std::make_unique<vCVN_biquad::Vectorized<double>> (8));
                quad[size_t (k)]->setSections (sections (c.first[size_t (k)]), c.first[size_t (k)].data());
                single[size_t (k)]->setSections (sections (c.first[size_t (k)]), c.first[size_t (k)].data());
                x.push_back (noise (2000, unsigned (11 + k)));
                y.push_back (x.back());
            }
            vCVN_biquad::Vectorized<double>* filters[4] = { quad[0].get(), quad[1].get(), quad[2].get(), quad[3].get() };
            size_t pos = 0;
            for (int block = 0; pos < 2000; ++block)
            {
                // Lengths run through 1, 38, 75, 112, 18 and so on, always between 1 and 131, with
                // the last one cut to what remains of the 2000 samples.
                const auto n = uint32_t (std::min<size_t> (size_t (1 + (block * 37) % 131), 2000 - pos));
                // Reached at sample 751, so both designs process a good part of the signal. Both
                // sets of filters change at the same sample, or their outputs couldn't match.
                if (block == 12)
                    for (int k = 0; k < 4; ++k)
                        for (auto* f : { quad[size_t (k)].get(), single[size_t (k)].get() })
                            f->setSections (sections (c.change[size_t (k)]), c.change[size_t (k)].data());
                // Rebuilt for each block, since the pointers must advance with pos.
                double* data[4] = { x[0].data() + pos, x[1].data() + pos, x[2].data() + pos, x[3].data() + pos };
                vCVN_biquad::processQuad (filters, data, n);
                for (int k = 0; k < 4; ++k)
                    single[size_t (k)]->process (y[size_t (k)].data() + pos, n);
                pos += n;
            }
            for (int k = 0; k < 4; ++k)
            {
                // Equality is exact because both sides are to round in the same way under the same
                // kernel set; a tolerance would hide a pass that mixes fused and separate
                // rounding.
                ASSERT_EQ (x[size_t (k)], y[size_t (k)]) << getSIMDVariantName (variant) << " cascade " << k;
                std::vector<double> s1 (16), s2 (16);
                quad[size_t (k)]->getState (s1.data());
                single[size_t (k)]->getState (s2.data());
                ASSERT_EQ (s1, s2);
            }
        }
    }

    // The cascades filter: the first case's outputs follow a direct form reference.
    vCVN_biquad::Vectorized<double> a (1), b (1), cc (1), d (1);
    const auto hp = design (1, 40.0, 1.0);
    for (auto* f : { &a, &b, &cc, &d })
        f->setSections (1, hp.data());
    vCVN_biquad::Vectorized<double>* four[4] = { &a, &b, &cc, &d };
    std::vector<std::vector<double>> x;
    for (int k = 0; k < 4; ++k)
        x.push_back (noise (515, unsigned (30 + k)));
    // A copy of the input, as processQuad writes its output over x.
    const auto input = x;
    double* data[4] = { x[0].data(), x[1].data(), x[2].data(), x[3].data() };
    // 515 = 4 * 128 + 3, so a kernel working in steps of two, four or eight samples has a
    // remainder to finish.
    vCVN_biquad::processQuad (four, data, 515);
    for (int k = 0; k < 4; ++k)
    {
        // A new reference for each cascade, so no memory leaks from one channel's check into the
        // next.
        DirectFormI ref (hp);
        for (size_t i = 0; i < 515; ++i)
            ASSERT_NEAR (x[size_t (k)][i], ref (input[size_t (k)][i]), 1e-12);
    }
}

TEST_P (vCVN_biquadEveryVariant, TwoGroupsOfFourInOnePassAreEachOnItsOwn)
{
    // Both groups of one section count (one pass), then groups of different counts (one
    // group at a time), under each kernel set.
    const auto variant = GetParam();
    const auto sections = [] (const std::vector<double>& d) { return uint32_t (d.size() / 5); };
    // The first four are of order 1 and the last four of order 2, yet all have one section, which
    // is what lets the two groups go together.
    const std::vector<std::vector<double>> one = { design (1, 30.0, 1.0), design (1, 50.0, 1.0), design (1, 70.0, 1.0), design (1, 90.0, 1.0),
                                                   design (1, 18.0, 2.0), design (1, 88.0, 2.0), design (1, 40.0, 2.0, 0.7, 1.2), design (1, 60.0, 2.0) };
    auto mixed = one;
    // Only the second group is replaced, by order 4 designs of two sections each, so the groups
    // now differ while each stays uniform within itself.
    for (size_t k = 4; k < 8; ++k)
        mixed[k] = design (0, 3000.0 + 100.0 * double (k), 4.0);
    {
        CVNScopedSIMDOverride use (variant);
        // The cast gives both list entries the same type: one is const and mixed is not, and a
        // braced list in a range-for needs a single element type.
        for (const std::vector<std::vector<double>>* designs : { &one, static_cast<const std::vector<std::vector<double>>*> (&mixed) })
        {
            std::vector<std::unique_ptr<vCVN_biquad::Vectorized<double>>> eight, single;
            std::vector<std::vector<double>> x, y;
            vCVN_biquad::Vectorized<double>* filters[8];
            for (size_t k = 0; k < 8; ++k)
            {
                eight.push_back (std::make_unique<vCVN_biquad::Vectorized<double>> (2));
                single.push_back (std::make_unique<vCVN_biquad::Vectorized<double>> (2));
                eight[k]->setSections (sections ((*designs)[k]), (*designs)[k].data());
                single[k]->setSections (sections ((*designs)[k]), (*designs)[k].data());
                filters[k] = eight[k].get();
                x.push_back (noise (1500, unsigned (40 + k)));
                y.push_back (x.back());
            }
            size_t pos = 0;
            for (int block = 0; pos < 1500; ++block)
            {
                // Lengths of 1, 54, 107, 9 and so on, up to 151, with the last one cut to fit the
                // 1500 samples.
                const auto n = uint32_t (std::min<size_t> (size_t (1 + (block * 53) % 151), 1500 - pos));
                double* data[8];
                for (size_t k = 0; k < 8; ++k)
                {
                    data[k] = x[k].data() + pos;
                    // Works on y, a separate copy of the input, so it can run before the joint
                    // pass without disturbing it.
                    single[k]->process (y[k].data() + pos, n);
                }
                // The 2 counts groups of four, matching the eight filters and eight data pointers.
                vCVN_biquad::processQuads (filters, data, 2, n);
                pos += n;
            }
            for (size_t k = 0; k < 8; ++k)
                ASSERT_EQ (x[k], y[k]) << getSIMDVariantName (variant) << " cascade " << k;
        }
    }
}

// Supplies the variants to the parameterised tests above; a TEST_P suite has no cases to run until
// it is instantiated.
CVN_TEST_EVERY_VARIANT (vCVN_biquadEveryVariant);

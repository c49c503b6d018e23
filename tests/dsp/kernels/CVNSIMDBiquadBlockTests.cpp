// The block recursion of the double biquad cascade (biquadCascadeBlockDouble and its pair
// form) against a direct form I reference in long double, in every variant: the filters
// the products run at every rate they run at, random and edge coefficient sets, every
// length to 4096, streams split at random, impulses, DC, full-scale noise, and a long run.
//
// Error bound. Every rounding in the block recursion is at most eps times the magnitude
// of what it rounds, and each step sums at most 12 terms. A rounding in an output sample
// stays in that sample; a rounding in the carried state reaches every later output through
// the section's response to its state, whose absolute sum over time bounds the total for
// any number of blocks. Every term is bounded by M, the largest magnitude of the section's
// input, output and state, times the absolute sums of the section's responses to input
// and to state. So a section adds at most K eps kappa M, kappa = 1 + sum |h| + sum |g1|
// + sum |g2| over the impulse and unit-state responses, and the sections after it pass
// that on with at most their absolute impulse-response sum. K = 32 covers the term count
// with room for the reference's own rounding.

#include "KernelTestSupport.h"

#include "dsp/library/CVNBiquadDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

using namespace corvane::test;

class CVNSIMDBiquadBlock : public corvane::test::EveryVariant {};

namespace
{
    using Coefficients = std::vector<double>; // b0 b1 b2 a0 a1 a2 per section, a0 = 1

    struct Filter
    {
        std::string name;
        Coefficients c;
        uint32_t sections() const { return uint32_t (c.size() / 6); }
    };

    Filter designed (const std::string& name, double rate, int type, double frequency, double q, double order, double gainDb = 0.0)
    {
        std::vector<CVNBiquadSection> s (8);
        s.resize (designBiquadSections (s.data(), rate, frequency, gainDb, q, order, type, false));
        Filter f { name + " @" + std::to_string (int (rate)), {} };
        for (const auto& x : s)
            f.c.insert (f.c.end(), { x.b0 / x.a0, x.b1 / x.a0, x.b2 / x.a0, 1.0, x.a1 / x.a0, x.a2 / x.a0 });
        return f;
    }

    // The filters the products run (the tape compander's level and gain filters, the RMS
    // detectors' pre-filter, the feedback high- and low-pass at their extremes, the wobble's
    // resonant smoothing at its slowest and fastest, the tape stage's high-pass at its
    // highest order) at the base rates and their doubled quality rates, and a sharp peak.
    std::vector<Filter> productFilters()
    {
        std::vector<Filter> f;
        for (double rate : { 44100.0, 48000.0, 96000.0, 88200.0, 192000.0 })
        {
            f.push_back (designed ("160 Hz Butterworth HP", rate, CVNBiquadButterworthHighPass, 160.0, 0.0, 1.0));
            f.push_back (designed ("1 kHz LR LP", rate, CVNBiquadLinkwitzRileyLowPass, 1000.0, 0.0, 2.0));
            f.push_back (designed ("500 Hz Butterworth HP", rate, CVNBiquadButterworthHighPass, 500.0, 0.0, 1.0));
            for (double corner : { 20.0, 20000.0 })
            {
                f.push_back (designed ("HP " + std::to_string (int (corner)), rate, CVNBiquadHighPass, corner, 0.7071067811865476, 0.0));
                f.push_back (designed ("LP " + std::to_string (int (corner)), rate, CVNBiquadLowPass, corner, 0.7071067811865476, 0.0));
            }
            if (rate == 48000.0) // its responses take long to sum
                f.push_back (designed ("wobble 0.55 Hz", rate, CVNBiquadLowPass, 0.55, 10.0, 2.0));
            f.push_back (designed ("wobble 13.7 Hz", rate, CVNBiquadLowPass, 13.7, 2.37, 2.0));
            f.push_back (designed ("Butterworth HP order 8", rate, CVNBiquadButterworthHighPass, 30.0, 0.0, 8.0));
            f.push_back (designed ("peak Q 40", rate, CVNBiquadPeaking, 3000.0, 40.0, 0.0, 12.0));
        }
        return f;
    }

    // Random stable sections (poles anywhere inside radius 0.999, any zeros), and edges:
    // identity, a pure gain, silence, a first-order section, an FIR section, a double real
    // pole near 1, a pole pair near Nyquist.
    std::vector<Filter> otherFilters()
    {
        std::vector<Filter> f;
        std::mt19937 rng (7);
        std::uniform_real_distribution<double> u (0.0, 1.0);
        for (int k = 0; k < 12; ++k)
        {
            Filter r { "random " + std::to_string (k), {} };
            const uint32_t sections = 1 + uint32_t (k % 3);
            for (uint32_t s = 0; s < sections; ++s)
            {
                const double radius = 0.999 * std::sqrt (u (rng)), angle = 3.14159 * u (rng);
                r.c.insert (r.c.end(), { 2 * u (rng) - 1, 4 * u (rng) - 2, 2 * u (rng) - 1, 1.0, -2 * radius * std::cos (angle), radius * radius });
            }
            f.push_back (r);
        }
        f.push_back ({ "identity", { 1, 0, 0, 1, 0, 0 } });
        f.push_back ({ "gain", { -3, 0, 0, 1, 0, 0 } });
        f.push_back ({ "silence", { 0, 0, 0, 1, 0, 0 } });
        f.push_back ({ "first order", { 0.2, 0.2, 0, 1, -0.6, 0 } });
        f.push_back ({ "FIR", { 0.25, 0.5, 0.25, 1, 0, 0 } });
        f.push_back ({ "double pole 0.999", { 1e-6, 2e-6, 1e-6, 1, -1.998, 0.998001 } });
        f.push_back ({ "near Nyquist", { 1, 2, 1, 1, 1.99, 0.995 } });
        return f;
    }

    // Direct form I in long double, the cascade section by section.
    struct Reference
    {
        explicit Reference (const Coefficients& coefficients) : c (coefficients), m (c.size() / 6 * 4, 0.0L), peak (c.size() / 6, 0.0L) {}

        double operator() (double in)
        {
            long double x = in;
            for (size_t s = 0; s < c.size() / 6; ++s)
            {
                const double* k = c.data() + 6 * s;
                long double* h = m.data() + 4 * s;
                const long double y = k[0] * x + k[1] * h[0] + k[2] * h[1] - k[4] * h[2] - k[5] * h[3];
                // The transposed form's state after this sample, for the magnitude bound.
                const long double z2 = k[2] * x - k[5] * y, z1 = k[1] * x - k[4] * y + k[2] * h[0] - k[5] * h[2];
                peak[s] = std::max ({ peak[s], std::fabs (x), std::fabs (y), std::fabs (z1), std::fabs (z2) });
                h[1] = h[0]; h[0] = x; h[3] = h[2]; h[2] = y;
                x = y;
            }
            return double (x);
        }

        Coefficients c;
        std::vector<long double> m, peak;
    };

    // Absolute sums of one section's impulse response and of its responses to unit states,
    // until they have decayed to 1e-13 of the sums (at most 2^24 samples).
    struct Sums
    {
        long double impulse = 0, state = 0;
    };

    Sums responseSums (const double* k)
    {
        // The free responses (no input) from the state the impulse leaves and from the two
        // unit states, side by side.
        const long double b0 = k[0];
        long double z1[3] = { k[1] - k[4] * b0, 1, 0 }, z2[3] = { k[2] - k[5] * b0, 0, 1 };
        long double total[3] = { std::fabs (b0), 0, 0 }, envelope = 0;
        for (int n = 0; n < (1 << 24); ++n)
        {
            long double largest = 0;
            for (int r = 0; r < 3; ++r)
            {
                const long double y = z1[r];
                z1[r] = z2[r] - k[4] * y;
                z2[r] = -k[5] * y;
                total[r] += std::fabs (y);
                largest = std::max (largest, std::fabs (y));
            }
            envelope = std::max (envelope * 0.9995L, largest);
            if (n > 64 && (n & 1023) == 0 && envelope < 1e-13L * (total[0] + total[1] + total[2]))
                break;
        }
        return { total[0], total[1] + total[2] };
    }

    const std::vector<Sums>& sumsOf (const Coefficients& c)
    {
        static std::map<Coefficients, std::vector<Sums>> cache;
        auto& sums = cache[c];
        if (sums.empty())
            for (size_t s = 0; s < c.size() / 6; ++s)
                sums.push_back (responseSums (c.data() + 6 * s));
        return sums;
    }

    // K eps kappa M over the cascade, as the header explains.
    double errorBound (const Filter& f, const Reference& r)
    {
        const uint32_t n = f.sections();
        const auto& sums = sumsOf (f.c);
        long double bound = 0;
        for (uint32_t s = 0; s < n; ++s)
        {
            long double after = 1;
            for (uint32_t t = s + 1; t < n; ++t)
                after *= sums[t].impulse;
            bound += (1 + sums[s].impulse + sums[s].state) * r.peak[s] * after;
        }
        return double (32 * std::numeric_limits<double>::epsilon() * bound) + std::numeric_limits<double>::denorm_min();
    }

    enum class Signal { impulse, dc, noise, sine };

    std::vector<double> signal (Signal kind, int n, uint32_t seed)
    {
        std::vector<double> x (size_t (n), 0.0);
        switch (kind)
        {
            case Signal::impulse: if (n > 0) x[0] = 1.0; break;
            case Signal::dc: std::fill (x.begin(), x.end(), 1.0); break;
            case Signal::noise: fillUniform (x.data(), n, -1, 1, seed); break;
            case Signal::sine:
                for (int i = 0; i < n; ++i)
                    x[size_t (i)] = std::sin (0.0654 * i);
                break;
        }
        return x;
    }

    std::vector<double> blockFormOf (const Filter& f)
    {
        std::vector<double> form (biquadBlockFormDoubles * f.sections());
        prepareBiquadBlockForm (f.c.data(), f.sections(), form.data());
        return form;
    }

    struct Outcome
    {
        double worst = 0, bound = 0;
    };

    // Runs input through the block kernel in calls of the given lengths (cycled) and
    // compares with the reference.
    Outcome runSplit (const CVNSIMD& k, const Filter& f, const std::vector<double>& input, const std::vector<uint32_t>& lengths)
    {
        const auto form = blockFormOf (f);
        std::vector<double> state (2 * f.sections(), 0.0), out = input;
        size_t pos = 0;
        for (size_t b = 0; pos < out.size(); ++b)
        {
            const auto n = uint32_t (std::min<size_t> (lengths[b % lengths.size()], out.size() - pos));
            k.biquadCascadeBlockDouble (out.data() + pos, n, form.data(), state.data(), f.sections());
            pos += n;
        }
        Reference ref (f.c);
        Outcome o;
        for (size_t i = 0; i < input.size(); ++i)
            o.worst = std::max (o.worst, std::fabs (out[i] - ref (input[i])));
        o.bound = errorBound (f, ref);
        return o;
    }

    std::vector<Filter> allFilters()
    {
        auto f = productFilters();
        const auto o = otherFilters();
        f.insert (f.end(), o.begin(), o.end());
        return f;
    }
}

TEST_P (CVNSIMDBiquadBlock, FollowsTheDirectFormReferenceWithinItsBound)
{
    const auto filters = allFilters();
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    for (const auto& f : filters)
        for (auto kind : { Signal::impulse, Signal::dc, Signal::noise, Signal::sine })
        {
            const auto input = signal (kind, 2048, 5);
            const auto o = runSplit (k, f, input, { 2048 });
            ASSERT_LE (o.worst, o.bound) << getSIMDVariantName (variant) << " " << f.name << " signal " << int (kind);
        }
}

TEST_P (CVNSIMDBiquadBlock, StaysWithinTheBoundOfTheSampleLoop)
{
    // The bound is no looser than what the sample loop itself needs on the same cases:
    // checked here so that a bound that hides a real fault would show.
    const auto filters = productFilters();
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    double worstRatio = 0, worstLoopRatio = 0;
    for (const auto& f : filters)
    {
        const auto input = signal (Signal::noise, 4096, 9);
        const auto o = runSplit (k, f, input, { 4096 });
        std::vector<double> loop = input, state (2 * f.sections(), 0.0);
        k.biquadCascadeDouble (loop.data(), uint32_t (loop.size()), f.c.data(), state.data(), f.sections());
        Reference ref (f.c);
        double loopWorst = 0;
        for (size_t i = 0; i < input.size(); ++i)
            loopWorst = std::max (loopWorst, std::fabs (loop[i] - ref (input[i])));
        worstRatio = std::max (worstRatio, o.worst / o.bound);
        worstLoopRatio = std::max (worstLoopRatio, loopWorst / o.bound);
    }
    // Both use a small part of the bound; the block form no more than a few times the loop's.
    EXPECT_LT (worstRatio, 0.25) << getSIMDVariantName (variant);
    EXPECT_LT (worstRatio, 8 * worstLoopRatio + 1e-3) << getSIMDVariantName (variant);
}

TEST_P (CVNSIMDBiquadBlock, EveryLengthAndEverySplitHandsTheStateOver)
{
    const Filter filters[] = { designed ("1 kHz LR LP", 48000.0, CVNBiquadLinkwitzRileyLowPass, 1000.0, 0.0, 2.0),
                               designed ("HP 20", 192000.0, CVNBiquadHighPass, 20.0, 0.7071067811865476, 0.0),
                               designed ("Butterworth LP order 6", 96000.0, CVNBiquadButterworthLowPass, 5000.0, 0.0, 6.0),
                               otherFilters()[4] };
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    for (const auto& f : filters)
    {
        const auto input = signal (Signal::noise, 4096, 21);
        // One call of each length from the start of the stream.
        std::vector<uint32_t> lengths;
        for (uint32_t n = 1; n <= 80; ++n)
            lengths.push_back (n);
        for (uint32_t n : { 127u, 128u, 129u, 511u, 512u, 513u, 1023u, 2047u, 4095u, 4096u })
            lengths.push_back (n);
        for (uint32_t n : lengths)
        {
            const std::vector<double> head (input.begin(), input.begin() + n);
            const auto o = runSplit (k, f, head, { n });
            ASSERT_LE (o.worst, o.bound) << getSIMDVariantName (variant) << " " << f.name << " n=" << n;
        }
        // The stream in random call lengths (many shorter than a vector, many odd).
        std::mt19937 rng (3);
        std::vector<uint32_t> random (200);
        for (auto& n : random)
            n = 1 + rng() % (rng() % 4 == 0 ? 300 : 12);
        const auto o = runSplit (k, f, input, random);
        ASSERT_LE (o.worst, o.bound) << getSIMDVariantName (variant) << " " << f.name << " random split";
    }
}

TEST_P (CVNSIMDBiquadBlock, ShortCallsAndTailsAreTheSampleLoop)
{
    // Fewer samples than a vector run the sample loop bit for bit, and so does the SSE4.1
    // kernel set at any length, from a running state.
    const auto f = designed ("1 kHz LR LP", 48000.0, CVNBiquadLinkwitzRileyLowPass, 1000.0, 0.0, 2.0);
    const auto g = designed ("Butterworth LP order 6", 96000.0, CVNBiquadButterworthLowPass, 5000.0, 0.0, 6.0);
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    for (const Filter* filter : { &f, &g })
    {
        const auto form = blockFormOf (*filter);
        // Blocks of 4 samples in the 4-wide sets, of 6 in the 8-wide one.
        const uint32_t blockLength = k.getDoublesPerVector() == 8 ? 6u : uint32_t (k.getDoublesPerVector());
        const uint32_t shortest = variant == CVNSIMDVariant::SSE41 ? 300u : blockLength - 1u;
        for (uint32_t n = 1; n <= shortest; n += (n < 16 ? 1 : 37))
        {
            auto a = signal (Signal::noise, int (n), n), b = a;
            std::vector<double> za (2 * filter->sections()), zb (za.size());
            for (size_t i = 0; i < za.size(); ++i)
                za[i] = zb[i] = 0.01 * double (i + 1);
            k.biquadCascadeBlockDouble (a.data(), n, form.data(), za.data(), filter->sections());
            k.biquadCascadeDouble (b.data(), n, filter->c.data(), zb.data(), filter->sections());
            ASSERT_EQ (a, b) << getSIMDVariantName (variant) << " n=" << n;
            ASSERT_EQ (za, zb) << getSIMDVariantName (variant) << " n=" << n;
        }
    }
}

TEST_P (CVNSIMDBiquadBlock, PairIsEachChannelOnItsOwn)
{
    // Different coefficients per channel, section counts 0 to 5, over calls that carry the
    // state; bit for bit as the single-channel kernel.
    const auto filters = otherFilters();
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    for (uint32_t sections = 0; sections <= 5; ++sections)
    {
        Filter fa { "a", {} }, fb { "b", {} };
        for (uint32_t s = 0; s < sections; ++s)
        {
            fa.c.insert (fa.c.end(), filters[s].c.begin(), filters[s].c.begin() + 6);
            fb.c.insert (fb.c.end(), filters[s + 5].c.begin(), filters[s + 5].c.begin() + 6);
        }
        const auto formA = blockFormOf (fa), formB = blockFormOf (fb);
        GuardedArray<double> pa (700, 1), pb (700, 3);
        fillUniform (pa.data(), 700, -1, 1, 1 + sections);
        fillUniform (pb.data(), 700, -1, 1, 20 + sections);
        std::vector<double> sa (pa.data(), pa.data() + 700), sb (pb.data(), pb.data() + 700);
        std::vector<double> zpa (2 * sections, 0.0), zpb = zpa, zsa = zpa, zsb = zpa;
        uint32_t pos = 0;
        for (uint32_t n : { 0u, 1u, 7u, 8u, 9u, 33u, 256u, 3u, 383u })
        {
            k.biquadCascadePairBlockDouble (pa.data() + pos, pb.data() + pos, n, formA.data(), formB.data(), zpa.data(), zpb.data(), sections);
            k.biquadCascadeBlockDouble (sa.data() + pos, n, formA.data(), zsa.data(), sections);
            k.biquadCascadeBlockDouble (sb.data() + pos, n, formB.data(), zsb.data(), sections);
            pos += n;
        }
        for (int i = 0; i < 700; ++i)
        {
            ASSERT_EQ (pa[i], sa[size_t (i)]) << getSIMDVariantName (variant) << " sections=" << sections << " i=" << i;
            ASSERT_EQ (pb[i], sb[size_t (i)]) << getSIMDVariantName (variant) << " sections=" << sections << " i=" << i;
        }
        ASSERT_EQ (zpa, zsa);
        ASSERT_EQ (zpb, zsb);
        ASSERT_TRUE (pa.guardsIntact() && pb.guardsIntact());
    }
}

TEST (CVNSIMDBiquadBlockActiveVariant, DoesNotDriftOverAMillionSamples)
{
    // The error stays within the same bound after 10^6 samples: the state recursion is
    // the filter's own (its transition over a block), so errors decay as the filter does.
    const Filter filters[] = { designed ("HP 20", 192000.0, CVNBiquadHighPass, 20.0, 0.7071067811865476, 0.0),
                               designed ("1 kHz LR LP", 48000.0, CVNBiquadLinkwitzRileyLowPass, 1000.0, 0.0, 2.0) };
    const auto variant = getActiveSIMDVariant();
    ASSERT_TRUE (variant.has_value());
    for (const auto& f : filters)
    {
        auto input = signal (Signal::noise, 1000000, 77);
        for (size_t i = 0; i < input.size(); i += 4)
            input[i] += 0.5; // a DC part on top of the noise
        const auto o = runSplit (getSIMDVariant (*variant), f, input, { 512, 511, 64, 1 });
        ASSERT_LE (o.worst, o.bound) << f.name;
    }
}

TEST (CVNSIMDBiquadBlockForm, HoldsTheResponses)
{
    // y = x + 0.25 x[-1] - 0.5 y[-1]: impulse response 1, -0.25, 0.125, ... exactly; a unit
    // z1 gives (-0.5)^n, a unit z2 gives 0, (-0.5)^(n-1); states decay by (-0.5)^4 and ^8.
    const double c[6] = { 1, 0.25, 0, 1, 0.5, 0 };
    std::vector<double> f (biquadBlockFormDoubles);
    prepareBiquadBlockForm (c, 1, f.data());
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ (f[size_t (j)], c[j]);
    const auto h = [] (int n) { return n < 0 ? 0.0 : n == 0 ? 1.0 : -0.25 * std::pow (-0.5, n - 1); };
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (f[size_t (32 + 8 * j + i)], h (i - j)) << "column " << j << " row " << i;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (f[size_t (16 + i)], std::pow (-0.5, i));
        EXPECT_EQ (f[size_t (24 + i)], i == 0 ? 0.0 : std::pow (-0.5, i - 1));
    }
    EXPECT_EQ (f[8], std::pow (-0.5, 4));
    EXPECT_EQ (f[9], std::pow (-0.5, 3));
    EXPECT_EQ (f[10], 0.0);
    EXPECT_EQ (f[11], 0.0);
    EXPECT_EQ (f[12], std::pow (-0.5, 8));
    EXPECT_EQ (f[13], std::pow (-0.5, 7));

    // The extended matrix of blocks of 6: six outputs, then z1 (the next output) and z2 (0).
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (f[size_t (96 + 8 * j + i)], i < 7 ? h (i - j) : 0.0) << "input column " << j << " row " << i;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (f[size_t (96 + 48 + i)], i < 7 ? std::pow (-0.5, i) : 0.0) << "z1 column row " << i;
        EXPECT_EQ (f[size_t (96 + 56 + i)], i == 0 || i == 7 ? 0.0 : std::pow (-0.5, i - 1)) << "z2 column row " << i;
    }
}

CVN_TEST_EVERY_VARIANT (CVNSIMDBiquadBlock);

/*
 * Checks the vector routines, in float and double, by running them on short arrays and comparing
 * the output with hand-worked values or with a plain scalar loop. Each test builds its own input
 * and output buffers and shares no state with the others, so they can run in any order. Within a
 * test, though, buffers are often reused from one call to the next, so the checks must follow
 * their call directly. Exact comparison is used where the result should match the scalar
 * expression bit for bit, and a tolerance where rounding may differ.
 */
#include "dsp/library/CVNSplitSpectrum.h"
#include "dsp/library/vCVN_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <random>
#include <limits>
#include <vector>

namespace
{
    // Each value is computed from its index rather than by repeated addition, so rounding error
    // does not build up along the array. n must not be negative, because it is cast to an unsigned
    // size.
    std::vector<double> ramp (int n, double start, double step)
    {
        std::vector<double> v (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            v[size_t (i)] = start + step * i;
        return v;
    }
}

TEST (vCVN_vector, IsZeroCountsNaNAsZero)
{
    // An odd length such as 19 is not a multiple of the usual vector widths, so leftover elements
    // at the end are covered too.
    std::vector<float> x (19, 0.0f);
    EXPECT_TRUE (vCVN_vIsZero (x.data(), 19));
    x[7] = std::numeric_limits<float>::quiet_NaN();
    x[8] = -0.0f;
    EXPECT_TRUE (vCVN_vIsZero (x.data(), 19));
    // The non-zero value sits in the last element, so a routine that skipped the tail would
    // wrongly report all zeros. It is also tiny, which rules out a test against a small tolerance.
    x[18] = -1e-30f;
    EXPECT_FALSE (vCVN_vIsZero (x.data(), 19));
    // An empty range counts as zero, and its pointer may be null.
    EXPECT_TRUE (vCVN_vIsZero (nullptr, 0));
}

TEST (vCVN_vector, SanitiseSilencesWhatIsNotFiniteOrBeyondTheLimitAndKeepsTheRest)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case { float in, out; };
    // The limit itself is kept: 1000 passes, while the next float above it becomes 0. The
    // subnormal 1e-40 must survive, so flushing small values to zero would fail here.
    const Case cases[] = { { 0.5f, 0.5f }, { -1000.0f, -1000.0f }, { 1000.0f, 1000.0f }, { std::nextafter (1000.0f, 2000.0f), 0.0f },
                           { -1.0e5f, 0.0f }, { 3.4e38f, 0.0f }, { nan, 0.0f }, { inf, 0.0f }, { -inf, 0.0f }, { 1.0e-40f, 1.0e-40f },
                           { -0.0f, -0.0f } };
    for (const auto& c : cases)
    {
        // Starting from 7, a value that appears in no case, shows that the output is written even
        // when the input passes unchanged.
        float y = 7.0f;
        // The return value is true when nothing had to be replaced. For NaN the comparison c.out
        // == c.in is false, which is the result wanted for a fault.
        EXPECT_EQ (vCVN_vSanitise (&c.in, 1000.0f, &y, 1), c.out == c.in) << c.in;
        // Comparing bits tells -0 from +0, which an ordinary float comparison treats as equal.
        EXPECT_EQ (std::bit_cast<uint32_t> (y), std::bit_cast<uint32_t> (c.out)) << c.in;
    }
    // In place, over a run: only the faults change.
    std::vector<float> x { 1.0f, nan, -2.0f, 5000.0f, 3.0f };
    EXPECT_FALSE (vCVN_vSanitise (x.data(), 1000.0f, x.data(), 5));
    EXPECT_EQ (x, (std::vector<float> { 1.0f, 0.0f, -2.0f, 0.0f, 3.0f }));
    // The second pass reads the array the first one cleaned in place, so it now finds no fault and
    // returns true.
    EXPECT_TRUE (vCVN_vSanitise (x.data(), 1000.0f, x.data(), 5));
}

TEST (vCVN_vector, IsFiniteFindsAnyNaNOrInfinity)
{
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        std::vector<double> d (33, 1.0e300);
        // 3e38 is close to the largest float, so adding up even two elements would overflow to
        // infinity. A check built on a plain sum would therefore reject this valid array.
        std::vector<float> f (33, 3.0e38f);
        EXPECT_TRUE (vCVN_vIsFinite (d.data(), 33));
        EXPECT_TRUE (vCVN_vIsFinite (f.data(), 33));
        // The fault goes in the last double and the first float, so both ends of a run are
        // covered.
        d[32] = bad;
        f[0] = float (bad);
        EXPECT_FALSE (vCVN_vIsFinite (d.data(), 33)) << bad;
        EXPECT_FALSE (vCVN_vIsFinite (f.data(), 33)) << bad;
    }
}

TEST (vCVN_vector, ArithmeticWrappers)
{
    const int n = 23;
    const auto x = ramp (n, -1.1, 0.1), y = ramp (n, 2.0, -0.07);
    std::vector<double> out (n);
    std::vector<float> xf (x.begin(), x.end()), yf (y.begin(), y.end()), outf (n);

    vCVN_vScaleOffset (x.data(), 3.0, -0.5, out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ (out[size_t (i)], x[size_t (i)] * 3.0 + -0.5);

    vCVN_vDivideByScalar (x.data(), 3.0, out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ (out[size_t (i)], x[size_t (i)] / 3.0);

    // The weight belongs to the first array: 0.25 takes a quarter of x and three quarters of y.
    vCVN_vLerpScalar (xf.data(), yf.data(), 0.25f, outf.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR (outf[size_t (i)], 0.25 * x[size_t (i)] + 0.75 * y[size_t (i)], 1e-6);

    vCVN_vOneMinus (x.data(), out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ (out[size_t (i)], 1.0 - x[size_t (i)]);

    vCVN_vMultiplyOneMinus (x.data(), y.data(), out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR (out[size_t (i)], x[size_t (i)] * (1.0 - y[size_t (i)]), 1e-15);
    // Output over the first input must give the same result as separate buffers, so no element may
    // be read after it has been overwritten.
    auto inPlace = x;
    vCVN_vMultiplyOneMinus (inPlace.data(), y.data(), inPlace.data(), n);
    EXPECT_EQ (inPlace, out);

    // The mapping is linear and does not clamp: the first input, -1.1, lies below the source range
    // and should give about -5, and the last, 1.1, about 105.
    vCVN_vMapRange (x.data(), -1.0, 1.0, out.data(), 0.0, 100.0, n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR (out[size_t (i)], (x[size_t (i)] + 1.0) * 50.0, 1e-12);

    std::vector<float> zero (3, 0.0f), negated (3);
    vCVN_vNegate (zero.data(), negated.data(), 3);
    EXPECT_FALSE (std::signbit (negated[0])); // 0 - (+0) is +0

    // 1.0 and 0.5 are exact in binary, so the comparison holds whether the ramp is made by
    // multiplying or by adding step after step.
    vCVN_vRamp (1.0f, 0.5f, outf.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ (outf[size_t (i)], 1.0f + 0.5f * float (i));
}

TEST (vCVN_vector, ClampingWrappers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> x { -3.0f, -1.0f, 0.25f, 1.0f, 2.0f, nan };
    std::vector<float> out (x.size());

    vCVN_vRuve (x.data(), -0.5f, 0.5f, out.data(), uint32_t (x.size()));
    EXPECT_EQ (out[0], -0.5f);
    EXPECT_EQ (out[2], 0.25f);
    EXPECT_EQ (out[4], 0.5f);

    vCVN_vHardRuve (x.data(), out.data(), uint32_t (x.size()));
    EXPECT_EQ (out[0], -1.0f);
    EXPECT_EQ (out[4], 1.0f);

    // The threshold is a lower bound: -1 is raised to 0, while 1 passes unchanged.
    vCVN_vThresholdLT (x.data(), 0.0f, out.data(), uint32_t (x.size()));
    EXPECT_EQ (out[1], 0.0f);
    EXPECT_EQ (out[3], 1.0f);

    vCVN_vClampAbove (x.data(), 0.5f, out.data(), uint32_t (x.size()));
    EXPECT_EQ (out[0], -3.0f);
    EXPECT_EQ (out[4], 0.5f);
    EXPECT_EQ (out[5], 0.5f); // NaN gives the bound
}

TEST (vCVN_vector, TranscendentalWrappers)
{
    const int n = 17;
    // The ramp runs from 0.1 to about 6.02 and stays positive, as the logarithm and the fractional
    // power below require.
    const auto x = ramp (n, 0.1, 0.37);
    std::vector<double> out (n);

    vCVN_vToDecibels (x.data(), out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR (out[size_t (i)], 20.0 * std::log10 (x[size_t (i)]), 1e-12);

    // This call depends on the decibels left in out by the previous one, and it converts them in
    // place. The round trip should return x.
    vCVN_vFromDecibels (out.data(), out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR (out[size_t (i)], x[size_t (i)], 1e-12);

    std::vector<float> xf (x.begin(), x.end()), outf (n);
    vCVN_vFromDecibels (xf.data(), outf.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR (outf[size_t (i)], std::pow (10.0, x[size_t (i)] / 20.0), 1e-5);

    vCVN_vPowScalar (x.data(), 2.5, out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR (out[size_t (i)], std::pow (x[size_t (i)], 2.5), 1e-12);

    // The first argument is the base, so the result is 2 to the power x.
    vCVN_vExpScaled (2.0, x.data(), out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR (out[size_t (i)], std::pow (2.0, x[size_t (i)]), 1e-12);

    const std::vector<double> values { 7.5, -7.5, 2.0, 0.0 };
    std::vector<double> rem (4);
    // The quotient is truncated towards zero: 7.5 is 3 times 2 plus 1.5, and -7.5 is -3 times 2
    // minus 1.5. A floored remainder would give 0.5 for the second.
    vCVN_vRemainder (values.data(), 2.0, rem.data(), 4);
    EXPECT_NEAR (rem[0], 1.5, 1e-15);
    EXPECT_NEAR (rem[1], -1.5, 1e-15); // keeps the sign of its argument
    EXPECT_NEAR (rem[2], 0.0, 1e-15);
}

TEST (vCVN_vector, SincIsOneAtZeroAndLeavesPiXInItsInput)
{
    std::vector<double> x { -1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 2.25 }, out (x.size());
    // The routine overwrites its input, so the expected values have to come from a copy taken
    // beforehand.
    const auto original = x;
    vCVN_vSinc (x.data(), out.data(), uint32_t (x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        // At zero, sin(px) / px would be 0 / 0. Both the output and the input element are expected
        // to become 1 there, so the input does not hold pi times x at that position.
        if (original[i] == 0.0)
        {
            EXPECT_EQ (out[i], 1.0);
            EXPECT_EQ (x[i], 1.0);
            continue;
        }
        const double px = 3.141592653589793 * original[i];
        EXPECT_NEAR (out[i], std::sin (px) / px, 1e-15);
        EXPECT_EQ (x[i], px);
    }
}

TEST (vCVN_vector, LoopsGatherCopyAndSum)
{
    const std::vector<float> table { 10, 11, 12, 13, 14 };
    const std::vector<float> idx { 4.9f, 0.0f, 2.5f };
    std::vector<float> out (3);
    // Indices are truncated, not rounded or interpolated: 4.9 reads entry 4, which is 14, and 2.5
    // reads entry 2, which is 12.
    vCVN_vGather (table.data(), idx.data(), out.data(), 3);
    EXPECT_EQ (out, (std::vector<float> { 14, 10, 12 }));

    const std::vector<double> src { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    std::vector<double> dst (9, 0.0);
    // Source positions 0, 3 and 6 go to destinations 0, 2 and 4. The positions between must stay
    // untouched, which the check on dst[1] confirms.
    vCVN_vCopyStrided (src.data(), 3, dst.data(), 2, 3);
    EXPECT_EQ (dst[0], 1.0);
    EXPECT_EQ (dst[2], 4.0);
    EXPECT_EQ (dst[4], 7.0);
    EXPECT_EQ (dst[1], 0.0);

    std::vector<double> sums (4);
    // Both inputs advance by two per output, so with the second pointer one element ahead the
    // pairs do not overlap: 1+2, 3+4, 5+6, 7+8.
    vCVN_vSumPairs (src.data(), src.data() + 1, sums.data(), 4);
    EXPECT_EQ (sums, (std::vector<double> { 3, 7, 11, 15 }));
}

TEST (vCVN_vector, ConvolveWithAnyStride)
{
    const int n = 21, m = 7;
    // The kernel has room for the widest stride, whose last tap is at index 6 * 3 = 18 of 21. The
    // input must supply n + m - 1 = 27 samples, whatever the stride.
    std::vector<float> x (n + m * 3), k (m * 3), out (n);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin (0.3f * float (i));
    for (size_t i = 0; i < k.size(); ++i) k[i] = 1.0f / float (i + 1);
    for (int stride : { 1, 2, 3 })
    {
        // The kernel is not reversed: output i sums x[i + j] times tap j, which is a correlation.
        // The stride applies to the kernel alone.
        vCVN_vConvolve (x.data(), k.data(), stride, out.data(), n, m);
        for (int i = 0; i < n; ++i)
        {
            double sum = 0;
            for (int j = 0; j < m; ++j)
                sum += double (x[size_t (i + j)]) * k[size_t (j * stride)];
            ASSERT_NEAR (out[size_t (i)], sum, 1e-5) << stride;
        }
    }
    // A stride of -1 from the last tap is a true convolution.
    vCVN_vConvolve (x.data(), k.data() + m - 1, -1, out.data(), n, m);
    double sum = 0;
    for (int j = 0; j < m; ++j)
        sum += double (x[size_t (j)]) * k[size_t (m - 1 - j)];
    EXPECT_NEAR (out[0], sum, 1e-5);
}

TEST (vCVN_vector, ComplexMacSumPackedPairFixesBinZero)
{
    float aRe[3] = { 2, 1, 0.5f }, aIm[3] = { 3, 2, -1 };
    float accRe[3] = {}, accIm[3] = {};
    // With the flag set, bin 0 holds two independent real values, so its parts multiply
    // separately: 2 * 2 = 4 and 3 * 3 = 9. The accumulators start at zero because products are
    // added to them.
    vCVN_vComplexMacSum (aRe, aIm, aRe, aIm, accRe, accIm, 3, true);
    EXPECT_EQ (accRe[0], 4.0f);
    EXPECT_EQ (accIm[0], 9.0f);
    EXPECT_EQ (accRe[1], 1.0f * 1 - 2.0f * 2); // bins above 0 are complex products
    EXPECT_EQ (accIm[1], 2.0f * 1 * 2);

    float plainRe[3] = {}, plainIm[3] = {};
    CVNSplitSpectrum a (aRe, aIm), acc (plainRe, plainIm);
    // Here bin 0 is an ordinary complex number, so squaring 2 + 3i gives -5 and 12 rather than the
    // packed 4 and 9. The results show up in plainRe and plainIm because acc works on those
    // arrays.
    a.multiplyAccumulate (a, acc, 3);
    EXPECT_EQ (plainRe[0], 2.0f * 2 - 3.0f * 3);
    EXPECT_EQ (plainIm[0], 2.0f * 3 * 2);

    float xRe[3] = { 1, 1, 1 }, xIm[3] = { 1, 0, 0 }, bRe[3] = { 5, 0, 0 }, bIm[3] = { 7, 0, 0 };
    float accARe[3] = {}, accAIm[3] = {}, accBRe[3] = {}, accBIm[3] = {};
    // One spectrum x is multiplied with both a and b, each into its own accumulator. No flag is
    // passed, yet bin 0 is treated as packed: a gives 2 and 3, where a complex product with 1 + i
    // would give -1 and 5.
    vCVN_vComplexMacSum (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, 3);
    EXPECT_EQ (accARe[0], 1.0f * 2);
    EXPECT_EQ (accAIm[0], 1.0f * 3);
    EXPECT_EQ (accBRe[0], 5.0f);
    EXPECT_EQ (accBIm[0], 7.0f);
    EXPECT_EQ (accARe[1], 1.0f);
}

TEST (vCVN_vector, TableLookupMapsTheInputRange)
{
    std::vector<float> table (vCVN_lookupTableSize);
    for (uint32_t i = 0; i < vCVN_lookupTableSize; ++i)
        table[i] = float (i) * 0.001f;
    const std::vector<float> x { 0.0f, -2.0f, 2.0f, 1.0f, 3.0f, -3.0f };
    std::vector<float> out (x.size());
    // Inputs from -2 to 2 map to table positions 0 to 4096, that is (x + 2) * 1024. So 0 lands on
    // 2048 and 1 on 3072, while 3 lands on 5120, 1024 steps past the end, and continues the last
    // slope.
    vCVN_vTableLookup (x.data(), -2.0f, 2.0f, 0.0f, 4096.0f, table.data(), out.data(), uint32_t (x.size()));
    EXPECT_EQ (out[0], table[2048]);
    EXPECT_EQ (out[1], table[0]);
    EXPECT_EQ (out[2], table[4096]);
    EXPECT_NEAR (out[3], table[3072], 1e-6);
    EXPECT_NEAR (out[4], 4096.0f * 0.001f + 1024.0f * 0.001f, 1e-4); // linear beyond the end
    EXPECT_NEAR (out[5], -1024.0f * 0.001f, 1e-4);

    const std::vector<double> small { 0.0, 10.0, 20.0 };
    const std::vector<double> xd { -1.0, 0.5, 1.0, 5.0 };
    std::vector<double> outd (xd.size());
    // This overload takes the table size and holds the end values instead of extrapolating: -1
    // gives 0 and 5 gives 20. Inside the range, 0.5 maps to position 1 and reads 10.
    vCVN_vTableLookup (xd.data(), 0.0, 1.0, 0.0, 2.0, small.data(), 3, outd.data(), uint32_t (xd.size()));
    EXPECT_EQ (outd, (std::vector<double> { 0.0, 10.0, 20.0, 20.0 }));
}

namespace
{
    // A fixed seed makes runs repeatable. The standard leaves the distribution's algorithm open,
    // so values may differ between standard libraries, and tests should compare against a loop
    // over the same data rather than stored numbers.
    std::vector<double> randomValues (size_t n, unsigned seed, double lo, double hi)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> d (lo, hi);
        std::vector<double> v (n);
        for (auto& x : v)
            x = d (rng);
        return v;
    }
}

TEST (vCVN_vector, SaturationRmsAndRunningMaximaAgainstScalarLoops)
{
    const uint32_t n = 37;
    const auto x = randomValues (n, 21, -6.0, 6.0);
    std::vector<double> out (n);
    for (double k : { 0.25, 1.0, 3.0 })
    {
        vCVN_vAtanSaturate (x.data(), k, out.data(), n);
        // The curve is c * atan(x / c). Since atan approaches pi / 2, c must be 2k / pi for the
        // limit to be k: with k = 1, c is about 0.6366 and 0.6366 * 1.5708 is 1.
        const long double c = (long double) k * 0.6366197723675814L;
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR (out[i], double (c * std::atan ((long double) x[i] / c)), 4e-16 * k) << k << " " << i;
        // Slope 1 at 0, limits +-k.
        const double tiny = 1e-9, huge = 1e12;
        vCVN_vAtanSaturate (&tiny, k, out.data(), 1);
        EXPECT_NEAR (out[0], tiny, 1e-22);
        vCVN_vAtanSaturate (&huge, k, out.data(), 1);
        EXPECT_NEAR (out[0], k, 1e-11 * k);
    }

    long double sum = 0;
    for (double v : x)
        sum += (long double) v * v;
    double rms = 0;
    EXPECT_NEAR (vCVN_vRMS (x.data(), &rms, n), double (std::sqrt (sum / n)), 1e-14);
    // The result is both returned and stored through the pointer, and a null pointer skips the
    // store.
    EXPECT_EQ (rms, vCVN_vRMS (x.data(), nullptr, n));
    const std::vector<float> xf (x.begin(), x.end());
    float rmsf = 0;
    EXPECT_NEAR (vCVN_vRMS (xf.data(), &rmsf, n), double (std::sqrt (sum / n)), 1e-5);
    // An empty input gives 0, not the NaN that dividing 0 by 0 would produce.
    EXPECT_EQ (vCVN_vRMS (xf.data(), nullptr, 0), 0.0f);

    for (bool fromEnd : { false, true })
    {
        vCVN_vRunningMax (x.data(), out.data(), n, fromEnd);
        for (uint32_t i = 0; i < n; ++i)
        {
            // Going forward, output i is the maximum of elements 0 to i. From the end, it is the
            // maximum of elements i to n - 1.
            const auto from = fromEnd ? x.begin() + i : x.begin();
            const auto to = fromEnd ? x.end() : x.begin() + i + 1;
            ASSERT_EQ (out[i], *std::max_element (from, to)) << fromEnd << " " << i;
        }
        // A single negative value shows that the running maximum starts from the data; starting
        // from 0 would return 0 here.
        const double one = -4.5;
        double single = 0;
        vCVN_vRunningMax (&one, &single, 1, fromEnd);
        EXPECT_EQ (single, one);
    }
}

TEST (vCVN_vector, SumsRangesFloorsAndMagnitudesAgainstScalarLoops)
{
    const uint32_t n = 29, w = 6;
    // A window of w samples at each of n positions needs n + w - 1 inputs: the last window starts
    // at 28 and ends at 33, the final element.
    const auto x = randomValues (n + w - 1, 22, -1.0, 1.0);
    const std::vector<float> xf (x.begin(), x.end());
    std::vector<float> outf (n);
    vCVN_vMovingSum (xf.data(), outf.data(), n, w);
    for (uint32_t i = 0; i < n; ++i)
    {
        double s = 0;
        for (uint32_t j = 0; j < w; ++j)
            s += xf[i + j];
        ASSERT_NEAR (outf[i], s, 1e-5) << i;
    }

    std::vector<double> out (n);
    const auto positive = randomValues (n, 23, 0.1, 10.0);
    vCVN_vDivideScalarBy (3.0, positive.data(), out.data(), n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ (out[i], 3.0 / positive[i]);

    vCVN_vLinspace (out.data(), { -2.0, 5.0 }, n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_NEAR (out[i], -2.0 + i * 7.0 / (n - 1), 1e-15);
    // The end point must be exact, although the points between are allowed a small rounding error.
    EXPECT_EQ (out[n - 1], 5.0);
    vCVN_vLinspace (outf.data(), { 1.0f, 2.0f }, 5);
    EXPECT_EQ (outf[2], 1.5f);
    // With one point there is no interval to divide by, and the start value is expected.
    vCVN_vLinspace (outf.data(), { 7.0f, 9.0f }, 1);
    EXPECT_EQ (outf[0], 7.0f);

    // Small values are pushed out to the floor with their sign kept, so -1e-4 becomes -1e-3. Zero
    // follows its sign bit: +0 gives 1e-3 and -0 gives -1e-3, so the result can serve as a
    // divisor.
    const std::vector<double> near { -0.5, -1e-4, 0.0, 2e-4, 0.3, -0.0 };
    vCVN_vMagnitudeFloor (near.data(), 1e-3, out.data(), 6);
    const double floored[] = { -0.5, -1e-3, 1e-3, 1e-3, 0.3, -1e-3 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (out[size_t (i)], floored[i]) << i;
    const std::vector<float> nearf (near.begin(), near.end());
    vCVN_vMagnitudeFloor (nearf.data(), 1e-3f, outf.data(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (outf[size_t (i)], float (floored[i])) << i;

    const auto f = randomValues (n, 24, 20.0, 20000.0);
    const std::vector<float> ff (f.begin(), f.end());
    for (double order : { 1.0, 2.7, 4.0 })
    {
        // Leaving out the last argument selects high pass, as the check after the inner loop uses
        // the ratio 1000 / f.
        vCVN_vButterworthMagnitude (1000.0, order, f.data(), out.data(), n);
        for (bool highPass : { false, true })
        {
            vCVN_vButterworthMagnitude (1000.0f, float (order), ff.data(), outf.data(), n, highPass);
            for (uint32_t i = 0; i < n; ++i)
            {
                // The ratio is inverted between the two shapes. At 2000 Hz and order 1, high pass
                // has r = 0.5 and a gain of about 0.894, and low pass has r = 2 and about 0.447.
                const long double r = highPass ? 1000.0L / ff[i] : ff[i] / 1000.0L;
                ASSERT_NEAR (outf[i], double (1 / std::sqrt (1 + std::pow (r, 2 * order))), 2e-6);
            }
        }
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR (out[i], double (1 / std::sqrt (1 + std::pow (1000.0L / f[i], 2 * order))), 1e-14);
    }

    vCVN_vToDecibels (ff.data(), outf.data(), n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_NEAR (outf[i], 20.0 * std::log10 (double (ff[i])), 2e-5);
    // This form takes each range as a pair. The source is 19980 wide, so 20 maps to -1 and 20000
    // to 1.
    vCVN_vMapRange (ff.data(), { 20.0f, 20000.0f }, outf.data(), { -1.0f, 1.0f }, n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_NEAR (outf[i], (ff[i] - 20.0) * 2.0 / 19980.0 - 1.0, 1e-6);
}

TEST (vCVN_vector, DoubleConvolutionWithStrides)
{
    const uint32_t n = 33, m = 9;
    const auto x = randomValues (n + 3 * m, 25, -1.0, 1.0), k = randomValues (3 * m, 26, -1.0, 1.0);
    std::vector<double> out (n);
    for (int stride : { 1, 2, 3 })
    {
        vCVN_vConvolve (x.data(), k.data(), stride, out.data(), n, m);
        for (uint32_t i = 0; i < n; ++i)
        {
            long double s = 0;
            for (uint32_t j = 0; j < m; ++j)
                s += (long double) x[i + j] * k[j * uint32_t (stride)];
            ASSERT_NEAR (out[i], double (s), 1e-14) << stride;
        }
    }
    // Starting at the last tap and stepping back reads k[8] down to k[0]. The pointer must be at
    // the last tap, or the negative stride would run off the front of the kernel.
    vCVN_vConvolve (x.data(), k.data() + m - 1, -1, out.data(), n, m);
    for (uint32_t i = 0; i < n; ++i)
    {
        long double s = 0;
        for (uint32_t j = 0; j < m; ++j)
            s += (long double) x[i + j] * k[m - 1 - j];
        ASSERT_NEAR (out[i], double (s), 1e-14);
    }
}

// Filter, reduction, complex, sort and lookup kernels against double-precision or
// direct scalar references, in every variant.

#include "KernelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>

using namespace corvane::test;

// Checks the filter and reduction kernels for one SIMD variant per test run, taken from
// GetParam(). The TEST_P bodies near the end only forward to the check templates, which call the
// kernels of that variant through Pick<T> so that float and double share one body. Two kinds of
// expectation are used: results compared with a double-precision reference get a tolerance, while
// results that must not depend on grouping, pairing or evaluation order are compared exactly.
// Inputs are filled from fixed seeds derived from the sizes, and outputs mostly live in guarded
// buffers whose guards are tested after the call.
class CVNSIMDFilters : public corvane::test::EveryVariant {};
class CVNSIMDReductions : public corvane::test::EveryVariant {};

namespace
{
    // Base error bound per element type; the checks multiply it by a fixed factor or by the number
    // of terms summed, because rounding error grows with both magnitude and length.
    template <typename T> constexpr double tolerance() { return std::is_same_v<T, float> ? 2.0e-5 : 1.0e-13; }

    // Maps an element type to its typed kernel members, so each check can be written once as a
    // template. The primary template stays undefined, so any type other than float or double fails
    // to compile.
    template <typename T>
    struct Pick;

    template <>
    struct Pick<float>
    {
        static void biquad (const CVNSIMD& k, float* d, uint32_t n, const float* c, float* s, uint32_t sec) { k.biquadCascadeFloat (d, n, c, s, sec); }
        // Input and output strides are fixed at 1 here, so only the direction and spacing of the
        // filter taps vary through step.
        static void convolve (const CVNSIMD& k, const float* A, const float* F, int step, float* C, uint32_t N, uint32_t P) { k.convolveFloat (A, 1, F, step, C, 1, N, P); }
        static void fir (const CVNSIMD& k, const float* x, int step, const float* h, uint32_t L, float* y, uint32_t M) { k.firDecimateFloat (x, step, h, L, y, M); }
        static void firPair (const CVNSIMD& k, const float* x1, const float* x2, int step, const float* h, uint32_t L, float* y1, float* y2, uint32_t M) { k.firDecimatePairFloat (x1, x2, step, h, L, y1, y2, M); }
        static void poly (const CVNSIMD& k, const float* x, const float* c, int m, float* y, uint32_t n) { k.polynomialFloat (x, c, m, y, n); }
        static void mean (const CVNSIMD& k, const float* x, float* o, uint32_t n) { k.meanFloat (x, o, n); }
        static void meanSquare (const CVNSIMD& k, const float* x, float* o, uint32_t n) { k.meanSquareFloat (x, o, n); }
        static void sumSquares (const CVNSIMD& k, const float* x, float* o, uint32_t n) { k.sumOfSquaresFloat (x, o, n); }
        static void dot (const CVNSIMD& k, const float* a, const float* b, float* o, uint32_t n) { k.dotProductFloat (a, b, o, n); }
        static void dotPair (const CVNSIMD& k, const float* a, const float* b, const float* c, float* o1, float* o2, uint32_t n) { k.dotProductPairFloat (a, b, c, o1, o2, n); }
    };

    template <>
    struct Pick<double>
    {
        static void biquad (const CVNSIMD& k, double* d, uint32_t n, const double* c, double* s, uint32_t sec) { k.biquadCascadeDouble (d, n, c, s, sec); }
        // Must keep the same fixed strides as the float version, since checkConvolve computes one
        // reference for both types.
        static void convolve (const CVNSIMD& k, const double* A, const double* F, int step, double* C, uint32_t N, uint32_t P) { k.convolveDouble (A, 1, F, step, C, 1, N, P); }
        static void fir (const CVNSIMD& k, const double* x, int step, const double* h, uint32_t L, double* y, uint32_t M) { k.firDecimateDouble (x, step, h, L, y, M); }
        static void firPair (const CVNSIMD& k, const double* x1, const double* x2, int step, const double* h, uint32_t L, double* y1, double* y2, uint32_t M) { k.firDecimatePairDouble (x1, x2, step, h, L, y1, y2, M); }
        static void poly (const CVNSIMD& k, const double* x, const double* c, int m, double* y, uint32_t n) { k.polynomialDouble (x, c, m, y, n); }
        static void mean (const CVNSIMD& k, const double* x, double* o, uint32_t n) { k.meanDouble (x, o, n); }
        static void meanSquare (const CVNSIMD& k, const double* x, double* o, uint32_t n) { k.meanSquareDouble (x, o, n); }
        static void sumSquares (const CVNSIMD& k, const double* x, double* o, uint32_t n) { k.sumOfSquaresDouble (x, o, n); }
        static void dot (const CVNSIMD& k, const double* a, const double* b, double* o, uint32_t n) { k.dotProductDouble (a, b, o, n); }
        static void dotPair (const CVNSIMD& k, const double* a, const double* b, const double* c, double* o1, double* o2, uint32_t n) { k.dotProductPairDouble (a, b, c, o1, o2, n); }
    };

    template <typename T>
    void checkBiquad (CVNSIMDVariant variant)
    {
        // Two sections: a resonant low-pass and a peaking section (normalised, a0 = 1).
        const T coeffs[12] = { T (0.0200833656), T (0.0401667311), T (0.0200833656), T (1), T (-1.5610180758), T (0.6413515381),
                               T (1.05), T (-1.7), T (0.8), T (1), T (-1.7), T (0.85) };
        // Length 0 must leave data and state alone, and zero sections must return the signal
        // unchanged, since the reference loop then never touches x.
        for (int n : { 0, 1, 7, 64, 333 })
            for (uint32_t sections : { 0u, 1u, 2u })
            {
                GuardedArray<T> data (n, 1);
                fillUniform (data.data(), n, -1, 1, uint32_t (n));
                // The kernel filters in place, so the double copy has to be taken before the call;
                // afterwards the input is gone.
                std::vector<double> ref (data.data(), data.data() + n);
                // Two state values per section, non-zero so that a kernel which ignored or cleared
                // the incoming state would miss the reference from the first sample.
                T state[4] = { T (0.1), T (-0.05), T (0.02), T (0.01) };
                double rs[4] = { state[0], state[1], state[2], state[3] };

                Pick<T>::biquad (getSIMDVariant (variant), data.data(), uint32_t (n), coeffs, state, sections);

                // The recurrence in double precision, one sample at a time through all
                // sections, starting from the same state.
                for (auto& x : ref)
                    for (uint32_t s = 0; s < sections; ++s)
                    {
                        // Each section owns six coefficients, of which c[3], the a0 slot, is never
                        // read: the recurrence relies on it being normalised to 1.
                        const T* c = coeffs + 6 * s;
                        const double y = double (c[0]) * x + rs[2 * s];
                        // The first state value takes the old second one, so it must be updated
                        // before the next line overwrites that. Both updates also need the
                        // section's input, which is why x is replaced by y only at the end.
                        rs[2 * s] = double (c[1]) * x + rs[2 * s + 1] - double (c[4]) * y;
                        rs[2 * s + 1] = double (c[2]) * x - double (c[5]) * y;
                        // The output of this section becomes the input of the next one for the
                        // same sample.
                        x = y;
                    }
                // The factor 50 allows for feedback carrying rounding errors forward: the bound is
                // 1e-3 for float and 5e-12 for double.
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (data[i], ref[size_t (i)], 50 * tolerance<T>()) << describe (variant, n, 0) << " i=" << i;
                // Only the states of sections that ran are compared, two for each, so with zero
                // sections nothing is checked here.
                for (uint32_t s = 0; s < 2 * sections; ++s)
                    ASSERT_NEAR (state[s], rs[s], 50 * tolerance<T>());
                if (n == 0)
                {
                    // With no samples the state must be exactly what was passed in, which is
                    // stricter than the tolerance above.
                    ASSERT_EQ (state[0], T (0.1));
                }
                ASSERT_TRUE (data.guardsIntact());
            }
    }

    // A cascade of any length gives, bit for bit, what its sections give one call each:
    // grouping sections changes only the order in which independent steps are issued.
    template <typename T>
    void checkBiquadGrouping (CVNSIMDVariant variant)
    {
        constexpr uint32_t maxSections = 9;
        T coeffs[6 * maxSections];
        for (uint32_t s = 0; s < maxSections; ++s)
        {
            // The pole radius r runs from 0.5 for the first section to 0.9 for the ninth, staying
            // below 1 so that each section is stable and values cannot grow without bound over the
            // passes.
            const T r = T (0.5) + T (0.05) * T (s), w = T (0.3) + T (0.2) * T (s);
            const T c[6] = { T (0.9) - T (0.03) * T (s), T (-0.4), T (0.2) + T (0.01) * T (s), T (1),
                             T (-2) * r * T (std::cos (double (w))), r * r };
            std::copy (c, c + 6, coeffs + 6 * s);
        }
        // Trying each length from 1 to 9 covers full groups as well as what is left over, whatever
        // group size up to nine a kernel might use.
        for (uint32_t sections = 1; sections <= maxSections; ++sections)
        {
            const int n = 101;
            GuardedArray<T> whole (n, 1), single (n, 1);
            fillUniform (whole.data(), n, -1, 1, sections);
            std::copy (whole.data(), whole.data() + n, single.data());
            T stateWhole[2 * maxSections], stateSingle[2 * maxSections];
            // Both runs start from the same state, a repeating pattern from -0.02 to 0.02 in steps
            // of 0.01, so neighbouring sections differ and a mixed-up state index shows.
            for (uint32_t i = 0; i < 2 * maxSections; ++i)
                stateWhole[i] = stateSingle[i] = T (0.01) * T (i % 5) - T (0.02);

            for (int pass = 0; pass < 2; ++pass) // the state carries over between calls
            {
                Pick<T>::biquad (getSIMDVariant (variant), whole.data(), uint32_t (n), coeffs, stateWhole, sections);
                // Running one section over the whole buffer before the next gives the same
                // dependencies as sample by sample, because a section needs only its own state and
                // the finished output of the section before it. Each call works in place, so its
                // output is the next call's input.
                for (uint32_t s = 0; s < sections; ++s)
                    Pick<T>::biquad (getSIMDVariant (variant), single.data(), uint32_t (n), coeffs + 6 * s, stateSingle + 2 * s, 1);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (whole[i], single[i]) << describe (variant, n, 0) << " sections=" << sections << " i=" << i;
                // The state has to match as well as the samples, since a difference there would
                // only surface in the next pass.
                for (uint32_t i = 0; i < 2 * sections; ++i)
                    ASSERT_EQ (stateWhole[i], stateSingle[i]) << describe (variant, n, 0) << " sections=" << sections;
            }
            ASSERT_TRUE (whole.guardsIntact());
        }
    }

    // Two channels in one pass give, bit for bit, what each gives on its own, over calls
    // that carry the state, with different coefficients per channel.
    void checkBiquadPair (CVNSIMDVariant variant)
    {
        constexpr uint32_t maxSections = 5;
        double ca[6 * maxSections], cb[6 * maxSections];
        for (uint32_t s = 0; s < maxSections; ++s)
        {
            // Channel a has pole radii from 0.6 to 0.88 and channel b lies 0.1 below, so both are
            // stable yet have distinct coefficients; a kernel that swapped or shared them would
            // fail.
            const double r = 0.6 + 0.07 * s, w = 0.2 + 0.3 * s;
            const double a[6] = { 0.8, -0.3 + 0.05 * s, 0.25, 1, -2 * r * std::cos (w), r * r };
            const double b[6] = { 1.1 - 0.1 * s, 0.4, -0.2, 1, -2 * (r - 0.1) * std::cos (w + 0.4), (r - 0.1) * (r - 0.1) };
            std::copy (a, a + 6, ca + 6 * s);
            std::copy (b, b + 6, cb + 6 * s);
        }
        const auto& k = getSIMDVariant (variant);
        // The pair kernel is tested directly and exists here in double only, so this check is no
        // template and Pick has no entry for it.
        for (uint32_t sections = 0; sections <= maxSections; ++sections)
            for (int n : { 0, 1, 33, 256 })
            {
                GuardedArray<double> pa (n, 1), pb (n, 1), sa (n, 1), sb (n, 1);
                fillUniform (pa.data(), n, -1, 1, 3 + sections);
                fillUniform (pb.data(), n, -1, 1, 40 + sections);
                std::copy (pa.data(), pa.data() + n, sa.data());
                std::copy (pb.data(), pb.data() + n, sb.data());
                double zpa[2 * maxSections], zpb[2 * maxSections], zsa[2 * maxSections], zsb[2 * maxSections];
                // The two channels also start from different states, with different signs and
                // periods, so crossing them between channels is detected.
                for (uint32_t i = 0; i < 2 * maxSections; ++i)
                {
                    zpa[i] = zsa[i] = 0.01 * double (i % 3);
                    zpb[i] = zsb[i] = -0.02 * double (i % 4);
                }
                // The second pass filters the output of the first and starts from the state it
                // left, so it also proves that the pair hands back a state the next call can use.
                for (int pass = 0; pass < 2; ++pass)
                {
                    k.biquadCascadePairDouble (pa.data(), pb.data(), uint32_t (n), ca, cb, zpa, zpb, sections);
                    k.biquadCascadeDouble (sa.data(), uint32_t (n), ca, zsa, sections);
                    k.biquadCascadeDouble (sb.data(), uint32_t (n), cb, zsb, sections);
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ (pa[i], sa[i]) << describe (variant, n, 0) << " sections=" << sections << " i=" << i;
                        ASSERT_EQ (pb[i], sb[i]) << describe (variant, n, 0) << " sections=" << sections << " i=" << i;
                    }
                    for (uint32_t i = 0; i < 2 * sections; ++i)
                    {
                        ASSERT_EQ (zpa[i], zsa[i]);
                        ASSERT_EQ (zpb[i], zsb[i]);
                    }
                }
                ASSERT_TRUE (pa.guardsIntact() && pb.guardsIntact());
            }
    }

    // Impulse response of a known transfer function: y = x - 0.5 y[-1] -> (-0.5)^n.
    template <typename T>
    void checkBiquadImpulse (CVNSIMDVariant variant)
    {
        // The 123 sits in the a0 slot and must have no effect; a kernel that divided by it would
        // not reproduce the response. By the recurrence the output runs 1, -0.5, 0.25, -0.125 and
        // so on.
        const T coeffs[6] = { 1, 0, 0, 123, T (0.5), 0 };
        T data[12] = { 1 };
        T state[2] = {};
        Pick<T>::biquad (getSIMDVariant (variant), data, 12, coeffs, state, 1);
        // Exact comparison is possible because the values are signed powers of two, down to
        // -1/2048 at i = 11, which both types represent without rounding.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (data[i], T (std::pow (-0.5, i)));

        // An identity section passes the signal and keeps a zero state.
        const T identity[6] = { 1, 0, 0, 7, 0, 0 };
        T signal[5] = { 1, -2, 3, -4, 5 };
        T zero[2] = {};
        Pick<T>::biquad (getSIMDVariant (variant), signal, 5, identity, zero, 1);
        EXPECT_EQ (signal[4], T (5));
        EXPECT_EQ (zero[0], T (0));
        EXPECT_EQ (zero[1], T (0));
    }

    // Checks C[i] = sum over p of A[i + p] * taps[p * step]. Step 1 correlates, while step -1 with
    // the pointer on the last tap walks the filter backwards and so convolves.
    template <typename T>
    void checkConvolve (CVNSIMDVariant variant)
    {
        // Outputs from below one vector to several runs of eight vectors with a tail.
        for (uint32_t N : { 0u, 1u, 3u, 8u, 17u, 40u, 130u, 300u })
            for (uint32_t P : { 0u, 1u, 3u, 4u, 9u, 16u, 33u, 85u })
                for (int step : { 1, -1 })
                {
                    // The highest input index read is N + P - 2, so the extra element is not
                    // needed for the sum; it keeps both vectors non-empty when N or P is 0, so
                    // that data() and the fills have something to work on.
                    std::vector<T> A (N + P + 1), F (P + 1);
                    fillUniform (A.data(), int (A.size()), -1, 1, N * 31 + P);
                    fillUniform (F.data(), int (F.size()), -1, 1, P * 7 + 1);
                    // Going backwards starts at the last tap. With P = 0 there is no last tap, and
                    // the pointer stays at the start instead of moving before the array.
                    const T* taps = step > 0 ? F.data() : F.data() + (P > 0 ? P - 1 : 0);
                    GuardedArray<T> C (int (N), 1);
                    Pick<T>::convolve (getSIMDVariant (variant), A.data(), taps, step, C.data(), N, P);
                    for (uint32_t i = 0; i < N; ++i)
                    {
                        // With no taps the sum stays 0, so the kernel must still write zeros to
                        // all N outputs and not leave them untouched.
                        double sum = 0;
                        for (uint32_t p = 0; p < P; ++p)
                            sum += double (A[i + p]) * double (taps[int (p) * step]);
                        // The bound grows with the number of products added: for P = 85 in float
                        // it is 86 times 2e-5, about 1.7e-3.
                        ASSERT_NEAR (C[int (i)], sum, tolerance<T>() * (1 + P)) << describe (variant, int (N), 0) << " P=" << P << " step=" << step;
                    }
                    ASSERT_TRUE (C.guardsIntact());
                }

        // A unit impulse reproduces the kernel: reversed for a correlation, as stored for
        // a true convolution (step -1 from the last tap).
        const T kernel[5] = { 1, 2, 3, 4, 5 };
        T A[13] = {};
        // The 13 inputs are just what 9 outputs with 5 taps need. Output i meets the impulse at p
        // = 4 - i, so with step -1 it picks kernel[4 - p] = kernel[i], and with step 1 it picks
        // kernel[4 - i].
        A[4] = 1;
        T C[9] = {};
        Pick<T>::convolve (getSIMDVariant (variant), A, kernel + 4, -1, C, 9, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (C[i], kernel[i]) << getSIMDVariantName (variant);
        Pick<T>::convolve (getSIMDVariant (variant), A, kernel, 1, C, 9, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (C[i], kernel[4 - i]) << getSIMDVariantName (variant);
    }

    // Checks y[o] = sum over j of x[o * step + j] * h[j], where step is the decimation factor:
    // each output moves the window that many inputs on. The single and pair kernels run on the
    // same first channel so they can be compared with each other.
    template <typename T>
    void checkFir (CVNSIMDVariant variant)
    {
        for (uint32_t M : { 0u, 1u, 5u, 16u, 37u })
            for (uint32_t L : { 0u, 1u, 7u, 16u, 31u })
                for (int step : { 1, 2, 3 })
                {
                    // The last index read is (M - 1) * step + L - 1; for M = 37, step 3 and L = 31
                    // that is 138 in a buffer of 143. The final + 1 keeps the vectors non-empty
                    // when M and L are both 0.
                    const size_t len = size_t (M) * size_t (step) + L + 1;
                    std::vector<T> x1 (len), x2 (len), h (L + 1);
                    fillUniform (x1.data(), int (len), -1, 1, M + L);
                    fillUniform (x2.data(), int (len), -1, 1, M + L + 99);
                    fillUniform (h.data(), int (L + 1), -1, 1, L);
                    // Each output gets its own offset, so the single and pair results have to
                    // agree without sharing the same placement.
                    GuardedArray<T> y (int (M), 0), y1 (int (M), 1), y2 (int (M), 2);
                    const auto& k = getSIMDVariant (variant);
                    Pick<T>::fir (k, x1.data(), step, h.data(), L, y.data(), M);
                    Pick<T>::firPair (k, x1.data(), x2.data(), step, h.data(), L, y1.data(), y2.data(), M);
                    for (uint32_t o = 0; o < M; ++o)
                    {
                        double r1 = 0, r2 = 0;
                        for (uint32_t j = 0; j < L; ++j)
                        {
                            r1 += double (x1[o * uint32_t (step) + j]) * double (h[j]);
                            r2 += double (x2[o * uint32_t (step) + j]) * double (h[j]);
                        }
                        ASSERT_NEAR (y[int (o)], r1, tolerance<T>() * (1 + L)) << describe (variant, int (M), 0) << " L=" << L;
                        // The first channel must match the single kernel bit for bit, so the pair
                        // has to add its products in the same order. The second channel is held to
                        // the double reference.
                        ASSERT_TRUE (sameBits (y1[int (o)], y[int (o)])) << describe (variant, int (M), 0) << " L=" << L;
                        ASSERT_NEAR (y2[int (o)], r2, tolerance<T>() * (1 + L));
                    }
                    ASSERT_TRUE (y.guardsIntact() && y1.guardsIntact() && y2.guardsIntact());
                }
    }

    template <typename T>
    void checkPolynomial (CVNSIMDVariant variant)
    {
        const auto& k = getSIMDVariant (variant);
        // Coefficients run from the highest power down, so this is v^3 + 2v^2 + 3v + 4.
        const T c4[4] = { 1, 2, 3, 4 };
        for (int n : testLengths())
        {
            GuardedArray<T> x (n, n % 2), y (n, 0);
            fillUniform (x.data(), n, -1.5, 1.5, uint32_t (n));
            Pick<T>::poly (k, x.data(), c4, 4, y.data(), uint32_t (n));
            for (int i = 0; i < n; ++i)
            {
                const double v = x[i];
                // For inputs within 1.5 the terms add up to at most about 16.4 in size, which the
                // factor 20 covers. A tolerance is needed because this reference nests the
                // multiplications, while the kernel builds ascending powers.
                ASSERT_NEAR (y[i], ((v + 2) * v + 3) * v + 4, 20 * tolerance<T>()) << describe (variant, n, 0);
            }
            ASSERT_TRUE (y.guardsIntact());

            // In place, and a single coefficient.
            Pick<T>::poly (k, x.data(), c4, 4, x.data(), uint32_t (n));
            // y still holds the result of the separate-buffer call, so this shows that overwriting
            // the input while reading it changes nothing.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (x[i], y[i]));
            // A polynomial of one coefficient is constant, so the result must be exactly that
            // value for any x, including the values the in-place call has just left there.
            const T c1[1] = { T (-2.5) };
            Pick<T>::poly (k, x.data(), c1, 1, y.data(), uint32_t (n));
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (y[i], T (-2.5));
        }
        // At v = 2 the sum is 8 + 8 + 6 + 4 = 26, small integers that are exact in both types and
        // in any order of evaluation.
        T two[5] = { 2, 2, 2, 2, 2 };
        Pick<T>::poly (k, two, c4, 4, two, 5);
        EXPECT_EQ (two[0], T (26));
        EXPECT_EQ (two[4], T (26));
    }

    // The ascending-power evaluation written out per element, fused (one rounding per
    // multiply-add) or not: the vector part fuses from AVX+FMA on, the scalar tail from
    // AVX2+FMA on; the vector part covers whole vectors of the variant's width.
    template <typename T>
    T ascendingPowers (T v, const T* c, int m, bool fused)
    {
        // Starts from the constant term and adds rising powers, so m must be at least 1. For
        // coefficients 1, 2, 3, 4 and v = 2 the accumulator goes 4, 10, 18, 26.
        T acc = c[m - 1], p = v;
        for (int k = m - 2; k >= 0; --k)
        {
            // Unfused, the product is rounded before the sum is rounded again, so the two forms
            // can differ in the last bits; that is why the caller must say which one applies to an
            // element.
            acc = fused ? std::fma (p, c[k], acc) : T (p * c[k]) + acc;
            // The power is rounded on its own in both forms; only the accumulation may fuse.
            p = p * v;
        }
        return acc;
    }

    template <typename T>
    void checkPolynomialBits (CVNSIMDVariant variant)
    {
        const auto& k = getSIMDVariant (variant);
        const int bits = variant == CVNSIMDVariant::SSE41 ? 128 : variant == CVNSIMDVariant::AVX512F ? 512 : 256;
        // Lanes per vector: 4, 8 or 16 for float and 2, 4 or 8 for double, depending on the
        // register width.
        const int width = bits / (8 * int (sizeof (T)));
        // The two flags differ only for a variant that fuses in vectors but not in its tail; for
        // the others one formula holds for the whole array.
        const bool vectorFused = variant != CVNSIMDVariant::SSE41 && variant != CVNSIMDVariant::AVX;
        const bool tailFused = variant == CVNSIMDVariant::AVX2FMA || variant == CVNSIMDVariant::AVX512F;
        T c[12];
        fillUniform (c, 12, -2, 2, 99);
        // Each m uses the first m coefficients of the same set, so the constant term c[m - 1]
        // changes with the degree.
        for (int m = 1; m <= 12; ++m)
            for (int n : { 1, 15, 16, 17, 64, 150, 257 })
                for (int offset : { 0, 1 })
                {
                    GuardedArray<T> x (n, offset), y (n, offset);
                    fillUniform (x.data(), n, -1.2, 1.2, uint32_t (n + m));
                    Pick<T>::poly (k, x.data(), c, m, y.data(), uint32_t (n));
                    // A tail that the vector formula gives bit for bit runs as vectors.
                    const int vectorPart = vectorFused == tailFused ? n : n - n % width;
                    // Where the flags differ, the split falls at the last whole vector: n = 150
                    // with 8 lanes gives 144 vector elements and a tail of 6. Elements on the
                    // wrong side of the split would be expected with the wrong rounding.
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (sameBits (y[i], ascendingPowers (x[i], c, m, i < vectorPart ? vectorFused : tailFused)))
                            << describe (variant, n, offset) << " m " << m << " at " << i;
                    ASSERT_TRUE (y.guardsIntact());
                }
    }

    template <typename T>
    void checkReductions (CVNSIMDVariant variant)
    {
        const auto& k = getSIMDVariant (variant);
        for (int n : testLengths())
            for (int offset : { 0, 1 })
            {
                GuardedArray<T> a (n, offset), b (n, 0), c (n, offset);
                fillUniform (a.data(), n, -1, 1, uint32_t (n));
                fillUniform (b.data(), n, -1, 1, uint32_t (n + 1));
                fillUniform (c.data(), n, -1, 1, uint32_t (n + 2));
                double sum = 0, squares = 0, ab = 0, ac = 0, bc = 0;
                for (int i = 0; i < n; ++i)
                {
                    // The references accumulate in double, and one factor is widened before
                    // multiplying so that float products are exact and not rounded to float first.
                    sum += a[i];
                    squares += double (a[i]) * a[i];
                    ab += double (a[i]) * b[i];
                    ac += double (a[i]) * c[i];
                    bc += double (b[i]) * c[i];
                }
                T mean = 0, meanSquare = 0, sumSquares = 0, dot = 0, p1 = 0, p2 = 0;
                Pick<T>::mean (k, a.data(), &mean, uint32_t (n));
                Pick<T>::meanSquare (k, a.data(), &meanSquare, uint32_t (n));
                Pick<T>::sumSquares (k, a.data(), &sumSquares, uint32_t (n));
                Pick<T>::dot (k, a.data(), b.data(), &dot, uint32_t (n));
                // Both results of the pair share the third input: p1 is a times c and p2 is b
                // times c.
                Pick<T>::dotPair (k, a.data(), b.data(), c.data(), &p1, &p2, uint32_t (n));
                const std::string where = describe (variant, n, offset);
                // Inputs lie within 1 in size, so the error of a sum of n terms is bounded in
                // proportion to n.
                const double tol = tolerance<T>() * (1 + n);
                // Empty input gives NaN for the two means, as 0 / 0 does, and 0 for the plain
                // sums. NaN compares unequal even to itself, hence isnan, and the continue avoids
                // the divisions by n below.
                if (n == 0)
                {
                    ASSERT_TRUE (std::isnan (mean)) << where;
                    ASSERT_TRUE (std::isnan (meanSquare)) << where;
                    ASSERT_EQ (sumSquares, T (0));
                    ASSERT_EQ (dot, T (0));
                    continue;
                }
                ASSERT_NEAR (mean, sum / n, tol) << where;
                ASSERT_NEAR (sumSquares, squares, tol) << where;
                ASSERT_NEAR (meanSquare, squares / n, tol) << where;
                ASSERT_NEAR (dot, ab, tol) << where;
                ASSERT_NEAR (p1, ac, tol) << where;
                ASSERT_NEAR (p2, bc, tol) << where;

                // The pair gives bit for bit what two single dot products give.
                T single1 = 0, single2 = 0;
                // Equality in bits requires the pair to accumulate and fold its lanes in the same
                // order as the single kernel, not merely to be close.
                Pick<T>::dot (k, a.data(), c.data(), &single1, uint32_t (n));
                Pick<T>::dot (k, b.data(), c.data(), &single2, uint32_t (n));
                ASSERT_TRUE (sameBits (p1, single1) && sameBits (p2, single2)) << where;
            }

        const T five[5] = { 1, 2, 3, 4, 5 };
        T m = 0;
        // The mean has to come out as exactly 15 / 5 = 3, with a length that is no multiple of a
        // vector.
        Pick<T>::mean (k, five, &m, 5);
        EXPECT_EQ (m, T (3));
    }
}

// The helpers return void because ASSERT macros need that. A failed ASSERT leaves only the helper,
// so the remaining cases of that type are skipped but the double check still runs after a float
// failure.
TEST_P (CVNSIMDFilters, BiquadCascadeMatchesDoubleRecurrence) { checkBiquad<float> (GetParam()); checkBiquad<double> (GetParam()); }
TEST_P (CVNSIMDFilters, BiquadImpulseResponseAndIdentity) { checkBiquadImpulse<float> (GetParam()); checkBiquadImpulse<double> (GetParam()); }
TEST_P (CVNSIMDFilters, BiquadCascadeOfAnyLengthEqualsItsSectionsOneByOne) { checkBiquadGrouping<float> (GetParam()); checkBiquadGrouping<double> (GetParam()); }
TEST_P (CVNSIMDFilters, BiquadPairEqualsEachChannelOnItsOwn) { checkBiquadPair (GetParam()); }
TEST_P (CVNSIMDFilters, ConvolutionAndCorrelation) { checkConvolve<float> (GetParam()); checkConvolve<double> (GetParam()); }
TEST_P (CVNSIMDFilters, DecimatingFirSingleAndPair) { checkFir<float> (GetParam()); checkFir<double> (GetParam()); }
TEST_P (CVNSIMDFilters, Polynomial) { checkPolynomial<float> (GetParam()); checkPolynomial<double> (GetParam()); }
TEST_P (CVNSIMDFilters, PolynomialIsTheAscendingPowerLoopBitForBit) { checkPolynomialBits<float> (GetParam()); checkPolynomialBits<double> (GetParam()); }
TEST_P (CVNSIMDReductions, MeansSumsAndDotProducts) { checkReductions<float> (GetParam()); checkReductions<double> (GetParam()); }

namespace
{
    // The lane-sum order the filters promise: a 512-bit accumulator is folded into its
    // 256-bit halves, each 128-bit half summed as (l0 + l1) + (l2 + l3), halves added last.
    template <typename T>
    T laneSum (std::vector<T> lanes)
    {
        constexpr int perHalf = 16 / int (sizeof (T)); // lanes of a 128-bit vector
        // Only a 512-bit vector has more than two 128-bit halves, and one fold brings it down to
        // 256 bits: with 16 floats, lane 0 becomes l0 + l8 and lane 7 becomes l7 + l15. The vector
        // is taken by value, so the fold does not disturb the caller's products.
        if (int (lanes.size()) > 2 * perHalf)
        {
            const size_t half = lanes.size() / 2;
            for (size_t l = 0; l < half; ++l)
                lanes[l] = lanes[l] + lanes[l + half];
            lanes.resize (half);
        }
        // Four float lanes are added in two pairs and two double lanes directly, so at least
        // perHalf lanes must be present. The brackets matter, because another grouping can round
        // differently.
        const auto sum128 = [] (const T* l) { return perHalf == 4 ? (l[0] + l[1]) + (l[2] + l[3]) : l[0] + l[1]; };
        T total = sum128 (lanes.data());
        // A 128-bit vector is finished after one half; wider ones add the upper half last.
        if (int (lanes.size()) > perHalf)
            total = total + sum128 (lanes.data() + perHalf);
        return total;
    }

    template <typename T>
    void checkFirLaneOrder (CVNSIMDVariant variant)
    {
        const auto& k = getSIMDVariant (variant);
        // The width comes from the kernel set itself, so the filter length below always matches
        // the variant under test.
        const int W = std::is_same_v<T, float> ? k.getFloatsPerVector() : k.getDoublesPerVector();
        const int M = 2 * W, step = 3;
        std::vector<T> x (static_cast<size_t> (M * step + W)), h (static_cast<size_t> (W)), y (static_cast<size_t> (M));
        fillUniform (x.data(), int (x.size()), -1, 1, 5);
        fillUniform (h.data(), W, -1, 1, 6);
        // With exactly W taps each lane holds a single product, so the output depends only on how
        // the lanes are added up. A longer filter would mix in accumulation, where fused and
        // unfused variants round differently.
        Pick<T>::fir (k, x.data(), step, h.data(), uint32_t (W), y.data(), uint32_t (M));
        for (int o = 0; o < M; ++o)
        {
            std::vector<T> products (static_cast<size_t> (W));
            for (int l = 0; l < W; ++l)
                products[size_t (l)] = x[size_t (o * step + l)] * h[size_t (l)];
            // Bits are compared because a different summing order would usually stay within any
            // tolerance and pass unnoticed.
            ASSERT_TRUE (sameBits (y[size_t (o)], laneSum (products))) << getSIMDVariantName (variant) << " o=" << o;
        }
    }
}

TEST_P (CVNSIMDFilters, DecimatingFirSumsLanesInTheFixedOrder) { checkFirLaneOrder<float> (GetParam()); checkFirLaneOrder<double> (GetParam()); }

// Parameterised tests run only for fixtures that are instantiated, so each fixture needs its own
// line here, and a newly added one does too.
CVN_TEST_EVERY_VARIANT (CVNSIMDFilters);
CVN_TEST_EVERY_VARIANT (CVNSIMDReductions);

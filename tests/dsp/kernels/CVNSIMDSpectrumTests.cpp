// Complex spectrum, index sort and table lookup kernels in every variant.

#include "KernelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

using namespace corvane::test;

// Runs complex arithmetic, index sort and table lookup kernels through the table that
// getSIMDVariant returns for the test parameter, and checks them against scalar references worked
// out here in double. The templated helpers fill inputs from fixed seeds, keep a copy of
// accumulators before a kernel overwrites them, call the float or double entry point, then compare
// element by element. Sums, in-place repeats and lookups at whole positions must match exactly,
// while other results get a tolerance. The sort tests check properties of the index list instead
// of comparing it with a second sort.
class CVNSIMDComplex : public corvane::test::EveryVariant {};
class CVNSIMDSort : public corvane::test::EveryVariant {};
class CVNSIMDLookup : public corvane::test::EveryVariant {};

namespace
{
    // Absolute error allowed against the double reference. Inputs to the complex kernels lie in -1
    // to 1, so an absolute bound fits; the lookup checks multiply it by 8, 16 or 32.
    template <typename T> constexpr double tolerance() { return std::is_same_v<T, float> ? 4.0e-6 : 1.0e-14; }

    template <typename T>
    struct Spectrum
    {
        // The imaginary part takes seed + 1, so callers space their seeds by two to keep parts
        // from repeating each other: seeds 1 and 3 use 1, 2, 3 and 4.
        explicit Spectrum (int n, int offset, uint32_t seed) : re (n, offset), im (n, offset)
        {
            fillUniform (re.data(), n, -1, 1, seed);
            fillUniform (im.data(), n, -1, 1, seed + 1);
        }
        // Widens both parts to double, so reference products for float data carry far less
        // rounding than the kernel result under test.
        std::complex<double> at (int i) const { return { re[i], im[i] }; }
        // The record holds pointers into re and im, not copies, so it must not outlive this
        // object, and a kernel writing through it changes these arrays.
        CVNSplitRecord<T> record() { return { re.data(), im.data() }; }
        GuardedArray<T> re, im;
    };

    // Checks add, multiply, in-place multiply and both accumulate forms on separate real and
    // imaginary arrays. The kernels run first and the checks follow, so a, b and x must stay
    // unchanged to serve as reference inputs.
    template <typename T>
    void checkSplitLayouts (CVNSIMDVariant variant)
    {
        const auto& k = getSIMDVariant (variant);
        for (int n : testLengths())
            for (int offset : { 0, 1 })
            {
                // The offset goes to some arrays and 0 to the others, so the second pass mixes
                // differently placed inputs and outputs in one call. The outputs out and sum start
                // with random values, so an element the kernel skips keeps stale data that fails
                // the comparison.
                Spectrum<T> a (n, offset, 1), b (n, 0, 3), x (n, offset, 5), out (n, 0, 7), acc (n, offset, 9), accB (n, 0, 11), sum (n, 0, 13);
                // A separate copy is needed because the in-place kernel overwrites its first
                // operand, while a is still read for the other kernels and the reference.
                Spectrum<T> inPlace (n, offset, 1); // same values as a
                const std::string where = describe (variant, n, offset);

                const auto ra = a.record(), rb = b.record(), ro = out.record(), rp = inPlace.record();
                // Starting accumulator values, saved before the kernels add to them; without them
                // the expected sums could not be rebuilt.
                std::vector<std::complex<double>> acc0, accB0;
                for (int i = 0; i < n; ++i)
                {
                    acc0.push_back (acc.at (i));
                    accB0.push_back (accB.at (i));
                }

                // The branch for the other type is discarded at instantiation, which is needed
                // because float pointers would not compile against the double kernels.
                if constexpr (std::is_same_v<T, float>)
                {
                    k.complexAddFloat (a.re.data(), a.im.data(), b.re.data(), b.im.data(), sum.re.data(), sum.im.data(), uint32_t (n));
                    k.complexMultiplyFloat (&ra, &rb, &ro, uint32_t (n));
                    k.complexMultiplyInPlaceFloat (&rp, &rb, uint32_t (n));
                    // One call updates two accumulators with x as the shared factor: acc gains x *
                    // a and accB gains x * b.
                    k.complexMultiplyAccumulatePairFloat (a.re.data(), a.im.data(), b.re.data(), b.im.data(), x.re.data(), x.im.data(),
                                                          acc.re.data(), acc.im.data(), accB.re.data(), accB.im.data(), uint32_t (n));
                }
                else
                {
                    k.complexAddDouble (a.re.data(), a.im.data(), b.re.data(), b.im.data(), sum.re.data(), sum.im.data(), uint32_t (n));
                    k.complexMultiplyDouble (&ra, &rb, &ro, uint32_t (n));
                    k.complexMultiplyInPlaceDouble (&rp, &rb, uint32_t (n));
                    k.complexMultiplyAccumulatePairDouble (a.re.data(), a.im.data(), b.re.data(), b.im.data(), x.re.data(), x.im.data(),
                                                           acc.re.data(), acc.im.data(), accB.re.data(), accB.im.data(), uint32_t (n));
                }

                for (int i = 0; i < n; ++i)
                {
                    // Each part is a single addition rounded once to T, so the bits must agree.
                    // The products below combine several operations, whose rounding can differ,
                    // for instance with fused multiply-add, and so get a tolerance.
                    ASSERT_TRUE (sameBits (sum.re[i], T (a.re[i] + b.re[i])) && sameBits (sum.im[i], T (a.im[i] + b.im[i]))) << where;
                    const auto product = a.at (i) * b.at (i);
                    ASSERT_NEAR (out.re[i], product.real(), tolerance<T>()) << where;
                    ASSERT_NEAR (out.im[i], product.imag(), tolerance<T>()) << where;
                    ASSERT_NEAR (inPlace.re[i], product.real(), tolerance<T>()) << where;
                    ASSERT_NEAR (inPlace.im[i], product.imag(), tolerance<T>()) << where;
                    const auto wantA = acc0[size_t (i)] + x.at (i) * a.at (i), wantB = accB0[size_t (i)] + x.at (i) * b.at (i);
                    ASSERT_NEAR (acc.re[i], wantA.real(), tolerance<T>()) << where;
                    ASSERT_NEAR (acc.im[i], wantA.imag(), tolerance<T>()) << where;
                    ASSERT_NEAR (accB.re[i], wantB.real(), tolerance<T>()) << where;
                    ASSERT_NEAR (accB.im[i], wantB.imag(), tolerance<T>()) << where;
                }
                for (auto* g : { &sum.re, &sum.im, &out.re, &out.im, &inPlace.re, &inPlace.im, &acc.re, &acc.im, &accB.re, &accB.im })
                    ASSERT_TRUE (g->guardsIntact()) << where;

                // The single accumulator form, from the same start.
                Spectrum<T> acc1 (n, offset, 9);
                // Seed 9 and the same offset rebuild the values acc began with, so acc0 is still
                // the right starting point. The factors here are a and b, without x.
                if constexpr (std::is_same_v<T, float>)
                    k.complexMultiplyAccumulateFloat (a.re.data(), a.im.data(), b.re.data(), b.im.data(), acc1.re.data(), acc1.im.data(), uint32_t (n));
                else
                    k.complexMultiplyAccumulateDouble (a.re.data(), a.im.data(), b.re.data(), b.im.data(), acc1.re.data(), acc1.im.data(), uint32_t (n));
                for (int i = 0; i < n; ++i)
                {
                    const auto want = acc0[size_t (i)] + a.at (i) * b.at (i);
                    ASSERT_NEAR (acc1.re[i], want.real(), tolerance<T>()) << where;
                    ASSERT_NEAR (acc1.im[i], want.imag(), tolerance<T>()) << where;
                }
            }
    }

    // Complex values are stored as real, imaginary pairs: value i sits at 2 * i and 2 * i + 1.
    // Arrays therefore hold 2 * n scalars while the kernels receive n, the number of complex
    // values; n = 3 means 6 scalars.
    template <typename T>
    void checkInterleaved (CVNSIMDVariant variant)
    {
        const auto& k = getSIMDVariant (variant);
        for (int n : testLengths())
            for (int offset : { 0, 1 })
            {
                GuardedArray<T> a (2 * n, offset), b (2 * n, 0), out (2 * n, 0), acc (2 * n, offset);
                fillUniform (a.data(), 2 * n, -1, 1, 21);
                fillUniform (b.data(), 2 * n, -1, 1, 22);
                fillUniform (acc.data(), 2 * n, -1, 1, 23);
                // Copied before the accumulate kernel adds to acc in place.
                std::vector<T> acc0 (acc.data(), acc.data() + 2 * n);
                if constexpr (std::is_same_v<T, float>)
                {
                    k.complexMultiplyInterleavedFloat (a.data(), b.data(), out.data(), uint32_t (n));
                    k.complexMultiplyAccumulateInterleavedFloat (a.data(), b.data(), acc.data(), uint32_t (n));
                }
                else
                {
                    k.complexMultiplyInterleavedDouble (a.data(), b.data(), out.data(), uint32_t (n));
                    k.complexMultiplyAccumulateInterleavedDouble (a.data(), b.data(), acc.data(), uint32_t (n));
                }
                for (int i = 0; i < n; ++i)
                {
                    const auto p = std::complex<double> (a[2 * i], a[2 * i + 1]) * std::complex<double> (b[2 * i], b[2 * i + 1]);
                    ASSERT_NEAR (out[2 * i], p.real(), tolerance<T>()) << describe (variant, n, offset);
                    ASSERT_NEAR (out[2 * i + 1], p.imag(), tolerance<T>()) << describe (variant, n, offset);
                    ASSERT_NEAR (acc[2 * i], acc0[size_t (2 * i)] + p.real(), tolerance<T>()) << describe (variant, n, offset);
                    ASSERT_NEAR (acc[2 * i + 1], acc0[size_t (2 * i + 1)] + p.imag(), tolerance<T>()) << describe (variant, n, offset);
                }
                ASSERT_TRUE (out.guardsIntact() && acc.guardsIntact());
            }
    }
}

// A failed ASSERT returns from the helper it is in, not from the test body, so the double pass
// still runs after a float failure.
TEST_P (CVNSIMDComplex, SplitLayoutsMatchStdComplex) { checkSplitLayouts<float> (GetParam()); checkSplitLayouts<double> (GetParam()); }
TEST_P (CVNSIMDComplex, InterleavedMatchStdComplex) { checkInterleaved<float> (GetParam()); checkInterleaved<double> (GetParam()); }

TEST_P (CVNSIMDComplex, PublishedProducts)
{
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    float aRe[1] = { 1 }, aIm[1] = { 2 }, bRe[1] = { 3 }, bIm[1] = { 4 }, accRe[1] = { 1 }, accIm[1] = { 1 };
    // (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i, and adding 1 + 1i gives -4 + 11i. Small
    // integers are exact in float, so equality is the right check.
    k.complexMultiplyAccumulateFloat (aRe, aIm, bRe, bIm, accRe, accIm, 1);
    EXPECT_EQ (accRe[0], -4.0f);
    EXPECT_EQ (accIm[0], 11.0f);

    const float a[2] = { 0, 1 };
    float out[2] = {};
    // The same array serves as both inputs. Conjugating one factor would give +1 instead of -1, so
    // the sign tells the two conventions apart.
    k.complexMultiplyInterleavedFloat (a, a, out, 1); // i * i = -1, no conjugation
    EXPECT_EQ (out[0], -1.0f);
    EXPECT_EQ (out[1], 0.0f);
}

TEST_P (CVNSIMDSort, IndicesOrderValues)
{
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    const float three[3] = { 3, 1, 2 };
    int32_t idx[3] = {};
    // The output lists positions, not values: in { 3, 1, 2 } the smallest value is at index 1,
    // then 2, then 0.
    k.sortIndicesFloat (three, idx, 3, true);
    EXPECT_EQ (std::vector<int32_t> (idx, idx + 3), (std::vector<int32_t> { 1, 2, 0 }));
    k.sortIndicesFloat (three, idx, 3, false);
    EXPECT_EQ (std::vector<int32_t> (idx, idx + 3), (std::vector<int32_t> { 0, 2, 1 }));

    int32_t untouched[1] = { 77 };
    // A count of zero must leave the output alone and accept a null value pointer.
    k.sortIndicesDouble (nullptr, untouched, 0, true);
    EXPECT_EQ (untouched[0], 77);

    for (int n : { 1, 2, 17, 300 })
    {
        std::vector<double> v (static_cast<size_t> (n));
        fillUniform (v.data(), n, -5, 5, uint32_t (n));
        // Rounding every fourth value gives integers from -5 to 5. At n = 300 that is 75 entries
        // sharing at most 11 values, so ties are certain.
        for (int i = 0; i < n; i += 4)
            v[size_t (i)] = std::round (v[size_t (i)]); // some equal values
        std::vector<int32_t> up (static_cast<size_t> (n)), down (up);
        k.sortIndicesDouble (v.data(), up.data(), uint32_t (n), true);
        k.sortIndicesDouble (v.data(), down.data(), uint32_t (n), false);
        // Once sorted, the indices must read 0 to n - 1, which proves that none is missing or
        // repeated. The order check alone would accept one index written n times.
        auto perm = up;
        std::sort (perm.begin(), perm.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (perm[size_t (i)], i);
        // The comparisons allow equality, so tied values may come out in either order; stability
        // is not required.
        for (int i = 1; i < n; ++i)
        {
            ASSERT_LE (v[size_t (up[size_t (i - 1)])], v[size_t (up[size_t (i)])]);
            ASSERT_GE (v[size_t (down[size_t (i - 1)])], v[size_t (down[size_t (i)])]);
        }
    }
}

// NaN values sort after every number in both directions; the rest stays ordered.
TEST_P (CVNSIMDSort, NaNValuesKeepTheSortWellDefined)
{
    // A plain less-than is false for NaN on either side, which makes NaN look equal to both 1 and
    // 2 although 1 < 2. That breaks the strict weak ordering a comparison sort relies on.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v;
    // Indices 0, 7, ... 196 become NaN, 29 in all. The other values repeat after 101 steps, so
    // indices 1 and 102 both hold 37 and ties are covered too.
    for (int i = 0; i < 200; ++i)
        v.push_back (i % 7 == 0 ? nan : float ((i * 37) % 101));
    const auto variant = GetParam();
    for (bool ascending : { true, false })
    {
        std::vector<int32_t> idx (v.size());
        getSIMDVariant (variant).sortIndicesFloat (v.data(), idx.data(), uint32_t (v.size()), ascending);
        auto perm = idx;
        std::sort (perm.begin(), perm.end());
        for (size_t i = 0; i < perm.size(); ++i)
            ASSERT_EQ (perm[i], int32_t (i));
        // Finds where the numbers end. Everything from there on must be NaN, and the order check
        // stops before it, since comparing with NaN is false and would fail.
        size_t firstNaN = 0;
        while (firstNaN < idx.size() && ! std::isnan (v[size_t (idx[firstNaN])]))
            ++firstNaN;
        for (size_t i = firstNaN; i < idx.size(); ++i)
            ASSERT_TRUE (std::isnan (v[size_t (idx[i])]));
        for (size_t i = 1; i < firstNaN; ++i)
            ASSERT_TRUE (ascending ? v[size_t (idx[i - 1])] <= v[size_t (idx[i])] : v[size_t (idx[i - 1])] >= v[size_t (idx[i])]);
    }
}

namespace
{
    // Checks linear interpolation at position p = a * x + b, where whole positions are table
    // indices. Outside the table the clamped kernel returns the end entry and the extrapolated one
    // continues the line of the end segment.
    template <typename T>
    void checkLookups (CVNSIMDVariant variant)
    {
        constexpr T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
        const uint32_t size = 9;
        std::vector<T> table (size);
        for (uint32_t i = 0; i < size; ++i)
            table[i] = T (std::sin (0.7 * i) + 0.1 * i);
        // Slopes of the first and last segments per table step; entries are one position apart, so
        // no division is needed.
        const double s0 = double (table[1]) - table[0], s1 = double (table[size - 1]) - table[size - 2];
        const T a = T (2), b = T (4); // x in [-2, 2] maps onto [0, 8]

        const auto& k = getSIMDVariant (variant);
        for (int n : testLengths())
            for (int offset : { 0, 1 })
            {
                GuardedArray<T> x (n, offset), clamped (n, offset), extra (n, 0);
                // The range -3 to 3 maps to positions -2 to 10, which overshoots the table on both
                // sides.
                fillUniform (x.data(), n, -3, 3, uint32_t (n));
                // Steps of 0.5 are exact in T and land on whole positions: i = 10 gives 1 * 0.5 -
                // 2 = -1.5, which maps to position 1.
                for (int i = 0; i < n; i += 5)
                    x[i] = T (i % 9) * T (0.5) - T (2); // integer positions
                if constexpr (std::is_same_v<T, float>)
                {
                    k.tableLookupClampedFloat (x.data(), a, b, table.data(), size, clamped.data(), uint32_t (n));
                    k.tableLookupExtrapolatedFloat (x.data(), a, b, table.data(), size, extra.data(), uint32_t (n));
                }
                else
                {
                    k.tableLookupClampedDouble (x.data(), a, b, table.data(), size, clamped.data(), uint32_t (n));
                    k.tableLookupExtrapolatedDouble (x.data(), a, b, table.data(), size, extra.data(), uint32_t (n));
                }
                for (int i = 0; i < n; ++i)
                {
                    const double p = double (a) * x[i] + b;
                    double want, wantExtra;
                    // The end cases come first because interpolating at p = 8 would read table[9],
                    // past the last entry. At p = 10 the extrapolated value is table[8] + 2 * s1.
                    if (p < 0) { want = table[0]; wantExtra = table[0] + p * s0; }
                    else if (p >= size - 1) { want = table[size - 1]; wantExtra = table[size - 1] + (p - (size - 1)) * s1; }
                    else
                    {
                        // Truncation equals floor here since p is not negative. For p = 2.25, j =
                        // 2 and f = 0.25, giving 0.75 * table[2] + 0.25 * table[3].
                        const int j = int (p);
                        const double f = p - j;
                        want = wantExtra = (1 - f) * table[size_t (j)] + f * table[size_t (j + 1)];
                    }
                    ASSERT_NEAR (clamped[i], want, 8 * tolerance<T>()) << describe (variant, n, offset) << " x=" << x[i];
                    ASSERT_NEAR (extra[i], wantExtra, 16 * tolerance<T>()) << describe (variant, n, offset) << " x=" << x[i];
                    // On a whole position inside the table the clamped kernel must return the
                    // entry itself, with no rounding left from the blend.
                    if (p == std::floor (p) && p >= 0 && p <= size - 1)
                    {
                        ASSERT_EQ (clamped[i], table[size_t (p)]) << describe (variant, n, offset);
                    }
                }
                ASSERT_TRUE (clamped.guardsIntact() && extra.guardsIntact());
            }

        // Non-finite positions, in a vector block and in the tail.
        std::vector<T> special (67, nan), out (67), outExtra (67);
        // As 67 is 64 + 3, with blocks of 4, 8 or 16 values the entries 64 to 66 form the tail and
        // hold NaN, inf and -inf. Scale 1 and shift 0 below make the position equal the input.
        special[3] = special[66] = -inf;
        special[4] = special[65] = inf;
        if constexpr (std::is_same_v<T, float>)
        {
            k.tableLookupClampedFloat (special.data(), 1, 0, table.data(), size, out.data(), 67);
            k.tableLookupExtrapolatedFloat (special.data(), 1, 0, table.data(), size, outExtra.data(), 67);
        }
        else
        {
            k.tableLookupClampedDouble (special.data(), 1, 0, table.data(), size, out.data(), 67);
            k.tableLookupExtrapolatedDouble (special.data(), 1, 0, table.data(), size, outExtra.data(), 67);
        }
        for (int i = 0; i < 67; ++i)
        {
            // NaN has no side to clamp to, so the rule is fixed here: the clamped kernel gives the
            // first entry, while the extrapolated one passes NaN on.
            if (std::isnan (special[size_t (i)]))
            {
                EXPECT_EQ (out[size_t (i)], table[0]) << i;
                EXPECT_TRUE (std::isnan (outExtra[size_t (i)])) << i;
            }
            else
                EXPECT_EQ (out[size_t (i)], special[size_t (i)] < 0 ? table[0] : table[size - 1]) << i;
        }
    }

    // Checks three-point interpolation. The kernel receives no table size, so the caller must keep
    // positions low enough that the highest node read stays inside the table.
    template <typename T>
    void checkQuadratic (CVNSIMDVariant variant)
    {
        const uint32_t size = 12;
        std::vector<T> table (size);
        for (uint32_t i = 0; i < size; ++i)
            table[i] = T (std::cos (0.4 * i) * (1 + 0.05 * i));

        const auto& k = getSIMDVariant (variant);
        for (int n : testLengths())
            for (int offset : { 0, 1 })
            {
                GuardedArray<T> pos (n, offset), out (n, offset);
                // Positions stay below 11, so the centre node is at most 10 and its right
                // neighbour is index 11, the last entry. Those from -1 to 0 extend the first
                // parabola to the left.
                fillUniform (pos.data(), n, -1, double (size - 1) - 0.001, uint32_t (n));
                for (int i = 0; i < n; i += 3)
                    pos[i] = T (i % int (size - 1)); // integer positions
                if constexpr (std::is_same_v<T, float>)
                    k.interpolateQuadraticFloat (table.data(), pos.data(), out.data(), uint32_t (n));
                else
                    k.interpolateQuadraticDouble (table.data(), pos.data(), out.data(), uint32_t (n));
                for (int i = 0; i < n; ++i)
                {
                    const double p = pos[i];
                    // Below 2 the centre is held at 1, so nodes 0, 1 and 2 are used; taking int
                    // (p) for p = 0.5 would read table[-1].
                    const int r = p >= 2 ? int (p) : 1;
                    // Lagrange parabola through (r-1, r, r+1), evaluated independently.
                    const double l0 = (p - r) * (p - (r + 1)) / 2, l1 = -(p - (r - 1)) * (p - (r + 1)), l2 = (p - (r - 1)) * (p - r) / 2;
                    const double want = l0 * table[size_t (r - 1)] + l1 * table[size_t (r)] + l2 * table[size_t (r + 1)];
                    ASSERT_NEAR (out[i], want, 32 * tolerance<T>()) << describe (variant, n, offset) << " p=" << p;
                    // At a node one weight is 1 and the others 0, so the entry must come back
                    // exactly. Negative positions are left out because no entry exists there.
                    if (p == std::floor (p) && p >= 0)
                    {
                        ASSERT_EQ (out[i], table[size_t (p)]) << describe (variant, n, offset) << " p=" << p;
                    }
                }
                ASSERT_TRUE (out.guardsIntact());

                // In place gives the same.
                std::vector<T> copy (pos.data(), pos.data() + n);
                // Input and output are the same buffer, so each position must be read before its
                // result replaces it. Matching bits also show that the result does not depend on
                // where the data sits.
                if constexpr (std::is_same_v<T, float>)
                    k.interpolateQuadraticFloat (table.data(), copy.data(), copy.data(), uint32_t (n));
                else
                    k.interpolateQuadraticDouble (table.data(), copy.data(), copy.data(), uint32_t (n));
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (copy[size_t (i)], out[i]));
            }
    }
}

TEST_P (CVNSIMDLookup, LinearClampedAndExtrapolated) { checkLookups<float> (GetParam()); checkLookups<double> (GetParam()); }
TEST_P (CVNSIMDLookup, QuadraticInterpolation) { checkQuadratic<float> (GetParam()); checkQuadratic<double> (GetParam()); }

// A TEST_P suite runs just for the parameters it is instantiated with, so a new fixture needs its
// own line here.
CVN_TEST_EVERY_VARIANT (CVNSIMDComplex);
CVN_TEST_EVERY_VARIANT (CVNSIMDSort);
CVN_TEST_EVERY_VARIANT (CVNSIMDLookup);

// Element-wise kernels of every variant against plain scalar references, over all
// lengths from 0 through several vector widths plus tails, aligned and unaligned.

#include "KernelTestSupport.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>

using namespace corvane::test;

class CVNSIMDElementwise : public corvane::test::EveryVariant {};

namespace
{
    // One table row: run calls a kernel over whole arrays, reference computes a single element in
    // plain C++, and runAllCases compares the two. T is float or double, so one row covers both
    // kernels of a pair.
    template <typename T>
    struct Case
    {
        const char* name;
        // At most 4 inputs and 2 outputs, the sizes of inPtr and outPtr in runAllCases and of the
        // x and y arrays handed to reference.
        int inputs;  // arrays read
        int outputs; // arrays written
        // Rows that divide by an input use [0.5, 2] so that the divisor is never near zero, and
        // the floor and fractionalPart rows use [-4, 4] to cross several integers.
        std::array<double, 2> range; // inputs are drawn from here
        bool exact;  // bit-identical to the reference, else within a few rounding steps
        std::function<void (const CVNSIMD&, T* const* in, T* const* out, int n)> run;
        std::function<void (const T* x, T* y)> reference; // one element: x[input], y[output]
    };

    // Bound for kernels whose variants may fuse a product with a sum or reorder a formula:
    // inputs stay within [-2, 2], so every term is below 16 in magnitude.
    template <typename T>
    constexpr T approxTolerance() { return T (256) * std::numeric_limits<T>::epsilon(); }

    // Overloads picked by the element type, so one table serves float and double.
    struct Ops
    {
// Defines a forwarding function that calls nameFloat if an argument is a float or const float
// pointer, and nameDouble otherwise. Scalars do not count, so at least one array argument must
// carry the type. The branch not taken is discarded by if constexpr and need not compile for the
// given pointers. A pointer to another type, int32_t included, ends up in the Double branch.
#define CVN_PICK(name)                                                                     \
    static auto name (const CVNSIMD& s, auto... args)                                       \
    {                                                                                       \
        if constexpr ((std::is_same_v<decltype (args), float*> || ...) || (std::is_same_v<decltype (args), const float*> || ...)) \
            return s.name##Float (args...);                                                 \
        else                                                                                \
            return s.name##Double (args...);                                                \
    }
        CVN_PICK (divideScalarByVector) CVN_PICK (absolute) CVN_PICK (add) CVN_PICK (addInPlace) CVN_PICK (addThenMultiply)
        CVN_PICK (copySign) CVN_PICK (crossfade) CVN_PICK (divide) CVN_PICK (ruve) CVN_PICK (clear) CVN_PICK (fill)
        CVN_PICK (floor) CVN_PICK (fractionalPart) CVN_PICK (maximum) CVN_PICK (maximumMagnitude) CVN_PICK (sumAndDifference)
        CVN_PICK (multiply) CVN_PICK (multiplyInPlace) CVN_PICK (multiplyAdd) CVN_PICK (multiplyThree) CVN_PICK (sumOfProducts)
        CVN_PICK (differenceOfProducts) CVN_PICK (multiplySubtract) CVN_PICK (negate) CVN_PICK (reciprocal) CVN_PICK (divideByScalar)
        CVN_PICK (splitPositiveNegative) CVN_PICK (subtract) CVN_PICK (addScalar) CVN_PICK (scale) CVN_PICK (scaleAndAdd)
        CVN_PICK (scaleAndOffset) CVN_PICK (weightedSum) CVN_PICK (subtractThenMultiply) CVN_PICK (subtractThenScale)
        CVN_PICK (square) CVN_PICK (squareInPlace) CVN_PICK (swap) CVN_PICK (maximumScalar) CVN_PICK (thresholdToSign)
        CVN_PICK (magnitudeFloor) CVN_PICK (scaledTriangle) CVN_PICK (triangleFromPhase) CVN_PICK (deinterleave)
#undef CVN_PICK
    };

    // Builds the rows anew on each call. The constants below are captured by value, so the
    // returned functions stay valid after this function has ended.
    template <typename T>
    std::vector<Case<T>> cases()
    {
        using std::abs;
        // All five are exact in binary, so float and double tests use the same constants. They
        // also lie inside the input range of [-2, 2], which lets the limits -1 and 1 and the
        // threshold b = -0.375 see inputs on both sides.
        const T s = T (1.5), lo = T (-1), hi = T (1), a = T (0.75), b = T (-0.375);
        const auto copyTo = [] (T* dst, const T* src, int n) { std::memcpy (dst, src, sizeof (T) * size_t (n)); };

        // Rows marked true must follow the reference's order of operations: multiplyThree is (x0 *
        // x1) * x2, and another grouping can change the last bit. Kernels that work in place need
        // their destination loaded first: addInPlace and multiplyInPlace copy in[1] there,
        // squareInPlace in[0], and swap both inputs. In splitPositiveNegative the second output is
        // the rest after the first: x = -1.5 gives 0 and -1.5, or 0 and 1.5 with the flag set.
        return {
            { "divideScalarByVector", 1, 1, { 0.5, 2.0 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::divideScalarByVector (k, s, (const T*) in[0], out[0], n); }, [=] (auto x, auto y) { y[0] = s / x[0]; } },
            { "absolute", 1, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::absolute (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = std::fabs (x[0]); } },
            { "add", 2, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::add (k, (const T*) in[0], (const T*) in[1], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] + x[1]; } },
            { "addInPlace", 2, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { copyTo (out[0], in[1], n); Ops::addInPlace (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] + x[1]; } },
            { "addThenMultiply", 3, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::addThenMultiply (k, (const T*) in[0], (const T*) in[1], (const T*) in[2], out[0], n); }, [] (auto x, auto y) { y[0] = (x[0] + x[1]) * x[2]; } },
            { "copySign", 2, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::copySign (k, (const T*) in[0], (const T*) in[1], out[0], n); }, [] (auto x, auto y) { y[0] = std::copysign (x[0], x[1]); } },
            { "crossfade", 3, 1, { -2, 2 }, false, [] (auto& k, auto in, auto out, int n) { Ops::crossfade (k, (const T*) in[0], (const T*) in[1], (const T*) in[2], out[0], n); }, [] (auto x, auto y) { y[0] = x[1] + x[2] * (x[0] - x[1]); } },
            { "divide", 2, 1, { 0.5, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::divide (k, (const T*) in[0], (const T*) in[1], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] / x[1]; } },
            { "ruve", 1, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::ruve (k, (const T*) in[0], lo, hi, out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] < lo ? lo : (x[0] > hi ? hi : x[0]); } },
            { "clear", 0, 1, { -2, 2 }, true, [] (auto& k, auto, auto out, int n) { Ops::clear (k, out[0], n); }, [] (auto, auto y) { y[0] = T (0); } },
            { "fill", 0, 1, { -2, 2 }, true, [=] (auto& k, auto, auto out, int n) { Ops::fill (k, out[0], s, n); }, [=] (auto, auto y) { y[0] = s; } },
            { "floor", 1, 1, { -4, 4 }, true, [] (auto& k, auto in, auto out, int n) { Ops::floor (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = std::floor (x[0]); } },
            { "fractionalPart", 1, 1, { -4, 4 }, true, [] (auto& k, auto in, auto out, int n) { Ops::fractionalPart (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] - std::trunc (x[0]); } },
            { "maximum", 2, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::maximum (k, (const T*) in[0], (const T*) in[1], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] > x[1] ? x[0] : x[1]; } },
            { "maximumMagnitude", 2, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::maximumMagnitude (k, (const T*) in[0], (const T*) in[1], out[0], n); }, [] (auto x, auto y) { y[0] = std::max (std::fabs (x[0]), std::fabs (x[1])); } },
            { "sumAndDifference", 2, 2, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::sumAndDifference (k, (const T*) in[0], (const T*) in[1], out[0], out[1], n, false); }, [] (auto x, auto y) { y[0] = x[0] + x[1]; y[1] = x[0] - x[1]; } },
            { "sumAndDifferenceHalved", 2, 2, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::sumAndDifference (k, (const T*) in[0], (const T*) in[1], out[0], out[1], n, true); }, [] (auto x, auto y) { y[0] = (x[0] + x[1]) * T (0.5); y[1] = (x[0] - x[1]) * T (0.5); } },
            { "multiply", 2, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::multiply (k, (const T*) in[0], (const T*) in[1], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] * x[1]; } },
            { "multiplyInPlace", 2, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { copyTo (out[0], in[1], n); Ops::multiplyInPlace (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] * x[1]; } },
            { "multiplyAdd", 3, 1, { -2, 2 }, false, [] (auto& k, auto in, auto out, int n) { Ops::multiplyAdd (k, (const T*) in[0], (const T*) in[1], (const T*) in[2], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] * x[1] + x[2]; } },
            { "multiplyThree", 3, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::multiplyThree (k, (const T*) in[0], (const T*) in[1], (const T*) in[2], out[0], n); }, [] (auto x, auto y) { y[0] = (x[0] * x[1]) * x[2]; } },
            { "sumOfProducts", 4, 1, { -2, 2 }, false, [] (auto& k, auto in, auto out, int n) { Ops::sumOfProducts (k, (const T*) in[0], (const T*) in[1], (const T*) in[2], (const T*) in[3], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] * x[1] + x[2] * x[3]; } },
            { "differenceOfProducts", 4, 1, { -2, 2 }, false, [] (auto& k, auto in, auto out, int n) { Ops::differenceOfProducts (k, (const T*) in[0], (const T*) in[1], (const T*) in[2], (const T*) in[3], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] * x[1] - x[2] * x[3]; } },
            { "multiplySubtract", 3, 1, { -2, 2 }, false, [] (auto& k, auto in, auto out, int n) { Ops::multiplySubtract (k, (const T*) in[0], (const T*) in[1], (const T*) in[2], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] * x[1] - x[2]; } },
            { "negate", 1, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::negate (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = -x[0]; } },
            { "reciprocal", 1, 1, { 0.5, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::reciprocal (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = T (1) / x[0]; } },
            { "divideByScalar", 1, 1, { -2, 2 }, false, [=] (auto& k, auto in, auto out, int n) { Ops::divideByScalar (k, (const T*) in[0], s, out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] / s; } },
            { "splitPositiveNegative", 1, 2, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::splitPositiveNegative (k, (const T*) in[0], out[0], out[1], n, false); }, [] (auto x, auto y) { y[0] = x[0] >= 0 ? x[0] : T (0); y[1] = x[0] - y[0]; } },
            { "splitPositiveNegativeNegated", 1, 2, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::splitPositiveNegative (k, (const T*) in[0], out[0], out[1], n, true); }, [] (auto x, auto y) { y[0] = x[0] >= 0 ? x[0] : T (0); y[1] = y[0] - x[0]; } },
            { "subtract", 2, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::subtract (k, (const T*) in[0], (const T*) in[1], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] - x[1]; } },
            { "addScalar", 1, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::addScalar (k, (const T*) in[0], s, out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] + s; } },
            { "scale", 1, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::scale (k, (const T*) in[0], s, out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] * s; } },
            { "scaleAndAdd", 2, 1, { -2, 2 }, false, [=] (auto& k, auto in, auto out, int n) { Ops::scaleAndAdd (k, (const T*) in[0], s, (const T*) in[1], out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] * s + x[1]; } },
            { "scaleAndOffset", 1, 1, { -2, 2 }, false, [=] (auto& k, auto in, auto out, int n) { Ops::scaleAndOffset (k, (const T*) in[0], a, b, out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] * a + b; } },
            { "weightedSum", 2, 1, { -2, 2 }, false, [=] (auto& k, auto in, auto out, int n) { Ops::weightedSum (k, (const T*) in[0], a, (const T*) in[1], b, out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] * a + x[1] * b; } },
            { "subtractThenMultiply", 3, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::subtractThenMultiply (k, (const T*) in[0], (const T*) in[1], (const T*) in[2], out[0], n); }, [] (auto x, auto y) { y[0] = (x[0] - x[1]) * x[2]; } },
            { "subtractThenScale", 2, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::subtractThenScale (k, (const T*) in[0], (const T*) in[1], s, out[0], n); }, [=] (auto x, auto y) { y[0] = (x[0] - x[1]) * s; } },
            { "square", 1, 1, { -2, 2 }, true, [] (auto& k, auto in, auto out, int n) { Ops::square (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = x[0] * x[0]; } },
            { "squareInPlace", 1, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { copyTo (out[0], in[0], n); Ops::squareInPlace (k, out[0], n); }, [] (auto x, auto y) { y[0] = x[0] * x[0]; } },
            { "swap", 2, 2, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { copyTo (out[0], in[0], n); copyTo (out[1], in[1], n); Ops::swap (k, out[0], out[1], n); }, [] (auto x, auto y) { y[0] = x[1]; y[1] = x[0]; } },
            { "maximumScalar", 1, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::maximumScalar (k, (const T*) in[0], b, out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] >= b ? x[0] : b; } },
            { "thresholdToSign", 1, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::thresholdToSign (k, (const T*) in[0], b, a, out[0], n); }, [=] (auto x, auto y) { y[0] = x[0] > b ? a : -a; } },
            { "magnitudeFloor", 1, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::magnitudeFloor (k, (const T*) in[0], a, out[0], n); }, [=] (auto x, auto y) { y[0] = std::copysign (std::max (std::fabs (x[0]), a), x[0]); } },
            { "scaledTriangle", 1, 1, { -2, 2 }, true, [=] (auto& k, auto in, auto out, int n) { Ops::scaledTriangle (k, (const T*) in[0], a, s, out[0], n); }, [=] (auto x, auto y) { const T p = s * x[0]; y[0] = (T (2) * a) * std::fabs (std::round (p) - p); } },
            { "triangleFromPhase", 1, 1, { -2, 2 }, false, [] (auto& k, auto in, auto out, int n) { Ops::triangleFromPhase (k, (const T*) in[0], out[0], n); }, [] (auto x, auto y) { y[0] = std::fabs (T (2) * (x[0] - std::floor (x[0] + T (0.5)))); } },
        };
    }

    // Misalignment (in elements) per array; the first row keeps every array aligned.
    constexpr int offsetPatterns[][6] = { { 0, 0, 0, 0, 0, 0 }, { 1, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 3 }, { 1, 2, 3, 1, 2, 3 } };

    // Runs the table for one variant over the lengths and offset patterns. The ASSERT macros
    // return from this function at the first mismatch, so the remaining rows of the table are then
    // not run.
    template <typename T>
    void runAllCases (CVNSIMDVariant variant)
    {
        for (const auto& c : cases<T>())
        {
            SCOPED_TRACE (c.name);
            const auto& kernels = getSIMDVariant (variant);
            for (int n : testLengths())
                for (const auto& offsets : offsetPatterns)
                {
                    std::vector<GuardedArray<T>> in, out;
                    for (int j = 0; j < c.inputs; ++j)
                    {
                        in.emplace_back (n, offsets[j]);
                        // The seed depends on the input index and the length, which keeps failures
                        // repeatable and the inputs different from each other: for n = 5, input 0
                        // uses 12 and input 1 uses 1012.
                        fillUniform (in[j].data(), n, c.range[0], c.range[1], uint32_t (1000 * j + n + 7));
                    }
                    // Outputs take their offsets from entry 3 on. A four-input kernel therefore
                    // shares entry 3 between its last input and its output.
                    for (int j = 0; j < c.outputs; ++j)
                        out.emplace_back (n, offsets[3 + j]);

                    T* inPtr[4] = {};
                    T* outPtr[2] = {};
                    // Pointers are taken only now, after the last emplace_back, because a growing
                    // vector moves its elements.
                    for (int j = 0; j < c.inputs; ++j) inPtr[j] = in[j].data();
                    for (int j = 0; j < c.outputs; ++j) outPtr[j] = out[j].data();

                    c.run (kernels, inPtr, outPtr, n);

                    for (int i = 0; i < n; ++i)
                    {
                        T x[4] = {}, y[2] = {};
                        // Reads the inputs after the kernel has run, which works only because the
                        // rows write to out alone.
                        for (int j = 0; j < c.inputs; ++j) x[j] = in[j][i];
                        c.reference (x, y);
                        for (int j = 0; j < c.outputs; ++j)
                        {
                            const T got = out[j][i];
                            // The tolerance is absolute: 256 * 2^-23 = 2^-15, about 3.1e-5, for
                            // float and 2^-44, about 5.7e-14, for double. The bit comparison is
                            // stricter than ==, since it also separates -0 from +0.
                            if (c.exact)
                                ASSERT_TRUE (sameBits (got, y[j])) << describe (variant, n, offsets[0]) << " i=" << i << " got " << got << " want " << y[j];
                            else
                                ASSERT_NEAR (got, y[j], approxTolerance<T>()) << describe (variant, n, offsets[0]) << " i=" << i;
                        }
                    }
                    for (auto& o : out)
                        ASSERT_TRUE (o.guardsIntact()) << describe (variant, n, offsets[0]);
                }
        }
    }
}

TEST_P (CVNSIMDElementwise, FloatKernelsMatchScalarReference) { runAllCases<float> (GetParam()); }
TEST_P (CVNSIMDElementwise, DoubleKernelsMatchScalarReference) { runAllCases<double> (GetParam()); }

// In-place use (destination = an input) gives the same results as separate arrays.
TEST_P (CVNSIMDElementwise, InPlaceEqualsOutOfPlace)
{
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    // None of these is a multiple of a vector width: 37 = 2 * 16 + 5 and 131 = 8 * 16 + 3 have a
    // vector part and a tail at 4, 8 and 16 floats, while 5 is shorter than a vector of 8 or 16.
    for (int n : { 5, 37, 131 })
    {
        std::vector<float> a (static_cast<size_t> (n)), b (a), c (a), separate (a);
        fillUniform (a.data(), n, -2, 2, 1);
        fillUniform (b.data(), n, -2, 2, 2);
        fillUniform (c.data(), n, -2, 2, 3);

        k.multiplyAddFloat (a.data(), b.data(), c.data(), separate.data(), n);
        // Here the destination is the first factor. A kernel that stored a result before loading
        // the inputs of the same step would read its own output.
        auto inPlace = a;
        k.multiplyAddFloat (inPlace.data(), b.data(), c.data(), inPlace.data(), n);
        // Exact equality is asked for although multiplyAdd is only approximate against the scalar
        // reference: both calls run the same variant over the same values.
        EXPECT_EQ (inPlace, separate) << getSIMDVariantName (variant);

        k.crossfadeFloat (a.data(), b.data(), c.data(), separate.data(), n);
        // This time the destination is the third input, the blend weight, so a different argument
        // position is overwritten.
        inPlace = c;
        k.crossfadeFloat (a.data(), b.data(), inPlace.data(), inPlace.data(), n);
        EXPECT_EQ (inPlace, separate) << getSIMDVariantName (variant);
    }
}

TEST_P (CVNSIMDElementwise, DeinterleaveAndSplitCopyBitForBit)
{
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    for (int n : { 0, 1, 3, 4, 5, 17 })
    {
        // Two values per pair plus one spare, so the vector is never empty and data() points at
        // storage for n = 0 as well.
        std::vector<double> src (size_t (2 * n) + 1);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = double (i) - 3.5;
        // Goes to second[0]. A NaN never equals itself, so this element can be checked by its bits
        // only. The condition is needed because at n = 0 src has one element and index 1 is
        // outside.
        if (n > 0)
            src[1] = std::numeric_limits<double>::quiet_NaN();
        GuardedArray<double> first (n, 0), second (n, 1), re (n, 0), im (n, 0);
        k.deinterleaveDouble (src.data(), first.data(), second.data(), n);
        k.splitComplexDouble (src.data(), re.data(), im.data(), uint32_t (n));
        for (int i = 0; i < n; ++i)
        {
            EXPECT_TRUE (sameBits (first[i], src[size_t (2 * i)]));
            EXPECT_TRUE (sameBits (second[i], src[size_t (2 * i + 1)]));
            EXPECT_TRUE (sameBits (re[i], first[i]));
            EXPECT_TRUE (sameBits (im[i], second[i]));
        }
        EXPECT_TRUE (first.guardsIntact() && second.guardsIntact() && re.guardsIntact() && im.guardsIntact());
    }
}

TEST_P (CVNSIMDElementwise, Int32Kernels)
{
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    for (int n : testLengths())
    {
        GuardedArray<int32_t> x (n, n % 3), sum (n, 0), product (n, 1);
        // Multiplies as uint32_t, where overflow wraps by definition, and so spreads the values
        // over positive and negative numbers: i = 1 gives 2654435761 - 2^32 = -1640531535.
        for (int i = 0; i < n; ++i)
            x[i] = int32_t (uint32_t (i) * 2654435761u);
        k.addScalarInt32 (x.data(), 123456789, sum.data(), n);
        k.scaleInt32 (x.data(), -7, product.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // Expected values are also formed in unsigned arithmetic, since int32_t overflow is
            // undefined in C++. Multiplying by uint32_t (-7) = 4294967289 equals multiplying by -7
            // modulo 2^32.
            ASSERT_EQ (sum[i], int32_t (uint32_t (x[i]) + 123456789u)) << describe (variant, n, 0);
            ASSERT_EQ (product[i], int32_t (uint32_t (x[i]) * uint32_t (-7))) << describe (variant, n, 0);
        }
        ASSERT_TRUE (sum.guardsIntact() && product.guardsIntact());
    }

    int32_t wrap[1] = { 2147483647 }, out[1] = {};
    k.addScalarInt32 (wrap, 1, out, 1);
    EXPECT_EQ (out[0], INT32_MIN);

    // Products are truncated toward zero, not rounded or floored: 3 * 0.5 = 1.5 gives 1 and -3 *
    // 0.5 = -1.5 gives -1. A product out of range (2147483647 * 2) and a NaN both give INT32_MIN,
    // the result of the x86 conversion instructions; a plain C++ cast leaves these two undefined.
    const int32_t a[4] = { 3, -3, 2147483647, 5 };
    const float bf[4] = { 0.5f, 0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN() };
    const double bd[4] = { 0.5, 0.5, 2.0, std::numeric_limits<double>::quiet_NaN() };
    int32_t rf[4] = {}, rd[4] = {};
    k.multiplyInt32ByFloat (a, bf, rf, 4);
    k.multiplyInt32ByDouble (a, bd, rd, 4);
    for (const auto* r : { rf, rd })
    {
        EXPECT_EQ (r[0], 1);
        EXPECT_EQ (r[1], -1);
        EXPECT_EQ (r[2], INT32_MIN);
        EXPECT_EQ (r[3], INT32_MIN);
    }
}

// The special values the kernels promise, in the vector part and in the tail alike:
// each input is repeated to fill a vector part and a tail.
TEST_P (CVNSIMDElementwise, SpecialValues)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr int n = 37; // vector parts of every width and a tail

    // Gives run one output buffer made of blocks of n floats, one block per expected value. The
    // caller's lambda writes result j to o + j * n, and each element of block j must equal
    // expected value j, so the vector part and the tail are held to the same answer.
    const auto check = [&] (const char* what, auto run, std::initializer_list<float> expected)
    {
        const auto variant = GetParam();
        const auto& k = getSIMDVariant (variant);
        std::vector<float> out (n * expected.size());
        run (k, out.data());
        size_t j = 0;
        for (float e : expected)
        {
            for (int i = 0; i < n; ++i)
            {
                const float got = out[j * n + size_t (i)];
                // A NaN is accepted with any sign and payload, as these can differ between
                // kernels; other values are compared by bits, which tells -0 from +0.
                if (std::isnan (e))
                    EXPECT_TRUE (std::isnan (got)) << what << " " << getSIMDVariantName (variant) << " case " << j << " i=" << i;
                else
                    EXPECT_TRUE (sameBits (got, e)) << what << " " << getSIMDVariantName (variant) << " case " << j << " i=" << i << " got " << got << " want " << e;
            }
            ++j;
        }
    };
    // Returns a temporary. Its data() is good until the end of the full expression, so it may be
    // passed straight into a kernel call but not kept in a pointer.
    const auto rep = [] (float v) { return std::vector<float> (n, v); };
    const auto rep2 = [&] (float v, float w) { return std::pair { rep (v), rep (w) }; };

    check ("maximum", [&] (auto& k, float* o)
    {
        // The first member picks the output block. The second operand wins when either is NaN or
        // both are zero, as with the x86 maximum instructions: (NaN, 1) gives 1, (1, NaN) gives
        // NaN, (-0, +0) gives +0.
        for (auto [i, p] : { std::pair { 0, rep2 (nan, 1) }, { 1, rep2 (1, nan) }, { 2, rep2 (-0.0f, 0.0f) } })
            k.maximumFloat (p.first.data(), p.second.data(), o + i * n, n);
    }, { 1.0f, nan, 0.0f });

    check ("absolute/negate", [&] (auto& k, float* o)
    {
        // Both results depend on the sign bit alone. Computing 0 - x instead of a negation would
        // turn +0 into +0, not the -0 expected here.
        k.absoluteFloat (rep (-0.0f).data(), o, n);
        k.negateFloat (rep (0.0f).data(), o + n, n);
    }, { 0.0f, -0.0f });

    check ("copySign", [&] (auto& k, float* o) { k.copySignFloat (rep (2).data(), rep (-0.0f).data(), o, n); }, { -2.0f });

    check ("ruve", [&] (auto& k, float* o)
    {
        // NaN gives the lower limit. With the limits crossed (2 and 1) the upper one wins, as in
        // min (max (0, 2), 1) = 1. The scalar reference in cases would give 2 there and keep a
        // NaN, so it describes the kernel only for ordered limits and ordinary numbers.
        k.ruveFloat (rep (1.5f).data(), -1, 1, o, n);
        k.ruveFloat (rep (nan).data(), -1, 1, o + n, n);
        k.ruveFloat (rep (0.0f).data(), 2, 1, o + 2 * n, n);
    }, { 1.0f, -1.0f, 1.0f });

    check ("fractionalPart", [&] (auto& k, float* o)
    {
        // Truncation keeps the sign of the input: -2.75 - (-2) = -0.75, where floor would give
        // 0.25. For infinity the difference is infinity minus infinity, hence NaN.
        k.fractionalPartFloat (rep (-2.75f).data(), o, n);
        k.fractionalPartFloat (rep (3).data(), o + n, n);
        k.fractionalPartFloat (rep (inf).data(), o + 2 * n, n);
    }, { -0.75f, 0.0f, nan });

    check ("floor", [&] (auto& k, float* o) { k.floorFloat (rep (-2.5f).data(), o, n); }, { -3.0f });

    check ("triangleFromPhase", [&] (auto& k, float* o)
    {
        // Selects the next output block. By |2 * (x - floor (x + 0.5))|, x = 0.5 gives |2 * (0.5 -
        // 1)| = 1, the peak, and x = 1 gives 0; -0.25 gives 0.5 like 0.25.
        int j = 0;
        for (float x : { 0.25f, 0.5f, 1.0f, -0.25f })
            k.triangleFromPhaseFloat (rep (x).data(), o + n * j++, n);
    }, { 0.5f, 1.0f, 0.0f, 0.5f });

    check ("scaledTriangle", [&] (auto& k, float* o)
    {
        // With both factors at 1 the result is 2 * |round (x) - x|: 0.5 gives 1 whichever way the
        // tie is rounded, 0.25 gives 0.5 and 2 gives 0.
        int j = 0;
        for (float x : { 0.5f, 0.25f, 2.0f })
            k.scaledTriangleFloat (rep (x).data(), 1, 1, o + n * j++, n);
    }, { 1.0f, 0.5f, 0.0f });

    check ("sumAndDifference", [&] (auto& k, float* o)
    {
        k.sumAndDifferenceFloat (rep (3).data(), rep (1).data(), o, o + n, n, true);
        k.sumAndDifferenceFloat (rep (3).data(), rep (1).data(), o + 2 * n, o + 3 * n, n, false);
    }, { 2.0f, 1.0f, 4.0f, 2.0f });

    check ("splitPositiveNegative", [&] (auto& k, float* o)
    {
        // Each call fills two blocks, hence ten expected values for five calls. Infinity must give
        // 0 as its second part, while the reference's x - y would be infinity minus infinity, a
        // NaN. A NaN input puts 0 in the first output and NaN in the second.
        k.splitPositiveNegativeFloat (rep (-2).data(), o, o + n, n, false);
        k.splitPositiveNegativeFloat (rep (-2).data(), o + 2 * n, o + 3 * n, n, true);
        k.splitPositiveNegativeFloat (rep (3).data(), o + 4 * n, o + 5 * n, n, false);
        k.splitPositiveNegativeFloat (rep (nan).data(), o + 6 * n, o + 7 * n, n, true);
        k.splitPositiveNegativeFloat (rep (inf).data(), o + 8 * n, o + 9 * n, n, false);
    }, { 0.0f, -2.0f, 0.0f, 2.0f, 3.0f, 0.0f, 0.0f, nan, inf, 0.0f });

    check ("magnitudeFloor", [&] (auto& k, float* o)
    {
        k.magnitudeFloorFloat (rep (-0.05f).data(), 0.1f, o, n);
        k.magnitudeFloorFloat (rep (0.5f).data(), 0.1f, o + n, n);
    }, { -0.1f, 0.5f });

    check ("maximumScalar", [&] (auto& k, float* o) { k.maximumScalarFloat (rep (nan).data(), 0.25f, o, n); }, { 0.25f });

    check ("thresholdToSign", [&] (auto& k, float* o)
    {
        // NaN counts as above the threshold, although x > b is false for it in the scalar
        // reference, so the kernel's test amounts to not (x <= b). An input equal to the threshold
        // gives the negative value.
        k.thresholdToSignFloat (rep (nan).data(), 0, 2, o, n);
        k.thresholdToSignFloat (rep (0).data(), 0, 2, o + n, n);
    }, { 2.0f, -2.0f });

    check ("maximumMagnitude", [&] (auto& k, float* o) { k.maximumMagnitudeFloat (rep (-3).data(), rep (nan).data(), o, n); }, { nan });
}

// The tail of divideByScalar multiplies by the reciprocal, the vector part divides.
TEST (CVNSIMDElementwiseSSE41, DivideByScalarTailUsesReciprocal)
{
    const auto& k = getSIMDVariant (CVNSIMDVariant::SSE41);
    // Six elements make one vector of four and a tail of two; the alignment suits the 16-byte
    // vectors.
    alignas (16) float x[6], out[6];
    for (int i = 0; i < 6; ++i)
        x[i] = 1.0f + 0.1f * float (i);
    // 1 / 3 is rounded before the multiplication rounds again, so x * r may differ from x / s in
    // the last bit. That is why the divideByScalar row in cases is compared with a tolerance.
    const float s = 3.0f, r = 1.0f / s;
    k.divideByScalarFloat (x, s, out, 6);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (sameBits (out[i], x[i] / s));
    for (int i = 4; i < 6; ++i)
        EXPECT_TRUE (sameBits (out[i], x[i] * r));
}

// A count of zero touches no memory: every pointer may be null.
TEST_P (CVNSIMDElementwise, ZeroCountReadsAndWritesNothing)
{
    const auto variant = GetParam();
    const auto& k = getSIMDVariant (variant);
    float* f = nullptr;
    double* d = nullptr;
    int32_t* i = nullptr;
    k.addFloat (f, f, f, 0); k.addDouble (d, d, d, 0); k.addInPlaceFloat (f, f, 0); k.multiplyAddFloat (f, f, f, f, 0);
    k.crossfadeDouble (d, d, d, d, 0); k.ruveFloat (f, 0, 1, f, 0); k.clearDouble (d, 0); k.fillFloat (f, 1, 0);
    k.sumAndDifferenceFloat (f, f, f, f, 0, true); k.splitPositiveNegativeDouble (d, d, d, 0, true); k.swapFloat (f, f, 0);
    k.deinterleaveFloat (f, f, f, 0); k.splitComplexDouble (d, d, d, 0); k.multiplyInt32ByFloat (i, f, i, 0);
    k.addScalarInt32 (i, 1, i, 0); k.scaleInt32 (i, 2, i, 0); k.scaleAndAddFloat (f, 1, f, f, 0); k.weightedSumDouble (d, 1, d, 1, d, 0);
    k.differenceOfProductsFloat (f, f, f, f, f, 0); k.multiplySubtractDouble (d, d, d, d, 0); k.triangleFromPhaseFloat (f, f, 0);
    k.scaledTriangleDouble (d, 1, 1, d, 0); k.magnitudeFloorFloat (f, 1, f, 0); k.divideByScalarDouble (d, 2, d, 0);
    k.polynomialFloat (f, f, 1, f, 0); k.convolveFloat (f, 1, f, 1, f, 1, 0, 0); k.firDecimatePairDouble (d, d, 1, d, 0, d, d, 0);
    k.biquadCascadeFloat (f, 0, f, f, 0); k.biquadCascadePairDouble (d, d, 0, d, d, d, d, 1); k.interpolateQuadraticDouble (d, d, d, 0); k.tableLookupClampedFloat (f, 1, 0, f, 2, f, 0);
    k.complexAddFloat (f, f, f, f, f, f, 0); k.complexMultiplyAccumulateDouble (d, d, d, d, d, d, 0);
    k.complexMultiplyAccumulatePairFloat (f, f, f, f, f, f, f, f, f, f, 0); k.complexMultiplyInterleavedDouble (d, d, d, 0);
    k.complexMultiplyAccumulateInterleavedFloat (f, f, f, 0); k.sortIndicesFloat (f, i, 0, true);
    const CVNSplitRecord<float> empty {};
    k.complexMultiplyInPlaceFloat (&empty, &empty, 0);
    k.complexMultiplyFloat (&empty, &empty, &empty, 0);
    // Reductions are the exception: they write their result for an empty input too, so out must be
    // a real address. The starting 5 shows that sumOfSquaresFloat stored the 0 and did not merely
    // leave it in place.
    float out = 5;
    k.sumOfSquaresFloat (f, &out, 0);
    EXPECT_EQ (out, 0.0f);
    k.dotProductFloat (f, f, &out, 0);
    EXPECT_EQ (out, 0.0f);
}

// TEST_P bodies run only once their suite is instantiated, so this line is what makes the
// per-variant tests above run.
CVN_TEST_EVERY_VARIANT (CVNSIMDElementwise);

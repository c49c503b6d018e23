/*
 * Provides array arithmetic for float and double as free functions that keep no state of their
 * own. Many hand the work to the kernels behind simdDispatcher, and the others run plain loops,
 * often through private templates shared by both sample types. Functions with several steps write
 * the first result to dst and continue in place, so dst doubles as scratch memory and the order of
 * the steps matters. Counts are elements, not bytes, and callers supply arrays long enough for the
 * stride or window in use.
 */
#include "dsp/library/vCVN_vector.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <limits>

namespace
{
    // Treats both ranges as half open, so ranges that merely touch do not overlap. With n = 4,
    // starts 3 apart overlap and starts 4 apart do not. An empty range gives false.
    template <typename T>
    bool overlaps (const T* a, const T* b, uint32_t n) noexcept
    {
        return a < b + n && b < a + n;
    }

    // Limits each value to lo..hi, so 2.5 within -1..1 becomes 1. A NaN fails both comparisons and
    // passes through unchanged.
    template <typename T>
    void ruve (const T* src, T lo, T hi, T* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const T x = src[i];
            dst[i] = x < lo ? lo : (x > hi ? hi : x);
        }
    }

    // Raises values below lo to lo. A NaN is not below lo and stays NaN.
    template <typename T>
    void thresholdLT (const T* src, T lo, T* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = src[i] < lo ? lo : src[i];
    }

    // Lowers values above s to s. The comparison is written so that a NaN fails it and becomes s,
    // unlike in the two helpers above.
    template <typename T>
    void clampAbove (const T* src, T s, T* dst, uint32_t n) noexcept
    {
        uint32_t i = 0;
        // Groups of four first, then the rest: ten values run as 0 to 7 here and 8 and 9 below.
        // Both loops apply the same rule.
        for (; i + 4 <= n; i += 4)
            for (uint32_t k = i; k < i + 4; ++k)
                dst[k] = src[k] < s ? src[k] : s;
        for (; i < n; ++i)
            dst[i] = src[i] < s ? src[i] : s;
    }

    // Subtracting from zero gives +0 for a zero input, where a unary minus would give -0.
    template <typename T>
    void negate (const T* src, T* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = T (0) - src[i];
    }

    // Computes each value from its index instead of adding step repeatedly, so rounding errors do
    // not build up. The work is in double and is rounded to T once; start 1 and step 0.5 give 2.5
    // at index 3.
    template <typename T>
    void ramp (T start, T step, T* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = T (double (start) + double (i) * double (step));
    }

    // The index is cut towards zero, not rounded: 2.9 reads entry 2. Callers must keep indices
    // inside the table. A float index holds every whole number only up to 16777216.
    template <typename T>
    void gather (const T* table, const T* idx, T* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = table[int (idx[i])];
    }

    // Strides count elements and may be negative, which walks backwards from the given pointer.
    // The cast to a signed type comes before the product because an unsigned j times a negative
    // stride would wrap around.
    template <typename T>
    void copyStrided (const T* src, int srcStride, T* dst, int dstStride, uint32_t n) noexcept
    {
        for (uint32_t j = 0; j < n; ++j)
            dst[std::ptrdiff_t (j) * dstStride] = src[std::ptrdiff_t (j) * srcStride];
    }

    // A zero gives minus infinity and a negative value NaN; the decibel and power functions pass
    // these on.
    template <typename T>
    void logOf (const T* src, T* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = std::log (src[i]);
    }

    template <typename T>
    void expOf (const T* src, T* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = std::exp (src[i]);
    }

    // Bin 0 of a packed real spectrum holds two real values; the kernel's complex product
    // there is turned into accRe[0] += aRe[0] bRe[0] and accIm[0] += aIm[0] bIm[0].
    template <typename T, typename Kernel>
    void macSum (const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* accRe, T* accIm, uint32_t n, bool packedPair, Kernel&& kernel) noexcept
    {
        // Must come before bin 0 is read below, since empty arrays have none.
        if (n == 0)
            return;
        T p = 0, q = 0;
        if (packedPair)
        {
            // The kernel subtracts aIm[0] bIm[0] from the real part and adds cross terms to the
            // imaginary part. So p is kept to be added back, and q is worked out now, while
            // accIm[0] still has its old value.
            p = aIm[0] * bIm[0];
            q = accIm[0] + p;
        }
        kernel (aRe, aIm, bRe, bIm, accRe, accIm, n);
        if (packedPair)
        {
            // With a = (2, 3), b = (5, 7) and empty sums, the kernel leaves -11 and 29. Adding p =
            // 21 gives 10 = 2 x 5, and q replaces the 29 with 21 = 3 x 7.
            accRe[0] += p;
            accIm[0] = q;
        }
    }

    // Accumulates a times x and b times x in one kernel call, with the same correction of bin 0 as
    // macSum. There is no flag here: bin 0 is always taken as a packed pair.
    template <typename T, typename Kernel>
    void macSumPair (const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* xRe, const T* xIm,
                     T* accARe, T* accAIm, T* accBRe, T* accBIm, uint32_t n, Kernel&& kernel) noexcept
    {
        if (n == 0)
            return;
        // These read the accumulators before the kernel changes them, so they cannot move below
        // the call.
        const T pA = xIm[0] * aIm[0], qA = accAIm[0] + pA;
        const T pB = xIm[0] * bIm[0], qB = accBIm[0] + pB;
        kernel (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, n);
        accARe[0] += pA;
        accAIm[0] = qA;
        accBRe[0] += pB;
        accBIm[0] = qB;
    }

    // Finds g and h so that x * g + h takes inLo to posLo and inHi to posHi. An input range of
    // -1..1 onto positions 0..10 gives g = 5 and h = 5, so x = 0 lands on 5. The two input limits
    // must differ, as their distance is the divisor.
    template <typename T>
    void lookupMapping (T inLo, T inHi, T posLo, T posHi, T& g, T& h) noexcept
    {
        g = (posHi - posLo) / (inHi - inLo);
        // The fused form rounds once, after both the product and the sum.
        h = std::fma (-inLo, g, posLo);
    }
}

// Negative zero counts as zero, and so does a NaN, because it fails both comparisons. An empty
// array gives true.
bool vCVN_vIsZero (const float* x, uint32_t n) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        if (x[i] < 0.0f || x[i] > 0.0f)
            return false;
    return true;
}

// Reads the whole array without an early exit, and an empty one counts as finite. The test needs
// strict floating-point rules: a build that may simplify x * 0 to 0 would make it always true.
bool vCVN_vIsFinite (const float* x, uint32_t n) noexcept
{
    // x * 0 is 0 for every finite x and NaN otherwise, and a NaN survives the sum.
    float zero = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        zero += x[i] * 0.0f;
    return zero == 0.0f;
}

// Works like the float version; infinity times zero is NaN as well, so infinities are caught too.
bool vCVN_vIsFinite (const double* x, uint32_t n) noexcept
{
    double zero = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        zero += x[i] * 0.0;
    return zero == 0.0;
}

// Values beyond the limit become zero instead of being clamped: with limit 10, 12 turns into 0 and
// -10 stays. The result is true only if every value was kept, which includes an empty array.
bool vCVN_vSanitise (const float* src, float limit, float* dst, uint32_t n) noexcept
{
    uint32_t changed = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        // NaN fails the comparison too.
        const bool inside = std::fabs (src[i]) <= limit;
        dst[i] = inside ? src[i] : 0.0f;
        changed += inside ? 0u : 1u;
    }
    return changed == 0;
}

// Here and in the other wrappers that cast n to int, the count must fit a signed 32-bit integer.
void vCVN_vFill (float* dst, float v, uint32_t n) noexcept { simdDispatcher->fillFloat (dst, v, int (n)); }
void vCVN_vFill (double* dst, double v, uint32_t n) noexcept { simdDispatcher->fillDouble (dst, v, int (n)); }

void vCVN_vAdd (const float* a, const float* b, float* dst, uint32_t n) noexcept { simdDispatcher->addFloat (a, b, dst, int (n)); }
void vCVN_vAdd (const double* a, const double* b, double* dst, uint32_t n) noexcept { simdDispatcher->addDouble (a, b, dst, int (n)); }
void vCVN_vAddInPlace (const float* src, float* dst, uint32_t n) noexcept { simdDispatcher->addInPlaceFloat (src, dst, int (n)); }
void vCVN_vAddInPlace (const double* src, double* dst, uint32_t n) noexcept { simdDispatcher->addInPlaceDouble (src, dst, int (n)); }
void vCVN_vMultiply (const float* a, const float* b, float* dst, uint32_t n) noexcept { simdDispatcher->multiplyFloat (a, b, dst, int (n)); }
void vCVN_vMultiply (const double* a, const double* b, double* dst, uint32_t n) noexcept { simdDispatcher->multiplyDouble (a, b, dst, int (n)); }
void vCVN_vMultiplyInPlace (const float* src, float* dst, uint32_t n) noexcept { simdDispatcher->multiplyInPlaceFloat (src, dst, int (n)); }
void vCVN_vMultiplyInPlace (const double* src, double* dst, uint32_t n) noexcept { simdDispatcher->multiplyInPlaceDouble (src, dst, int (n)); }
void vCVN_vDotProduct (const float* a, const float* b, float* out, uint32_t n) noexcept { simdDispatcher->dotProductFloat (a, b, out, n); }
void vCVN_vDotProduct (const double* a, const double* b, double* out, uint32_t n) noexcept { simdDispatcher->dotProductDouble (a, b, out, n); }

void vCVN_vScale (const float* src, float s, float* dst, uint32_t n) noexcept { simdDispatcher->scaleFloat (src, s, dst, int (n)); }
void vCVN_vScale (const double* src, double s, double* dst, uint32_t n) noexcept { simdDispatcher->scaleDouble (src, s, dst, int (n)); }

void vCVN_vAddScalar (const float* src, float s, float* dst, uint32_t n) noexcept { simdDispatcher->addScalarFloat (src, s, dst, int (n)); }
void vCVN_vAddScalar (const double* src, double s, double* dst, uint32_t n) noexcept { simdDispatcher->addScalarDouble (src, s, dst, int (n)); }

// Divides each element directly, since multiplying by a rounded 1 / s could differ in the last
// bit.
void vCVN_vDivideByScalar (const double* src, double s, double* dst, uint32_t n) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = src[i] / s;
}

// The offset is added after scaling and is not scaled itself: 3 with a = 2 and b = 1 gives 7.
void vCVN_vScaleOffset (const double* src, double a, double b, double* dst, uint32_t n) noexcept
{
    simdDispatcher->scaleDouble (src, a, dst, int (n));
    simdDispatcher->addScalarDouble (dst, b, dst, int (n));
}

void vCVN_vScaleAdd (const double* x, double s, const double* b, double* dst, uint32_t n) noexcept
{
    simdDispatcher->scaleAndAddDouble (x, s, b, dst, int (n));
}

void vCVN_vWeightedSum (const float* u, float a, const float* v, float b, float* dst, uint32_t n) noexcept { simdDispatcher->weightedSumFloat (u, a, v, b, dst, int (n)); }
void vCVN_vWeightedSum (const double* u, double a, const double* v, double b, double* dst, uint32_t n) noexcept { simdDispatcher->weightedSumDouble (u, a, v, b, dst, int (n)); }

// The weight t belongs to u and 1 - t to v, so t = 1 selects u and t = 0 selects v. With u = 8, v
// = 4 and t = 0.25 the result is 2 + 3 = 5.
void vCVN_vLerpScalar (const float* u, const float* v, float t, float* dst, uint32_t n) noexcept { simdDispatcher->weightedSumFloat (u, t, v, 1.0f - t, dst, int (n)); }
void vCVN_vLerpScalar (const double* u, const double* v, double t, double* dst, uint32_t n) noexcept { simdDispatcher->weightedSumDouble (u, t, v, 1.0 - t, dst, int (n)); }

// The sign must be flipped before the one is added: 0.25 becomes -0.25 and then 0.75. The other
// order would give -1.25.
void vCVN_vOneMinus (const float* src, float* dst, uint32_t n) noexcept
{
    simdDispatcher->scaleFloat (src, -1.0f, dst, int (n));
    simdDispatcher->addScalarFloat (dst, 1.0f, dst, int (n));
}

void vCVN_vOneMinus (const double* src, double* dst, uint32_t n) noexcept
{
    simdDispatcher->scaleDouble (src, -1.0, dst, int (n));
    simdDispatcher->addScalarDouble (dst, 1.0, dst, int (n));
}

void vCVN_vNegate (const float* src, float* dst, uint32_t n) noexcept { negate (src, dst, n); }
void vCVN_vNegate (const double* src, double* dst, uint32_t n) noexcept { negate (src, dst, n); }

void vCVN_vMultiplyOneMinus (const double* a, const double* b, double* dst, uint32_t n) noexcept
{
    // Computing 1 - b into dst first would overwrite a when the two overlap.
    if (dst == a || overlaps (static_cast<const double*> (dst), a, n))
    {
        // One pass needs no intermediate array, and with dst equal to a each a[i] is read before
        // its slot is written.
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = a[i] * (1.0 - b[i]);
        return;
    }
    // Here dst does not touch a, so it can hold 1 - b until the multiplication. It may be the same
    // array as b, because each element is read before it is replaced.
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = 1.0 - b[i];
    simdDispatcher->multiplyInPlaceDouble (a, dst, int (n));
}

void vCVN_vRamp (float start, float step, float* dst, uint32_t n) noexcept { ramp (start, step, dst, n); }
// Uses the index in the same way as the helper, but needs no rounding to a narrower type at the
// end.
void vCVN_vRamp (double start, double step, double* dst, uint32_t n) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = start + double (i) * step;
}

void vCVN_vRuve (const float* src, float lo, float hi, float* dst, uint32_t n) noexcept { ruve (src, lo, hi, dst, n); }
void vCVN_vRuve (const double* src, double lo, double hi, double* dst, uint32_t n) noexcept { ruve (src, lo, hi, dst, n); }

void vCVN_vHardRuve (const float* src, float* dst, uint32_t n) noexcept { ruve (src, -1.0f, 1.0f, dst, n); }
void vCVN_vHardRuve (const double* src, double* dst, uint32_t n) noexcept { ruve (src, -1.0, 1.0, dst, n); }

void vCVN_vThresholdLT (const float* src, float lo, float* dst, uint32_t n) noexcept { thresholdLT (src, lo, dst, n); }
void vCVN_vThresholdLT (const double* src, double lo, double* dst, uint32_t n) noexcept { thresholdLT (src, lo, dst, n); }

void vCVN_vClampAbove (const float* src, float s, float* dst, uint32_t n) noexcept { clampAbove (src, s, dst, n); }
void vCVN_vClampAbove (const double* src, double s, double* dst, uint32_t n) noexcept { clampAbove (src, s, dst, n); }

void vCVN_vMapRange (const double* src, double inLo, double inHi, double* dst, double outLo, double outHi, uint32_t n) noexcept
{
    simdDispatcher->addScalarDouble (src, -inLo, dst, int (n));
    simdDispatcher->scaleDouble (dst, (outHi - outLo) / (inHi - inLo), dst, int (n));
    simdDispatcher->addScalarDouble (dst, outLo, dst, int (n));
}

// Does the same three steps, with the low end of each range in first and the high end in second.
void vCVN_vMapRange (const float* src, std::pair<float, float> inRange, float* dst, std::pair<float, float> outRange, uint32_t n) noexcept
{
    const float scale = (outRange.second - outRange.first) / (inRange.second - inRange.first);
    simdDispatcher->addScalarFloat (src, -inRange.first, dst, int (n));
    simdDispatcher->scaleFloat (dst, scale, dst, int (n));
    simdDispatcher->addScalarFloat (dst, outRange.first, dst, int (n));
}

void vCVN_vToDecibels (const float* src, float* dst, uint32_t n) noexcept
{
    // Twenty divided by ln 10, which turns a natural logarithm into decibels of amplitude: an
    // input of 10 has the logarithm 2.302585 and comes out as 20.
    constexpr float decibelsPerNeper = float (8.685889638065037);
    logOf (src, dst, n);
    simdDispatcher->scaleFloat (dst, decibelsPerNeper, dst, int (n));
}

// Signs are not removed first, so a negative sample gives NaN, and a zero gives minus infinity
// rather than some lowest level.
void vCVN_vToDecibels (const double* src, double* dst, uint32_t n) noexcept
{
    constexpr double decibelsPerNeper = 8.685889638065037; // 20 / ln 10
    logOf (src, dst, n);
    simdDispatcher->scaleDouble (dst, decibelsPerNeper, dst, int (n));
}

void vCVN_vFromDecibels (const float* src, float* dst, uint32_t n) noexcept
{
    constexpr float nepersPerDecibel = float (0.11512925464970228); // ln 10 / 20
    simdDispatcher->scaleFloat (src, nepersPerDecibel, dst, int (n));
    expOf (dst, dst, n);
}

void vCVN_vFromDecibels (const double* src, double* dst, uint32_t n) noexcept
{
    constexpr double nepersPerDecibel = 0.11512925464970228;
    simdDispatcher->scaleDouble (src, nepersPerDecibel, dst, int (n));
    expOf (dst, dst, n);
}

// Computes the power as exp (p * ln x), so 9 with p = 0.5 gives 3 up to rounding. It is meant for
// positive inputs: negative ones give NaN even when p is a whole number, and zero gives 0 only for
// positive p.
void vCVN_vPowScalar (const float* src, float p, float* dst, uint32_t n) noexcept
{
    logOf (src, dst, n);
    simdDispatcher->scaleFloat (dst, p, dst, int (n));
    expOf (dst, dst, n);
}

void vCVN_vPowScalar (const double* src, double p, double* dst, uint32_t n) noexcept
{
    logOf (src, dst, n);
    simdDispatcher->scaleDouble (dst, p, dst, int (n));
    expOf (dst, dst, n);
}

// Raises base to each element, taking the logarithm of base only once: base 2 and element 3 give 8
// up to rounding. The base must be positive.
void vCVN_vExpScaled (double base, const double* src, double* dst, uint32_t n) noexcept
{
    simdDispatcher->scaleDouble (src, std::log (base), dst, int (n));
    expOf (dst, dst, n);
}

void vCVN_vRemainder (const double* src, double m, double* dst, uint32_t n) noexcept
{
    simdDispatcher->scaleDouble (src, 1.0 / m, dst, int (n));
    simdDispatcher->fractionalPartDouble (dst, dst, int (n));
    simdDispatcher->scaleDouble (dst, m, dst, int (n));
}

// Overwrites x with pi times x, so callers must treat x as scratch and pass a separate array for
// dst. The division at the end still needs those scaled values.
void vCVN_vSinc (double* x, double* dst, uint32_t n) noexcept
{
    constexpr double pi = 3.141592653589793;
    simdDispatcher->scaleDouble (x, pi, x, int (n));
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = std::sin (x[i]);
    // At zero the quotient would be 0 / 0, so both sides are set to 1 and the division yields the
    // limit value 1. The negated test also catches NaN, which therefore gives 1.
    for (uint32_t i = 0; i < n; ++i)
        if (! (x[i] < 0.0 || x[i] > 0.0))
            x[i] = dst[i] = 1.0;
    // For an original x of 0.5 this divides 1 by 1.5708 and gives 0.6366.
    simdDispatcher->divideDouble (dst, x, dst, int (n));
}

void vCVN_vGather (const float* table, const float* idx, float* dst, uint32_t n) noexcept { gather (table, idx, dst, n); }
void vCVN_vGather (const double* table, const double* idx, double* dst, uint32_t n) noexcept { gather (table, idx, dst, n); }

void vCVN_vCopyStrided (const float* src, int srcStride, float* dst, int dstStride, uint32_t n) noexcept { copyStrided (src, srcStride, dst, dstStride, n); }
void vCVN_vCopyStrided (const double* src, int srcStride, double* dst, int dstStride, uint32_t n) noexcept { copyStrided (src, srcStride, dst, dstStride, n); }

// Reads every second element of both inputs, up to index 2n - 2. Passing b = a + 1 adds
// neighbours: a[0] + a[1], then a[2] + a[3].
void vCVN_vSumPairs (const double* a, const double* b, double* dst, uint32_t n) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = a[2 * i] + b[2 * i];
}

// Each output is the sum of x[i + j] * k[j * kStride] over m taps, so x must hold n + m - 1
// values: n = 3 and m = 2 read x[0] to x[3]. For a true convolution, pass a negative stride and
// point k at its last tap.
void vCVN_vConvolve (const float* x, const float* k, int kStride, float* out, uint32_t n, uint32_t m) noexcept
{
    if (kStride == 1 || kStride == -1)
    {
        simdDispatcher->convolveFloat (x, 1, k, kStride, out, 1, n, m);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        uint32_t j = 0;
        // Grouping by four keeps the order of the additions, so the sum matches that of a plain
        // loop over all taps.
        for (; j + 4 <= m; j += 4)
            for (uint32_t t = j; t < j + 4; ++t)
                sum += x[i + t] * k[std::ptrdiff_t (t) * kStride];
        for (; j < m; ++j)
            sum += x[i + j] * k[std::ptrdiff_t (j) * kStride];
        out[i] = sum;
    }
}

void vCVN_vConvolve (const double* x, const double* k, int kStride, double* out, uint32_t n, uint32_t m) noexcept
{
    if (kStride == 1 || kStride == -1)
    {
        simdDispatcher->convolveDouble (x, 1, k, kStride, out, 1, n, m);
        return;
    }
    // A plain loop for wider strides. With m = 0 it writes zeros, since nothing is added to the
    // sums.
    for (uint32_t i = 0; i < n; ++i)
    {
        double sum = 0.0;
        for (uint32_t j = 0; j < m; ++j)
            sum += x[i + j] * k[std::ptrdiff_t (j) * kStride];
        out[i] = sum;
    }
}

// Set packedPair only if bin 0 holds two separate real values; otherwise it is treated as an
// ordinary complex bin.
void vCVN_vComplexMacSum (const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                          float* accRe, float* accIm, uint32_t n, bool packedPair) noexcept
{
    macSum (aRe, aIm, bRe, bIm, accRe, accIm, n, packedPair, [] (auto... args) { simdDispatcher->complexMultiplyAccumulateFloat (args...); });
}

void vCVN_vComplexMacSum (const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                          double* accRe, double* accIm, uint32_t n, bool packedPair) noexcept
{
    macSum (aRe, aIm, bRe, bIm, accRe, accIm, n, packedPair, [] (auto... args) { simdDispatcher->complexMultiplyAccumulateDouble (args...); });
}

// This overload handles two accumulations that share the factor x, and it always treats bin 0 as
// packed.
void vCVN_vComplexMacSum (const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* xRe, const float* xIm,
                          float* accARe, float* accAIm, float* accBRe, float* accBIm, uint32_t n) noexcept
{
    macSumPair (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, n,
                [] (auto... args) { simdDispatcher->complexMultiplyAccumulatePairFloat (args...); });
}

void vCVN_vComplexMacSum (const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* xRe, const double* xIm,
                          double* accARe, double* accAIm, double* accBRe, double* accBIm, uint32_t n) noexcept
{
    macSumPair (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, n,
                [] (auto... args) { simdDispatcher->complexMultiplyAccumulatePairDouble (args...); });
}

// The table size is not passed in, so the table must match vCVN_lookupTableSize.
void vCVN_vTableLookup (const float* x, float inLo, float inHi, float posLo, float posHi, const float* table, float* dst, uint32_t n) noexcept
{
    float g = 0, h = 0;
    lookupMapping (inLo, inHi, posLo, posHi, g, h);
    simdDispatcher->tableLookupExtrapolatedFloat (x, g, h, table, vCVN_lookupTableSize, dst, n);
}

void vCVN_vTableLookup (const double* x, double inLo, double inHi, double posLo, double posHi, const double* table, double* dst, uint32_t n) noexcept
{
    double g = 0, h = 0;
    lookupMapping (inLo, inHi, posLo, posHi, g, h);
    simdDispatcher->tableLookupExtrapolatedDouble (x, g, h, table, vCVN_lookupTableSize, dst, n);
}

// Takes the table size from the caller and uses the clamped kernel, whereas the two overloads
// above use the extrapolated one.
void vCVN_vTableLookup (const double* x, double inLo, double inHi, double posLo, double posHi, const double* table, uint32_t tableSize, double* dst, uint32_t n) noexcept
{
    double g = 0, h = 0;
    lookupMapping (inLo, inHi, posLo, posHi, g, h);
    simdDispatcher->tableLookupClampedDouble (x, g, h, table, tableSize, dst, n);
}

void vCVN_vAtanSaturate (const double* src, double k, double* dst, uint32_t n) noexcept
{
    constexpr double twoOverPi = 0.6366197723675814;
    // Since atan approaches pi / 2, this factor makes the output approach k for large inputs.
    // Dividing by it first keeps the slope at 1 around zero. With k = 1 an input of 1 gives about
    // 0.639. k must not be zero.
    const double c = k * twoOverPi;
    simdDispatcher->divideByScalarDouble (src, c, dst, int (n));
    ippsAtan_64f_A53 (dst, dst, Ipp32s (n));
    simdDispatcher->scaleDouble (dst, c, dst, int (n));
}

namespace
{
    // The result is returned and also stored through out, which may be null.
    template <typename T>
    T rootMeanSquare (const T* src, T* out, uint32_t n) noexcept
    {
        T sum = 0;
        if constexpr (std::is_same_v<T, float>)
        {
            if (n > 0)
                simdDispatcher->sumOfSquaresFloat (src, &sum, n);
        }
        else if (n > 0)
            simdDispatcher->sumOfSquaresDouble (src, &sum, n);
        // An empty input gives 0 instead of 0 / 0. The samples 3 and 4 give the root of 25 / 2,
        // about 3.54.
        const T r = n > 0 ? std::sqrt (sum / T (n)) : T (0);
        if (out != nullptr)
            *out = r;
        return r;
    }
}

float vCVN_vRMS (const float* src, float* out, uint32_t n) noexcept { return rootMeanSquare (src, out, n); }
double vCVN_vRMS (const double* src, double* out, uint32_t n) noexcept { return rootMeanSquare (src, out, n); }

// Each output is the largest value seen so far from the chosen end: 1, 3, 2 gives 1, 3, 3 forwards
// and 3, 3, 2 from the end. It may run in place, as src[i] is read before dst[i] is written.
void vCVN_vRunningMax (const double* src, double* dst, uint32_t n, bool fromEnd) noexcept
{
    if (n == 0)
        return;
    if (fromEnd)
    {
        dst[n - 1] = src[n - 1];
        // The test lowers i before the body runs, so the loop covers n - 2 down to 0 without an
        // unsigned index passing below zero. With n = 1 it does not run.
        for (uint32_t i = n - 1; i-- > 0;)
            dst[i] = std::max (dst[i + 1], src[i]);
        return;
    }
    dst[0] = src[0];
    for (uint32_t i = 1; i < n; ++i)
        dst[i] = std::max (dst[i - 1], src[i]);
}

// Output i is the sum of src[i] to src[i + w - 1], so src must hold n + w - 1 values. With w = 2,
// the values 1, 2, 3, 4 give 3, 5, 7. A zero window leaves dst untouched.
void vCVN_vMovingSum (const float* src, float* dst, uint32_t n, uint32_t w) noexcept
{
    if (n == 0 || w == 0)
        return;
    float sum = 0.0f;
    for (uint32_t j = 0; j < w; ++j)
        sum += src[j];
    dst[0] = sum;
    // Each step adds the entering value and removes the leaving one, so the cost does not grow
    // with w, but rounding errors carry forward. src[i - 1] is read after dst[i - 1] was written,
    // so the arrays must be separate.
    for (uint32_t i = 1; i < n; ++i)
        dst[i] = dst[i - 1] + src[i + w - 1] - src[i - 1];
}

void vCVN_vDivideScalarBy (double s, const double* src, double* dst, uint32_t n) noexcept
{
    simdDispatcher->divideScalarByVectorDouble (s, src, dst, int (n));
}

namespace
{
    template <typename T>
    void linspace (T* dst, std::pair<T, T> range, uint32_t n) noexcept
    {
        if (n == 0)
            return;
        // A single point takes the start of the range, and the step below would otherwise divide
        // by zero.
        if (n == 1)
        {
            dst[0] = range.first;
            return;
        }
        // There is one gap fewer than there are points: 0..1 with n = 5 gives a step of 0.25.
        const T step = (range.second - range.first) / T (n - 1);
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = range.first + T (i) * step;
    }

    // Evaluates 1 / sqrt (1 + r^(2 * order)), with the power taken through log and exp so that
    // order need not be whole. At x = fc the result is about 0.7071 for any finite order.
    template <typename T>
    void butterworthMagnitude (T fc, T order, const T* x, T* dst, uint32_t n, bool highPass) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            // Turning the ratio over swaps the pass band. For the low pass at twice fc and order
            // 1, r = 2 and the result is 1 / sqrt (5), about 0.447. With positive fc and order, x
            // = 0 gives 1 for the low pass and 0 for the high pass.
            const T r = highPass ? fc / x[i] : x[i] / fc;
            dst[i] = T (1) / std::sqrt (T (1) + std::exp (T (2) * order * std::log (r)));
        }
    }
}

void vCVN_vLinspace (float* dst, std::pair<float, float> range, uint32_t n) noexcept { linspace (dst, range, n); }
void vCVN_vLinspace (double* dst, std::pair<double, double> range, uint32_t n) noexcept { linspace (dst, range, n); }

void vCVN_vMagnitudeFloor (const float* src, float s, float* dst, uint32_t n) noexcept
{
    simdDispatcher->magnitudeFloorFloat (src, s, dst, int (n));
}

void vCVN_vMagnitudeFloor (const double* src, double s, double* dst, uint32_t n) noexcept
{
    simdDispatcher->magnitudeFloorDouble (src, s, dst, int (n));
}

void vCVN_vButterworthMagnitude (float fc, float order, const float* x, float* dst, uint32_t n, bool highPass) noexcept
{
    butterworthMagnitude (fc, order, x, dst, n, highPass);
}

// The double version has no flag and always evaluates the high pass.
void vCVN_vButterworthMagnitude (double fc, double order, const double* x, double* dst, uint32_t n) noexcept
{
    butterworthMagnitude (fc, order, x, dst, n, true);
}

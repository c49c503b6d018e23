#pragma once

#include <cstdint>
#include <utility>

// The DSP library's vector layer: thin free functions over the process-wide kernels
// (simdDispatcher) and a few plain loops, adding only argument order, constants and
// small fix-ups. All are audio-thread safe (no allocation, no lock); n = 0 does nothing;
// a destination may be an input array where the underlying kernel allows it.

/** True when no element is less or greater than 0 (NaN counts as zero). */
bool vCVN_vIsZero (const float* x, uint32_t n) noexcept;

/** True when every element is a finite number. */
bool vCVN_vIsFinite (const float* x, uint32_t n) noexcept;
bool vCVN_vIsFinite (const double* x, uint32_t n) noexcept;

/** Input made safe for recursive processing: an element that is not finite or whose
    magnitude exceeds limit is a fault and becomes 0. Returns false when it changed any
    element. */
bool vCVN_vSanitise (const float* src, float limit, float* dst, uint32_t n) noexcept;

void vCVN_vFill (float* dst, float v, uint32_t n) noexcept;
void vCVN_vFill (double* dst, double v, uint32_t n) noexcept;

/** dst = a + b; dst += src; dst = a * b; dst *= src (the kernels' element-wise forms). */
void vCVN_vAdd (const float* a, const float* b, float* dst, uint32_t n) noexcept;
void vCVN_vAdd (const double* a, const double* b, double* dst, uint32_t n) noexcept;
void vCVN_vAddInPlace (const float* src, float* dst, uint32_t n) noexcept;
void vCVN_vAddInPlace (const double* src, double* dst, uint32_t n) noexcept;
void vCVN_vMultiply (const float* a, const float* b, float* dst, uint32_t n) noexcept;
void vCVN_vMultiply (const double* a, const double* b, double* dst, uint32_t n) noexcept;
void vCVN_vMultiplyInPlace (const float* src, float* dst, uint32_t n) noexcept;
void vCVN_vMultiplyInPlace (const double* src, double* dst, uint32_t n) noexcept;

/** out = sum over i < n of a[i] b[i] */
void vCVN_vDotProduct (const float* a, const float* b, float* out, uint32_t n) noexcept;
void vCVN_vDotProduct (const double* a, const double* b, double* out, uint32_t n) noexcept;

/** dst = src * s */
void vCVN_vScale (const float* src, float s, float* dst, uint32_t n) noexcept;
void vCVN_vScale (const double* src, double s, double* dst, uint32_t n) noexcept;

/** dst = src + s */
void vCVN_vAddScalar (const float* src, float s, float* dst, uint32_t n) noexcept;
void vCVN_vAddScalar (const double* src, double s, double* dst, uint32_t n) noexcept;

/** dst = src / s, true division for every element. */
void vCVN_vDivideByScalar (const double* src, double s, double* dst, uint32_t n) noexcept;

/** dst = src * a + b, rounded after the product and after the sum. */
void vCVN_vScaleOffset (const double* src, double a, double b, double* dst, uint32_t n) noexcept;

/** dst = x * s + b[i] */
void vCVN_vScaleAdd (const double* x, double s, const double* b, double* dst, uint32_t n) noexcept;

/** dst = a * u + b * v */
void vCVN_vWeightedSum (const float* u, float a, const float* v, float b, float* dst, uint32_t n) noexcept;
void vCVN_vWeightedSum (const double* u, double a, const double* v, double b, double* dst, uint32_t n) noexcept;

/** dst = t * u + (1 - t) * v */
void vCVN_vLerpScalar (const float* u, const float* v, float t, float* dst, uint32_t n) noexcept;
void vCVN_vLerpScalar (const double* u, const double* v, double t, double* dst, uint32_t n) noexcept;

/** dst = 1 - src */
void vCVN_vOneMinus (const float* src, float* dst, uint32_t n) noexcept;
void vCVN_vOneMinus (const double* src, double* dst, uint32_t n) noexcept;

/** dst = 0 - src (so +0 stays +0) */
void vCVN_vNegate (const float* src, float* dst, uint32_t n) noexcept;
void vCVN_vNegate (const double* src, double* dst, uint32_t n) noexcept;

/** dst = a * (1 - b) */
void vCVN_vMultiplyOneMinus (const double* a, const double* b, double* dst, uint32_t n) noexcept;

/** dst[i] = start + i * step */
void vCVN_vRamp (float start, float step, float* dst, uint32_t n) noexcept;
void vCVN_vRamp (double start, double step, double* dst, uint32_t n) noexcept;

/** src limited to [lo, hi]: below lo becomes lo, above hi becomes hi. */
void vCVN_vRuve (const float* src, float lo, float hi, float* dst, uint32_t n) noexcept;
void vCVN_vRuve (const double* src, double lo, double hi, double* dst, uint32_t n) noexcept;

/** src limited to [-1, 1]. */
void vCVN_vHardRuve (const float* src, float* dst, uint32_t n) noexcept;
void vCVN_vHardRuve (const double* src, double* dst, uint32_t n) noexcept;

/** dst = max (src, lo): elements below lo become lo. */
void vCVN_vThresholdLT (const float* src, float lo, float* dst, uint32_t n) noexcept;
void vCVN_vThresholdLT (const double* src, double lo, double* dst, uint32_t n) noexcept;

/** dst = min (src, s); a NaN element gives s. */
void vCVN_vClampAbove (const float* src, float s, float* dst, uint32_t n) noexcept;
void vCVN_vClampAbove (const double* src, double s, double* dst, uint32_t n) noexcept;

/** dst = (src - inLo) * (outHi - outLo) / (inHi - inLo) + outLo */
void vCVN_vMapRange (const double* src, double inLo, double inHi, double* dst, double outLo, double outHi, uint32_t n) noexcept;

/** dst = (src - inLo) * (outHi - outLo) / (inHi - inLo) + outLo, ranges as (lo, hi). */
void vCVN_vMapRange (const float* src, std::pair<float, float> inRange, float* dst, std::pair<float, float> outRange, uint32_t n) noexcept;

/** dst = 20 log10 (src), as ln (src) * 8.685889638065037. */
void vCVN_vToDecibels (const float* src, float* dst, uint32_t n) noexcept;
void vCVN_vToDecibels (const double* src, double* dst, uint32_t n) noexcept;

/** dst = exp (src * ln 10 / 20) */
void vCVN_vFromDecibels (const float* src, float* dst, uint32_t n) noexcept;
void vCVN_vFromDecibels (const double* src, double* dst, uint32_t n) noexcept;

/** dst = exp (ln (src) * p) */
void vCVN_vPowScalar (const float* src, float p, float* dst, uint32_t n) noexcept;
void vCVN_vPowScalar (const double* src, double p, double* dst, uint32_t n) noexcept;

/** dst = exp (src * ln (base)) */
void vCVN_vExpScaled (double base, const double* src, double* dst, uint32_t n) noexcept;

/** dst = m * frac (src / m), frac keeping the sign of its argument. */
void vCVN_vRemainder (const double* src, double m, double* dst, uint32_t n) noexcept;

/** dst = sin (pi x) / (pi x), 1 at x = 0. Leaves x holding pi x (1 at the zeros). */
void vCVN_vSinc (double* x, double* dst, uint32_t n) noexcept;

/** dst[i] = table[int (idx[i])] */
void vCVN_vGather (const float* table, const float* idx, float* dst, uint32_t n) noexcept;
void vCVN_vGather (const double* table, const double* idx, double* dst, uint32_t n) noexcept;

/** dst[j * dstStride] = src[j * srcStride] for j < n */
void vCVN_vCopyStrided (const float* src, int srcStride, float* dst, int dstStride, uint32_t n) noexcept;
void vCVN_vCopyStrided (const double* src, int srcStride, double* dst, int dstStride, uint32_t n) noexcept;

/** dst[i] = a[2i] + b[2i] */
void vCVN_vSumPairs (const double* a, const double* b, double* dst, uint32_t n) noexcept;

/** out[i] = sum over j < m of x[i + j] * k[j * kStride]. kStride -1 with k at the last tap
    is a true convolution, +1 a correlation; other strides are summed directly. */
void vCVN_vConvolve (const float* x, const float* k, int kStride, float* out, uint32_t n, uint32_t m) noexcept;
void vCVN_vConvolve (const double* x, const double* k, int kStride, double* out, uint32_t n, uint32_t m) noexcept;

/** acc += a x b on split arrays. With packedPair set, bin 0 holds two real values (zero
    frequency in re, Nyquist in im) and is multiplied as such. */
void vCVN_vComplexMacSum (const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                          float* accRe, float* accIm, uint32_t n, bool packedPair) noexcept;
void vCVN_vComplexMacSum (const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                          double* accRe, double* accIm, uint32_t n, bool packedPair) noexcept;

/** accA += x x a and accB += x x b in one pass; bin 0 is always a packed real pair. */
void vCVN_vComplexMacSum (const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* xRe, const float* xIm,
                          float* accARe, float* accAIm, float* accBRe, float* accBIm, uint32_t n) noexcept;
void vCVN_vComplexMacSum (const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* xRe, const double* xIm,
                          double* accARe, double* accAIm, double* accBRe, double* accBIm, uint32_t n) noexcept;

/** Number of entries of the tables the extrapolating lookup reads. */
constexpr uint32_t vCVN_lookupTableSize = 4097;

/** Linear interpolation in a table of vCVN_lookupTableSize entries: inLo maps onto table
    position posLo and inHi onto posHi; extrapolates along the end segments. */
void vCVN_vTableLookup (const float* x, float inLo, float inHi, float posLo, float posHi, const float* table, float* dst, uint32_t n) noexcept;
void vCVN_vTableLookup (const double* x, double inLo, double inHi, double posLo, double posHi, const double* table, double* dst, uint32_t n) noexcept;

/** The same with a table of tableSize (>= 2) entries, clamped to the end entries. */
void vCVN_vTableLookup (const double* x, double inLo, double inHi, double posLo, double posHi, const double* table, uint32_t tableSize, double* dst, uint32_t n) noexcept;

/** dst = c atan (src / c) with c = k x 2 / pi: slope 1 at 0, limits +-k (k > 0). */
void vCVN_vAtanSaturate (const double* src, double k, double* dst, uint32_t n) noexcept;

/** sqrt (sum of squares / n), written to out and returned; 0 for n = 0. */
float vCVN_vRMS (const float* src, float* out, uint32_t n) noexcept;
double vCVN_vRMS (const double* src, double* out, uint32_t n) noexcept;

/** Cumulative maximum from the first element on (dst[i] = max (dst[i - 1], src[i])), or
    from the last one back (dst[i] = max (dst[i + 1], src[i])). dst may be src. */
void vCVN_vRunningMax (const double* src, double* dst, uint32_t n, bool fromEnd) noexcept;

/** Sums of w consecutive values: src holds n + w - 1 values; dst[0] = src[0] + .. +
    src[w - 1], then each sum from the one before, dst[i] = dst[i - 1] + src[i + w - 1] -
    src[i - 1] (a running sum, so it carries the rounding of the ones before). w >= 1. */
void vCVN_vMovingSum (const float* src, float* dst, uint32_t n, uint32_t w) noexcept;

/** dst = s / src */
void vCVN_vDivideScalarBy (double s, const double* src, double* dst, uint32_t n) noexcept;

/** dst[i] = lo + i (hi - lo) / (n - 1), range as (lo, hi); a single value is lo. */
void vCVN_vLinspace (float* dst, std::pair<float, float> range, uint32_t n) noexcept;
void vCVN_vLinspace (double* dst, std::pair<double, double> range, uint32_t n) noexcept;

/** dst = sign (src) x max (|src|, s): magnitudes below s are raised to s. */
void vCVN_vMagnitudeFloor (const float* src, float s, float* dst, uint32_t n) noexcept;
void vCVN_vMagnitudeFloor (const double* src, double s, double* dst, uint32_t n) noexcept;

/** Butterworth magnitude of the given order at the frequencies x: dst = 1 / sqrt (1 +
    r^(2 order)) with r = x / fc (low-pass), or fc / x when highPass is set, the power
    taken as exp (2 order ln r). The double form is always the high-pass one. */
void vCVN_vButterworthMagnitude (float fc, float order, const float* x, float* dst, uint32_t n, bool highPass) noexcept;
void vCVN_vButterworthMagnitude (double fc, double order, const double* x, double* dst, uint32_t n) noexcept;

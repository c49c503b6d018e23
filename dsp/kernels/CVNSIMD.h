#pragma once

#include <cstdint>

/** Two element pointers viewing a split complex vector: real parts, then imaginary parts.
    The complex kernels that take a "record" take a pointer to one of these; the DSP
    library's CVNSplitSpectrum derives from the float form. */
template <typename T>
struct CVNSplitRecord
{
    T* re = nullptr;
    T* im = nullptr;
};

/** The kernel interface through which the DSP library runs its inner loops.

    One implementation per instruction-set level (SSE4.1, AVX, AVX+FMA, AVX2+FMA,
    AVX-512) overrides every operation; the process uses the widest one the processor
    and operating system support, reached through `simdDispatcher` (CVNSIMDDispatcher.h).

    Conventions shared by all array kernels:
    - arguments are inputs (arrays and scalars), then destinations, then the count, then flags;
    - n = 0 reads and writes nothing; counts must not be negative;
    - a destination may be the very array of an input (in place), but arrays overlapping
      with an offset are only allowed in the kernels documented as plain loops;
    - aligned and unaligned pointers give identical results; buffers aligned to
      getAlignment() take the faster path;
    - every operation is reentrant, allocation-free and lock-free (audio-thread safe).

    Results differ between implementations only in the last bits (vector width, lane
    summation order, fused multiply-add); copies, additions, splits and the index sort
    are identical everywhere. The operations are declared in their fixed order 0..148. */
class CVNSIMD
{
public:
    //  0 - 1: cascade of transposed direct-form II biquads, in place. coefficients hold
    //  b0 b1 b2 a0 a1 a2 per section (a0 ignored, 1 by convention); state holds z1 z2 per section.
    virtual void biquadCascadeFloat (float* data, uint32_t n, const float* coefficients, float* state, uint32_t sections) const noexcept = 0;
    virtual void biquadCascadeDouble (double* data, uint32_t n, const double* coefficients, double* state, uint32_t sections) const noexcept = 0;

    //  2 - 6: queries.
    /** Alignment in bytes (16, 32 or 64) of every aligned allocation of the DSP library. */
    virtual int getAlignment() const noexcept = 0;
    virtual bool isAlignedDouble (const double* p) const noexcept = 0;
    virtual bool isAlignedFloat (const float* p) const noexcept = 0;
    virtual int getDoublesPerVector() const noexcept = 0;
    virtual int getFloatsPerVector() const noexcept = 0;

    //  7 - 12: reductions; the result goes to *out. The means of n = 0 are NaN.
    virtual void meanDouble (const double* x, double* out, uint32_t n) const noexcept = 0;
    virtual void meanFloat (const float* x, float* out, uint32_t n) const noexcept = 0;
    virtual void meanSquareDouble (const double* x, double* out, uint32_t n) const noexcept = 0;
    virtual void meanSquareFloat (const float* x, float* out, uint32_t n) const noexcept = 0;
    virtual void sumOfSquaresDouble (const double* x, double* out, uint32_t n) const noexcept = 0;
    virtual void sumOfSquaresFloat (const float* x, float* out, uint32_t n) const noexcept = 0;

    //  13 - 14: dst[i] = s / x[i]
    virtual void divideScalarByVectorDouble (double s, const double* x, double* dst, int n) const noexcept = 0;
    virtual void divideScalarByVectorFloat (float s, const float* x, float* dst, int n) const noexcept = 0;

    //  15 - 16: dst[i] = |x[i]| (sign bit cleared)
    virtual void absoluteDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void absoluteFloat (const float* x, float* dst, int n) const noexcept = 0;

    //  17 - 20: dst[i] = a[i] + b[i]; dst[i] = x[i] + dst[i]
    virtual void addDouble (const double* a, const double* b, double* dst, int n) const noexcept = 0;
    virtual void addFloat (const float* a, const float* b, float* dst, int n) const noexcept = 0;
    virtual void addInPlaceDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void addInPlaceFloat (const float* x, float* dst, int n) const noexcept = 0;

    //  21 - 22: dst[i] = (a[i] + b[i]) * c[i]
    virtual void addThenMultiplyDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept = 0;
    virtual void addThenMultiplyFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept = 0;

    //  23 - 24: first[i] = src[2i], second[i] = src[2i + 1] (plain loop)
    virtual void deinterleaveDouble (const double* src, double* first, double* second, int n) const noexcept = 0;
    virtual void deinterleaveFloat (const float* src, float* first, float* second, int n) const noexcept = 0;

    //  25 - 26: re[i] = src[2i], im[i] = src[2i + 1], bit for bit
    virtual void splitComplexDouble (const double* src, double* re, double* im, uint32_t n) const noexcept = 0;
    virtual void splitComplexFloat (const float* src, float* re, float* im, uint32_t n) const noexcept = 0;

    //  27 - 28: C[i] = sum over p < P of A[i + p] * F[p * step], step +1 (correlation, F at
    //  its first tap) or -1 (convolution, F at its last tap). The strides of A and C are ignored.
    virtual void convolveDouble (const double* A, int32_t strideA, const double* F, int32_t step, double* C, int32_t strideC, uint32_t N, uint32_t P) const noexcept = 0;
    virtual void convolveFloat (const float* A, int32_t strideA, const float* F, int32_t step, float* C, int32_t strideC, uint32_t N, uint32_t P) const noexcept = 0;

    //  29 - 30: magnitude bits of a[i] with the sign bit of b[i]
    virtual void copySignDouble (const double* a, const double* b, double* dst, int n) const noexcept = 0;
    virtual void copySignFloat (const float* a, const float* b, float* dst, int n) const noexcept = 0;

    //  31 - 32: dst[i] = b[i] + t[i] * (a[i] - b[i])
    virtual void crossfadeDouble (const double* a, const double* b, const double* t, double* dst, int n) const noexcept = 0;
    virtual void crossfadeFloat (const float* a, const float* b, const float* t, float* dst, int n) const noexcept = 0;

    //  33 - 34: dst[i] = a[i] / b[i]
    virtual void divideDouble (const double* a, const double* b, double* dst, int n) const noexcept = 0;
    virtual void divideFloat (const float* a, const float* b, float* dst, int n) const noexcept = 0;

    //  35 - 38: *out = sum a[i] * b[i]; pair: *out1 = sum a[i] * c[i], *out2 = sum b[i] * c[i]
    virtual void dotProductDouble (const double* a, const double* b, double* out, uint32_t n) const noexcept = 0;
    virtual void dotProductFloat (const float* a, const float* b, float* out, uint32_t n) const noexcept = 0;
    virtual void dotProductPairDouble (const double* a, const double* b, const double* c, double* out1, double* out2, uint32_t n) const noexcept = 0;
    virtual void dotProductPairFloat (const float* a, const float* b, const float* c, float* out1, float* out2, uint32_t n) const noexcept = 0;

    //  39 - 42: floating-point control of the calling thread.
    /** 0x8040: flush-to-zero (bit 15) and denormals-are-zero (bit 6). */
    virtual uint32_t getFlushDenormalsMask() const noexcept = 0;
    virtual uint32_t getMXCSR() const noexcept = 0;
    virtual void setMXCSR (uint32_t value) const noexcept = 0;
    virtual void setFlushDenormals (bool on) const noexcept = 0;

    //  43 - 44: clamp to [lo, hi]; NaN gives lo (then limited by hi), lo > hi gives hi
    virtual void ruveDouble (const double* x, double lo, double hi, double* dst, int n) const noexcept = 0;
    virtual void ruveFloat (const float* x, float lo, float hi, float* dst, int n) const noexcept = 0;

    //  45 - 46: dst[i] = +0
    virtual void clearDouble (double* dst, int n) const noexcept = 0;
    virtual void clearFloat (float* dst, int n) const noexcept = 0;

    //  47 - 50: y[k] = sum over j < L of x[k * step + j] * h[j], k < M; the pair form
    //  filters x1 into y1 and x2 into y2 with one kernel. Outputs must not overlap inputs.
    virtual void firDecimateDouble (const double* x, int32_t step, const double* h, uint32_t L, double* y, uint32_t M) const noexcept = 0;
    virtual void firDecimateFloat (const float* x, int32_t step, const float* h, uint32_t L, float* y, uint32_t M) const noexcept = 0;
    virtual void firDecimatePairDouble (const double* x1, const double* x2, int32_t step, const double* h, uint32_t L, double* y1, double* y2, uint32_t M) const noexcept = 0;
    virtual void firDecimatePairFloat (const float* x1, const float* x2, int32_t step, const float* h, uint32_t L, float* y1, float* y2, uint32_t M) const noexcept = 0;

    //  51 - 52: dst[i] = s
    virtual void fillDouble (double* dst, double s, int n) const noexcept = 0;
    virtual void fillFloat (float* dst, float s, int n) const noexcept = 0;

    //  53 - 56: floor; x - trunc(x) (±inf gives NaN)
    virtual void floorDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void floorFloat (const float* x, float* dst, int n) const noexcept = 0;
    virtual void fractionalPartDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void fractionalPartFloat (const float* x, float* dst, int n) const noexcept = 0;

    //  57 - 58: parabola through table[r - 1 .. r + 1] at positions[i], r = max (trunc (p), 1).
    //  The table holds at least 3 entries; every position lies below its length - 1.
    virtual void interpolateQuadraticDouble (const double* table, const double* positions, double* output, uint32_t count) const noexcept = 0;
    virtual void interpolateQuadraticFloat (const float* table, const float* positions, float* output, uint32_t count) const noexcept = 0;

    //  59 - 62: a[i] > b[i] ? a[i] : b[i]; the same on magnitudes (NaN or ties give b's side)
    virtual void maximumDouble (const double* a, const double* b, double* dst, int n) const noexcept = 0;
    virtual void maximumFloat (const float* a, const float* b, float* dst, int n) const noexcept = 0;
    virtual void maximumMagnitudeDouble (const double* a, const double* b, double* dst, int n) const noexcept = 0;
    virtual void maximumMagnitudeFloat (const float* a, const float* b, float* dst, int n) const noexcept = 0;

    //  63 - 64: sum = a + b, diff = a - b, both halved when halve is set
    virtual void sumAndDifferenceDouble (const double* a, const double* b, double* sum, double* diff, int n, bool halve) const noexcept = 0;
    virtual void sumAndDifferenceFloat (const float* a, const float* b, float* sum, float* diff, int n, bool halve) const noexcept = 0;

    //  65 - 66: dst[i] = trunc (a[i] * b[i]); out of range or NaN gives INT32_MIN (plain loop)
    virtual void multiplyInt32ByDouble (const int32_t* a, const double* b, int32_t* dst, int n) const noexcept = 0;
    virtual void multiplyInt32ByFloat (const int32_t* a, const float* b, int32_t* dst, int n) const noexcept = 0;

    //  67 - 70: dst[i] = a[i] * b[i]; dst[i] = x[i] * dst[i]
    virtual void multiplyDouble (const double* a, const double* b, double* dst, int n) const noexcept = 0;
    virtual void multiplyFloat (const float* a, const float* b, float* dst, int n) const noexcept = 0;
    virtual void multiplyInPlaceDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void multiplyInPlaceFloat (const float* x, float* dst, int n) const noexcept = 0;

    //  71 - 72: dst[i] = a[i] * b[i] + c[i]
    virtual void multiplyAddDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept = 0;
    virtual void multiplyAddFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept = 0;

    //  73 - 74: dst[i] = (a[i] * b[i]) * c[i]
    virtual void multiplyThreeDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept = 0;
    virtual void multiplyThreeFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept = 0;

    //  75 - 78: a[i] * b[i] + c[i] * d[i]; a[i] * b[i] - c[i] * d[i] (plain loop)
    virtual void sumOfProductsDouble (const double* a, const double* b, const double* c, const double* d, double* dst, int n) const noexcept = 0;
    virtual void sumOfProductsFloat (const float* a, const float* b, const float* c, const float* d, float* dst, int n) const noexcept = 0;
    virtual void differenceOfProductsDouble (const double* a, const double* b, const double* c, const double* d, double* dst, int n) const noexcept = 0;
    virtual void differenceOfProductsFloat (const float* a, const float* b, const float* c, const float* d, float* dst, int n) const noexcept = 0;

    //  79 - 80: dst[i] = a[i] * b[i] - c[i] (plain loop)
    virtual void multiplySubtractDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept = 0;
    virtual void multiplySubtractFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept = 0;

    //  81 - 82: sign bit flipped
    virtual void negateDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void negateFloat (const float* x, float* dst, int n) const noexcept = 0;

    //  83 - 84: y[i] = sum over k < m of c[k] * x[i]^(m - 1 - k), highest power first,
    //  1 <= m <= 64; may run in place (y == x).
    virtual void polynomialDouble (const double* x, const double* c, int32_t m, double* y, uint32_t n) const noexcept = 0;
    virtual void polynomialFloat (const float* x, const float* c, int32_t m, float* y, uint32_t n) const noexcept = 0;

    //  85 - 88: 1 / x[i]; x[i] / s
    virtual void reciprocalDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void reciprocalFloat (const float* x, float* dst, int n) const noexcept = 0;
    virtual void divideByScalarDouble (const double* x, double s, double* dst, int n) const noexcept = 0;
    virtual void divideByScalarFloat (const float* x, float s, float* dst, int n) const noexcept = 0;

    //  89 - 90: pos = x where x >= 0 else +0; neg = x - pos, or pos - x when negate is set
    virtual void splitPositiveNegativeDouble (const double* x, double* pos, double* neg, int n, bool negate) const noexcept = 0;
    virtual void splitPositiveNegativeFloat (const float* x, float* pos, float* neg, int n, bool negate) const noexcept = 0;

    //  91 - 92: indices = permutation of 0..n-1 ordered by values (NaN values go last)
    virtual void sortIndicesDouble (const double* values, int32_t* indices, uint32_t n, bool ascending) const noexcept = 0;
    virtual void sortIndicesFloat (const float* values, int32_t* indices, uint32_t n, bool ascending) const noexcept = 0;

    //  93 - 94: dst[i] = a[i] - b[i]
    virtual void subtractDouble (const double* a, const double* b, double* dst, int n) const noexcept = 0;
    virtual void subtractFloat (const float* a, const float* b, float* dst, int n) const noexcept = 0;

    //  95 - 97: dst[i] = x[i] + s (int32 wraps)
    virtual void addScalarInt32 (const int32_t* x, int32_t s, int32_t* dst, int n) const noexcept = 0;
    virtual void addScalarDouble (const double* x, double s, double* dst, int n) const noexcept = 0;
    virtual void addScalarFloat (const float* x, float s, float* dst, int n) const noexcept = 0;

    //  98 - 100: dst[i] = x[i] * s (int32: low 32 bits)
    virtual void scaleInt32 (const int32_t* x, int32_t s, int32_t* dst, int n) const noexcept = 0;
    virtual void scaleDouble (const double* x, double s, double* dst, int n) const noexcept = 0;
    virtual void scaleFloat (const float* x, float s, float* dst, int n) const noexcept = 0;

    //  101 - 102: dst[i] = x[i] * s + b[i]
    virtual void scaleAndAddDouble (const double* x, double s, const double* b, double* dst, int n) const noexcept = 0;
    virtual void scaleAndAddFloat (const float* x, float s, const float* b, float* dst, int n) const noexcept = 0;

    //  103 - 104: dst[i] = x[i] * a + b
    virtual void scaleAndOffsetDouble (const double* x, double a, double b, double* dst, int n) const noexcept = 0;
    virtual void scaleAndOffsetFloat (const float* x, float a, float b, float* dst, int n) const noexcept = 0;

    //  105 - 106: dst[i] = u[i] * a + v[i] * b
    virtual void weightedSumDouble (const double* u, double a, const double* v, double b, double* dst, int n) const noexcept = 0;
    virtual void weightedSumFloat (const float* u, float a, const float* v, float b, float* dst, int n) const noexcept = 0;

    //  107 - 110: (a[i] - b[i]) * c[i]; (a[i] - b[i]) * s
    virtual void subtractThenMultiplyDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept = 0;
    virtual void subtractThenMultiplyFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept = 0;
    virtual void subtractThenScaleDouble (const double* a, const double* b, double s, double* dst, int n) const noexcept = 0;
    virtual void subtractThenScaleFloat (const float* a, const float* b, float s, float* dst, int n) const noexcept = 0;

    //  111 - 114: x[i] * x[i]
    virtual void squareDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void squareFloat (const float* x, float* dst, int n) const noexcept = 0;
    virtual void squareInPlaceDouble (double* x, int n) const noexcept = 0;
    virtual void squareInPlaceFloat (float* x, int n) const noexcept = 0;

    //  115 - 116: exchanges a[i] and b[i] (plain loop)
    virtual void swapDouble (double* a, double* b, int n) const noexcept = 0;
    virtual void swapFloat (float* a, float* b, int n) const noexcept = 0;

    //  117 - 120: linear lookup in table (n >= 2 entries) at position a * x[i] + b, clamped
    //  to the end entries or extrapolated along the end segments.
    virtual void tableLookupClampedDouble (const double* x, double a, double b, const double* table, uint32_t n, double* output, uint32_t count) const noexcept = 0;
    virtual void tableLookupClampedFloat (const float* x, float a, float b, const float* table, uint32_t n, float* output, uint32_t count) const noexcept = 0;
    virtual void tableLookupExtrapolatedDouble (const double* x, double a, double b, const double* table, uint32_t n, double* output, uint32_t count) const noexcept = 0;
    virtual void tableLookupExtrapolatedFloat (const float* x, float a, float b, const float* table, uint32_t n, float* output, uint32_t count) const noexcept = 0;

    //  121 - 122: x[i] >= s ? x[i] : s (NaN gives s)
    virtual void maximumScalarDouble (const double* x, double s, double* dst, int n) const noexcept = 0;
    virtual void maximumScalarFloat (const float* x, float s, float* dst, int n) const noexcept = 0;

    //  123 - 124: -b where x[i] <= a, +b where x[i] > a or NaN
    virtual void thresholdToSignDouble (const double* x, double a, double b, double* dst, int n) const noexcept = 0;
    virtual void thresholdToSignFloat (const float* x, float a, float b, float* dst, int n) const noexcept = 0;

    //  125 - 126: max (|x[i]|, s) with the sign of x[i]
    virtual void magnitudeFloorDouble (const double* x, double s, double* dst, int n) const noexcept = 0;
    virtual void magnitudeFloorFloat (const float* x, float s, float* dst, int n) const noexcept = 0;

    //  127 - 130: 2a * |round (b x) - b x|; |2 (x - floor (x + 0.5))|
    virtual void scaledTriangleDouble (const double* x, double a, double b, double* dst, int n) const noexcept = 0;
    virtual void scaledTriangleFloat (const float* x, float a, float b, float* dst, int n) const noexcept = 0;
    virtual void triangleFromPhaseDouble (const double* x, double* dst, int n) const noexcept = 0;
    virtual void triangleFromPhaseFloat (const float* x, float* dst, int n) const noexcept = 0;

    //  131 - 132: out = a + b on separate arrays
    virtual void complexAddDouble (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe, double* outIm, uint32_t n) const noexcept = 0;
    virtual void complexAddFloat (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe, float* outIm, uint32_t n) const noexcept = 0;

    //  133 - 136: p = p * q; out = a * b (split records, no conjugation)
    virtual void complexMultiplyInPlaceDouble (const CVNSplitRecord<double>* p, const CVNSplitRecord<double>* q, uint32_t n) const noexcept = 0;
    virtual void complexMultiplyInPlaceFloat (const CVNSplitRecord<float>* p, const CVNSplitRecord<float>* q, uint32_t n) const noexcept = 0;
    virtual void complexMultiplyDouble (const CVNSplitRecord<double>* a, const CVNSplitRecord<double>* b, const CVNSplitRecord<double>* out, uint32_t n) const noexcept = 0;
    virtual void complexMultiplyFloat (const CVNSplitRecord<float>* a, const CVNSplitRecord<float>* b, const CVNSplitRecord<float>* out, uint32_t n) const noexcept = 0;

    //  137 - 138: out = a * b on interleaved (re, im) data
    virtual void complexMultiplyInterleavedDouble (const double* a, const double* b, double* out, uint32_t n) const noexcept = 0;
    virtual void complexMultiplyInterleavedFloat (const float* a, const float* b, float* out, uint32_t n) const noexcept = 0;

    //  139 - 142: acc += a * b on separate arrays; on interleaved data
    virtual void complexMultiplyAccumulateDouble (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* accRe, double* accIm, uint32_t n) const noexcept = 0;
    virtual void complexMultiplyAccumulateFloat (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* accRe, float* accIm, uint32_t n) const noexcept = 0;
    virtual void complexMultiplyAccumulateInterleavedDouble (const double* a, const double* b, double* acc, uint32_t n) const noexcept = 0;
    virtual void complexMultiplyAccumulateInterleavedFloat (const float* a, const float* b, float* acc, uint32_t n) const noexcept = 0;

    //  143 - 144: accA += x * a, accB += x * b in one pass
    virtual void complexMultiplyAccumulatePairDouble (const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* xRe, const double* xIm,
                                                      double* accARe, double* accAIm, double* accBRe, double* accBIm, uint32_t n) const noexcept = 0;
    virtual void complexMultiplyAccumulatePairFloat (const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* xRe, const float* xIm,
                                                     float* accARe, float* accAIm, float* accBRe, float* accBIm, uint32_t n) const noexcept = 0;

    //  145
    virtual ~CVNSIMD();

    //  146: two cascades of one section count (two channels of one filter) in one pass,
    //  each exactly as biquadCascadeDouble would run it: the two dependency chains overlap.
    virtual void biquadCascadePairDouble (double* a, double* b, uint32_t n, const double* coefficientsA, const double* coefficientsB,
                                          double* stateA, double* stateB, uint32_t sections) const noexcept = 0;

    //  147 - 148: the double cascade, and two of one section count in one pass, as a block
    //  recursion (the SSE4.1 set runs the sample loop): per block of W samples and section,
    //  y = T x + C z with T the lower-triangular Toeplitz matrix of the impulse response and
    //  C the state's response, and the next state as the state's transition over the block
    //  plus the input's part, so only two multiply-adds per block wait for the previous
    //  one. W is 4 for the 4-wide sets; the 8-wide set takes W = 6 with the next state in
    //  the vector's last two lanes. The sums run in another order than the sample
    //  loop's (results within a few rounding errors of it, scaled by the filter's gain);
    //  calls shorter than W and the last n mod W samples take the sample loop, so the state
    //  hands over exactly. A non-finite input sample also reaches the outputs of its block
    //  before it. blockForm holds biquadBlockFormDoubles per section as
    //  prepareBiquadBlockForm writes them; state holds z1 z2 per section as in 0 - 1.
    virtual void biquadCascadeBlockDouble (double* data, uint32_t n, const double* blockForm, double* state, uint32_t sections) const noexcept = 0;
    virtual void biquadCascadePairBlockDouble (double* a, double* b, uint32_t n, const double* blockFormA, const double* blockFormB,
                                               double* stateA, double* stateB, uint32_t sections) const noexcept = 0;
};

/** Doubles per section of the block form of biquadCascadeBlockDouble: the section's
    coefficients b0 b1 b2 a0 a1 a2 (0 - 5), its state transitions over 4 and 8 samples
    (8 - 11, 12 - 15: z1 from z1, z1 from z2, z2 from z1, z2 from z2), the outputs of
    8 samples from a unit z1 and a unit z2 (16 - 23, 24 - 31), the 8 x 8 Toeplitz
    matrix of its impulse response by columns (32 - 95; the 4-wide kernel sets use its
    leading 4 x 4 part), and the extended matrix of blocks of 6 samples by columns
    (96 - 159: columns 0 - 5 the outputs of 6 samples and the state after them from a
    unit input at each sample, columns 6 and 7 the same from a unit z1 and a unit z2),
    which the 8-wide kernel set runs in one vector per block. */
constexpr uint32_t biquadBlockFormDoubles = 160;

/** Writes the block form of a cascade of transposed direct-form II sections
    (coefficients b0 b1 b2 a0 a1 a2 per section, a0 taken as 1) to blockForm, which holds
    biquadBlockFormDoubles x sections values. The responses are computed in extended
    precision and rounded once. No allocation: audio-thread safe, for coefficient changes. */
void prepareBiquadBlockForm (const double* coefficients, uint32_t sections, double* blockForm) noexcept;

/** n - (n mod width): the vector part of a call of n elements. */
constexpr int vectorizableCount (int width, int n) noexcept { return n - n % width; }

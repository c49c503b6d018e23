// The kernels of every implementation, written once. Each variant's .cpp defines
// CVN_VARIANT (0 SSE4.1, 1 AVX, 2 AVX+FMA, 3 AVX2+FMA, 4 AVX-512), CVN_CLASS and the
// two factory names, then includes this file; it is compiled with that variant's flags.
// Everything but the two factories lives in an anonymous namespace, so no function
// compiled for one instruction set can be merged by the linker with another's.

#include "dsp/kernels/CVNSIMD.h"
#include "dsp/kernels/CVNSIMDVariants.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace
{
#include "dsp/kernels/CVNSIMDVectors.inl"

constexpr int variant = CVN_VARIANT;
// AVX+FMA fuses the vector parts of the multiply-add kernels; AVX2+FMA and AVX-512 also
// their scalar parts, the biquad recurrence and the plain product loops.
constexpr bool fuseVector = variant >= 2;
constexpr bool fuseScalar = variant >= 3;

#if CVN_VARIANT == 0
using VF = F128; using VD = D128; using WF = F128; using WD = D128; using VI = I128;
#elif CVN_VARIANT == 1 || CVN_VARIANT == 2
using VF = F256; using VD = D256; using WF = F256; using WD = D256; using VI = I128;
#elif CVN_VARIANT == 3
using VF = F256; using VD = D256; using WF = F256; using WD = D256; using VI = I256;
#elif CVN_VARIANT == 4
using VF = F256; using VD = D256; using WF = F512; using WD = D512; using VI = I256;
#else
#error "unknown kernel variant"
#endif

constexpr int alignmentBytes = WF::Bytes;

// ---------------------------------------------------------------------------------------
// Scalar and vector arithmetic with the variant's fusion rule.

inline float sfma (float a, float b, float c) { return __builtin_fmaf (a, b, c); }
inline double sfma (double a, double b, double c) { return __builtin_fma (a, b, c); }

template <bool Fuse, typename T>
inline T smadd (T a, T b, T c) { if constexpr (Fuse) return sfma (a, b, c); else return a * b + c; }

// c - a * b
template <bool Fuse, typename T>
inline T snmadd (T a, T b, T c) { if constexpr (Fuse) return sfma (-a, b, c); else return c - a * b; }

// a * b - c
template <bool Fuse, typename T>
inline T smsub (T a, T b, T c) { if constexpr (Fuse) return sfma (a, b, -c); else return a * b - c; }

template <bool Fuse, class V>
inline typename V::R vmadd (typename V::R a, typename V::R b, typename V::R c)
{
    if constexpr (Fuse) return V::fmadd (a, b, c); else return V::add (V::mul (a, b), c);
}

template <bool Fuse, class V>
inline typename V::R vnmadd (typename V::R a, typename V::R b, typename V::R c)
{
    if constexpr (Fuse) return V::fnmadd (a, b, c); else return V::sub (c, V::mul (a, b));
}

template <bool Fuse, class V>
inline typename V::R vmsub (typename V::R a, typename V::R b, typename V::R c)
{
    if constexpr (Fuse) return V::fmsub (a, b, c); else return V::sub (V::mul (a, b), c);
}

inline float sabs (float x) { return __builtin_fabsf (x); }
inline double sabs (double x) { return __builtin_fabs (x); }
inline float sfloor (float x) { return __builtin_floorf (x); }
inline double sfloor (double x) { return __builtin_floor (x); }
inline float strunc (float x) { return __builtin_truncf (x); }
inline double strunc (double x) { return __builtin_trunc (x); }
inline float sround (float x) { return __builtin_roundf (x); }
inline double sround (double x) { return __builtin_round (x); }
inline float scopysign (float a, float b) { return __builtin_copysignf (a, b); }
inline double scopysign (double a, double b) { return __builtin_copysign (a, b); }
// The other operand when one is NaN, as the standard fmax does.
inline float sfmax (float a, float b) { return __builtin_fmaxf (a, b); }
inline double sfmax (double a, double b) { return __builtin_fmax (a, b); }

template <typename T> struct SignBit;
template <> struct SignBit<float> { static float value() { return -0.0f; } };
template <> struct SignBit<double> { static double value() { return -0.0; } };

template <class V>
inline typename V::R signMask() { return V::set1 (SignBit<typename V::T>::value()); }

inline uintptr_t addressOf (const void* p) { return reinterpret_cast<uintptr_t> (p); }

template <typename... P>
inline uintptr_t addressBits (const P*... p) { return (addressOf (p) | ...); }

// The common kernel loop: m = the largest multiple of W = N * K not above n, the vector
// part K vectors per pass in ascending address order (aligned form when every array of
// the call is aligned to the vector width), then the scalar tail.
// SameTail marks kernels whose scalar formula gives bit for bit what the vector formula
// gives: their remainder is taken in whole vectors as far as it goes, which is invisible
// in the results and keeps short calls off the scalar path.
template <class V, int K, bool SameTail = false, class VecFn, class ScalarFn>
inline void runKernel (int n, uintptr_t addresses, VecFn&& vec, ScalarFn&& scalar)
{
    constexpr int W = SameTail ? V::N : V::N * K;
    const int m = n - n % W;
    // Every vector of the vector part is independent, so they are issued four at a time
    // in ascending order; the split between vector part and tail stays at W.
    const auto vectorPart = [&] (auto al)
    {
        constexpr int group = 4 * V::N;
        int i = 0;
        for (; i + group <= m; i += group)
        {
            vec (al, i);
            vec (al, i + V::N);
            vec (al, i + 2 * V::N);
            vec (al, i + 3 * V::N);
        }
        for (; i < m; i += V::N)
            vec (al, i);
    };
    if ((addresses & uintptr_t (V::Bytes - 1)) == 0)
        vectorPart (TrueT {});
    else
        vectorPart (FalseT {});
    for (int i = m; i < n; ++i)
        scalar (i);
}

#define CVN_LD(p) V::ld ((p) + i, al)
#define CVN_ST(p, v) V::st ((p) + i, (v), al)

// ---------------------------------------------------------------------------------------
// Element-wise kernels.

template <class V, int K = 1, typename T = typename V::T>
void kDivideScalarByVector (T s, const T* x, T* dst, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::div (vs, CVN_LD (x))); },
        [&] (int i) { dst[i] = s / x[i]; });
}

template <class V, int K = 1, typename T = typename V::T>
void kAbsolute (const T* x, T* dst, int n)
{
    const auto sign = signMask<V>();
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::andnot (sign, CVN_LD (x))); },
        [&] (int i) { dst[i] = sabs (x[i]); });
}

template <class V, int K = 1, typename T = typename V::T>
void kAdd (const T* a, const T* b, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (a, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::add (CVN_LD (a), CVN_LD (b))); },
        [&] (int i) { dst[i] = a[i] + b[i]; });
}

template <class V, int K = 1, typename T = typename V::T>
void kAddThenMultiply (const T* a, const T* b, const T* c, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (a, b, c, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::mul (V::add (CVN_LD (a), CVN_LD (b)), CVN_LD (c))); },
        [&] (int i) { dst[i] = (a[i] + b[i]) * c[i]; });
}

template <typename T>
void kDeinterleave (const T* src, T* first, T* second, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const T f = src[2 * i], s = src[2 * i + 1];
        first[i] = f;
        second[i] = s;
    }
}

template <class V, int K = 1, typename T = typename V::T>
void kCopySign (const T* a, const T* b, T* dst, int n)
{
    const auto sign = signMask<V>();
    runKernel<V, K, true> (n, addressBits (a, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::or_ (V::andnot (sign, CVN_LD (a)), V::and_ (sign, CVN_LD (b)))); },
        [&] (int i) { dst[i] = scopysign (a[i], b[i]); });
}

template <class V, int K = 2, typename T = typename V::T>
void kCrossfade (const T* a, const T* b, const T* t, T* dst, int n)
{
    runKernel<V, K> (n, addressBits (a, b, t, dst),
        [&] (auto al, int i)
        {
            const auto va = CVN_LD (a), vb = CVN_LD (b), vt = CVN_LD (t);
            CVN_ST (dst, (vnmadd<fuseVector, V> (vt, vb, vmadd<fuseVector, V> (va, vt, vb))));
        },
        [&] (int i) { dst[i] = smsub<fuseScalar> (t[i], a[i], t[i] * b[i]) + b[i]; });
}

template <class V, int K = 1, typename T = typename V::T>
void kDivide (const T* a, const T* b, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (a, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::div (CVN_LD (a), CVN_LD (b))); },
        [&] (int i) { dst[i] = a[i] / b[i]; });
}

template <class V, int K = 4, typename T = typename V::T>
void kRuve (const T* x, T lo, T hi, T* dst, int n)
{
    const auto vlo = V::set1 (lo), vhi = V::set1 (hi);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::min (V::max (CVN_LD (x), vlo), vhi)); },
        [&] (int i)
        {
            const T m = x[i] > lo ? x[i] : lo;
            dst[i] = m < hi ? m : hi;
        });
}

template <class V, int K = 1, typename T = typename V::T>
void kFill (T* dst, T s, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (dst),
        [&] (auto al, int i) { CVN_ST (dst, vs); },
        [&] (int i) { dst[i] = s; });
}

template <class V, int K = 1, typename T = typename V::T>
void kFloor (const T* x, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::floor (CVN_LD (x))); },
        [&] (int i) { dst[i] = sfloor (x[i]); });
}

template <class V, int K = 1, typename T = typename V::T>
void kFractionalPart (const T* x, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { const auto v = CVN_LD (x); CVN_ST (dst, V::sub (v, V::trunc (v))); },
        [&] (int i) { dst[i] = x[i] - strunc (x[i]); });
}

template <class V, int K = 1, typename T = typename V::T>
void kMaximum (const T* a, const T* b, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (a, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::max (CVN_LD (a), CVN_LD (b))); },
        [&] (int i) { dst[i] = a[i] > b[i] ? a[i] : b[i]; });
}

template <class V, int K = 1, typename T = typename V::T>
void kMaximumMagnitude (const T* a, const T* b, T* dst, int n)
{
    const auto sign = signMask<V>();
    runKernel<V, K, true> (n, addressBits (a, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::max (V::andnot (sign, CVN_LD (a)), V::andnot (sign, CVN_LD (b)))); },
        [&] (int i)
        {
            const T ma = sabs (a[i]), mb = sabs (b[i]);
            dst[i] = ma > mb ? ma : mb;
        });
}

template <class V, int K = 2, typename T = typename V::T>
void kSumAndDifference (const T* a, const T* b, T* sum, T* diff, int n, bool halve)
{
    const T scale = halve ? T (0.5) : T (1);
    const auto vh = V::set1 (T (0.5));
    if (halve)
        runKernel<V, K, true> (n, addressBits (a, b, sum, diff),
            [&] (auto al, int i)
            {
                const auto va = CVN_LD (a), vb = CVN_LD (b);
                CVN_ST (sum, V::mul (V::add (va, vb), vh));
                CVN_ST (diff, V::mul (V::sub (va, vb), vh));
            },
            [&] (int i)
            {
                const T va = a[i], vb = b[i];
                sum[i] = (va + vb) * scale;
                diff[i] = (va - vb) * scale;
            });
    else
        runKernel<V, K, true> (n, addressBits (a, b, sum, diff),
            [&] (auto al, int i)
            {
                const auto va = CVN_LD (a), vb = CVN_LD (b);
                CVN_ST (sum, V::add (va, vb));
                CVN_ST (diff, V::sub (va, vb));
            },
            [&] (int i)
            {
                const T va = a[i], vb = b[i];
                sum[i] = va + vb;
                diff[i] = va - vb;
            });
}

// Out of range and NaN give INT32_MIN, as the processor's truncating conversion does.
template <typename T>
void kMultiplyInt32By (const int32_t* a, const T* b, int32_t* dst, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const T p = T (a[i]) * b[i];
        dst[i] = (p >= T (-2147483648.0) && p < T (2147483648.0)) ? int32_t (p) : INT32_MIN;
    }
}

template <class V, int K = 1, typename T = typename V::T>
void kMultiply (const T* a, const T* b, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (a, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::mul (CVN_LD (a), CVN_LD (b))); },
        [&] (int i) { dst[i] = a[i] * b[i]; });
}

template <class V, int K = 1, typename T = typename V::T>
void kMultiplyAdd (const T* a, const T* b, const T* c, T* dst, int n)
{
    runKernel<V, K, fuseVector == fuseScalar> (n, addressBits (a, b, c, dst),
        [&] (auto al, int i) { CVN_ST (dst, (vmadd<fuseVector, V> (CVN_LD (a), CVN_LD (b), CVN_LD (c)))); },
        [&] (int i) { dst[i] = smadd<fuseScalar> (a[i], b[i], c[i]); });
}

template <class V, int K = 2, typename T = typename V::T>
void kMultiplyThree (const T* a, const T* b, const T* c, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (a, b, c, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::mul (V::mul (CVN_LD (a), CVN_LD (b)), CVN_LD (c))); },
        [&] (int i) { dst[i] = (a[i] * b[i]) * c[i]; });
}

template <class V, int K = 1, typename T = typename V::T>
void kSumOfProducts (const T* a, const T* b, const T* c, const T* d, T* dst, int n)
{
    runKernel<V, K, fuseVector == fuseScalar> (n, addressBits (a, b, c, d, dst),
        [&] (auto al, int i) { CVN_ST (dst, (vmadd<fuseVector, V> (CVN_LD (a), CVN_LD (b), V::mul (CVN_LD (c), CVN_LD (d))))); },
        [&] (int i) { dst[i] = smadd<fuseScalar> (a[i], b[i], c[i] * d[i]); });
}

// Plain loops in index order: overlapping arrays are allowed.
template <typename T>
void kDifferenceOfProducts (const T* a, const T* b, const T* c, const T* d, T* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = smsub<fuseScalar> (a[i], b[i], c[i] * d[i]);
}

template <typename T>
void kMultiplySubtract (const T* a, const T* b, const T* c, T* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = smsub<fuseScalar> (a[i], b[i], c[i]);
}

template <class V, int K = 1, typename T = typename V::T>
void kNegate (const T* x, T* dst, int n)
{
    const auto sign = signMask<V>();
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::xor_ (sign, CVN_LD (x))); },
        [&] (int i) { dst[i] = -x[i]; });
}

template <class V, int K = 1, typename T = typename V::T>
void kDivideByScalar (const T* x, T s, T* dst, int n)
{
    const auto vs = V::set1 (s);
    const T r = T (1) / s;
    runKernel<V, K> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::div (CVN_LD (x), vs)); },
        [&] (int i) { dst[i] = x[i] * r; });
}

// neg is computed as 0 where x >= 0 and as x (or -x) elsewhere, which equals x - pos
// (pos - x) for every finite x and also gives 0 for +inf in every part of the loop.
template <class V, int K = 4, typename T = typename V::T>
void kSplitPositiveNegative (const T* x, T* pos, T* neg, int n, bool negate)
{
    const auto zero = V::zero();
    const auto flip = negate ? signMask<V>() : V::zero();
    runKernel<V, K, true> (n, addressBits (x, pos, neg),
        [&] (auto al, int i)
        {
            const auto v = CVN_LD (x);
            const auto nonNegative = V::ge (v, zero);
            CVN_ST (pos, V::keep (nonNegative, v));
            CVN_ST (neg, V::sel (nonNegative, zero, V::xor_ (flip, v)));
        },
        [&] (int i)
        {
            const T v = x[i];
            const bool nonNegative = v >= T (0);
            pos[i] = nonNegative ? v : T (0);
            neg[i] = nonNegative ? T (0) : (negate ? -v : v);
        });
}

template <class V, int K = 1, typename T = typename V::T>
void kSubtract (const T* a, const T* b, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (a, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::sub (CVN_LD (a), CVN_LD (b))); },
        [&] (int i) { dst[i] = a[i] - b[i]; });
}

template <class V, int K = 4>
void kAddScalarInt32 (const int32_t* x, int32_t s, int32_t* dst, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::add (CVN_LD (x), vs)); },
        [&] (int i) { dst[i] = int32_t (uint32_t (x[i]) + uint32_t (s)); });
}

template <class V, int K = 4>
void kScaleInt32 (const int32_t* x, int32_t s, int32_t* dst, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::mullo (CVN_LD (x), vs)); },
        [&] (int i) { dst[i] = int32_t (uint32_t (x[i]) * uint32_t (s)); });
}

template <class V, int K, typename T = typename V::T>
void kAddScalar (const T* x, T s, T* dst, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::add (CVN_LD (x), vs)); },
        [&] (int i) { dst[i] = x[i] + s; });
}

template <class V, int K = 4, typename T = typename V::T>
void kScale (const T* x, T s, T* dst, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::mul (CVN_LD (x), vs)); },
        [&] (int i) { dst[i] = x[i] * s; });
}

template <class V, int K, typename T = typename V::T>
void kScaleAndAdd (const T* x, T s, const T* b, T* dst, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, fuseVector == fuseScalar> (n, addressBits (x, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, (vmadd<fuseVector, V> (CVN_LD (x), vs, CVN_LD (b)))); },
        [&] (int i) { dst[i] = smadd<fuseScalar> (x[i], s, b[i]); });
}

template <class V, int K = 1, typename T = typename V::T>
void kScaleAndOffset (const T* x, T a, T b, T* dst, int n)
{
    const auto va = V::set1 (a), vb = V::set1 (b);
    runKernel<V, K, fuseVector == fuseScalar> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, (vmadd<fuseVector, V> (CVN_LD (x), va, vb))); },
        [&] (int i) { dst[i] = smadd<fuseScalar> (x[i], a, b); });
}

template <class V, int K = 1, typename T = typename V::T>
void kWeightedSum (const T* u, T a, const T* v, T b, T* dst, int n)
{
    const auto va = V::set1 (a), vb = V::set1 (b);
    runKernel<V, K, fuseVector == fuseScalar> (n, addressBits (u, v, dst),
        [&] (auto al, int i) { CVN_ST (dst, (vmadd<fuseVector, V> (CVN_LD (u), va, V::mul (CVN_LD (v), vb)))); },
        [&] (int i) { dst[i] = smadd<fuseScalar> (u[i], a, v[i] * b); });
}

template <class V, int K = 2, typename T = typename V::T>
void kSubtractThenMultiply (const T* a, const T* b, const T* c, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (a, b, c, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::mul (V::sub (CVN_LD (a), CVN_LD (b)), CVN_LD (c))); },
        [&] (int i) { dst[i] = (a[i] - b[i]) * c[i]; });
}

template <class V, int K = 1, typename T = typename V::T>
void kSubtractThenScale (const T* a, const T* b, T s, T* dst, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (a, b, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::mul (V::sub (CVN_LD (a), CVN_LD (b)), vs)); },
        [&] (int i) { dst[i] = (a[i] - b[i]) * s; });
}

template <class V, int K = 1, typename T = typename V::T>
void kSquare (const T* x, T* dst, int n)
{
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { const auto v = CVN_LD (x); CVN_ST (dst, V::mul (v, v)); },
        [&] (int i) { dst[i] = x[i] * x[i]; });
}

template <typename T>
void kSwap (T* a, T* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const T t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

template <class V, int K = 1, typename T = typename V::T>
void kMaximumScalar (const T* x, T s, T* dst, int n)
{
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { const auto v = CVN_LD (x); CVN_ST (dst, V::sel (V::ge (v, vs), v, vs)); },
        [&] (int i) { dst[i] = x[i] >= s ? x[i] : s; });
}

// An element equal to the threshold gives -b in every part of the loop.
template <class V, int K = 4, typename T = typename V::T>
void kThresholdToSign (const T* x, T a, T b, T* dst, int n)
{
    const auto va = V::set1 (a), vpos = V::set1 (b), vneg = V::set1 (-b);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i) { CVN_ST (dst, V::sel (V::le (CVN_LD (x), va), vneg, vpos)); },
        [&] (int i) { dst[i] = x[i] <= a ? -b : b; });
}

template <class V, int K = 1, typename T = typename V::T>
void kMagnitudeFloor (const T* x, T s, T* dst, int n)
{
    const auto sign = signMask<V>();
    const auto vs = V::set1 (s);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i)
        {
            const auto v = CVN_LD (x);
            const auto m = V::max (V::andnot (sign, v), vs);
            CVN_ST (dst, V::or_ (V::andnot (sign, m), V::and_ (sign, v)));
        },
        [&] (int i)
        {
            const T mag = sabs (x[i]);
            dst[i] = scopysign (mag > s ? mag : s, x[i]);
        });
}

template <class V, int K = 1, typename T = typename V::T>
void kScaledTriangle (const T* x, T a, T b, T* dst, int n)
{
    const auto sign = signMask<V>();
    const T height = T (2) * a;
    const auto vh = V::set1 (height), vb = V::set1 (b);
    runKernel<V, K, true> (n, addressBits (x, dst),
        [&] (auto al, int i)
        {
            const auto p = V::mul (vb, CVN_LD (x));
            CVN_ST (dst, V::mul (vh, V::andnot (sign, V::sub (V::rint (p), p))));
        },
        [&] (int i)
        {
            const T p = b * x[i];
            dst[i] = height * sabs (sround (p) - p);
        });
}

template <class V, int K = 1, typename T = typename V::T>
void kTriangleFromPhase (const T* x, T* dst, int n)
{
    const auto sign = signMask<V>();
    const auto half = V::set1 (T (0.5)), two = V::set1 (T (2));
    runKernel<V, K> (n, addressBits (x, dst),
        [&] (auto al, int i)
        {
            const auto v = CVN_LD (x);
            CVN_ST (dst, V::andnot (sign, V::mul (two, V::sub (v, V::floor (V::add (v, half))))));
        },
        [&] (int i) { dst[i] = sabs (T (2) * (sround (x[i]) - x[i])); });
}

// ---------------------------------------------------------------------------------------
// Reductions: K accumulators of one vector each, combined as ((acc1 + acc0) + acc2) + acc3,
// then the lanes summed; the remainder of fewer than N * K elements is summed apart.

template <class V, int K>
inline typename V::T combine (const typename V::R (&acc)[K])
{
    auto sum = acc[0];
    if constexpr (K > 1)
    {
        sum = V::add (acc[1], acc[0]);
        for (int k = 2; k < K; ++k)
            sum = V::add (sum, acc[k]);
    }
    return V::hsum (sum);
}

template <class V, typename T = typename V::T>
T kMeanSum (const T* x, uint32_t count)
{
    const int n = int (count);
    constexpr int W = V::N;
    const int m = n - n % W;
    typename V::R acc[1] = { V::zero() };
    const auto body = [&] (auto al)
    {
        for (int i = 0; i < m; i += W)
            acc[0] = V::add (acc[0], CVN_LD (x));
    };
    if ((addressOf (x) & uintptr_t (V::Bytes - 1)) == 0) body (TrueT {}); else body (FalseT {});
    T sum = combine<V, 1> (acc);
    for (int i = m; i < n; ++i)
        sum += x[i];
    return sum;
}

template <class V, typename T = typename V::T>
T kSumOfSquares (const T* x, uint32_t count)
{
    constexpr int K = 4, W = V::N * K;
    const int n = int (count);
    const int m = n - n % W;
    typename V::R acc[K] = { V::zero(), V::zero(), V::zero(), V::zero() };
    const auto body = [&] (auto al)
    {
        for (int i = 0; i < m; i += W)
            for (int k = 0; k < K; ++k)
            {
                const auto v = V::ld (x + i + k * V::N, al);
                acc[k] = vmadd<fuseVector, V> (v, v, acc[k]);
            }
    };
    if ((addressOf (x) & uintptr_t (V::Bytes - 1)) == 0) body (TrueT {}); else body (FalseT {});
    // The remainder: whole vectors into one partial sum first, then element by element.
    int i = m;
    auto partial = V::zero();
    for (; i + V::N <= n; i += V::N)
    {
        const auto v = V::ld (x + i, FalseT {});
        partial = vmadd<fuseVector, V> (v, v, partial);
    }
    T rest = i > m ? V::hsum (partial) : T (0);
    for (; i < n; ++i)
        rest = smadd<fuseScalar> (x[i], x[i], rest);
    return combine<V, K> (acc) + rest;
}

// Float dot products keep two accumulators, double ones four.
template <class V> constexpr int dotAccumulators = std::is_same_v<typename V::T, float> ? 2 : 4;

template <class V, typename T = typename V::T>
T kDotProduct (const T* a, const T* b, uint32_t count)
{
    constexpr int K = dotAccumulators<V>, W = V::N * K;
    const int n = int (count);
    const int m = n - n % W;
    typename V::R acc[K];
    for (auto& v : acc)
        v = V::zero();
    const auto body = [&] (auto al)
    {
        for (int i = 0; i < m; i += W)
            for (int k = 0; k < K; ++k)
                acc[k] = vmadd<fuseVector, V> (V::ld (a + i + k * V::N, al), V::ld (b + i + k * V::N, al), acc[k]);
    };
    if ((addressBits (a, b) & uintptr_t (V::Bytes - 1)) == 0) body (TrueT {}); else body (FalseT {});
    int i = m;
    auto partial = V::zero();
    for (; i + V::N <= n; i += V::N)
        partial = vmadd<fuseVector, V> (V::ld (a + i, FalseT {}), V::ld (b + i, FalseT {}), partial);
    T rest = i > m ? V::hsum (partial) : T (0);
    for (; i < n; ++i)
        rest = smadd<fuseScalar> (a[i], b[i], rest);
    return combine<V, K> (acc) + rest;
}

template <class V, typename T = typename V::T>
void kDotProductPair (const T* a, const T* b, const T* c, T* out1, T* out2, uint32_t count)
{
    constexpr int K = dotAccumulators<V>, W = V::N * K;
    const int n = int (count);
    const int m = n - n % W;
    typename V::R acc1[K], acc2[K];
    for (int k = 0; k < K; ++k)
        acc1[k] = acc2[k] = V::zero();
    const auto body = [&] (auto al)
    {
        for (int i = 0; i < m; i += W)
            for (int k = 0; k < K; ++k)
            {
                const auto vc = V::ld (c + i + k * V::N, al);
                acc1[k] = vmadd<fuseVector, V> (V::ld (a + i + k * V::N, al), vc, acc1[k]);
                acc2[k] = vmadd<fuseVector, V> (V::ld (b + i + k * V::N, al), vc, acc2[k]);
            }
    };
    if ((addressBits (a, b, c) & uintptr_t (V::Bytes - 1)) == 0) body (TrueT {}); else body (FalseT {});
    int i = m;
    auto partial1 = V::zero(), partial2 = V::zero();
    for (; i + V::N <= n; i += V::N)
    {
        const auto vc = V::ld (c + i, FalseT {});
        partial1 = vmadd<fuseVector, V> (V::ld (a + i, FalseT {}), vc, partial1);
        partial2 = vmadd<fuseVector, V> (V::ld (b + i, FalseT {}), vc, partial2);
    }
    T rest1 = i > m ? V::hsum (partial1) : T (0), rest2 = i > m ? V::hsum (partial2) : T (0);
    for (; i < n; ++i)
    {
        rest1 = smadd<fuseScalar> (a[i], c[i], rest1);
        rest2 = smadd<fuseScalar> (b[i], c[i], rest2);
    }
    *out1 = combine<V, K> (acc1) + rest1;
    *out2 = combine<V, K> (acc2) + rest2;
}

// ---------------------------------------------------------------------------------------
// Filter kernels.

// Transposed direct form II, one sample through one section.
template <bool Fuse, typename T>
inline T biquadStep (T x, const T* c, T& z1, T& z2)
{
    T y;
    if constexpr (Fuse)
    {
        y = sfma (x, c[0], z1);
        z1 = sfma (-c[4], y, sfma (x, c[1], z2));
        z2 = sfma (x, c[2], -(c[5] * y));
    }
    else
    {
        y = c[0] * x + z1;
        z1 = (c[1] * x + z2) - c[4] * y;
        z2 = c[2] * x - c[5] * y;
    }
    return y;
}

// G sections sample by sample: each section's recurrence depends only on its own input and
// state, so this is exactly the section-by-section cascade, while the sections' dependency
// chains overlap in the pipeline instead of running one after the other.
template <bool Fuse, int G, typename T>
void kBiquadGroup (T* data, uint32_t n, const T* coefficients, T* state)
{
    T c[G][6], z1[G], z2[G];
    for (int k = 0; k < G; ++k)
    {
        for (int j = 0; j < 6; ++j)
            c[k][j] = coefficients[6 * k + j];
        z1[k] = state[2 * k];
        z2[k] = state[2 * k + 1];
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        T x = data[i];
        for (int k = 0; k < G; ++k)
            x = biquadStep<Fuse> (x, c[k], z1[k], z2[k]);
        data[i] = x;
    }
    for (int k = 0; k < G; ++k)
    {
        state[2 * k] = z1[k];
        state[2 * k + 1] = z2[k];
    }
}

template <bool Fuse, typename T>
void kBiquadCascade (T* data, uint32_t n, const T* coefficients, T* state, uint32_t sections)
{
    if (n == 0)
        return;
    for (uint32_t s = 0; s < sections;)
    {
        const uint32_t g = sections - s < 4 ? sections - s : 4;
        const T* c = coefficients + 6 * s;
        T* z = state + 2 * s;
        switch (g)
        {
            case 1: kBiquadGroup<Fuse, 1> (data, n, c, z); break;
            case 2: kBiquadGroup<Fuse, 2> (data, n, c, z); break;
            case 3: kBiquadGroup<Fuse, 3> (data, n, c, z); break;
            default: kBiquadGroup<Fuse, 4> (data, n, c, z); break;
        }
        s += g;
    }
}

// Two cascades of G sections sample by sample, each as kBiquadGroup runs it.
template <bool Fuse, int G, typename T>
void kBiquadGroupPair (T* a, T* b, uint32_t n, const T* coefficientsA, const T* coefficientsB, T* stateA, T* stateB)
{
    T ca[G][6], cb[G][6], za1[G], za2[G], zb1[G], zb2[G];
    for (int k = 0; k < G; ++k)
    {
        for (int j = 0; j < 6; ++j)
        {
            ca[k][j] = coefficientsA[6 * k + j];
            cb[k][j] = coefficientsB[6 * k + j];
        }
        za1[k] = stateA[2 * k];
        za2[k] = stateA[2 * k + 1];
        zb1[k] = stateB[2 * k];
        zb2[k] = stateB[2 * k + 1];
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        T xa = a[i], xb = b[i];
        for (int k = 0; k < G; ++k)
        {
            xa = biquadStep<Fuse> (xa, ca[k], za1[k], za2[k]);
            xb = biquadStep<Fuse> (xb, cb[k], zb1[k], zb2[k]);
        }
        a[i] = xa;
        b[i] = xb;
    }
    for (int k = 0; k < G; ++k)
    {
        stateA[2 * k] = za1[k];
        stateA[2 * k + 1] = za2[k];
        stateB[2 * k] = zb1[k];
        stateB[2 * k + 1] = zb2[k];
    }
}

template <bool Fuse, typename T>
void kBiquadCascadePair (T* a, T* b, uint32_t n, const T* coefficientsA, const T* coefficientsB, T* stateA, T* stateB, uint32_t sections)
{
    if (n == 0)
        return;
    // Two sections of both chains at a time keep coefficients and states in registers.
    for (uint32_t s = 0; s < sections;)
    {
        const uint32_t g = sections - s < 2 ? sections - s : 2;
        if (g == 1)
            kBiquadGroupPair<Fuse, 1> (a, b, n, coefficientsA + 6 * s, coefficientsB + 6 * s, stateA + 2 * s, stateB + 2 * s);
        else
            kBiquadGroupPair<Fuse, 2> (a, b, n, coefficientsA + 6 * s, coefficientsB + 6 * s, stateA + 2 * s, stateB + 2 * s);
        s += g;
    }
}

// The block recursion of biquadCascadeBlockDouble; offsets into one section's block form.
constexpr int blockFormTransition4 = 8, blockFormTransition8 = 12, blockFormState1 = 16, blockFormState2 = 24, blockFormColumns = 32;

// One section over the W = V::N samples at d, in place. The input part of the outputs,
// T x, has no dependence on the state and runs at throughput (two partial sums); the
// state adds C z. The next state is the state's transition over the block plus the input
// part of the last two steps: z2 = b2 x[W-1] - a2 y[W-1], z1 = b1 x[W-1] - a1 y[W-1] + b2 x[W-2]
// - a2 y[W-2], taken on the input part of y. Only that transition is carried to the next block.
template <class V, bool Fuse, typename T = typename V::T>
inline void biquadBlockStep (const T* f, T* d, T& z1, T& z2)
{
    using R = typename V::R;
    constexpr int W = V::N;
    const T* columns = f + blockFormColumns;
    R acc0 = V::mul (V::ld (columns, FalseT {}), V::set1 (d[0]));
    R acc1 = V::mul (V::ld (columns + 8, FalseT {}), V::set1 (d[1]));
    for (int j = 2; j < W; j += 2)
    {
        acc0 = vmadd<Fuse, V> (V::ld (columns + 8 * j, FalseT {}), V::set1 (d[j]), acc0);
        acc1 = vmadd<Fuse, V> (V::ld (columns + 8 * (j + 1), FalseT {}), V::set1 (d[j + 1]), acc1);
    }
    const R forced = V::add (acc0, acc1);
    const R y = vmadd<Fuse, V> (V::ld (f + blockFormState1, FalseT {}), V::set1 (z1),
                                vmadd<Fuse, V> (V::ld (f + blockFormState2, FalseT {}), V::set1 (z2), forced));

    alignas (64) T last[W];
    V::st (last, forced, TrueT {});
    const T xa = d[W - 2], xb = d[W - 1], ya = last[W - 2], yb = last[W - 1];
    const T u2 = smadd<Fuse> (xb, f[2], -(f[5] * yb));
    const T u1 = snmadd<Fuse> (f[4], yb, smadd<Fuse> (xb, f[1], smadd<Fuse> (xa, f[2], -(f[5] * ya))));
    const T* p = f + (W == 8 ? blockFormTransition8 : blockFormTransition4);
    const T next1 = smadd<Fuse> (p[0], z1, smadd<Fuse> (p[1], z2, u1));
    const T next2 = smadd<Fuse> (p[3], z2, smadd<Fuse> (p[2], z1, u2));
    V::st (d, y, FalseT {});
    z1 = next1;
    z2 = next2;
}

// C channels (1 or 2) of G sections each: whole blocks through the block recursion, the
// rest of the call sample by sample with the same state. forms[ch] and states[ch] point
// at the group's first section.
template <class V, bool Fuse, int G, int C, typename T = typename V::T>
void kBiquadBlockGroup (T* const* data, uint32_t n, const T* const* forms, T* const* states)
{
    constexpr int W = V::N;
    const T* f[C][G];
    T z1[C][G], z2[C][G];
    for (int ch = 0; ch < C; ++ch)
        for (int g = 0; g < G; ++g)
        {
            f[ch][g] = forms[ch] + biquadBlockFormDoubles * uint32_t (g);
            z1[ch][g] = states[ch][2 * g];
            z2[ch][g] = states[ch][2 * g + 1];
        }
    uint32_t i = 0;
    for (; i + W <= n; i += W)
    {
        // Unrolled, so the states stay in registers.
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
#pragma GCC unroll 2
            for (int ch = 0; ch < C; ++ch)
                biquadBlockStep<V, Fuse> (f[ch][g], data[ch] + i, z1[ch][g], z2[ch][g]);
    }
    for (; i < n; ++i)
        for (int ch = 0; ch < C; ++ch)
        {
            T x = data[ch][i];
            for (int g = 0; g < G; ++g)
                x = biquadStep<Fuse> (x, f[ch][g], z1[ch][g], z2[ch][g]);
            data[ch][i] = x;
        }
    for (int ch = 0; ch < C; ++ch)
        for (int g = 0; g < G; ++g)
        {
            states[ch][2 * g] = z1[ch][g];
            states[ch][2 * g + 1] = z2[ch][g];
        }
}

#if defined(__AVX512F__)
constexpr int blockFormExtended = 96;

// One section over the 6 samples at d, in place, the 8-wide way: one vector holds the
// block's 6 outputs and the state after them, from the input's columns of the extended
// matrix and the state's (z1 and z2 arrive broadcast). The next state leaves broadcast
// from lanes 6 and 7, so the state never goes through scalar registers.
inline void biquadBlockStep6 (const double* f, double* d, __m512d& z1, __m512d& z2)
{
    const double* m = f + blockFormExtended;
    __m512d acc0 = _mm512_mul_pd (_mm512_loadu_pd (m), _mm512_set1_pd (d[0]));
    __m512d acc1 = _mm512_mul_pd (_mm512_loadu_pd (m + 8), _mm512_set1_pd (d[1]));
    acc0 = _mm512_fmadd_pd (_mm512_loadu_pd (m + 16), _mm512_set1_pd (d[2]), acc0);
    acc1 = _mm512_fmadd_pd (_mm512_loadu_pd (m + 24), _mm512_set1_pd (d[3]), acc1);
    acc0 = _mm512_fmadd_pd (_mm512_loadu_pd (m + 32), _mm512_set1_pd (d[4]), acc0);
    acc1 = _mm512_fmadd_pd (_mm512_loadu_pd (m + 40), _mm512_set1_pd (d[5]), acc1);
    const __m512d forced = _mm512_add_pd (acc0, acc1);
    const __m512d v = _mm512_fmadd_pd (_mm512_loadu_pd (m + 48), z1, _mm512_fmadd_pd (_mm512_loadu_pd (m + 56), z2, forced));
    _mm256_storeu_pd (d, _mm512_castpd512_pd256 (v));
    _mm_storeu_pd (d + 4, _mm512_extractf64x2_pd (v, 2));
    z1 = _mm512_permutexvar_pd (_mm512_set1_epi64 (6), v);
    z2 = _mm512_permutexvar_pd (_mm512_set1_epi64 (7), v);
}

template <int G, int C>
void kBiquadBlockGroup6 (double* const* data, uint32_t n, const double* const* forms, double* const* states)
{
    constexpr uint32_t W = 6;
    const double* f[C][G];
    __m512d z1[C][G], z2[C][G];
    for (int ch = 0; ch < C; ++ch)
        for (int g = 0; g < G; ++g)
        {
            f[ch][g] = forms[ch] + biquadBlockFormDoubles * uint32_t (g);
            z1[ch][g] = _mm512_set1_pd (states[ch][2 * g]);
            z2[ch][g] = _mm512_set1_pd (states[ch][2 * g + 1]);
        }
    uint32_t i = 0;
    for (; i + W <= n; i += W)
    {
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
#pragma GCC unroll 2
            for (int ch = 0; ch < C; ++ch)
                biquadBlockStep6 (f[ch][g], data[ch] + i, z1[ch][g], z2[ch][g]);
    }
    double s1[C][G], s2[C][G];
    for (int ch = 0; ch < C; ++ch)
        for (int g = 0; g < G; ++g)
        {
            s1[ch][g] = _mm512_cvtsd_f64 (z1[ch][g]);
            s2[ch][g] = _mm512_cvtsd_f64 (z2[ch][g]);
        }
    for (; i < n; ++i)
        for (int ch = 0; ch < C; ++ch)
        {
            double x = data[ch][i];
            for (int g = 0; g < G; ++g)
                x = biquadStep<true> (x, f[ch][g], s1[ch][g], s2[ch][g]);
            data[ch][i] = x;
        }
    for (int ch = 0; ch < C; ++ch)
        for (int g = 0; g < G; ++g)
        {
            states[ch][2 * g] = s1[ch][g];
            states[ch][2 * g + 1] = s2[ch][g];
        }
}
#endif

template <int G, int C>
void kBiquadBlockGroupOfSet (double* const* data, uint32_t n, const double* const* forms, double* const* states)
{
#if defined(__AVX512F__)
    if constexpr (WD::N == 8)
    {
        kBiquadBlockGroup6<G, C> (data, n, forms, states);
        return;
    }
#endif
    kBiquadBlockGroup<WD, fuseScalar, G, C> (data, n, forms, states);
}

// The kernel sets with at least four doubles per vector run the block recursion; SSE4.1
// runs the sample loop from the coefficients at the head of each section's block form.
constexpr bool blockBiquads = WD::N >= 4;

template <int C>
void kBiquadCascadeBlock (double* const* data, uint32_t n, const double* const* forms, double* const* states, uint32_t sections)
{
    if (n == 0)
        return;
    if constexpr (blockBiquads)
    {
        // Up to four sections of one channel at a time keep their states in registers; two
        // channels take one section at a time (as measured, their two chains already fill
        // the pipeline, and wider groups spill).
        constexpr uint32_t maxGroup = C == 1 ? 4 : 1;
        for (uint32_t s = 0; s < sections;)
        {
            const uint32_t g = sections - s < maxGroup ? sections - s : maxGroup;
            const double* f[C];
            double* z[C];
            for (int ch = 0; ch < C; ++ch)
            {
                f[ch] = forms[ch] + biquadBlockFormDoubles * s;
                z[ch] = states[ch] + 2 * s;
            }
            switch (g)
            {
                case 1: kBiquadBlockGroupOfSet<1, C> (data, n, f, z); break;
                case 2: if constexpr (C == 1) kBiquadBlockGroupOfSet<2, C> (data, n, f, z); break;
                case 3: if constexpr (C == 1) kBiquadBlockGroupOfSet<3, C> (data, n, f, z); break;
                default: if constexpr (C == 1) kBiquadBlockGroupOfSet<4, C> (data, n, f, z); break;
            }
            s += g;
        }
    }
    else
    {
        // The sample loop's own grouping (four sections of one channel, two of a pair), on
        // the coefficients gathered from the block forms.
        constexpr uint32_t maxGroup = C == 1 ? 4 : 2;
        for (uint32_t s = 0; s < sections;)
        {
            const uint32_t g = sections - s < maxGroup ? sections - s : maxGroup;
            double c[C][6 * maxGroup];
            for (int ch = 0; ch < C; ++ch)
                for (uint32_t k = 0; k < g; ++k)
                    std::memcpy (c[ch] + 6 * k, forms[ch] + biquadBlockFormDoubles * (s + k), sizeof (double) * 6);
            if constexpr (C == 1)
                kBiquadCascade<fuseScalar> (data[0], n, c[0], states[0] + 2 * s, g);
            else
                kBiquadCascadePair<fuseScalar> (data[0], data[1], n, c[0], c[1], states[0] + 2 * s, states[1] + 2 * s, g);
            s += g;
        }
    }
}

// Lane l of the returned vector holds F[(g + l) * step].
template <class V, typename T = typename V::T>
inline typename V::R loadTaps (const T* F, int32_t step, int g)
{
    if (step >= 0)
        return V::ld (F + g, FalseT {});
    return V::reverse (V::ld (F - g - (V::N - 1), FalseT {}));
}

// Dot-product form: W outputs at a time, each summing the taps a vector at a time; the
// taps beyond the last whole vector go one by one.
template <class V, typename T = typename V::T>
void kConvolveDot (const T* A, const T* F, int32_t step, T* C, uint32_t outputs, uint32_t taps)
{
    constexpr int W = V::N;
    const int N = int (outputs), P = int (taps);
    const int blocks = N - N % W, groups = P - P % W;
    for (int i = 0; i < blocks; i += W)
    {
        typename V::R acc[W];
        for (auto& v : acc)
            v = V::zero();
        for (int g = 0; g < groups; g += W)
        {
            const auto f = loadTaps<V> (F, step, g);
            for (int o = 0; o < W; ++o)
                acc[o] = vmadd<fuseVector, V> (V::ld (A + i + o + g, FalseT {}), f, acc[o]);
        }
        V::hsumBlock (acc, C + i);
        if (groups < P)
            for (int o = 0; o < W; ++o)
            {
                T c = C[i + o];
                for (int p = groups; p < P; ++p)
                    c = smadd<fuseScalar> (A[i + o + p], F[p * step], c);
                C[i + o] = c;
            }
    }
    for (int i = blocks; i < N; ++i)
    {
        T c = 0;
        for (int p = 0; p < P; ++p)
            c = smadd<fuseScalar> (A[i + p], F[p * step], c);
        C[i] = c;
    }
}

// Outputs in runs of U vectors, each tap broadcast once against all of them: no tap is
// left to a scalar loop and no horizontal sum is needed, so it suits long blocks whatever
// the tap count (the up-converter's sub-filters, odd-length FIRs). Each output sums its
// taps in order, as the scalar loop does. Shorter runs take the dot-product form.
template <class V, class VDot = V, typename T = typename V::T>
void kConvolve (const T* A, const T* F, int32_t step, T* C, uint32_t outputs, uint32_t taps)
{
    constexpr int W = V::N, U = 8;
    const int N = int (outputs), P = int (taps);
    int i = 0;
    for (; i + U * W <= N; i += U * W)
    {
        typename V::R acc[U];
        for (auto& v : acc)
            v = V::zero();
        const T* a = A + i;
        const T* f = F;
        for (int p = 0; p < P; ++p, ++a, f += step)
        {
            const auto t = V::set1 (*f);
            for (int u = 0; u < U; ++u)
                acc[u] = vmadd<fuseVector, V> (V::ld (a + u * W, FalseT {}), t, acc[u]);
        }
        for (int u = 0; u < U; ++u)
            V::st (C + i + u * W, acc[u], FalseT {});
    }
    if (i < N)
        kConvolveDot<VDot> (A + i, F, step, C + i, uint32_t (N - i), taps);
}

template <class V, typename T = typename V::T>
void kFirDecimate (const T* x, int32_t step, const T* h, uint32_t taps, T* y, uint32_t outputs)
{
    constexpr int W = V::N;
    const int M = int (outputs), L = int (taps);
    const int blocks = M - M % W, groups = L - L % W;
    for (int k = 0; k < blocks; k += W)
    {
        typename V::R acc[W];
        for (auto& v : acc)
            v = V::zero();
        for (int g = 0; g < groups; g += W)
        {
            const auto f = V::ld (h + g, FalseT {});
            for (int o = 0; o < W; ++o)
                acc[o] = vmadd<fuseVector, V> (V::ld (x + (k + o) * step + g, FalseT {}), f, acc[o]);
        }
        V::hsumBlock (acc, y + k);
        if (groups < L)
            for (int o = 0; o < W; ++o)
            {
                const T* xo = x + (k + o) * step;
                T sum = y[k + o];
                for (int j = groups; j < L; ++j)
                    sum = smadd<fuseScalar> (xo[j], h[j], sum);
                y[k + o] = sum;
            }
    }
    for (int k = blocks; k < M; ++k)
    {
        const T* xo = x + k * step;
        T sum = 0;
        for (int j = 0; j < L; ++j)
            sum = smadd<fuseScalar> (xo[j], h[j], sum);
        y[k] = sum;
    }
}

template <class V, typename T = typename V::T>
void kFirDecimatePair (const T* x1, const T* x2, int32_t step, const T* h, uint32_t taps, T* y1, T* y2, uint32_t outputs)
{
    constexpr int W = V::N;
    const int M = int (outputs), L = int (taps);
    const int blocks = M - M % W, groups = L - L % W;
    for (int k = 0; k < blocks; k += W)
    {
        typename V::R acc1[W], acc2[W];
        for (int o = 0; o < W; ++o)
            acc1[o] = acc2[o] = V::zero();
        for (int g = 0; g < groups; g += W)
        {
            const auto f = V::ld (h + g, FalseT {});
            for (int o = 0; o < W; ++o)
            {
                const int at = (k + o) * step + g;
                acc1[o] = vmadd<fuseVector, V> (V::ld (x1 + at, FalseT {}), f, acc1[o]);
                acc2[o] = vmadd<fuseVector, V> (V::ld (x2 + at, FalseT {}), f, acc2[o]);
            }
        }
        V::hsumBlock (acc1, y1 + k);
        V::hsumBlock (acc2, y2 + k);
        if (groups < L)
            for (int o = 0; o < W; ++o)
            {
                const int at = (k + o) * step;
                T s1 = y1[k + o], s2 = y2[k + o];
                for (int j = groups; j < L; ++j)
                {
                    s1 = smadd<fuseScalar> (x1[at + j], h[j], s1);
                    s2 = smadd<fuseScalar> (x2[at + j], h[j], s2);
                }
                y1[k + o] = s1;
                y2[k + o] = s2;
            }
    }
    for (int k = blocks; k < M; ++k)
    {
        const int at = k * step;
        T s1 = 0, s2 = 0;
        for (int j = 0; j < L; ++j)
        {
            s1 = smadd<fuseScalar> (x1[at + j], h[j], s1);
            s2 = smadd<fuseScalar> (x2[at + j], h[j], s2);
        }
        y1[k] = s1;
        y2[k] = s2;
    }
}

// Ascending powers by repeated multiplication (not Horner): acc = c[m-1], p = x, then
// acc += p * c[k] and p *= x for k = m-2 down to 0.
template <bool Fuse, typename T>
inline T polynomialAt (T v, const T* c, int last)
{
    T acc = c[last];
    T p = v;
    for (int k = last - 1; k >= 0; --k)
    {
        acc = smadd<Fuse> (p, c[k], acc);
        p = p * v;
    }
    return acc;
}

// M coefficients known at compile time: the coefficient vectors stay in registers and
// the unrolled chains of neighbouring vectors overlap. Flattened: left to itself the
// inliner calls the per-vector step out of line, which costs more than the step.
template <class V, int M, typename T = typename V::T>
__attribute__ ((flatten)) void kPolynomialFixed (const T* x, const T* c, T* y, int n)
{
    typename V::R cs[M];
    for (int k = 0; k < M; ++k)
        cs[k] = V::set1 (c[k]);
    runKernel<V, 1, fuseVector == fuseScalar> (n, addressBits (x, y),
        [&] (auto al, int i)
        {
            const auto v = CVN_LD (x);
            auto acc = cs[M - 1];
            auto p = v;
            const auto term = [&] (auto k)
            {
                acc = vmadd<fuseVector, V> (p, cs[k.value], acc);
                if constexpr (k.value > 0)
                    p = V::mul (p, v);
            };
            // k = M-2 down to 0.
            [&]<int... K> (std::integer_sequence<int, K...>) { (term (std::integral_constant<int, M - 2 - K> {}), ...); }
                (std::make_integer_sequence<int, M - 1> {});
            CVN_ST (y, acc);
        },
        [&] (int i) { y[i] = polynomialAt<fuseScalar> (x[i], c, M - 1); });
}

// Any count up to 64, through a table of coefficient vectors; out of line, so the common
// short polynomials do not carry its stack frame.
template <class V, typename T = typename V::T>
__attribute__ ((noinline)) void kPolynomialGeneral (const T* x, const T* c, int m, T* y, int n)
{
    const int last = m - 1;
    typename V::R table[64];
    for (int k = 0; k < m; ++k)
        table[k] = V::set1 (c[k]);
    runKernel<V, 1, fuseVector == fuseScalar> (n, addressBits (x, y),
        [&] (auto al, int i)
        {
            const auto v = CVN_LD (x);
            auto acc = table[last];
            auto p = v;
            for (int k = last - 1; k >= 0; --k)
            {
                acc = vmadd<fuseVector, V> (p, table[k], acc);
                if (k > 0)
                    p = V::mul (p, v);
            }
            CVN_ST (y, acc);
        },
        [&] (int i) { y[i] = polynomialAt<fuseScalar> (x[i], c, last); });
}

template <class V, typename T = typename V::T>
void kPolynomial (const T* x, const T* c, int32_t m, T* y, uint32_t count)
{
    const int n = int (count);
    if (n == 0)
        return;
    switch (m)
    {
        case 1: for (int i = 0; i < n; ++i) y[i] = c[0]; return;
        case 2: kPolynomialFixed<V, 2> (x, c, y, n); return;
        case 3: kPolynomialFixed<V, 3> (x, c, y, n); return;
        case 4: kPolynomialFixed<V, 4> (x, c, y, n); return;
        case 5: kPolynomialFixed<V, 5> (x, c, y, n); return;
        case 6: kPolynomialFixed<V, 6> (x, c, y, n); return;
        case 7: kPolynomialFixed<V, 7> (x, c, y, n); return;
        case 8: kPolynomialFixed<V, 8> (x, c, y, n); return;
        default: kPolynomialGeneral<V> (x, c, m, y, n); return;
    }
}

// ---------------------------------------------------------------------------------------
// Table lookup and quadratic interpolation. Entries are fetched lane by lane through
// small scratch arrays on the stack; no gathers.

template <class V, int K, bool Extrapolate, typename T = typename V::T>
void kTableLookup (const T* x, T a, T b, const T* t, uint32_t tableSize, T* out, uint32_t count)
{
    const int n = int (count);
    const int last = int (tableSize) - 1;
    const T h = T (tableSize - 1u);
    const T s0 = Extrapolate ? t[1] - t[0] : T (0);
    const T s1 = Extrapolate ? t[last] - t[last - 1] : T (0);
    constexpr int B = V::N * K;
    const int m = n - n % B;

    const auto va = V::set1 (a), vb = V::set1 (b), vzero = V::zero(), vh = V::set1 (h);
    const auto vs0 = V::set1 (s0), vs1 = V::set1 (s1);

    alignas (64) T kbuf[B], lo[B], hi[B];
    const auto block = [&] (auto al, int i)
    {
        typename V::R p[K], c[K], f[K];
        for (int j = 0; j < K; ++j)
        {
            p[j] = vmadd<fuseVector, V> (va, V::ld (x + i + j * V::N, al), vb);
            c[j] = V::min (V::max (p[j], vzero), vh);
            const auto k = V::trunc (c[j]);
            f[j] = V::sub (c[j], k);
            V::st (kbuf + j * V::N, k, TrueT {});
        }
        for (int l = 0; l < B; ++l)
        {
            const int idx = int (kbuf[l]);
            lo[l] = t[idx];
            hi[l] = t[idx < last ? idx + 1 : last];
        }
        for (int j = 0; j < K; ++j)
        {
            const auto t0 = V::ld (lo + j * V::N, TrueT {}), t1 = V::ld (hi + j * V::N, TrueT {});
            const auto slope = V::sub (t1, t0);
            typename V::R y;
            if constexpr (Extrapolate)
            {
                const auto below = V::sub (p[j], V::max (p[j], vzero));
                const auto above = V::sub (p[j], V::min (p[j], vh));
                if constexpr (fuseVector)
                {
                    const auto g = vmadd<true, V> (below, vs0, t0);
                    y = vmadd<true, V> (slope, f[j], vmadd<true, V> (above, vs1, g));
                }
                else
                {
                    const auto e = V::add (V::mul (above, vs1), V::mul (below, vs0));
                    y = V::add (V::mul (slope, f[j]), V::add (t0, e));
                }
            }
            else
                y = vmadd<fuseVector, V> (slope, f[j], t0);
            V::st (out + i + j * V::N, y, al);
        }
    };

    if ((addressBits (x, out) & uintptr_t (V::Bytes - 1)) == 0)
        for (int i = 0; i < m; i += B) block (TrueT {}, i);
    else
        for (int i = 0; i < m; i += B) block (FalseT {}, i);

    for (int i = m; i < n; ++i)
    {
        const T p = smadd<fuseScalar> (a, x[i], b);
        T y;
        if (! (p >= T (0)))
            y = Extrapolate ? smadd<fuseScalar> (p, s0, t[0]) : t[0];
        else if (p >= h)
            y = Extrapolate ? smadd<fuseScalar> (p - h, s1, t[last]) : t[last];
        else
        {
            const T k = strunc (p);
            const T f = p - k;
            const int idx = int (k);
            if constexpr (fuseScalar)
                y = sfma (f, t[idx + 1], sfma (-f, t[idx], t[idx]));
            else
                y = (T (1) - f) * t[idx] + f * t[idx + 1];
        }
        out[i] = y;
    }
}

template <class V, typename T = typename V::T>
void kInterpolateQuadratic (const T* t, const T* positions, T* out, uint32_t count)
{
    constexpr int K = 4, B = V::N * K;
    const int n = int (count);
    const int m = n - n % B;
    const auto one = V::set1 (T (1)), half = V::set1 (T (0.5));

    alignas (64) T rbuf[B], tm[B], t0[B], tp[B];
    const auto block = [&] (auto al, int i)
    {
        typename V::R d[K];
        for (int j = 0; j < K; ++j)
        {
            const auto p = V::ld (positions + i + j * V::N, al);
            const auto r = V::max (V::trunc (p), one);
            d[j] = V::sub (p, r);
            V::st (rbuf + j * V::N, r, TrueT {});
        }
        for (int l = 0; l < B; ++l)
        {
            const int r = int (rbuf[l]);
            tm[l] = t[r - 1];
            t0[l] = t[r];
            tp[l] = t[r + 1];
        }
        for (int j = 0; j < K; ++j)
        {
            const auto vm = V::ld (tm + j * V::N, TrueT {}), v0 = V::ld (t0 + j * V::N, TrueT {}), vp = V::ld (tp + j * V::N, TrueT {});
            const auto d2 = V::mul (d[j], d[j]);
            typename V::R y;
            if constexpr (fuseVector)
            {
                const auto s = V::fmadd (V::sub (d2, d[j]), vm, V::mul (V::add (d2, d[j]), vp));
                const auto mid = V::fnmadd (d2, v0, v0);
                y = V::fmadd (s, half, mid);
            }
            else
            {
                const auto s = V::add (V::mul (V::add (d2, d[j]), vp), V::mul (V::sub (d2, d[j]), vm));
                y = V::add (V::mul (s, half), V::sub (v0, V::mul (v0, d2)));
            }
            V::st (out + i + j * V::N, y, al);
        }
    };

    if ((addressBits (t, positions, out) & uintptr_t (V::Bytes - 1)) == 0)
        for (int i = 0; i < m; i += B) block (TrueT {}, i);
    else
        for (int i = 0; i < m; i += B) block (FalseT {}, i);

    for (int i = m; i < n; ++i)
    {
        const T p = positions[i];
        const int r = p >= T (2) ? int (p) : 1;
        const T d = p - T (r), d2 = d * d;
        if constexpr (fuseScalar)
        {
            const T s = sfma (d2 - d, t[r - 1], (d2 + d) * t[r + 1]);
            out[i] = sfma (s, T (0.5), sfma (-d2, t[r], t[r]));
        }
        else
            out[i] = ((d2 - d) * t[r - 1] + (d2 + d) * t[r + 1]) * T (0.5) + (T (1) - d2) * t[r];
    }
}

// ---------------------------------------------------------------------------------------
// Complex kernels (no conjugation anywhere).

template <class V, typename T = typename V::T>
void kComplexAdd (const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, uint32_t count)
{
    runKernel<V, 1, true> (int (count), addressBits (aRe, aIm, bRe, bIm, outRe, outIm),
        [&] (auto al, int i)
        {
            const auto re = V::add (CVN_LD (aRe), CVN_LD (bRe));
            const auto im = V::add (CVN_LD (aIm), CVN_LD (bIm));
            CVN_ST (outRe, re);
            CVN_ST (outIm, im);
        },
        [&] (int i)
        {
            const T re = aRe[i] + bRe[i], im = aIm[i] + bIm[i];
            outRe[i] = re;
            outIm[i] = im;
        });
}

template <class V, typename T = typename V::T>
void kComplexMultiply (const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, uint32_t count)
{
    runKernel<V, 1, fuseVector == fuseScalar> (int (count), addressBits (aRe, aIm, bRe, bIm, outRe, outIm),
        [&] (auto al, int i)
        {
            const auto ar = CVN_LD (aRe), ai = CVN_LD (aIm), br = CVN_LD (bRe), bi = CVN_LD (bIm);
            const auto re = vmsub<fuseVector, V> (ar, br, V::mul (ai, bi));
            const auto im = vmadd<fuseVector, V> (ar, bi, V::mul (ai, br));
            CVN_ST (outRe, re);
            CVN_ST (outIm, im);
        },
        [&] (int i)
        {
            const T ar = aRe[i], ai = aIm[i], br = bRe[i], bi = bIm[i];
            outRe[i] = smsub<fuseScalar> (ar, br, ai * bi);
            outIm[i] = smadd<fuseScalar> (ar, bi, ai * br);
        });
}

template <class V, typename T = typename V::T>
void kComplexMultiplyAccumulate (const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* accRe, T* accIm, uint32_t count)
{
    runKernel<V, 1> (int (count), addressBits (aRe, aIm, bRe, bIm, accRe, accIm),
        [&] (auto al, int i)
        {
            const auto ar = CVN_LD (aRe), ai = CVN_LD (aIm), br = CVN_LD (bRe), bi = CVN_LD (bIm);
            const auto re = vmadd<fuseVector, V> (ar, br, vnmadd<fuseVector, V> (ai, bi, CVN_LD (accRe)));
            const auto im = vmadd<fuseVector, V> (ar, bi, vmadd<fuseVector, V> (ai, br, CVN_LD (accIm)));
            CVN_ST (accRe, re);
            CVN_ST (accIm, im);
        },
        [&] (int i)
        {
            const T ar = aRe[i], ai = aIm[i], br = bRe[i], bi = bIm[i];
            const T re = snmadd<fuseScalar> (ai, bi, smadd<fuseScalar> (ar, br, accRe[i]));
            const T im = smadd<fuseScalar> (ar, bi, ai * br) + accIm[i];
            accRe[i] = re;
            accIm[i] = im;
        });
}

template <class V, typename T = typename V::T>
void kComplexMultiplyAccumulatePair (const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* xRe, const T* xIm,
                                     T* accARe, T* accAIm, T* accBRe, T* accBIm, uint32_t count)
{
    runKernel<V, 1> (int (count), addressBits (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm),
        [&] (auto al, int i)
        {
            const auto xr = CVN_LD (xRe), xi = CVN_LD (xIm);
            const auto ar = CVN_LD (aRe), ai = CVN_LD (aIm), br = CVN_LD (bRe), bi = CVN_LD (bIm);
            const auto aR = vmadd<fuseVector, V> (xr, ar, vnmadd<fuseVector, V> (xi, ai, CVN_LD (accARe)));
            const auto aI = vmadd<fuseVector, V> (xi, ar, vmadd<fuseVector, V> (xr, ai, CVN_LD (accAIm)));
            const auto bR = vmadd<fuseVector, V> (xr, br, vnmadd<fuseVector, V> (xi, bi, CVN_LD (accBRe)));
            const auto bI = vmadd<fuseVector, V> (xi, br, vmadd<fuseVector, V> (xr, bi, CVN_LD (accBIm)));
            CVN_ST (accARe, aR);
            CVN_ST (accAIm, aI);
            CVN_ST (accBRe, bR);
            CVN_ST (accBIm, bI);
        },
        [&] (int i)
        {
            const T xr = xRe[i], xi = xIm[i], ar = aRe[i], ai = aIm[i], br = bRe[i], bi = bIm[i];
            const T aR = snmadd<fuseScalar> (xi, ai, smadd<fuseScalar> (xr, ar, accARe[i]));
            const T aI = smadd<fuseScalar> (xr, ai, xi * ar) + accAIm[i];
            const T bR = snmadd<fuseScalar> (xi, bi, smadd<fuseScalar> (xr, br, accBRe[i]));
            const T bI = smadd<fuseScalar> (xr, bi, xi * br) + accBIm[i];
            accARe[i] = aR;
            accAIm[i] = aI;
            accBRe[i] = bR;
            accBIm[i] = bI;
        });
}

// Interleaved (re, im) pairs: aRe duplicated times b, plus or minus aIm duplicated times
// b with its pairs swapped (subtract in the real lane, add in the imaginary lane).
template <class V>
inline typename V::R interleavedProduct (typename V::R a, typename V::R b)
{
    const auto cross = V::mul (V::dupOdd (a), V::swapPairs (b));
    if constexpr (fuseVector)
        return V::fmaddsub (V::dupEven (a), b, cross);
    else
        return V::addsub (V::mul (V::dupEven (a), b), cross);
}

template <class V, bool Accumulate, typename T = typename V::T>
void kComplexMultiplyInterleaved (const T* a, const T* b, T* out, uint32_t count)
{
    constexpr int perVector = V::N / 2;
    const int n = int (count);
    const int m = n - n % perVector;
    const auto body = [&] (auto al)
    {
        for (int c = 0; c < m; c += perVector)
        {
            const int i = 2 * c;
            auto p = interleavedProduct<V> (CVN_LD (a), CVN_LD (b));
            if constexpr (Accumulate)
                p = V::add (CVN_LD (out), p);
            CVN_ST (out, p);
        }
    };
    if ((addressBits (a, b, out) & uintptr_t (V::Bytes - 1)) == 0) body (TrueT {}); else body (FalseT {});
    for (int c = m; c < n; ++c)
    {
        const T ar = a[2 * c], ai = a[2 * c + 1], br = b[2 * c], bi = b[2 * c + 1];
        T re = smsub<fuseScalar> (ar, br, ai * bi);
        T im = smadd<fuseScalar> (ar, bi, ai * br);
        if constexpr (Accumulate)
        {
            re = out[2 * c] + re;
            im = out[2 * c + 1] + im;
        }
        out[2 * c] = re;
        out[2 * c + 1] = im;
    }
}

#undef CVN_LD
#undef CVN_ST

// ---------------------------------------------------------------------------------------

inline bool isAligned (const void* p) { return (addressOf (p) & uintptr_t (alignmentBytes - 1)) == 0; }

class CVN_CLASS final : public CVNSIMD
{
public:
    CVN_CLASS() noexcept = default;

    void biquadCascadeFloat (float* data, uint32_t n, const float* c, float* s, uint32_t sections) const noexcept override { kBiquadCascade<fuseScalar> (data, n, c, s, sections); }
    void biquadCascadeDouble (double* data, uint32_t n, const double* c, double* s, uint32_t sections) const noexcept override { kBiquadCascade<fuseScalar> (data, n, c, s, sections); }
    void biquadCascadePairDouble (double* a, double* b, uint32_t n, const double* ca, const double* cb, double* sa, double* sb, uint32_t sections) const noexcept override
    {
        kBiquadCascadePair<fuseScalar> (a, b, n, ca, cb, sa, sb, sections);
    }
    void biquadCascadeBlockDouble (double* data, uint32_t n, const double* f, double* s, uint32_t sections) const noexcept override
    {
        kBiquadCascadeBlock<1> (&data, n, &f, &s, sections);
    }
    void biquadCascadePairBlockDouble (double* a, double* b, uint32_t n, const double* fa, const double* fb, double* sa, double* sb,
                                       uint32_t sections) const noexcept override
    {
        double* data[2] = { a, b };
        const double* forms[2] = { fa, fb };
        double* states[2] = { sa, sb };
        kBiquadCascadeBlock<2> (data, n, forms, states, sections);
    }

    int getAlignment() const noexcept override { return alignmentBytes; }
    bool isAlignedDouble (const double* p) const noexcept override { return isAligned (p); }
    bool isAlignedFloat (const float* p) const noexcept override { return isAligned (p); }
    int getDoublesPerVector() const noexcept override { return WD::N; }
    int getFloatsPerVector() const noexcept override { return WF::N; }

    void meanDouble (const double* x, double* out, uint32_t n) const noexcept override { *out = kMeanSum<VD> (x, n) / double (n); }
    void meanFloat (const float* x, float* out, uint32_t n) const noexcept override { *out = kMeanSum<VF> (x, n) / float (n); }
    void meanSquareDouble (const double* x, double* out, uint32_t n) const noexcept override { sumOfSquaresDouble (x, out, n); *out = *out / double (n); }
    void meanSquareFloat (const float* x, float* out, uint32_t n) const noexcept override { sumOfSquaresFloat (x, out, n); *out = *out / float (n); }
    void sumOfSquaresDouble (const double* x, double* out, uint32_t n) const noexcept override { *out = kSumOfSquares<VD> (x, n); }
    void sumOfSquaresFloat (const float* x, float* out, uint32_t n) const noexcept override { *out = kSumOfSquares<VF> (x, n); }

    void divideScalarByVectorDouble (double s, const double* x, double* dst, int n) const noexcept override { kDivideScalarByVector<VD> (s, x, dst, n); }
    void divideScalarByVectorFloat (float s, const float* x, float* dst, int n) const noexcept override { kDivideScalarByVector<WF> (s, x, dst, n); }

    void absoluteDouble (const double* x, double* dst, int n) const noexcept override { kAbsolute<VD> (x, dst, n); }
    void absoluteFloat (const float* x, float* dst, int n) const noexcept override { kAbsolute<VF> (x, dst, n); }

    void addDouble (const double* a, const double* b, double* dst, int n) const noexcept override { kAdd<WD> (a, b, dst, n); }
    void addFloat (const float* a, const float* b, float* dst, int n) const noexcept override { kAdd<WF> (a, b, dst, n); }
    void addInPlaceDouble (const double* x, double* dst, int n) const noexcept override { kAdd<WD> (x, dst, dst, n); }
    void addInPlaceFloat (const float* x, float* dst, int n) const noexcept override { kAdd<WF> (x, dst, dst, n); }

    void addThenMultiplyDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept override { kAddThenMultiply<WD> (a, b, c, dst, n); }
    void addThenMultiplyFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept override { kAddThenMultiply<WF> (a, b, c, dst, n); }

    void deinterleaveDouble (const double* src, double* first, double* second, int n) const noexcept override { kDeinterleave (src, first, second, n); }
    void deinterleaveFloat (const float* src, float* first, float* second, int n) const noexcept override { kDeinterleave (src, first, second, n); }

    void splitComplexDouble (const double* src, double* re, double* im, uint32_t n) const noexcept override { cvn_simd_detail::splitComplex (src, re, im, n); }
    void splitComplexFloat (const float* src, float* re, float* im, uint32_t n) const noexcept override { cvn_simd_detail::splitComplex (src, re, im, n); }

    void convolveDouble (const double* A, int32_t, const double* F, int32_t step, double* C, int32_t, uint32_t N, uint32_t P) const noexcept override { kConvolve<WD, VD> (A, F, step, C, N, P); }
    void convolveFloat (const float* A, int32_t, const float* F, int32_t step, float* C, int32_t, uint32_t N, uint32_t P) const noexcept override { kConvolve<WF, VF> (A, F, step, C, N, P); }

    void copySignDouble (const double* a, const double* b, double* dst, int n) const noexcept override { kCopySign<VD> (a, b, dst, n); }
    void copySignFloat (const float* a, const float* b, float* dst, int n) const noexcept override { kCopySign<VF> (a, b, dst, n); }

    void crossfadeDouble (const double* a, const double* b, const double* t, double* dst, int n) const noexcept override { kCrossfade<VD> (a, b, t, dst, n); }
    void crossfadeFloat (const float* a, const float* b, const float* t, float* dst, int n) const noexcept override { kCrossfade<VF> (a, b, t, dst, n); }

    void divideDouble (const double* a, const double* b, double* dst, int n) const noexcept override { kDivide<VD> (a, b, dst, n); }
    void divideFloat (const float* a, const float* b, float* dst, int n) const noexcept override { kDivide<VF> (a, b, dst, n); }

    void dotProductDouble (const double* a, const double* b, double* out, uint32_t n) const noexcept override { *out = kDotProduct<WD> (a, b, n); }
    void dotProductFloat (const float* a, const float* b, float* out, uint32_t n) const noexcept override { *out = kDotProduct<WF> (a, b, n); }
    void dotProductPairDouble (const double* a, const double* b, const double* c, double* o1, double* o2, uint32_t n) const noexcept override { kDotProductPair<WD> (a, b, c, o1, o2, n); }
    void dotProductPairFloat (const float* a, const float* b, const float* c, float* o1, float* o2, uint32_t n) const noexcept override { kDotProductPair<WF> (a, b, c, o1, o2, n); }

    uint32_t getFlushDenormalsMask() const noexcept override { return 0x8040u; }
    uint32_t getMXCSR() const noexcept override { return _mm_getcsr(); }
    void setMXCSR (uint32_t value) const noexcept override { _mm_setcsr (value); }
    void setFlushDenormals (bool on) const noexcept override
    {
        constexpr uint32_t daz = 1u << 6, ftz = 1u << 15;
        if (on)
        {
            _mm_setcsr (_mm_getcsr() | daz);
            _mm_setcsr (_mm_getcsr() | ftz);
        }
        else
        {
            _mm_setcsr (_mm_getcsr() & ~daz);
            _mm_setcsr (_mm_getcsr() & ~ftz);
        }
    }

    void ruveDouble (const double* x, double lo, double hi, double* dst, int n) const noexcept override { kRuve<WD> (x, lo, hi, dst, n); }
    void ruveFloat (const float* x, float lo, float hi, float* dst, int n) const noexcept override { kRuve<WF> (x, lo, hi, dst, n); }

    void clearDouble (double* dst, int n) const noexcept override { kFill<WD> (dst, 0.0, n); }
    void clearFloat (float* dst, int n) const noexcept override { kFill<WF> (dst, 0.0f, n); }

    void firDecimateDouble (const double* x, int32_t step, const double* h, uint32_t L, double* y, uint32_t M) const noexcept override { kFirDecimate<WD> (x, step, h, L, y, M); }
    void firDecimateFloat (const float* x, int32_t step, const float* h, uint32_t L, float* y, uint32_t M) const noexcept override { kFirDecimate<WF> (x, step, h, L, y, M); }
    void firDecimatePairDouble (const double* x1, const double* x2, int32_t step, const double* h, uint32_t L, double* y1, double* y2, uint32_t M) const noexcept override { kFirDecimatePair<WD> (x1, x2, step, h, L, y1, y2, M); }
    void firDecimatePairFloat (const float* x1, const float* x2, int32_t step, const float* h, uint32_t L, float* y1, float* y2, uint32_t M) const noexcept override { kFirDecimatePair<WF> (x1, x2, step, h, L, y1, y2, M); }

    void fillDouble (double* dst, double s, int n) const noexcept override { kFill<WD> (dst, s, n); }
    void fillFloat (float* dst, float s, int n) const noexcept override { kFill<WF> (dst, s, n); }

    void floorDouble (const double* x, double* dst, int n) const noexcept override { kFloor<VD> (x, dst, n); }
    void floorFloat (const float* x, float* dst, int n) const noexcept override { kFloor<VF> (x, dst, n); }
    void fractionalPartDouble (const double* x, double* dst, int n) const noexcept override { kFractionalPart<VD> (x, dst, n); }
    void fractionalPartFloat (const float* x, float* dst, int n) const noexcept override { kFractionalPart<VF> (x, dst, n); }

    void interpolateQuadraticDouble (const double* t, const double* p, double* out, uint32_t n) const noexcept override { kInterpolateQuadratic<VD> (t, p, out, n); }
    void interpolateQuadraticFloat (const float* t, const float* p, float* out, uint32_t n) const noexcept override { kInterpolateQuadratic<VF> (t, p, out, n); }

    void maximumDouble (const double* a, const double* b, double* dst, int n) const noexcept override { kMaximum<VD> (a, b, dst, n); }
    void maximumFloat (const float* a, const float* b, float* dst, int n) const noexcept override { kMaximum<VF> (a, b, dst, n); }
    void maximumMagnitudeDouble (const double* a, const double* b, double* dst, int n) const noexcept override { kMaximumMagnitude<VD> (a, b, dst, n); }
    void maximumMagnitudeFloat (const float* a, const float* b, float* dst, int n) const noexcept override { kMaximumMagnitude<VF> (a, b, dst, n); }

    void sumAndDifferenceDouble (const double* a, const double* b, double* sum, double* diff, int n, bool halve) const noexcept override { kSumAndDifference<WD> (a, b, sum, diff, n, halve); }
    void sumAndDifferenceFloat (const float* a, const float* b, float* sum, float* diff, int n, bool halve) const noexcept override { kSumAndDifference<WF> (a, b, sum, diff, n, halve); }

    void multiplyInt32ByDouble (const int32_t* a, const double* b, int32_t* dst, int n) const noexcept override { kMultiplyInt32By (a, b, dst, n); }
    void multiplyInt32ByFloat (const int32_t* a, const float* b, int32_t* dst, int n) const noexcept override { kMultiplyInt32By (a, b, dst, n); }

    void multiplyDouble (const double* a, const double* b, double* dst, int n) const noexcept override { kMultiply<WD> (a, b, dst, n); }
    void multiplyFloat (const float* a, const float* b, float* dst, int n) const noexcept override { kMultiply<WF> (a, b, dst, n); }
    void multiplyInPlaceDouble (const double* x, double* dst, int n) const noexcept override { kMultiply<WD> (x, dst, dst, n); }
    void multiplyInPlaceFloat (const float* x, float* dst, int n) const noexcept override { kMultiply<WF> (x, dst, dst, n); }

    void multiplyAddDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept override { kMultiplyAdd<VD> (a, b, c, dst, n); }
    void multiplyAddFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept override { kMultiplyAdd<VF> (a, b, c, dst, n); }

    void multiplyThreeDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept override { kMultiplyThree<VD> (a, b, c, dst, n); }
    void multiplyThreeFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept override { kMultiplyThree<VF> (a, b, c, dst, n); }

    void sumOfProductsDouble (const double* a, const double* b, const double* c, const double* d, double* dst, int n) const noexcept override { kSumOfProducts<VD> (a, b, c, d, dst, n); }
    void sumOfProductsFloat (const float* a, const float* b, const float* c, const float* d, float* dst, int n) const noexcept override { kSumOfProducts<VF> (a, b, c, d, dst, n); }
    void differenceOfProductsDouble (const double* a, const double* b, const double* c, const double* d, double* dst, int n) const noexcept override { kDifferenceOfProducts (a, b, c, d, dst, n); }
    void differenceOfProductsFloat (const float* a, const float* b, const float* c, const float* d, float* dst, int n) const noexcept override { kDifferenceOfProducts (a, b, c, d, dst, n); }

    void multiplySubtractDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept override { kMultiplySubtract (a, b, c, dst, n); }
    void multiplySubtractFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept override { kMultiplySubtract (a, b, c, dst, n); }

    void negateDouble (const double* x, double* dst, int n) const noexcept override { kNegate<VD> (x, dst, n); }
    void negateFloat (const float* x, float* dst, int n) const noexcept override { kNegate<VF> (x, dst, n); }

    void polynomialDouble (const double* x, const double* c, int32_t m, double* y, uint32_t n) const noexcept override { kPolynomial<WD> (x, c, m, y, n); }
    void polynomialFloat (const float* x, const float* c, int32_t m, float* y, uint32_t n) const noexcept override { kPolynomial<WF> (x, c, m, y, n); }

    void reciprocalDouble (const double* x, double* dst, int n) const noexcept override { kDivideScalarByVector<VD> (1.0, x, dst, n); }
    void reciprocalFloat (const float* x, float* dst, int n) const noexcept override { kDivideScalarByVector<WF> (1.0f, x, dst, n); }
    void divideByScalarDouble (const double* x, double s, double* dst, int n) const noexcept override { kDivideByScalar<WD> (x, s, dst, n); }
    void divideByScalarFloat (const float* x, float s, float* dst, int n) const noexcept override { kDivideByScalar<WF> (x, s, dst, n); }

    void splitPositiveNegativeDouble (const double* x, double* pos, double* neg, int n, bool negate) const noexcept override { kSplitPositiveNegative<VD> (x, pos, neg, n, negate); }
    void splitPositiveNegativeFloat (const float* x, float* pos, float* neg, int n, bool negate) const noexcept override { kSplitPositiveNegative<VF> (x, pos, neg, n, negate); }

    void sortIndicesDouble (const double* v, int32_t* idx, uint32_t n, bool ascending) const noexcept override { cvn_simd_detail::sortIndices (v, idx, n, ascending); }
    void sortIndicesFloat (const float* v, int32_t* idx, uint32_t n, bool ascending) const noexcept override { cvn_simd_detail::sortIndices (v, idx, n, ascending); }

    void subtractDouble (const double* a, const double* b, double* dst, int n) const noexcept override { kSubtract<WD> (a, b, dst, n); }
    void subtractFloat (const float* a, const float* b, float* dst, int n) const noexcept override { kSubtract<WF> (a, b, dst, n); }

    void addScalarInt32 (const int32_t* x, int32_t s, int32_t* dst, int n) const noexcept override { kAddScalarInt32<VI> (x, s, dst, n); }
    void addScalarDouble (const double* x, double s, double* dst, int n) const noexcept override { kAddScalar<VD, 4> (x, s, dst, n); }
    void addScalarFloat (const float* x, float s, float* dst, int n) const noexcept override { kAddScalar<WF, 2> (x, s, dst, n); }

    void scaleInt32 (const int32_t* x, int32_t s, int32_t* dst, int n) const noexcept override { kScaleInt32<VI> (x, s, dst, n); }
    void scaleDouble (const double* x, double s, double* dst, int n) const noexcept override { kScale<WD> (x, s, dst, n); }
    void scaleFloat (const float* x, float s, float* dst, int n) const noexcept override { kScale<WF> (x, s, dst, n); }

    void scaleAndAddDouble (const double* x, double s, const double* b, double* dst, int n) const noexcept override { kScaleAndAdd<VD, 1> (x, s, b, dst, n); }
    void scaleAndAddFloat (const float* x, float s, const float* b, float* dst, int n) const noexcept override { kScaleAndAdd<VF, 2> (x, s, b, dst, n); }

    void scaleAndOffsetDouble (const double* x, double a, double b, double* dst, int n) const noexcept override { kScaleAndOffset<VD> (x, a, b, dst, n); }
    void scaleAndOffsetFloat (const float* x, float a, float b, float* dst, int n) const noexcept override { kScaleAndOffset<VF> (x, a, b, dst, n); }

    void weightedSumDouble (const double* u, double a, const double* v, double b, double* dst, int n) const noexcept override { kWeightedSum<VD> (u, a, v, b, dst, n); }
    void weightedSumFloat (const float* u, float a, const float* v, float b, float* dst, int n) const noexcept override { kWeightedSum<VF> (u, a, v, b, dst, n); }

    void subtractThenMultiplyDouble (const double* a, const double* b, const double* c, double* dst, int n) const noexcept override { kSubtractThenMultiply<VD> (a, b, c, dst, n); }
    void subtractThenMultiplyFloat (const float* a, const float* b, const float* c, float* dst, int n) const noexcept override { kSubtractThenMultiply<VF> (a, b, c, dst, n); }
    void subtractThenScaleDouble (const double* a, const double* b, double s, double* dst, int n) const noexcept override { kSubtractThenScale<VD> (a, b, s, dst, n); }
    void subtractThenScaleFloat (const float* a, const float* b, float s, float* dst, int n) const noexcept override { kSubtractThenScale<VF> (a, b, s, dst, n); }

    void squareDouble (const double* x, double* dst, int n) const noexcept override { kSquare<WD> (x, dst, n); }
    void squareFloat (const float* x, float* dst, int n) const noexcept override { kSquare<WF> (x, dst, n); }
    void squareInPlaceDouble (double* x, int n) const noexcept override { kSquare<WD> (x, x, n); }
    void squareInPlaceFloat (float* x, int n) const noexcept override { kSquare<WF> (x, x, n); }

    void swapDouble (double* a, double* b, int n) const noexcept override { kSwap (a, b, n); }
    void swapFloat (float* a, float* b, int n) const noexcept override { kSwap (a, b, n); }

    void tableLookupClampedDouble (const double* x, double a, double b, const double* t, uint32_t n, double* out, uint32_t count) const noexcept override { kTableLookup<WD, 4, false> (x, a, b, t, n, out, count); }
    void tableLookupClampedFloat (const float* x, float a, float b, const float* t, uint32_t n, float* out, uint32_t count) const noexcept override { kTableLookup<WF, lookupFloatVectors, false> (x, a, b, t, n, out, count); }
    void tableLookupExtrapolatedDouble (const double* x, double a, double b, const double* t, uint32_t n, double* out, uint32_t count) const noexcept override { kTableLookup<WD, 4, true> (x, a, b, t, n, out, count); }
    void tableLookupExtrapolatedFloat (const float* x, float a, float b, const float* t, uint32_t n, float* out, uint32_t count) const noexcept override { kTableLookup<WF, lookupFloatVectors, true> (x, a, b, t, n, out, count); }

    void maximumScalarDouble (const double* x, double s, double* dst, int n) const noexcept override { kMaximumScalar<VD> (x, s, dst, n); }
    void maximumScalarFloat (const float* x, float s, float* dst, int n) const noexcept override { kMaximumScalar<VF> (x, s, dst, n); }

    void thresholdToSignDouble (const double* x, double a, double b, double* dst, int n) const noexcept override { kThresholdToSign<VD> (x, a, b, dst, n); }
    void thresholdToSignFloat (const float* x, float a, float b, float* dst, int n) const noexcept override { kThresholdToSign<VF> (x, a, b, dst, n); }

    void magnitudeFloorDouble (const double* x, double s, double* dst, int n) const noexcept override { kMagnitudeFloor<VD> (x, s, dst, n); }
    void magnitudeFloorFloat (const float* x, float s, float* dst, int n) const noexcept override { kMagnitudeFloor<VF> (x, s, dst, n); }

    void scaledTriangleDouble (const double* x, double a, double b, double* dst, int n) const noexcept override { kScaledTriangle<VD> (x, a, b, dst, n); }
    void scaledTriangleFloat (const float* x, float a, float b, float* dst, int n) const noexcept override { kScaledTriangle<VF> (x, a, b, dst, n); }
    void triangleFromPhaseDouble (const double* x, double* dst, int n) const noexcept override { kTriangleFromPhase<VD> (x, dst, n); }
    void triangleFromPhaseFloat (const float* x, float* dst, int n) const noexcept override { kTriangleFromPhase<VF> (x, dst, n); }

    void complexAddDouble (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* oRe, double* oIm, uint32_t n) const noexcept override { kComplexAdd<WD> (aRe, aIm, bRe, bIm, oRe, oIm, n); }
    void complexAddFloat (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* oRe, float* oIm, uint32_t n) const noexcept override { kComplexAdd<WF> (aRe, aIm, bRe, bIm, oRe, oIm, n); }

    void complexMultiplyInPlaceDouble (const CVNSplitRecord<double>* p, const CVNSplitRecord<double>* q, uint32_t n) const noexcept override { kComplexMultiply<WD> (p->re, p->im, q->re, q->im, p->re, p->im, n); }
    void complexMultiplyInPlaceFloat (const CVNSplitRecord<float>* p, const CVNSplitRecord<float>* q, uint32_t n) const noexcept override { kComplexMultiply<WF> (p->re, p->im, q->re, q->im, p->re, p->im, n); }
    void complexMultiplyDouble (const CVNSplitRecord<double>* a, const CVNSplitRecord<double>* b, const CVNSplitRecord<double>* o, uint32_t n) const noexcept override { kComplexMultiply<VD> (a->re, a->im, b->re, b->im, o->re, o->im, n); }
    void complexMultiplyFloat (const CVNSplitRecord<float>* a, const CVNSplitRecord<float>* b, const CVNSplitRecord<float>* o, uint32_t n) const noexcept override { kComplexMultiply<VF> (a->re, a->im, b->re, b->im, o->re, o->im, n); }

    void complexMultiplyInterleavedDouble (const double* a, const double* b, double* out, uint32_t n) const noexcept override { kComplexMultiplyInterleaved<VD, false> (a, b, out, n); }
    void complexMultiplyInterleavedFloat (const float* a, const float* b, float* out, uint32_t n) const noexcept override { kComplexMultiplyInterleaved<VF, false> (a, b, out, n); }

    void complexMultiplyAccumulateDouble (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* accRe, double* accIm, uint32_t n) const noexcept override { kComplexMultiplyAccumulate<WD> (aRe, aIm, bRe, bIm, accRe, accIm, n); }
    void complexMultiplyAccumulateFloat (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* accRe, float* accIm, uint32_t n) const noexcept override { kComplexMultiplyAccumulate<WF> (aRe, aIm, bRe, bIm, accRe, accIm, n); }
    void complexMultiplyAccumulateInterleavedDouble (const double* a, const double* b, double* acc, uint32_t n) const noexcept override { kComplexMultiplyInterleaved<VD, true> (a, b, acc, n); }
    void complexMultiplyAccumulateInterleavedFloat (const float* a, const float* b, float* acc, uint32_t n) const noexcept override { kComplexMultiplyInterleaved<VF, true> (a, b, acc, n); }

    void complexMultiplyAccumulatePairDouble (const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* xRe, const double* xIm,
                                              double* accARe, double* accAIm, double* accBRe, double* accBIm, uint32_t n) const noexcept override
    {
        kComplexMultiplyAccumulatePair<WD> (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, n);
    }
    void complexMultiplyAccumulatePairFloat (const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* xRe, const float* xIm,
                                             float* accARe, float* accAIm, float* accBRe, float* accBIm, uint32_t n) const noexcept override
    {
        kComplexMultiplyAccumulatePair<WF> (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, n);
    }

private:
    // The float lookups of the 512-bit variant take two vectors per block, all others four.
    static constexpr int lookupFloatVectors = variant == 4 ? 2 : 4;
};
} // namespace

namespace cvn_simd_detail
{
    const CVNSIMD& CVN_INSTANCE_FN() noexcept
    {
        // Never destroyed: the object is stateless and must stay callable until unload.
        alignas (CVN_CLASS) static unsigned char storage[sizeof (CVN_CLASS)];
        static const CVNSIMD* instance = new (storage) CVN_CLASS();
        return *instance;
    }

    CVNSIMD* CVN_CREATE_FN() { return new CVN_CLASS(); }
}

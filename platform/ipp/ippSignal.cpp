/*
 * Reverses, interleaves and converts arrays of floats or doubles. The public functions at the end
 * forward to templates, which reject missing arrays first, then a length of zero or less, and only
 * then write. A null array with length 0 therefore reports the null array. No state is kept
 * between calls, so they can come in any order.
 */
#include "platform/ipp/ippSignal.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>

namespace
{
    template <typename T>
    IppStatus flipInPlace (T* data, int len) noexcept
    {
        if (data == nullptr)
            return ippStsNullPtrErr;
        if (len <= 0)
            return ippStsSizeErr;
        std::reverse (data, data + len);
        return ippStsNoErr;
    }

    template <typename T>
    IppStatus flip (const T* src, T* dst, int len) noexcept
    {
        if (src == nullptr || dst == nullptr)
            return ippStsNullPtrErr;
        if (len <= 0)
            return ippStsSizeErr;
        // std::reverse_copy needs separate arrays: run on one array, 1 2 3 4 would become 4 3 3 4,
        // because the first half is overwritten before it is read. Equal pointers therefore go to
        // the swap in place; a partial overlap is not detected.
        if (src == dst)
            return flipInPlace (dst, len);
        std::reverse_copy (src, src + len, dst);
        return ippStsNoErr;
    }

    // Split -> interleaved on SSE2, the baseline of the x86-64 target; FFTs and the
    // convolver's partitions run through it on the audio thread.
    void interleave (const float* re, const float* im, float* dst, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            // With re 1 2 3 4 and im 5 6 7 8, the low unpack stores 1 5 2 6 and the high one 3 7 4
            // 8. Eight values are written for four read from each input, so dst must not overlap
            // re or im: later inputs would be overwritten before they are loaded.
            const __m128 r = _mm_loadu_ps (re + i), m = _mm_loadu_ps (im + i);
            _mm_storeu_ps (dst + 2 * i, _mm_unpacklo_ps (r, m));
            _mm_storeu_ps (dst + 2 * i + 4, _mm_unpackhi_ps (r, m));
        }
        // At most three pairs are left here, so no vector load reads past the inputs: n = 6 takes
        // one vector, then pairs 4 and 5.
        for (; i < n; ++i)
        {
            dst[2 * i] = re[i];
            dst[2 * i + 1] = im[i];
        }
    }

    // Two lanes per step: an odd n leaves one pair for the scalar loop.
    void interleave (const double* re, const double* im, double* dst, int n) noexcept
    {
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            const __m128d r = _mm_loadu_pd (re + i), m = _mm_loadu_pd (im + i);
            _mm_storeu_pd (dst + 2 * i, _mm_unpacklo_pd (r, m));
            _mm_storeu_pd (dst + 2 * i + 2, _mm_unpackhi_pd (r, m));
        }
        for (; i < n; ++i)
        {
            dst[2 * i] = re[i];
            dst[2 * i + 1] = im[i];
        }
    }

    template <typename T>
    IppStatus realToComplex (const T* re, const T* im, T* dst, int len) noexcept
    {
        if (dst == nullptr || (re == nullptr && im == nullptr))
            return ippStsNullPtrErr;
        if (len <= 0)
            return ippStsSizeErr;
        // The vector path reads both arrays, so it needs both; the loop below supplies zeros for a
        // missing one. With im null, re 3 4 gives 3 0 4 0.
        if (re != nullptr && im != nullptr)
        {
            interleave (re, im, dst, len);
            return ippStsNoErr;
        }
        for (int i = 0; i < len; ++i)
        {
            dst[2 * i] = re != nullptr ? re[i] : T (0);
            dst[2 * i + 1] = im != nullptr ? im[i] : T (0);
        }
        return ippStsNoErr;
    }

    // Cannot run in place when S and D differ in size: from float to double, writing dst[0] would
    // already overwrite src[1].
    template <typename S, typename D>
    IppStatus convert (const S* src, D* dst, int len) noexcept
    {
        if (src == nullptr || dst == nullptr)
            return ippStsNullPtrErr;
        if (len <= 0)
            return ippStsSizeErr;
        for (int i = 0; i < len; ++i)
            dst[i] = static_cast<D> (src[i]);
        return ippStsNoErr;
    }
}

IppStatus ippsFlip_32f_I (Ipp32f* p, int len) noexcept { return flipInPlace (p, len); }
IppStatus ippsFlip_64f_I (Ipp64f* p, int len) noexcept { return flipInPlace (p, len); }
IppStatus ippsFlip_32f (const Ipp32f* s, Ipp32f* d, int len) noexcept { return flip (s, d, len); }
IppStatus ippsFlip_64f (const Ipp64f* s, Ipp64f* d, int len) noexcept { return flip (s, d, len); }
IppStatus ippsRealToCplx_32f (const Ipp32f* re, const Ipp32f* im, Ipp32f* d, int len) noexcept { return realToComplex (re, im, d, len); }
IppStatus ippsRealToCplx_64f (const Ipp64f* re, const Ipp64f* im, Ipp64f* d, int len) noexcept { return realToComplex (re, im, d, len); }
IppStatus ippsConvert_32f64f (const Ipp32f* s, Ipp64f* d, int len) noexcept { return convert (s, d, len); }
IppStatus ippsConvert_64f32f (const Ipp64f* s, Ipp32f* d, int len) noexcept { return convert (s, d, len); }

#pragma once

// Element-wise transcendental functions of the layer, over whole arrays, on glibc's
// vector math library (libmvec) at the widest width the processor runs: eight doubles
// with AVX-512, four with AVX2, two otherwise. Results are within 4 ulp of the exact
// value (libmvec's bound), with C99's special values (NaN, infinities, signed zero, poles);
// they may differ from the scalar <cmath> calls in the last bits. Each element's result
// depends only on its input: a tail shorter than a vector runs as a padded vector, so the
// same value gives the same result at any index and for any length on one machine.
//
// pSrc and pDst may be the same array (in place); they must not overlap otherwise.
// len <= 0 returns ippStsSizeErr, a null array ippStsNullPtrErr; nothing is written then.
// No allocation, no lock, no errno; safe on the audio thread.

#include "platform/ipp/ippTypes.h"

/** pDst[i] = e^pSrc[i]. */
IppStatus ippsExp_64f_A53 (const Ipp64f* pSrc, Ipp64f* pDst, Ipp32s len) noexcept;

/** pDst[i] = e^pSrc[i] in single precision. */
IppStatus ippsExp_32f_A24 (const Ipp32f* pSrc, Ipp32f* pDst, Ipp32s len) noexcept;

/** pDst[i] = ln pSrc[i] (-inf at 0, NaN below). */
IppStatus ippsLn_64f_A53 (const Ipp64f* pSrc, Ipp64f* pDst, Ipp32s len) noexcept;

/** pDst[i] = ln pSrc[i] in single precision (-inf at 0, NaN below). */
IppStatus ippsLn_32f_A24 (const Ipp32f* pSrc, Ipp32f* pDst, Ipp32s len) noexcept;

/** pDst[i] = log10 pSrc[i] (-inf at 0, NaN below). */
IppStatus ippsLog10_64f_A53 (const Ipp64f* pSrc, Ipp64f* pDst, Ipp32s len) noexcept;

/** pDst[i] = atan pSrc[i], in radians. */
IppStatus ippsAtan_64f_A53 (const Ipp64f* pSrc, Ipp64f* pDst, Ipp32s len) noexcept;

/** pDst[i] = atan pSrc[i] in single precision, in radians. */
IppStatus ippsAtan_32f_A24 (const Ipp32f* pSrc, Ipp32f* pDst, Ipp32s len) noexcept;

/** pDst[i] = pSrc1[i]^pSrc2[i] (C99 pow's special cases). pDst may equal either source. */
IppStatus ippsPow_64f_A53 (const Ipp64f* pSrc1, const Ipp64f* pSrc2, Ipp64f* pDst, Ipp32s len) noexcept;

/** pDst[i] = sqrt pSrc[i], correctly rounded, so bit for bit std::sqrt (NaN below 0). */
IppStatus ippsSqrt_64f (const Ipp64f* pSrc, Ipp64f* pDst, int len) noexcept;

namespace corvane::ipp
{
    /** Tests and benchmarks: later calls use the lanes of the given instruction-set level
        (9 AVX-512, 8 AVX2, anything lower the two-lane baseline), never more than the
        processor has; -1 returns to the widest. Returns the previous setting. Not for use
        while other threads call the functions. */
    int setVectorMathLevel (int level) noexcept;

    /** The level the functions run at now (9, 8 or 2). */
    int getVectorMathLevel() noexcept;
}

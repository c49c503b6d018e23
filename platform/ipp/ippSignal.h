#pragma once

// Small signal primitives of the layer used by the FFT wrapper and the filter
// design: reversal, real-to-complex interleave, precision conversion. No
// allocation, no lock; safe on the audio thread.

#include "platform/ipp/ippTypes.h"

/** Reverses len elements in place. */
IppStatus ippsFlip_32f_I (Ipp32f* pSrcDst, int len) noexcept;
IppStatus ippsFlip_64f_I (Ipp64f* pSrcDst, int len) noexcept;

/** dst[i] = src[len - 1 - i]; src and dst must not overlap unless equal. */
IppStatus ippsFlip_32f (const Ipp32f* pSrc, Ipp32f* pDst, int len) noexcept;
IppStatus ippsFlip_64f (const Ipp64f* pSrc, Ipp64f* pDst, int len) noexcept;

/** Interleaves re and im into len complex pairs at pDst (2 x len values). A null
    re or im stands for zeros. */
IppStatus ippsRealToCplx_32f (const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDst, int len) noexcept;
IppStatus ippsRealToCplx_64f (const Ipp64f* pSrcRe, const Ipp64f* pSrcIm, Ipp64f* pDst, int len) noexcept;

/** Precision conversion (double to float rounds to nearest). */
IppStatus ippsConvert_32f64f (const Ipp32f* pSrc, Ipp64f* pDst, int len) noexcept;
IppStatus ippsConvert_64f32f (const Ipp64f* pSrc, Ipp32f* pDst, int len) noexcept;

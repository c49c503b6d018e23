#pragma once

// Real and complex FFTs of power-of-two length, float and double.
//
// Real forward transforms write the Perm packed layout: X[0], X[N/2],
// Re X[1], Im X[1], ..., Re X[N/2-1], Im X[N/2-1] (N values); the inverse reads
// the same. Complex transforms work on split arrays (real parts, imaginary parts).
// Scaling follows the flag given at init (IPP_FFT_NODIV_BY_ANY: none).
//
// GetSize and Init allocate nothing themselves but plan the transform once per
// length and process (serialised, cached): call them at set-up time, never on
// the audio thread. The transform calls allocate nothing, take no lock and may
// run on several threads at once with different buffers.

#include "platform/ipp/ippTypes.h"

/** A complex value as the interleaved transforms read and write it. */
struct Ipp32fc
{
    Ipp32f re;
    Ipp32f im;
};

struct Ipp64fc
{
    Ipp64f re;
    Ipp64f im;
};

IppStatus ippsFFTGetSize_R_32f (int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize, int* pBufferSize) noexcept;
IppStatus ippsFFTGetSize_R_64f (int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize, int* pBufferSize) noexcept;
IppStatus ippsFFTGetSize_C_32f (int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize, int* pBufferSize) noexcept;
IppStatus ippsFFTGetSize_C_64f (int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize, int* pBufferSize) noexcept;

IppStatus ippsFFTInit_R_32f (IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec, Ipp8u* pSpecBuffer) noexcept;
IppStatus ippsFFTInit_R_64f (IppsFFTSpec_R_64f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec, Ipp8u* pSpecBuffer) noexcept;
IppStatus ippsFFTInit_C_32f (IppsFFTSpec_C_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec, Ipp8u* pSpecBuffer) noexcept;
IppStatus ippsFFTInit_C_64f (IppsFFTSpec_C_64f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec, Ipp8u* pSpecBuffer) noexcept;

/** pSrc and pDst may be the same array. pBuffer is the work buffer GetSize asked for. */
IppStatus ippsFFTFwd_RToPerm_32f (const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTFwd_RToPerm_64f (const Ipp64f* pSrc, Ipp64f* pDst, const IppsFFTSpec_R_64f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTInv_PermToR_32f (const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTInv_PermToR_64f (const Ipp64f* pSrc, Ipp64f* pDst, const IppsFFTSpec_R_64f* pFFTSpec, Ipp8u* pBuffer) noexcept;

/** Split complex transforms; the destination may be the source (in place). */
IppStatus ippsFFTFwd_CToC_32f (const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTFwd_CToC_64f (const Ipp64f* pSrcRe, const Ipp64f* pSrcIm, Ipp64f* pDstRe, Ipp64f* pDstIm, const IppsFFTSpec_C_64f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTInv_CToC_32f (const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTInv_CToC_64f (const Ipp64f* pSrcRe, const Ipp64f* pSrcIm, Ipp64f* pDstRe, Ipp64f* pDstIm, const IppsFFTSpec_C_64f* pFFTSpec, Ipp8u* pBuffer) noexcept;

/** Interleaved complex transforms on the complex plan; the destination may be
    the source (in place). Arrays aligned as ippsMalloc aligns them, source and
    destination apart, run without any copy. */
IppStatus ippsFFTFwd_CToC_32fc (const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTFwd_CToC_64fc (const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTInv_CToC_32fc (const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer) noexcept;
IppStatus ippsFFTInv_CToC_64fc (const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64f* pFFTSpec, Ipp8u* pBuffer) noexcept;

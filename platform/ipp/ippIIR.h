#pragma once

// Block biquad IIR filters, float and double: a cascade of numBq sections in transposed
// direct form II. Taps hold b0 b1 b2 a0 a1 a2 per section (normalised by a0 at init);
// the delay line holds the two state values of each section, in section order.
//
// The state lives inside a caller-provided buffer of the size GetStateSize gives; Init
// allocates nothing and may run on the audio thread. Filtering allocates nothing and
// takes no lock.

#include "platform/ipp/ippTypes.h"

IppStatus ippsIIRGetStateSize_BiQuad_32f (int numBq, int* pBufferSize) noexcept;
IppStatus ippsIIRGetStateSize_BiQuad_64f (int numBq, int* pBufferSize) noexcept;

/** pDlyLine may be null (all state values zero). */
IppStatus ippsIIRInit_BiQuad_32f (IppsIIRState_32f** ppState, const Ipp32f* pTaps, int numBq, const Ipp32f* pDlyLine, Ipp8u* pBuf) noexcept;
IppStatus ippsIIRInit_BiQuad_64f (IppsIIRState_64f** ppState, const Ipp64f* pTaps, int numBq, const Ipp64f* pDlyLine, Ipp8u* pBuf) noexcept;

/** Filters len samples in place. */
IppStatus ippsIIR_32f_I (Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState) noexcept;
IppStatus ippsIIR_64f_I (Ipp64f* pSrcDst, int len, IppsIIRState_64f* pState) noexcept;

/** Reads or replaces the 2 x numBq delay-line values; a null pDlyLine in Set clears them. */
IppStatus ippsIIRGetDlyLine_32f (const IppsIIRState_32f* pState, Ipp32f* pDlyLine) noexcept;
IppStatus ippsIIRGetDlyLine_64f (const IppsIIRState_64f* pState, Ipp64f* pDlyLine) noexcept;
IppStatus ippsIIRSetDlyLine_32f (IppsIIRState_32f* pState, const Ipp32f* pDlyLine) noexcept;
IppStatus ippsIIRSetDlyLine_64f (IppsIIRState_64f* pState, const Ipp64f* pDlyLine) noexcept;

/*
 * Runs cascades of second-order filter sections in place on float or double samples, keeping each
 * filter's state inside one buffer the caller supplies. The caller asks for the byte count,
 * allocates that much, and has init lay out header, coefficients and delay line in it; the filter
 * calls then pass those arrays to the SIMD dispatcher's cascade kernels. The delay line can be
 * read out or replaced between blocks. Nothing here allocates, frees or locks, so the buffer must
 * outlive the state.
 */
#include "platform/ipp/ippIIR.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
    constexpr std::size_t alignment = 64;

    // Rounds up to the next multiple of 64: 1 gives 64, 64 stays 64, 65 gives 128. The mask works
    // only while alignment is a power of two.
    constexpr std::size_t alignUp (std::size_t n) noexcept { return (n + alignment - 1) & ~(alignment - 1); }

    // Header, then the taps (6 per section), then the delay line (2 per section), each
    // aligned so the kernels take their aligned paths.
    template <typename T>
    struct IIRState
    {
        int numBq;
        T* taps;
        T* delay;
    };

}

// The opaque state types of the layer are our IIRState records.
struct IppsIIRState_32f : IIRState<Ipp32f> {};
// Both derived records must stay empty, because the space reserved for the header is computed from
// the size of the base record.
struct IppsIIRState_64f : IIRState<Ipp64f> {};

namespace
{
    // The extra 64 bytes at the end let init move its start up to an aligned address in a buffer
    // of any alignment. For two float sections with 8-byte pointers: 64 header + 64 taps (48 used)
    // + 64 delay (16 used) + 64 spare = 256.
    template <typename T>
    std::size_t stateBytes (int numBq) noexcept
    {
        return alignUp (sizeof (IIRState<T>)) + alignUp (sizeof (T) * 6u * std::size_t (numBq))
             + alignUp (sizeof (T) * 2u * std::size_t (numBq)) + alignment;
    }

    template <typename T>
    IppStatus getStateSize (int numBq, int* size) noexcept
    {
        if (size == nullptr)
            return ippStsNullPtrErr;
        // The upper bound is the largest int, so the cast below cannot overflow.
        if (numBq <= 0 || stateBytes<T> (numBq) > 0x7fffffffu)
            return ippStsSizeErr;
        *size = static_cast<int> (stateBytes<T> (numBq));
        return ippStsNoErr;
    }

    // Copies the taps and any initial delay values, so the caller's arrays are not needed
    // afterwards. *state is written only on success.
    template <typename S, typename T>
    IppStatus init (S** state, const T* taps, int numBq, const T* delay, Ipp8u* buffer) noexcept
    {
        if (state == nullptr || taps == nullptr || buffer == nullptr)
            return ippStsNullPtrErr;
        if (numBq <= 0)
            return ippStsSizeErr;

        auto base = reinterpret_cast<std::uintptr_t> (buffer);
        base = (base + alignment - 1) & ~std::uintptr_t (alignment - 1);
        S* s = new (reinterpret_cast<void*> (base)) S;
        s->numBq = numBq;
        s->taps = reinterpret_cast<T*> (base + alignUp (sizeof (IIRState<T>)));
        // The padded byte count is divided back into elements: three float sections take 72 bytes,
        // padded to 128, so the delay line starts 32 floats after the taps.
        s->delay = s->taps + alignUp (sizeof (T) * 6u * std::size_t (numBq)) / sizeof (T);

        for (int i = 0; i < numBq; ++i)
        {
            const T* in = taps + 6 * i;
            T* out = s->taps + 6 * i;
            // A zero divisor is rejected before dividing; by then earlier sections may already
            // have been written to the buffer.
            if (in[3] == T (0))
                return ippStsBadArgErr;
            // Normalises the section so its fourth tap becomes 1: {2, 4, 2, 2, 1, 0.5} is stored
            // as {1, 2, 1, 1, 0.5, 0.25}.
            const T scale = T (1) / in[3];
            out[0] = in[0] * scale;
            out[1] = in[1] * scale;
            out[2] = in[2] * scale;
            out[3] = T (1);
            out[4] = in[4] * scale;
            out[5] = in[5] * scale;
        }

        if (delay != nullptr)
            std::memcpy (s->delay, delay, sizeof (T) * 2u * std::size_t (numBq));
        else
            std::memset (s->delay, 0, sizeof (T) * 2u * std::size_t (numBq));

        *state = s;
        return ippStsNoErr;
    }

    template <typename T>
    IppStatus getDelay (const IIRState<T>* s, T* delay) noexcept
    {
        if (s == nullptr || delay == nullptr)
            return ippStsNullPtrErr;
        // The destination needs room for two values per section, in the same order setDelay takes
        // them.
        std::memcpy (delay, s->delay, sizeof (T) * 2u * std::size_t (s->numBq));
        return ippStsNoErr;
    }

    // A null delay is not an error here: it clears the filter's memory and leaves the taps alone.
    template <typename T>
    IppStatus setDelay (IIRState<T>* s, const T* delay) noexcept
    {
        if (s == nullptr)
            return ippStsNullPtrErr;
        if (delay != nullptr)
            std::memcpy (s->delay, delay, sizeof (T) * 2u * std::size_t (s->numBq));
        else
            std::memset (s->delay, 0, sizeof (T) * 2u * std::size_t (s->numBq));
        return ippStsNoErr;
    }
}

// Query with the same section count and precision as the later init call, which cannot check the
// buffer's size.
IppStatus ippsIIRGetStateSize_BiQuad_32f (int numBq, int* pBufferSize) noexcept { return getStateSize<Ipp32f> (numBq, pBufferSize); }
IppStatus ippsIIRGetStateSize_BiQuad_64f (int numBq, int* pBufferSize) noexcept { return getStateSize<Ipp64f> (numBq, pBufferSize); }

IppStatus ippsIIRInit_BiQuad_32f (IppsIIRState_32f** ppState, const Ipp32f* pTaps, int numBq, const Ipp32f* pDlyLine, Ipp8u* pBuf) noexcept
{
    return init (ppState, pTaps, numBq, pDlyLine, pBuf);
}

IppStatus ippsIIRInit_BiQuad_64f (IppsIIRState_64f** ppState, const Ipp64f* pTaps, int numBq, const Ipp64f* pDlyLine, Ipp8u* pBuf) noexcept
{
    return init (ppState, pTaps, numBq, pDlyLine, pBuf);
}

IppStatus ippsIIR_32f_I (Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState) noexcept
{
    if (pSrcDst == nullptr || pState == nullptr)
        return ippStsNullPtrErr;
    // An empty block is reported as a size error, so callers must expect that status for zero
    // samples. Rejecting negatives also keeps the unsigned cast below from wrapping.
    if (len <= 0)
        return ippStsSizeErr;
    simdDispatcher->biquadCascadeFloat (pSrcDst, uint32_t (len), pState->taps, pState->delay, uint32_t (pState->numBq));
    return ippStsNoErr;
}

IppStatus ippsIIR_64f_I (Ipp64f* pSrcDst, int len, IppsIIRState_64f* pState) noexcept
{
    if (pSrcDst == nullptr || pState == nullptr)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    simdDispatcher->biquadCascadeDouble (pSrcDst, uint32_t (len), pState->taps, pState->delay, uint32_t (pState->numBq));
    return ippStsNoErr;
}

IppStatus ippsIIRGetDlyLine_32f (const IppsIIRState_32f* pState, Ipp32f* pDlyLine) noexcept { return getDelay<Ipp32f> (pState, pDlyLine); }
IppStatus ippsIIRGetDlyLine_64f (const IppsIIRState_64f* pState, Ipp64f* pDlyLine) noexcept { return getDelay<Ipp64f> (pState, pDlyLine); }
IppStatus ippsIIRSetDlyLine_32f (IppsIIRState_32f* pState, const Ipp32f* pDlyLine) noexcept { return setDelay<Ipp32f> (pState, pDlyLine); }
IppStatus ippsIIRSetDlyLine_64f (IppsIIRState_64f* pState, const Ipp64f* pDlyLine) noexcept { return setDelay<Ipp64f> (pState, pDlyLine); }

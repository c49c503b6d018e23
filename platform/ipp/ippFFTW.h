#pragma once

#include <mutex>

namespace corvane::ipp
{
    /** The one process-wide lock around FFTW plan creation (FFTW's planner is not
        thread-safe). Anything in the process that creates or destroys FFTW plans
        directly must hold it. */
    std::mutex& fftwPlannerMutex() noexcept;
}

#include "platform/ipp/ippFFT.h"

namespace corvane::ipp
{
    /** The layer's own shortcut for the DSP library's split packed layout: the
        forward real transform written straight into re, im (N/2 each; re[0] = X[0],
        im[0] = X[N/2]), unscaled, skipping the Perm intermediate. pBuffer as for
        ippsFFTFwd_RToPerm. */
    IppStatus fftForwardRealToSplit (const Ipp32f* src, Ipp32f* re, Ipp32f* im, const IppsFFTSpec_R_32f* spec, Ipp8u* buffer) noexcept;
    IppStatus fftForwardRealToSplit (const Ipp64f* src, Ipp64f* re, Ipp64f* im, const IppsFFTSpec_R_64f* spec, Ipp8u* buffer) noexcept;

    /** The inverse from the split packed layout, every output multiplied by scale. */
    IppStatus fftInverseSplitToReal (const Ipp32f* re, const Ipp32f* im, Ipp32f* dst, Ipp32f scale, const IppsFFTSpec_R_32f* spec, Ipp8u* buffer) noexcept;
    IppStatus fftInverseSplitToReal (const Ipp64f* re, const Ipp64f* im, Ipp64f* dst, Ipp64f scale, const IppsFFTSpec_R_64f* spec, Ipp8u* buffer) noexcept;

    /** A split complex transform (forward or inverse) with every output multiplied
        by scale; may run in place. pBuffer as for ippsFFTFwd_CToC. */
    IppStatus fftComplexScaled (bool inverse, const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32f* dstRe, Ipp32f* dstIm, Ipp32f scale,
                                const IppsFFTSpec_C_32f* spec, Ipp8u* buffer) noexcept;
    IppStatus fftComplexScaled (bool inverse, const Ipp64f* srcRe, const Ipp64f* srcIm, Ipp64f* dstRe, Ipp64f* dstIm, Ipp64f scale,
                                const IppsFFTSpec_C_64f* spec, Ipp8u* buffer) noexcept;

    /** The same on interleaved arrays (as ippsFFTFwd_CToC_32fc). */
    IppStatus fftComplexScaled (bool inverse, const Ipp32fc* src, Ipp32fc* dst, Ipp32f scale, const IppsFFTSpec_C_32f* spec, Ipp8u* buffer) noexcept;
    IppStatus fftComplexScaled (bool inverse, const Ipp64fc* src, Ipp64fc* dst, Ipp64f scale, const IppsFFTSpec_C_64f* spec, Ipp8u* buffer) noexcept;
}

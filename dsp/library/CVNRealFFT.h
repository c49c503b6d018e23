#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/vCVN_FFT.h"

#include <cstdint>

/** Real transforms of N points in the interface of CVNHalfSizeRealFFT (short inputs zero
    padded, split packed spectra: re[0] the DC and im[0] the Nyquist value; the forward
    unscaled, the inverse scaled by 1/N) on the library's plain real transforms, for the
    sample types the half-size transform does not serve (double).

    Construction plans and allocates; forward and inverse allocate nothing but use the
    object's work arrays, so one object serves one thread at a time. */
template <typename T>
class CVNRealFFT
{
public:
    explicit CVNRealFFT (uint32_t n);

    /** The first count <= N samples of x, zero padded to N. x may be null when count is 0. */
    void forward (const T* x, uint32_t count, T* re, T* im) noexcept;
    void forward (const T* x, T* re, T* im) noexcept { forward (x, N, re, im); }

    /** N samples into out; re and im are left as they are. */
    void inverse (const T* re, const T* im, T* out) noexcept;

    uint32_t getSize() const noexcept { return N; }

private:
    const uint32_t N;
    vCVN_FFT::Fwd_RtoC<T> fwd;
    vCVN_FFT::Inv_CtoR<T> inv;
    CVNArray<T> padded;      // zeros from paddedFrom on
    uint32_t paddedFrom = 0;
};

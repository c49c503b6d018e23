#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/vCVN_FFT.h"

#include <cstdint>

/** Real transforms of N points on complex ones of N / 2 (the even samples as the real, the
    odd as the imaginary part) and one pass that separates the halves' spectra, so the
    spectra stay in split arrays. Spectra in the split packed layout: N / 2 bins, re[0] the
    DC and im[0] the Nyquist value. The forward is unscaled; the inverse is scaled by
    1/N, so it gives back the input.

    Construction allocates; forward and inverse allocate nothing but use the object's work
    array, so one object serves one thread at a time. */
class CVNHalfSizeRealFFT
{
public:
    explicit CVNHalfSizeRealFFT (uint32_t n);

    /** The first count <= N samples of x, zero padded to N. */
    void forward (const float* x, uint32_t count, float* re, float* im) noexcept;
    void forward (const float* x, float* re, float* im) noexcept { forward (x, N, re, im); }

    /** N samples into out; re and im are overwritten. */
    void inverse (float* re, float* im, float* out) noexcept;

    uint32_t getSize() const noexcept { return N; }

private:
    const uint32_t N, M;
    vCVN_FFT::Fwd_CtoC<float> forwardHalf;
    vCVN_FFT::Inv_CtoC<float> inverseHalf;
    CVNArray<float> cosines, sines; // of 2 pi k / N, k = 0 .. N / 4
    CVNArray<float> evenOdd;        // M even then M odd samples
};

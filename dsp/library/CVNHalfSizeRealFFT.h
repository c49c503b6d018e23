#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/vCVN_FFT.h"

#include <cstdint>

/** Real transforms of N points on complex ones of N / 2 (the even samples as the real, the
    odd as the imaginary part) and one pass that separates the halves' spectra, so the
    spectra stay in split arrays. Spectra in the split packed layout: N / 2 bins, re[0] the
    DC and im[0] the Nyquist value. The forward is unscaled; the inverse is scaled by
    1/N, so it gives back the input.

    Real samples read as interleaved complex values are already the even/odd pairs, so the
    half-size transform reads the input and writes the output as they stand; the passes
    between the transform and the split spectra are the only others.

    Construction allocates; forward and inverse allocate nothing but use the object's work
    arrays, so one object serves one thread at a time. */
class CVNHalfSizeRealFFT
{
public:
    /** The passes run as wide as the processor allows, at most maxLanes floats (4 is the
        baseline, 8 AVX2, 16 AVX-512); the results are the same bit for bit at every width. */
    explicit CVNHalfSizeRealFFT (uint32_t n, uint32_t maxLanes = 16);

    /** The first count <= N samples of x, zero padded to N. x may be null when count is 0. */
    void forward (const float* x, uint32_t count, float* re, float* im) noexcept;
    void forward (const float* x, float* re, float* im) noexcept { forward (x, N, re, im); }

    /** N samples into out; re and im are left as they are. */
    void inverse (const float* re, const float* im, float* out) noexcept;

    uint32_t getSize() const noexcept { return N; }
    /** How many floats wide the passes run: 4, 8 or 16. */
    uint32_t getPassLanes() const noexcept { return lanes; }

private:
    const uint32_t N, M;
    vCVN_FFT::DataPtr<1, float> half; // the complex transform of M points
    CVNArray<float> cosines, sines;   // of 2 pi k / N, k = 0 .. N / 4
    CVNArray<float> cosinesWide, sinesWide; // the same, in the eight-float passes' lane order
    CVNArray<float> padded;           // short inputs zero padded to N; zeros from paddedFrom on
    CVNArray<float> evenOdd;          // M complex values, interleaved: the half-size spectrum
    uint32_t paddedFrom = 0;
    uint32_t lanes = 4;
};

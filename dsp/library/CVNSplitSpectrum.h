#pragma once

#include "dsp/kernels/CVNSIMD.h"

#include <cstdint>

/** A view of a spectrum stored as two float arrays: real parts (re), imaginary parts (im).
    Owns nothing; the complex kernels take its address as their split record. */
struct CVNSplitSpectrum : CVNSplitRecord<float>
{
    CVNSplitSpectrum() noexcept = default;
    CVNSplitSpectrum (float* real, float* imag) noexcept : CVNSplitRecord<float> { real, imag } {}

    /** acc += this x b over n bins (no conjugation). Audio-thread safe. */
    void multiplyAccumulate (const CVNSplitSpectrum& b, const CVNSplitSpectrum& acc, uint32_t n) const noexcept;
};

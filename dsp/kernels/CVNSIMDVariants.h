#pragma once

#include "dsp/kernels/CVNSIMD.h"

// Factories of the five implementations; each lives in its own translation unit,
// compiled with its own instruction-set flags. Nothing outside the dispatcher uses them.
namespace cvn_simd_detail
{
    const CVNSIMD& sse41Instance() noexcept;
    const CVNSIMD& avxInstance() noexcept;
    const CVNSIMD& avxFmaInstance() noexcept;
    const CVNSIMD& avx2FmaInstance() noexcept;
    const CVNSIMD& avx512Instance() noexcept;

    CVNSIMD* createSSE41();
    CVNSIMD* createAVX();
    CVNSIMD* createAVXFMA();
    CVNSIMD* createAVX2FMA();
    CVNSIMD* createAVX512F();

    // Scalar bodies shared by every implementation, compiled with the baseline flags.
    void sortIndices (const double* values, int32_t* indices, uint32_t n, bool ascending) noexcept;
    void sortIndices (const float* values, int32_t* indices, uint32_t n, bool ascending) noexcept;
    void splitComplex (const double* src, double* re, double* im, uint32_t n) noexcept;
    void splitComplex (const float* src, float* re, float* im, uint32_t n) noexcept;
}

// Kernel bodies every implementation shares; compiled with the baseline flags so one
// copy serves all instruction sets.

#include "dsp/kernels/CVNSIMDVariants.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
    // A strict weak order even with NaN values: they compare equal to each other and
    // after every number, in both directions, so the sort stays well defined.
    template <typename T>
    void sortIndicesBy (const T* values, int32_t* indices, uint32_t n, bool ascending) noexcept
    {
        std::iota (indices, indices + n, int32_t (0));
        if (ascending)
            std::sort (indices, indices + n, [values] (int32_t a, int32_t b)
            {
                const T va = values[a], vb = values[b];
                return va < vb || (! std::isnan (va) && std::isnan (vb));
            });
        else
            std::sort (indices, indices + n, [values] (int32_t a, int32_t b)
            {
                const T va = values[a], vb = values[b];
                return va > vb || (! std::isnan (va) && std::isnan (vb));
            });
    }

    // A bit-exact copy: groups of four values, then one by one.
    template <typename T>
    void splitInterleaved (const T* src, T* re, T* im, uint32_t n) noexcept
    {
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (uint32_t k = i; k < i + 4; ++k)
            {
                re[k] = src[2 * k];
                im[k] = src[2 * k + 1];
            }
        for (; i < n; ++i)
        {
            re[i] = src[2 * i];
            im[i] = src[2 * i + 1];
        }
    }
}

namespace cvn_simd_detail
{
    void sortIndices (const double* values, int32_t* indices, uint32_t n, bool ascending) noexcept { sortIndicesBy (values, indices, n, ascending); }
    void sortIndices (const float* values, int32_t* indices, uint32_t n, bool ascending) noexcept { sortIndicesBy (values, indices, n, ascending); }
    void splitComplex (const double* src, double* re, double* im, uint32_t n) noexcept { splitInterleaved (src, re, im, n); }
    void splitComplex (const float* src, float* re, float* im, uint32_t n) noexcept { splitInterleaved (src, re, im, n); }
}

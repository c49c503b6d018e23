// Kernel bodies every implementation shares; compiled with the baseline flags so one
// copy serves all instruction sets.

#include "dsp/kernels/CVNSIMDVariants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace
{
    // The transposed direct form II section in extended precision.
    struct ExtendedSection
    {
        long double b0, b1, b2, a1, a2;
        long double z1 = 0, z2 = 0;

        long double step (long double x) noexcept
        {
            const long double y = b0 * x + z1;
            z1 = b1 * x + z2 - a1 * y;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
}

void prepareBiquadBlockForm (const double* coefficients, uint32_t sections, double* blockForm) noexcept
{
    constexpr int width = 8;
    for (uint32_t s = 0; s < sections; ++s)
    {
        const double* c = coefficients + 6u * s;
        double* f = blockForm + std::size_t (biquadBlockFormDoubles) * s;
        std::memset (f, 0, sizeof (double) * biquadBlockFormDoubles);
        std::copy (c, c + 6, f);
        const ExtendedSection design { c[0], c[1], c[2], c[4], c[5] };

        // The impulse response from rest fills the Toeplitz columns.
        ExtendedSection impulse = design;
        for (int i = 0; i < width; ++i)
        {
            const double h = double (impulse.step (i == 0 ? 1.0L : 0.0L));
            for (int j = 0; i + j < width; ++j)
                f[32 + width * j + i + j] = h;
        }

        // The extended matrix of blocks of 6: outputs, then the state after them.
        for (int j = 0; j < 8; ++j)
        {
            ExtendedSection run = design;
            run.z1 = j == 6 ? 1.0L : 0.0L;
            run.z2 = j == 7 ? 1.0L : 0.0L;
            double* column = f + 96 + 8 * j;
            for (int i = 0; i < 6; ++i)
                column[i] = double (run.step (i == j ? 1.0L : 0.0L));
            column[6] = double (run.z1);
            column[7] = double (run.z2);
        }

        // Unit states with no input: their outputs and where they lead after 4 and 8 samples.
        for (int k = 0; k < 2; ++k)
        {
            ExtendedSection free = design;
            free.z1 = k == 0 ? 1.0L : 0.0L;
            free.z2 = k == 0 ? 0.0L : 1.0L;
            for (int i = 0; i < width; ++i)
            {
                f[16 + 8 * k + i] = double (free.step (0.0L));
                if (i == 3 || i == 7)
                {
                    double* p = f + (i == 3 ? 8 : 12);
                    p[k] = double (free.z1);
                    p[2 + k] = double (free.z2);
                }
            }
        }
    }
}

#include "dsp/library/CVNHalfSizeRealFFT.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "platform/ipp/ippSignal.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    inline __m128 reversed (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }
}

CVNHalfSizeRealFFT::CVNHalfSizeRealFFT (uint32_t n)
    : N (n), M (n / 2), forwardHalf (std::max (1u, n / 2)), inverseHalf (std::max (1u, n / 2)),
      cosines (n / 4 + 1), sines (n / 4 + 1), evenOdd (std::max (2u, n))
{
    const double step = 2.0 * 3.14159265358979323846 / double (N);
    for (uint32_t k = 0; k <= N / 4; ++k)
    {
        cosines[k] = float (std::cos (step * k));
        sines[k] = float (std::sin (step * k));
    }
    if (N >= 4)
    {
        // Exact at a quarter turn, where the pair of bins the passes combine is one bin.
        cosines[N / 4] = 0.0f;
        sines[N / 4] = 1.0f;
    }
}

// With Z the M-point transform of z[n] = x[2n] + i x[2n + 1], the even and the odd
// samples' spectra are E[k] = (Z[k] + conj Z[M - k]) / 2 and O[k] = (Z[k] - conj Z[M - k]) / 2i,
// and X[k] = E[k] + W^k O[k], X[M - k] = conj (E[k] - W^k O[k]) with W = exp (-2 pi i / N).
void CVNHalfSizeRealFFT::forward (const float* x, uint32_t count, float* re, float* im) noexcept
{
    count = std::min (count, N);
    float* zr = evenOdd.data();
    float* zi = evenOdd.data() + M;
    const uint32_t pairs = count / 2;
    simdDispatcher->splitComplexFloat (x, zr, zi, pairs);
    uint32_t used = pairs;
    if (count % 2 != 0)
    {
        zr[pairs] = x[count - 1];
        zi[pairs] = 0.0f;
        ++used;
    }
    std::memset (zr + used, 0, sizeof (float) * (M - used));
    std::memset (zi + used, 0, sizeof (float) * (M - used));
    forwardHalf (zr, zi, re, im);

    const float r0 = re[0], i0 = im[0];
    re[0] = r0 + i0;
    im[0] = r0 - i0;
    const float* c = cosines.data();
    const float* s = sines.data();
    const __m128 half = _mm_set1_ps (0.5f);
    uint32_t k = 1;
    // Four bins from below and their mirrors from above, apart while below the middle.
    for (; k + 4 <= M / 2; k += 4)
    {
        const uint32_t j = M - k - 3;
        const __m128 rk = _mm_loadu_ps (re + k), ik = _mm_loadu_ps (im + k);
        const __m128 rj = reversed (_mm_loadu_ps (re + j)), ij = reversed (_mm_loadu_ps (im + j));
        const __m128 er = _mm_mul_ps (half, _mm_add_ps (rk, rj)), ei = _mm_mul_ps (half, _mm_sub_ps (ik, ij));
        const __m128 orr = _mm_mul_ps (half, _mm_add_ps (ik, ij)), oi = _mm_mul_ps (half, _mm_sub_ps (rj, rk));
        const __m128 ck = _mm_loadu_ps (c + k), sk = _mm_loadu_ps (s + k);
        const __m128 tr = _mm_add_ps (_mm_mul_ps (ck, orr), _mm_mul_ps (sk, oi));
        const __m128 ti = _mm_sub_ps (_mm_mul_ps (ck, oi), _mm_mul_ps (sk, orr));
        _mm_storeu_ps (re + k, _mm_add_ps (er, tr));
        _mm_storeu_ps (im + k, _mm_add_ps (ei, ti));
        _mm_storeu_ps (re + j, reversed (_mm_sub_ps (er, tr)));
        _mm_storeu_ps (im + j, reversed (_mm_sub_ps (ti, ei)));
    }
    for (; k <= M / 2; ++k)
    {
        const uint32_t j = M - k;
        const float er = 0.5f * (re[k] + re[j]), ei = 0.5f * (im[k] - im[j]);
        const float orr = 0.5f * (im[k] + im[j]), oi = 0.5f * (re[j] - re[k]);
        const float tr = c[k] * orr + s[k] * oi, ti = c[k] * oi - s[k] * orr;
        re[k] = er + tr;
        im[k] = ei + ti;
        re[j] = er - tr;
        im[j] = ti - ei;
    }
}

// Undone: E[k] = (X[k] + conj X[M - k]) / 2, O[k] = (X[k] - conj X[M - k]) / 2W^k and
// Z[k] = E[k] + i O[k]; the M-point inverse (times 1/M) gives the even samples in its real
// and the odd samples in its imaginary part.
void CVNHalfSizeRealFFT::inverse (float* re, float* im, float* out) noexcept
{
    const float dc = re[0], nyquist = im[0];
    re[0] = 0.5f * (dc + nyquist);
    im[0] = 0.5f * (dc - nyquist);
    const float* c = cosines.data();
    const float* s = sines.data();
    const __m128 half = _mm_set1_ps (0.5f);
    uint32_t k = 1;
    for (; k + 4 <= M / 2; k += 4)
    {
        const uint32_t j = M - k - 3;
        const __m128 rk = _mm_loadu_ps (re + k), ik = _mm_loadu_ps (im + k);
        const __m128 rj = reversed (_mm_loadu_ps (re + j)), ij = reversed (_mm_loadu_ps (im + j));
        const __m128 er = _mm_mul_ps (half, _mm_add_ps (rk, rj)), ei = _mm_mul_ps (half, _mm_sub_ps (ik, ij));
        const __m128 dr = _mm_mul_ps (half, _mm_sub_ps (rk, rj)), di = _mm_mul_ps (half, _mm_add_ps (ik, ij));
        const __m128 ck = _mm_loadu_ps (c + k), sk = _mm_loadu_ps (s + k);
        const __m128 orr = _mm_sub_ps (_mm_mul_ps (dr, ck), _mm_mul_ps (di, sk));
        const __m128 oi = _mm_add_ps (_mm_mul_ps (dr, sk), _mm_mul_ps (di, ck));
        _mm_storeu_ps (re + k, _mm_sub_ps (er, oi));
        _mm_storeu_ps (im + k, _mm_add_ps (ei, orr));
        _mm_storeu_ps (re + j, reversed (_mm_add_ps (er, oi)));
        _mm_storeu_ps (im + j, reversed (_mm_sub_ps (orr, ei)));
    }
    for (; k <= M / 2; ++k)
    {
        const uint32_t j = M - k;
        const float er = 0.5f * (re[k] + re[j]), ei = 0.5f * (im[k] - im[j]);
        const float dr = 0.5f * (re[k] - re[j]), di = 0.5f * (im[k] + im[j]);
        const float orr = dr * c[k] - di * s[k], oi = dr * s[k] + di * c[k];
        re[k] = er - oi;
        im[k] = ei + orr;
        re[j] = er + oi;
        im[j] = orr - ei;
    }

    float* zr = evenOdd.data();
    float* zi = evenOdd.data() + M;
    inverseHalf (re, im, zr, zi);
    ippsRealToCplx_32f (zr, zi, out, int (M));
}


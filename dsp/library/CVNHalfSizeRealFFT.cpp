#include "dsp/library/CVNHalfSizeRealFFT.h"

#include "platform/ipp/ippFFTW.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    inline __m128 reversed (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }
    inline __m128 swapPairs (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)); }

    inline const Ipp32fc* complexValues (const float* p) noexcept { return reinterpret_cast<const Ipp32fc*> (p); }
    inline Ipp32fc* complexValues (float* p) noexcept { return reinterpret_cast<Ipp32fc*> (p); }
}

CVNHalfSizeRealFFT::CVNHalfSizeRealFFT (uint32_t n)
    : N (n), M (n / 2), half (new vCVN_FFT::FFTData<1, float> (std::max (1u, n / 2))),
      cosines (n / 4 + 1), sines (n / 4 + 1), padded (std::max (2u, n)), evenOdd (std::max (2u, n))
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
    const float* input = x;
    if (count < N)
    {
        // Only what a longer input left behind needs clearing.
        float* p = padded.data();
        if (count > 0)
            std::memcpy (p, x, sizeof (float) * count);
        if (count < paddedFrom)
            std::memset (p + count, 0, sizeof (float) * (paddedFrom - count));
        paddedFrom = count;
        input = p;
    }
    const float* z = evenOdd.data();
    ippsFFTFwd_CToC_32fc (complexValues (input), complexValues (evenOdd.data()), half->plan, half->workBuffer);

    const float r0 = z[0], i0 = z[1];
    re[0] = r0 + i0;
    im[0] = r0 - i0;
    const float* c = cosines.data();
    const float* s = sines.data();
    const __m128 halfOf = _mm_set1_ps (0.5f);
    uint32_t k = 1;
    // Four bins from below and their mirrors from above, apart while below the middle.
    for (; k + 4 <= M / 2; k += 4)
    {
        const uint32_t j = M - k - 3;
        const __m128 lo = _mm_loadu_ps (z + 2 * k), hi = _mm_loadu_ps (z + 2 * k + 4);
        const __m128 rk = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)), ik = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
        // The mirrors j + 3 .. j, descending.
        const __m128 mlo = _mm_loadu_ps (z + 2 * j), mhi = _mm_loadu_ps (z + 2 * j + 4);
        const __m128 rj = _mm_shuffle_ps (mhi, mlo, _MM_SHUFFLE (0, 2, 0, 2)), ij = _mm_shuffle_ps (mhi, mlo, _MM_SHUFFLE (1, 3, 1, 3));
        const __m128 er = _mm_mul_ps (halfOf, _mm_add_ps (rk, rj)), ei = _mm_mul_ps (halfOf, _mm_sub_ps (ik, ij));
        const __m128 orr = _mm_mul_ps (halfOf, _mm_add_ps (ik, ij)), oi = _mm_mul_ps (halfOf, _mm_sub_ps (rj, rk));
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
        const float zrk = z[2 * k], zik = z[2 * k + 1], zrj = z[2 * j], zij = z[2 * j + 1];
        const float er = 0.5f * (zrk + zrj), ei = 0.5f * (zik - zij);
        const float orr = 0.5f * (zik + zij), oi = 0.5f * (zrj - zrk);
        const float tr = c[k] * orr + s[k] * oi, ti = c[k] * oi - s[k] * orr;
        re[k] = er + tr;
        im[k] = ei + ti;
        re[j] = er - tr;
        im[j] = ti - ei;
    }
}

// Undone: E[k] = (X[k] + conj X[M - k]) / 2, O[k] = (X[k] - conj X[M - k]) / 2W^k and
// Z[k] = E[k] + i O[k]; the M-point inverse (times 1/M) gives the even samples in its real
// and the odd samples in its imaginary parts, which interleaved are the output.
void CVNHalfSizeRealFFT::inverse (const float* re, const float* im, float* out) noexcept
{
    float* z = evenOdd.data();
    const float dc = re[0], nyquist = im[0];
    z[0] = 0.5f * (dc + nyquist);
    z[1] = 0.5f * (dc - nyquist);
    const float* c = cosines.data();
    const float* s = sines.data();
    const __m128 halfOf = _mm_set1_ps (0.5f);
    uint32_t k = 1;
    for (; k + 4 <= M / 2; k += 4)
    {
        const uint32_t j = M - k - 3;
        const __m128 rk = _mm_loadu_ps (re + k), ik = _mm_loadu_ps (im + k);
        const __m128 rj = reversed (_mm_loadu_ps (re + j)), ij = reversed (_mm_loadu_ps (im + j));
        const __m128 er = _mm_mul_ps (halfOf, _mm_add_ps (rk, rj)), ei = _mm_mul_ps (halfOf, _mm_sub_ps (ik, ij));
        const __m128 dr = _mm_mul_ps (halfOf, _mm_sub_ps (rk, rj)), di = _mm_mul_ps (halfOf, _mm_add_ps (ik, ij));
        const __m128 ck = _mm_loadu_ps (c + k), sk = _mm_loadu_ps (s + k);
        const __m128 orr = _mm_sub_ps (_mm_mul_ps (dr, ck), _mm_mul_ps (di, sk));
        const __m128 oi = _mm_add_ps (_mm_mul_ps (dr, sk), _mm_mul_ps (di, ck));
        const __m128 zrk = _mm_sub_ps (er, oi), zik = _mm_add_ps (ei, orr);
        _mm_storeu_ps (z + 2 * k, _mm_unpacklo_ps (zrk, zik));
        _mm_storeu_ps (z + 2 * k + 4, _mm_unpackhi_ps (zrk, zik));
        // The mirrors come out descending (j + 3 .. j): their pairs go back in reverse.
        const __m128 zrj = _mm_add_ps (er, oi), zij = _mm_sub_ps (orr, ei);
        _mm_storeu_ps (z + 2 * j, swapPairs (_mm_unpackhi_ps (zrj, zij)));
        _mm_storeu_ps (z + 2 * j + 4, swapPairs (_mm_unpacklo_ps (zrj, zij)));
    }
    for (; k <= M / 2; ++k)
    {
        const uint32_t j = M - k;
        const float er = 0.5f * (re[k] + re[j]), ei = 0.5f * (im[k] - im[j]);
        const float dr = 0.5f * (re[k] - re[j]), di = 0.5f * (im[k] + im[j]);
        const float orr = dr * c[k] - di * s[k], oi = dr * s[k] + di * c[k];
        z[2 * k] = er - oi;
        z[2 * k + 1] = ei + orr;
        z[2 * j] = er + oi;
        z[2 * j + 1] = orr - ei;
    }

    corvane::ipp::fftComplexScaled (true, complexValues (z), complexValues (out), 1.0f / float (half->length),
                                    half->plan, half->workBuffer);
}

#include "dsp/library/CVNHalfSizeRealFFT.h"

#include "platform/ipp/ippFFTW.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The passes come in a baseline (four floats), an AVX2 (eight) and an AVX-512 (sixteen floats)
// form, picked at construction; the wider ones leave the bins they cannot fill to the
// narrower. All do the same operations per bin with separate multiplies and adds, so they
// agree bit for bit: AVX2 has no fused multiply-add for the compiler to contract into, and
// the AVX-512 form rounds every operation explicitly.
namespace
{
    inline __m128 reversed (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }
    inline __m128 swapPairs (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)); }

    inline const Ipp32fc* complexValues (const float* p) noexcept { return reinterpret_cast<const Ipp32fc*> (p); }
    inline Ipp32fc* complexValues (float* p) noexcept { return reinterpret_cast<Ipp32fc*> (p); }

    // The wide loops hold eight bins k + 0 .. 7 in the lane order an in-lane deinterleave
    // of two vectors of four complex values gives; their twiddles are stored in that order.
    constexpr uint32_t wideOrder[8] = { 0, 1, 4, 5, 2, 3, 6, 7 };
    constexpr uint32_t wideBins = 8;

    bool hasAVX2() noexcept
    {
#if defined(__GNUC__) && defined(__x86_64__)
        return __builtin_cpu_supports ("avx2");
#else
        return false;
#endif
    }

    // Bins k .. M / 2 of the forward pass (see forward below), k >= 1.
    void forwardPass (const float* z, float* re, float* im, const float* c, const float* s, uint32_t M, uint32_t k) noexcept
    {
        const __m128 halfOf = _mm_set1_ps (0.5f);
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

    // Bins k .. M / 2 of the inverse pass (see inverse below), k >= 1; h is its halving
    // with the transform's scaling folded in.
    void inversePass (const float* re, const float* im, float* z, const float* c, const float* s, uint32_t M, uint32_t k,
                      float h) noexcept
    {
        const __m128 halfOf = _mm_set1_ps (h);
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
            const float er = h * (re[k] + re[j]), ei = h * (im[k] - im[j]);
            const float dr = h * (re[k] - re[j]), di = h * (im[k] + im[j]);
            const float orr = dr * c[k] - di * s[k], oi = dr * s[k] + di * c[k];
            z[2 * k] = er - oi;
            z[2 * k + 1] = ei + orr;
            z[2 * j] = er + oi;
            z[2 * j + 1] = orr - ei;
        }
    }

#if defined(__GNUC__) && defined(__x86_64__)
  #define CVN_HALF_FFT_WIDE 1

    __attribute__ ((target ("avx2"))) inline __m256 loadSwappedHalves (const float* p) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p + 4)), _mm_loadu_ps (p), 1);
    }

    // Eight bins from below (in wideOrder) and their mirrors from bin k on (k - 1 a multiple
    // of eight), while below the middle; gives back the first bin left for the baseline
    // pass. cw, sw: the twiddles in wideOrder.
    __attribute__ ((target ("avx2"))) uint32_t forwardPassWide (const float* z, float* re, float* im, const float* cw, const float* sw,
                                                                 uint32_t M, uint32_t k) noexcept
    {
        const __m256 halfOf = _mm256_set1_ps (0.5f);
        // From wideOrder to the mirrors' descending store order (k + 7 .. k).
        const __m256i descending = _mm256_setr_epi32 (7, 6, 3, 2, 5, 4, 1, 0);
        for (; k + wideBins <= M / 2; k += wideBins)
        {
            const uint32_t j = M - k - 7;
            const __m256 lo = _mm256_loadu_ps (z + 2 * k), hi = _mm256_loadu_ps (z + 2 * k + 8);
            const __m256 rk = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)), ik = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
            // The mirrors of the bins in wideOrder: j + 7, 6, 3, 2, 5, 4, 1, 0.
            const __m256 mlo = loadSwappedHalves (z + 2 * j), mhi = loadSwappedHalves (z + 2 * j + 8);
            const __m256 rj = _mm256_shuffle_ps (mhi, mlo, _MM_SHUFFLE (0, 2, 0, 2)), ij = _mm256_shuffle_ps (mhi, mlo, _MM_SHUFFLE (1, 3, 1, 3));
            const __m256 er = _mm256_mul_ps (halfOf, _mm256_add_ps (rk, rj)), ei = _mm256_mul_ps (halfOf, _mm256_sub_ps (ik, ij));
            const __m256 orr = _mm256_mul_ps (halfOf, _mm256_add_ps (ik, ij)), oi = _mm256_mul_ps (halfOf, _mm256_sub_ps (rj, rk));
            const __m256 ck = _mm256_loadu_ps (cw + k), sk = _mm256_loadu_ps (sw + k);
            const __m256 tr = _mm256_add_ps (_mm256_mul_ps (ck, orr), _mm256_mul_ps (sk, oi));
            const __m256 ti = _mm256_sub_ps (_mm256_mul_ps (ck, oi), _mm256_mul_ps (sk, orr));
            // wideOrder back to ascending is a swap of the middle pairs.
            _mm256_storeu_ps (re + k, _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_add_ps (er, tr)), _MM_SHUFFLE (3, 1, 2, 0))));
            _mm256_storeu_ps (im + k, _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_add_ps (ei, ti)), _MM_SHUFFLE (3, 1, 2, 0))));
            _mm256_storeu_ps (re + j, _mm256_permutevar8x32_ps (_mm256_sub_ps (er, tr), descending));
            _mm256_storeu_ps (im + j, _mm256_permutevar8x32_ps (_mm256_sub_ps (ti, ei), descending));
        }
        return k;
    }

    __attribute__ ((target ("avx2"))) uint32_t inversePassWide (const float* re, const float* im, float* z, const float* cw, const float* sw,
                                                                 uint32_t M, uint32_t k, float h) noexcept
    {
        const __m256 halfOf = _mm256_set1_ps (h);
        // The mirrors of the bins in wideOrder from an ascending load of j .. j + 7.
        const __m256i mirrored = _mm256_setr_epi32 (7, 6, 3, 2, 5, 4, 1, 0);
        for (; k + wideBins <= M / 2; k += wideBins)
        {
            const uint32_t j = M - k - 7;
            // Ascending to wideOrder is a swap of the middle pairs.
            const __m256 rk = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_loadu_ps (re + k)), _MM_SHUFFLE (3, 1, 2, 0)));
            const __m256 ik = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_loadu_ps (im + k)), _MM_SHUFFLE (3, 1, 2, 0)));
            const __m256 rj = _mm256_permutevar8x32_ps (_mm256_loadu_ps (re + j), mirrored);
            const __m256 ij = _mm256_permutevar8x32_ps (_mm256_loadu_ps (im + j), mirrored);
            const __m256 er = _mm256_mul_ps (halfOf, _mm256_add_ps (rk, rj)), ei = _mm256_mul_ps (halfOf, _mm256_sub_ps (ik, ij));
            const __m256 dr = _mm256_mul_ps (halfOf, _mm256_sub_ps (rk, rj)), di = _mm256_mul_ps (halfOf, _mm256_add_ps (ik, ij));
            const __m256 ck = _mm256_loadu_ps (cw + k), sk = _mm256_loadu_ps (sw + k);
            const __m256 orr = _mm256_sub_ps (_mm256_mul_ps (dr, ck), _mm256_mul_ps (di, sk));
            const __m256 oi = _mm256_add_ps (_mm256_mul_ps (dr, sk), _mm256_mul_ps (di, ck));
            // In wideOrder the in-lane interleave gives bins k .. k + 3, then k + 4 .. k + 7.
            const __m256 zrk = _mm256_sub_ps (er, oi), zik = _mm256_add_ps (ei, orr);
            _mm256_storeu_ps (z + 2 * k, _mm256_unpacklo_ps (zrk, zik));
            _mm256_storeu_ps (z + 2 * k + 8, _mm256_unpackhi_ps (zrk, zik));
            // The mirrors interleave to pairs j + 3, 2 | 1, 0 and j + 7, 6 | 5, 4: reversed.
            const __m256 zrj = _mm256_add_ps (er, oi), zij = _mm256_sub_ps (orr, ei);
            _mm256_storeu_ps (z + 2 * j, _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_unpackhi_ps (zrj, zij)), _MM_SHUFFLE (0, 1, 2, 3))));
            _mm256_storeu_ps (z + 2 * j + 8, _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_unpacklo_ps (zrj, zij)), _MM_SHUFFLE (0, 1, 2, 3))));
        }
        return k;
    }

    // Sixteen bins at a time: the full-width permutes deinterleave and mirror in one step,
    // so the bins stay in ascending order and take the plain twiddles. The arithmetic
    // carries its rounding explicitly (to nearest, as everywhere else): the compiler does
    // not contract those into fused multiply-adds, which AVX-512 has.
  // GCC 12 takes the rounding intrinsics' unused pass-through operand for an
  // uninitialised read at -O2.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  #define CVN_HALF_FFT_512 __attribute__ ((target ("avx512f")))
    constexpr uint32_t widestBins = 16;
    constexpr int nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

    CVN_HALF_FFT_512 inline __m512 add16 (__m512 a, __m512 b) noexcept { return _mm512_add_round_ps (a, b, nearest); }
    CVN_HALF_FFT_512 inline __m512 sub16 (__m512 a, __m512 b) noexcept { return _mm512_sub_round_ps (a, b, nearest); }
    CVN_HALF_FFT_512 inline __m512 mul16 (__m512 a, __m512 b) noexcept { return _mm512_mul_round_ps (a, b, nearest); }

    bool hasAVX512() noexcept { return __builtin_cpu_supports ("avx512f"); }

    // Gives back the first bin left for the narrower passes (k - 1 a multiple of sixteen).
    CVN_HALF_FFT_512 uint32_t forwardPassWidest (const float* z, float* re, float* im, const float* c, const float* s, uint32_t M) noexcept
    {
        const __m512 halfOf = _mm512_set1_ps (0.5f);
        const __m512i evens = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i odds = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        const __m512i evensDown = _mm512_setr_epi32 (30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const __m512i oddsDown = _mm512_setr_epi32 (31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
        const __m512i down = _mm512_setr_epi32 (15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        uint32_t k = 1;
        for (; k + widestBins <= M / 2; k += widestBins)
        {
            const uint32_t j = M - k - 15;
            const __m512 lo = _mm512_loadu_ps (z + 2 * k), hi = _mm512_loadu_ps (z + 2 * k + 16);
            const __m512 rk = _mm512_permutex2var_ps (lo, evens, hi), ik = _mm512_permutex2var_ps (lo, odds, hi);
            // The mirrors j + 15 .. j, descending.
            const __m512 mlo = _mm512_loadu_ps (z + 2 * j), mhi = _mm512_loadu_ps (z + 2 * j + 16);
            const __m512 rj = _mm512_permutex2var_ps (mlo, evensDown, mhi), ij = _mm512_permutex2var_ps (mlo, oddsDown, mhi);
            const __m512 er = mul16 (halfOf, add16 (rk, rj)), ei = mul16 (halfOf, sub16 (ik, ij));
            const __m512 orr = mul16 (halfOf, add16 (ik, ij)), oi = mul16 (halfOf, sub16 (rj, rk));
            const __m512 ck = _mm512_loadu_ps (c + k), sk = _mm512_loadu_ps (s + k);
            const __m512 tr = add16 (mul16 (ck, orr), mul16 (sk, oi));
            const __m512 ti = sub16 (mul16 (ck, oi), mul16 (sk, orr));
            _mm512_storeu_ps (re + k, add16 (er, tr));
            _mm512_storeu_ps (im + k, add16 (ei, ti));
            _mm512_storeu_ps (re + j, _mm512_permutexvar_ps (down, sub16 (er, tr)));
            _mm512_storeu_ps (im + j, _mm512_permutexvar_ps (down, sub16 (ti, ei)));
        }
        return k;
    }

    CVN_HALF_FFT_512 uint32_t inversePassWidest (const float* re, const float* im, float* z, const float* c, const float* s, uint32_t M,
                                                 float h) noexcept
    {
        const __m512 halfOf = _mm512_set1_ps (h);
        const __m512i down = _mm512_setr_epi32 (15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        // Interleaving (real parts 0 .. 15, imaginary parts 16 .. 31): ascending bins, and
        // the mirrors, which come out descending.
        const __m512i lowPairs = _mm512_setr_epi32 (0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512i highPairs = _mm512_setr_epi32 (8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        const __m512i lowPairsDown = _mm512_setr_epi32 (15, 31, 14, 30, 13, 29, 12, 28, 11, 27, 10, 26, 9, 25, 8, 24);
        const __m512i highPairsDown = _mm512_setr_epi32 (7, 23, 6, 22, 5, 21, 4, 20, 3, 19, 2, 18, 1, 17, 0, 16);
        uint32_t k = 1;
        for (; k + widestBins <= M / 2; k += widestBins)
        {
            const uint32_t j = M - k - 15;
            const __m512 rk = _mm512_loadu_ps (re + k), ik = _mm512_loadu_ps (im + k);
            const __m512 rj = _mm512_permutexvar_ps (down, _mm512_loadu_ps (re + j)), ij = _mm512_permutexvar_ps (down, _mm512_loadu_ps (im + j));
            const __m512 er = mul16 (halfOf, add16 (rk, rj)), ei = mul16 (halfOf, sub16 (ik, ij));
            const __m512 dr = mul16 (halfOf, sub16 (rk, rj)), di = mul16 (halfOf, add16 (ik, ij));
            const __m512 ck = _mm512_loadu_ps (c + k), sk = _mm512_loadu_ps (s + k);
            const __m512 orr = sub16 (mul16 (dr, ck), mul16 (di, sk));
            const __m512 oi = add16 (mul16 (dr, sk), mul16 (di, ck));
            const __m512 zrk = sub16 (er, oi), zik = add16 (ei, orr);
            _mm512_storeu_ps (z + 2 * k, _mm512_permutex2var_ps (zrk, lowPairs, zik));
            _mm512_storeu_ps (z + 2 * k + 16, _mm512_permutex2var_ps (zrk, highPairs, zik));
            const __m512 zrj = add16 (er, oi), zij = sub16 (orr, ei);
            _mm512_storeu_ps (z + 2 * j, _mm512_permutex2var_ps (zrj, lowPairsDown, zij));
            _mm512_storeu_ps (z + 2 * j + 16, _mm512_permutex2var_ps (zrj, highPairsDown, zij));
        }
        return k;
    }
  #pragma GCC diagnostic pop
#endif
}

CVNHalfSizeRealFFT::CVNHalfSizeRealFFT (uint32_t n, uint32_t maxLanes)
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
#ifdef CVN_HALF_FFT_WIDE
    if (M / 2 >= 1 + wideBins && maxLanes >= 8 && hasAVX2())
        lanes = maxLanes >= 16 && hasAVX512() ? 16 : 8;
#else
    (void) maxLanes;
#endif
    if (lanes >= 8)
    {
        cosinesWide = CVNArray<float> (N / 4 + 1);
        sinesWide = CVNArray<float> (N / 4 + 1);
        for (uint32_t k = 1; k + wideBins <= M / 2; k += wideBins)
            for (uint32_t p = 0; p < wideBins; ++p)
            {
                cosinesWide[k + p] = cosines[k + wideOrder[p]];
                sinesWide[k + p] = sines[k + wideOrder[p]];
            }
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
    uint32_t k = 1;
#ifdef CVN_HALF_FFT_WIDE
    if (lanes == 16)
        k = forwardPassWidest (z, re, im, cosines.data(), sines.data(), M);
    if (lanes >= 8)
        k = forwardPassWide (z, re, im, cosinesWide.data(), sinesWide.data(), M, k);
#endif
    forwardPass (z, re, im, cosines.data(), sines.data(), M, k);
}

// Undone: E[k] = (X[k] + conj X[M - k]) / 2, O[k] = (X[k] - conj X[M - k]) / 2W^k and
// Z[k] = E[k] + i O[k]; the M-point inverse (times 1/M) gives the even samples in its real
// and the odd samples in its imaginary parts, which interleaved are the output.
// The 1/M comes first, in the halving, which spares the transform a pass over its output:
// M is a power of two, and scaling by a power of two commutes with every rounding of the
// passes and of the transform, so the output is the same (but for values below the normal
// range).
void CVNHalfSizeRealFFT::inverse (const float* re, const float* im, float* out) noexcept
{
    float* z = evenOdd.data();
    const float h = 0.5f / float (half->length);
    const float dc = re[0], nyquist = im[0];
    z[0] = h * (dc + nyquist);
    z[1] = h * (dc - nyquist);
    uint32_t k = 1;
#ifdef CVN_HALF_FFT_WIDE
    if (lanes == 16)
        k = inversePassWidest (re, im, z, cosines.data(), sines.data(), M, h);
    if (lanes >= 8)
        k = inversePassWide (re, im, z, cosinesWide.data(), sinesWide.data(), M, k, h);
#endif
    inversePass (re, im, z, cosines.data(), sines.data(), M, k, h);

    ippsFFTInv_CToC_32fc (complexValues (z), complexValues (out), half->plan, half->workBuffer);
}

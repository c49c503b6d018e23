#include "dsp/library/CVNVBConvPartition.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "platform/ipp/ippSignal.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    inline __m128 reversed (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }

    // 4096 bins: 32 KiB of accumulator, which the first-level cache still holds, while
    // each spectrum streams past in long runs the prefetchers follow (short runs from
    // many partitions in turn left most of the time waiting on memory).
    constexpr unsigned accumulationBand = 4096;

    /** p = a x b over the bins of a split packed real spectrum: a complex product per bin,
        except bin 0, whose DC (re) and Nyquist (im) values are real and multiply apart. */
    void multiplyPacked (const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                         float* pRe, float* pIm, unsigned bins) noexcept
    {
        const float dc = aRe[0] * bRe[0], nyquist = aIm[0] * bIm[0];
        const CVNSplitRecord<float> a { const_cast<float*> (aRe), const_cast<float*> (aIm) };
        const CVNSplitRecord<float> b { const_cast<float*> (bRe), const_cast<float*> (bIm) };
        const CVNSplitRecord<float> p { pRe, pIm };
        simdDispatcher->complexMultiplyFloat (&a, &b, &p, bins);
        pRe[0] = dc;
        pIm[0] = nyquist;
    }
}

CVNVBConvPartition::RealTransform::RealTransform (unsigned n)
    : N (n), M (n / 2), forwardHalf (std::max (1u, n / 2)), inverseHalf (std::max (1u, n / 2)),
      cosines (n / 4 + 1), sines (n / 4 + 1), work (n)
{
    const double step = 2.0 * 3.14159265358979323846 / double (N);
    for (unsigned k = 0; k <= N / 4; ++k)
    {
        cosines.data()[k] = float (std::cos (step * k));
        sines.data()[k] = float (std::sin (step * k));
    }
    if (N >= 4)
    {
        // Exact at a quarter turn, where the pair of bins the passes combine is one bin.
        cosines.data()[N / 4] = 0.0f;
        sines.data()[N / 4] = 1.0f;
    }
}

// With Z the M-point transform of z[n] = x[2n] + i x[2n + 1], the even and odd halves'
// spectra are E[k] = (Z[k] + conj Z[M - k]) / 2 and O[k] = (Z[k] - conj Z[M - k]) / 2i,
// and X[k] = E[k] + W^k O[k] with W = exp(-2 pi i / N); bins k and M - k come from the
// same pair, so each step finishes both in place.
void CVNVBConvPartition::RealTransform::forward (const float* in, float* re, float* im) noexcept
{
    float* zr = work.data();
    float* zi = work.data() + M;
    simdDispatcher->splitComplexFloat (in, zr, zi, M);
    forwardHalf (zr, zi, re, im);

    const float r0 = re[0], i0 = im[0];
    re[0] = r0 + i0; // DC
    im[0] = r0 - i0; // Nyquist
    const float* c = cosines.data();
    const float* s = sines.data();
    const __m128 half = _mm_set1_ps (0.5f);
    unsigned k = 1;
    // Four bins from the bottom and their four mirrors from the top per step, which
    // stay apart below the middle bin; the same operations as the scalar steps.
    for (; k + 4 <= M / 2; k += 4)
    {
        const unsigned j = M - k - 3;
        const __m128 rk = _mm_loadu_ps (re + k), ik = _mm_loadu_ps (im + k);
        const __m128 rj = reversed (_mm_loadu_ps (re + j)), ij = reversed (_mm_loadu_ps (im + j));
        const __m128 er = _mm_mul_ps (half, _mm_add_ps (rk, rj)), ei = _mm_mul_ps (half, _mm_sub_ps (ik, ij));
        const __m128 or_ = _mm_mul_ps (half, _mm_add_ps (ik, ij)), oi = _mm_mul_ps (half, _mm_sub_ps (rj, rk));
        const __m128 ck = _mm_loadu_ps (c + k), sk = _mm_loadu_ps (s + k);
        const __m128 p = _mm_add_ps (_mm_mul_ps (ck, or_), _mm_mul_ps (sk, oi));
        const __m128 q = _mm_sub_ps (_mm_mul_ps (ck, oi), _mm_mul_ps (sk, or_));
        _mm_storeu_ps (re + k, _mm_add_ps (er, p));
        _mm_storeu_ps (im + k, _mm_add_ps (ei, q));
        _mm_storeu_ps (re + j, reversed (_mm_sub_ps (er, p)));
        _mm_storeu_ps (im + j, reversed (_mm_sub_ps (q, ei)));
    }
    for (; k <= M / 2; ++k)
    {
        const unsigned j = M - k;
        const float er = 0.5f * (re[k] + re[j]), ei = 0.5f * (im[k] - im[j]);
        const float or_ = 0.5f * (im[k] + im[j]), oi = 0.5f * (re[j] - re[k]);
        const float p = c[k] * or_ + s[k] * oi;
        const float q = c[k] * oi - s[k] * or_;
        re[k] = er + p;
        im[k] = ei + q;
        re[j] = er - p;
        im[j] = q - ei;
    }
}

// The forward pass undone: E[k] = (X[k] + conj X[M - k]) / 2, O[k] = (X[k] - conj X[M - k]) / 2W^k,
// Z[k] = E[k] + i O[k]; the M-point inverse (times 1/M) then gives the even samples in its
// real and the odd samples in its imaginary parts.
void CVNVBConvPartition::RealTransform::inverse (float* re, float* im, float* out) noexcept
{
    const float dc = re[0], nyquist = im[0];
    re[0] = 0.5f * (dc + nyquist);
    im[0] = 0.5f * (dc - nyquist);
    const float* c = cosines.data();
    const float* s = sines.data();
    const __m128 half = _mm_set1_ps (0.5f);
    unsigned k = 1;
    for (; k + 4 <= M / 2; k += 4)
    {
        const unsigned j = M - k - 3;
        const __m128 rk = _mm_loadu_ps (re + k), ik = _mm_loadu_ps (im + k);
        const __m128 rj = reversed (_mm_loadu_ps (re + j)), ij = reversed (_mm_loadu_ps (im + j));
        const __m128 er = _mm_mul_ps (half, _mm_add_ps (rk, rj)), ei = _mm_mul_ps (half, _mm_sub_ps (ik, ij));
        const __m128 dr = _mm_mul_ps (half, _mm_sub_ps (rk, rj)), di = _mm_mul_ps (half, _mm_add_ps (ik, ij));
        const __m128 ck = _mm_loadu_ps (c + k), sk = _mm_loadu_ps (s + k);
        const __m128 or_ = _mm_sub_ps (_mm_mul_ps (dr, ck), _mm_mul_ps (di, sk));
        const __m128 oi = _mm_add_ps (_mm_mul_ps (dr, sk), _mm_mul_ps (di, ck));
        _mm_storeu_ps (re + k, _mm_sub_ps (er, oi));
        _mm_storeu_ps (im + k, _mm_add_ps (ei, or_));
        _mm_storeu_ps (re + j, reversed (_mm_add_ps (er, oi)));
        _mm_storeu_ps (im + j, reversed (_mm_sub_ps (or_, ei)));
    }
    for (; k <= M / 2; ++k)
    {
        const unsigned j = M - k;
        const float er = 0.5f * (re[k] + re[j]), ei = 0.5f * (im[k] - im[j]);
        const float dr = 0.5f * (re[k] - re[j]), di = 0.5f * (im[k] + im[j]);
        const float or_ = dr * c[k] - di * s[k];
        const float oi = dr * s[k] + di * c[k];
        re[k] = er - oi;
        im[k] = ei + or_;
        re[j] = er + oi;
        im[j] = or_ - ei;
    }

    float* zr = work.data();
    float* zi = work.data() + M;
    inverseHalf (re, im, zr, zi);
    ippsRealToCplx_32f (zr, zi, out, static_cast<int> (M));
}

CVNVBConvPartition::CVNVBConvPartition (unsigned fftSize)
    : N (fftSize), L (fftSize / 2),
      tail (L), inputStorageRe (L), inputStorageIm (L), ownProductRe (L), ownProductIm (L),
      kernelRe (L), kernelIm (L),
      transform (std::make_shared<RealTransform> (N)),
      inputScratch (N), outputScratch (N)
{
    inputRe = inputStorageRe.data();
    inputIm = inputStorageIm.data();
    productRe = ownProductRe.data();
    productIm = ownProductIm.data();
}

CVNVBConvPartition::CVNVBConvPartition (const CVNVBConvPartition& donor, bool sharing)
    : shares (sharing ? 1 : 0), N (donor.N), L (donor.L),
      tail (L), inputStorageRe (L), inputStorageIm (L),
      kernelRe (L), kernelIm (L),
      transform (sharing ? donor.transform : std::make_shared<RealTransform> (N)),
      inputScratch (donor.inputScratch), outputScratch (donor.outputScratch), zeroFrom (donor.zeroFrom)
{
    inputRe = inputStorageRe.data();
    inputIm = inputStorageIm.data();
    if (sharing)
    {
        productRe = donor.productRe;
        productIm = donor.productIm;
    }
    else
    {
        ownProductRe = CVNArray<float> (L);
        ownProductIm = CVNArray<float> (L);
        productRe = ownProductRe.data();
        productIm = ownProductIm.data();
    }
}

void CVNVBConvPartition::loadKernel (const float* segment, unsigned count) noexcept
{
    count = std::min (count, N);
    // The work input is borrowed for the padded segment and left all zeros.
    float* padded = inputScratch.data();
    simdDispatcher->clearFloat (padded, int (N));
    if (count > 0)
        std::memcpy (padded, segment, sizeof (float) * count);
    transform->forward (padded, kernelRe.data(), kernelIm.data());
    if (taps.size() == L)
        std::memcpy (taps.data(), padded, sizeof (float) * L);
    simdDispatcher->clearFloat (padded, int (N));
    zeroFrom = 0;
}

void CVNVBConvPartition::allowDirect()
{
    taps = CVNArray<float> (L);
    directWork = CVNArray<float> (2 * L);
}

void CVNVBConvPartition::processDirect (const float* src, float* dst, unsigned count) noexcept
{
    // y holds what the tail already carries for the next L samples, then silence; each
    // input sample adds its scaled kernel from its own position on.
    float* y = directWork.data();
    std::memcpy (y, tail.data(), sizeof (float) * L);
    simdDispatcher->clearFloat (y + L, int (count));
    const float* h = taps.data();
    for (unsigned j = 0; j < count; ++j)
        simdDispatcher->scaleAndAddFloat (h, src[j], y + j, y + j, int (L));
    if (count > 0)
        std::memcpy (dst, y, sizeof (float) * count);
    std::memcpy (tail.data(), y + count, sizeof (float) * L);
}

void CVNVBConvPartition::reset() noexcept
{
    simdDispatcher->clearFloat (tail.data(), int (L));
    simdDispatcher->clearFloat (inputStorageRe.data(), int (L));
    simdDispatcher->clearFloat (inputStorageIm.data(), int (L));
    if (shares == 0)
    {
        simdDispatcher->clearFloat (productRe, int (L));
        simdDispatcher->clearFloat (productIm, int (L));
    }
    simdDispatcher->clearFloat (inputScratch.data(), int (N));
    zeroFrom = 0;
}

void CVNVBConvPartition::takeInput (const float* src, unsigned count) noexcept
{
    float* in = inputScratch.data();
    if (count > 0)
        std::memcpy (in, src, sizeof (float) * count);
    // Everything past the block must be zero; only what an earlier, longer block left
    // behind needs clearing.
    if (count < zeroFrom)
        simdDispatcher->clearFloat (in + count, int (zeroFrom - count));
    zeroFrom = count;
    transform->forward (in, inputRe, inputIm);
}

void CVNVBConvPartition::overlapAdd (float* dst, unsigned count) noexcept
{
    float* y = outputScratch.data();
    float* t = tail.data();
    if (count == L)
    {
        simdDispatcher->addFloat (y, t, dst, int (L));
        std::memcpy (t, y + L, sizeof (float) * L);
    }
    else
    {
        simdDispatcher->addInPlaceFloat (t, y, int (L));
        if (count > 0)
            std::memcpy (dst, y, sizeof (float) * count);
        std::memcpy (t, y + count, sizeof (float) * L);
    }
}

void CVNVBConvPartition::process (const float* src, float* dst, unsigned count) noexcept
{
    count = std::min (count, L);
    if (taps.size() == L && count <= L / 16)
    {
        processDirect (src, dst, count);
        return;
    }
    takeInput (src, count);
    multiplyPacked (inputRe, inputIm, kernelRe.data(), kernelIm.data(), productRe, productIm, L);
    transform->inverse (productRe, productIm, outputScratch.data());
    overlapAdd (dst, count);
}

void CVNVBConvPartition::processWithAccumulator (const float* src, float* dst, unsigned count,
                                                 CVNVBConvPartition& accumulator) noexcept
{
    accumulateInto (src, count, accumulator);
    finishFromAccumulator (dst, count, accumulator);
}

void CVNVBConvPartition::accumulateInto (const float* src, unsigned count, CVNVBConvPartition& accumulator) noexcept
{
    takeInput (src, std::min (count, L));

    float* accRe = accumulator.productRe;
    float* accIm = accumulator.productIm;
    const float dc = accRe[0] + inputRe[0] * kernelRe[0];
    const float nyquist = accIm[0] + inputIm[0] * kernelIm[0];
    simdDispatcher->complexMultiplyAccumulateFloat (inputRe, inputIm, kernelRe.data(), kernelIm.data(), accRe, accIm, L);
    accRe[0] = dc;
    accIm[0] = nyquist;
}

void CVNVBConvPartition::finishFromAccumulator (float* dst, unsigned count, CVNVBConvPartition& accumulator) noexcept
{
    transform->inverse (accumulator.productRe, accumulator.productIm, outputScratch.data());
    overlapAdd (dst, std::min (count, L));
}

void CVNVBConvPartition::accumulateLongPartitions (const std::vector<std::unique_ptr<CVNVBConvPartition>>& partitions,
                                                   std::atomic<int>* progress, std::size_t count) noexcept
{
    count = std::min (count, partitions.size());
    if (count < 5)
        return;

    // One step along the delay line: each partition takes its lower neighbour's
    // spectrum, and partition 3 gets the storage of the oldest, which it overwrites
    // with the next input before anything reads it.
    float* const oldestRe = partitions[count - 1]->inputRe;
    float* const oldestIm = partitions[count - 1]->inputIm;
    for (std::size_t k = count - 1; k >= 4; --k)
    {
        partitions[k]->inputRe = partitions[k - 1]->inputRe;
        partitions[k]->inputIm = partitions[k - 1]->inputIm;
    }
    partitions[3]->inputRe = oldestRe;
    partitions[3]->inputIm = oldestIm;

    // Bin 0 carries two real values (DC, Nyquist): summed apart from the complex bins.
    float dc = 0.0f, nyquist = 0.0f;
    for (std::size_t k = count - 1; k >= 4; --k)
    {
        if (progress != nullptr)
            progress->store (int (k), std::memory_order_relaxed);
        const CVNVBConvPartition& p = *partitions[k];
        dc += p.inputRe[0] * p.kernelRe[0];
        nyquist += p.inputIm[0] * p.kernelIm[0];
    }

    // Every partition's products are summed one band of bins at a time, so the band of
    // the accumulator stays in the first-level cache while the spectra stream past it;
    // the first product of a band overwrites what the last period left there.
    CVNVBConvPartition& accumulator = *partitions[4];
    const unsigned L = accumulator.L;
    float* const accRe = accumulator.productRe;
    float* const accIm = accumulator.productIm;
    for (unsigned first = 0; first < L; first += accumulationBand)
    {
        const unsigned bins = std::min (accumulationBand, L - first);
        const CVNVBConvPartition& top = *partitions[count - 1];
        const CVNSplitRecord<float> a { top.inputRe + first, top.inputIm + first };
        const CVNSplitRecord<float> b { const_cast<float*> (top.kernelRe.data()) + first, const_cast<float*> (top.kernelIm.data()) + first };
        const CVNSplitRecord<float> product { accRe + first, accIm + first };
        simdDispatcher->complexMultiplyFloat (&a, &b, &product, bins);
        for (std::size_t k = count - 2; k >= 4; --k)
        {
            const CVNVBConvPartition& p = *partitions[k];
            simdDispatcher->complexMultiplyAccumulateFloat (p.inputRe + first, p.inputIm + first,
                                                            p.kernelRe.data() + first, p.kernelIm.data() + first,
                                                            accRe + first, accIm + first, bins);
        }
    }
    accRe[0] = dc;
    accIm[0] = nyquist;
}

void CVNVBConvPartition::processLongPartitions (const std::vector<std::unique_ptr<CVNVBConvPartition>>& partitions,
                                                float* out, std::atomic<int>* progress, std::size_t count) noexcept
{
    count = std::min (count, partitions.size());
    if (count < 5)
        return;

    accumulateLongPartitions (partitions, progress, count);

    CVNVBConvPartition& accumulator = *partitions[4];
    accumulator.transform->inverse (accumulator.productRe, accumulator.productIm, accumulator.outputScratch.data());
    accumulator.overlapAdd (out, accumulator.L);
}

#include "dsp/library/CVNFAMEQSTFT.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "platform/ipp/ippSignal.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{
    // Rough costs of a stage's transforms in products of one partition (measured on the
    // platform's transforms at 256 and 1024 points), so a block's share of a period's
    // work is a share of its time rather than of its job count.
    constexpr uint32_t forwardWeight = 7;
    constexpr uint32_t inverseWeight = 8;

    inline __m128 reversed (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }

    // acc += a x b on split spectra whose element 0 packs the real zero-frequency and
    // Nyquist values (re[0], im[0]): those two are multiplied as reals.
    void macPacked (const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                    float* accRe, float* accIm, uint32_t n) noexcept
    {
        const float p = aIm[0] * bIm[0];
        const float q = accIm[0] + p;
        simdDispatcher->complexMultiplyAccumulateFloat (aRe, aIm, bRe, bIm, accRe, accIm, n);
        accRe[0] += p;
        accIm[0] = q;
    }

    uint32_t partitionsOver (uint32_t from, uint32_t to, uint32_t size) noexcept
    {
        return to > from ? (to - from + size - 1) / size : 0u;
    }
}

//==============================================================================
CVNFAMEQSTFT::RealTransform::RealTransform (uint32_t n)
    : N (n), M (n / 2), forwardHalf (n / 2), inverseHalf (n / 2), cosines (n / 4 + 1), sines (n / 4 + 1), evenOdd (n)
{
    for (uint32_t k = 0; k <= N / 4; ++k)
    {
        const double a = 2.0 * std::numbers::pi * double (k) / double (N);
        cosines[k] = float (std::cos (a));
        sines[k] = float (std::sin (a));
    }
    // Exact at the quarter turn, where bins k and M - k are one bin.
    cosines[N / 4] = 0.0f;
    sines[N / 4] = 1.0f;
}

// With Z the M-point transform of z[n] = x[2n] + i x[2n + 1], the even and the odd
// samples' spectra are E[k] = (Z[k] + conj Z[M - k]) / 2 and O[k] = (Z[k] - conj Z[M - k]) / 2i,
// and X[k] = E[k] + W^k O[k], X[M - k] = conj (E[k] - W^k O[k]) with W = exp (-2 pi i / N).
void CVNFAMEQSTFT::RealTransform::forward (const float* x, uint32_t count, float* re, float* im) noexcept
{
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
void CVNFAMEQSTFT::RealTransform::inverse (float* re, float* im, float* out) noexcept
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

//==============================================================================
CVNFAMEQSTFT::Stage::Stage (uint32_t channels, uint32_t hopIn, uint32_t firstTap, uint32_t partitions)
    : C (channels), H (hopIn), N (2 * hopIn), first (firstTap), K (partitions), dueAtOnce (firstTap == hopIn),
      transform (2 * hopIn), kernelRe (partitions * hopIn), kernelIm (partitions * hopIn),
      frame (channels, hopIn), completed (channels, hopIn),
      accRe (channels, hopIn), accIm (channels, hopIn), overlap (channels, hopIn), blockOut (channels, hopIn),
      result (2 * hopIn), spectrumRe (hopIn), spectrumIm (hopIn),
      output (channels, firstTap + hopIn, false)
{
    for (uint32_t c = 0; c < C; ++c)
        history.push_back (std::make_unique<CVNCircularBuffer<float>> (2u, K * H, true));

    // Due at once: the products of the older frames (partitions 1 .. K - 1) ahead.
    // Otherwise: every transform, product and inverse of the frame before.
    jobCount = dueAtOnce ? C * (K - 1) : C * (K + 2);
    totalWeight = dueAtOnce ? jobCount : C * (forwardWeight + K + inverseWeight);
    reset();
}

void CVNFAMEQSTFT::Stage::setKernel (const float* taps, uint32_t count) noexcept
{
    for (uint32_t k = 0; k < K; ++k)
    {
        const uint32_t start = k * H;
        const uint32_t n = start < count ? std::min (H, count - start) : 0u;
        transform.forward (taps + (n > 0 ? start : 0u), n, kernelRe.data() + k * H, kernelIm.data() + k * H);
    }
}

void CVNFAMEQSTFT::Stage::reset() noexcept
{
    for (auto& h : history)
        h->reset();
    frame.clear (H);
    completed.clear (H);
    accRe.clear (H);
    accIm.clear (H);
    overlap.clear (H);
    output.reset();
    output.writeValue (0.0f, first);
    fill = 0;
    // Nothing is under way: the frames before the first are silent.
    nextJob = jobCount;
    doneWeight = totalWeight;
}

void CVNFAMEQSTFT::Stage::take (const CVNAudioBuffer<float>& in, uint32_t offset, uint32_t m) noexcept
{
    for (uint32_t c = 0; c < C; ++c)
        std::memcpy (frame.getChannel (c) + fill, in.getChannel (c) + offset, sizeof (float) * m);
    fill += m;
}

void CVNFAMEQSTFT::Stage::addOutput (CVNAudioBuffer<float>& out, uint32_t offset, uint32_t m) noexcept
{
    for (uint32_t c = 0; c < C; ++c)
        simdDispatcher->addInPlaceFloat (output.getReadPointer (c), out.getChannel (c) + offset, int (m));
    output.consume (m);
}

void CVNFAMEQSTFT::Stage::transformFrame (uint32_t c, const float* samples) noexcept
{
    transform.forward (samples, H, spectrumRe.data(), spectrumIm.data());
    const float* spectrum[2] = { spectrumRe.data(), spectrumIm.data() };
    history[c]->write (spectrum, H);
}

void CVNFAMEQSTFT::Stage::multiplyAccumulate (uint32_t c, uint32_t slot, uint32_t partition) noexcept
{
    const auto& h = *history[c];
    macPacked (h.getReadPointer (0) + slot * H, h.getReadPointer (1) + slot * H, kernelRe.data() + partition * H,
               kernelIm.data() + partition * H, accRe.getChannel (c), accIm.getChannel (c), H);
}

void CVNFAMEQSTFT::Stage::inverseToBlock (uint32_t c) noexcept
{
    // The accumulator is used up here; startJobs clears it for the next result.
    transform.inverse (accRe.getChannel (c), accIm.getChannel (c), result.data());
    simdDispatcher->addFloat (result.data(), overlap.getChannel (c), blockOut.getChannel (c), int (H));
    std::memcpy (overlap.getChannel (c), result.data() + H, sizeof (float) * H);
}

uint32_t CVNFAMEQSTFT::Stage::jobWeight (uint32_t job) const noexcept
{
    if (dueAtOnce)
        return 1;
    return job < C ? forwardWeight : (job < C * (K + 1) ? 1u : inverseWeight);
}

void CVNFAMEQSTFT::Stage::runJob (uint32_t job) noexcept
{
    if (dueAtOnce)
    {
        // Result r's partition k >= 1 takes frame r - k; the newest stored is r - 1.
        const uint32_t k = 1 + job / C, c = job % C;
        multiplyAccumulate (c, K - k, k);
        return;
    }

    // The frame just completed (g) is transformed, then result g = sum over k of frame
    // g - k times partition k is formed and inverted.
    if (job < C)
    {
        transformFrame (job, completed.getChannel (job));
        return;
    }
    if (job < C * (K + 1))
    {
        const uint32_t k = (job - C) / C, c = (job - C) % C;
        multiplyAccumulate (c, K - 1 - k, k);
        return;
    }
    const uint32_t c = job - C * (K + 1);
    inverseToBlock (c);
    if (c + 1 == C)
        output.write (blockOut.getChannels(), H);
}

void CVNFAMEQSTFT::Stage::runUntil (uint32_t weight) noexcept
{
    while (nextJob < jobCount && doneWeight < weight)
    {
        runJob (nextJob);
        doneWeight += jobWeight (nextJob);
        ++nextJob;
    }
}

void CVNFAMEQSTFT::Stage::startJobs() noexcept
{
    accRe.clear (H);
    accIm.clear (H);
    nextJob = 0;
    doneWeight = 0;
}

void CVNFAMEQSTFT::Stage::completeNewestFrame() noexcept
{
    for (uint32_t c = 0; c < C; ++c)
    {
        transformFrame (c, frame.getChannel (c));
        multiplyAccumulate (c, K - 1, 0);
        inverseToBlock (c);
    }
    output.write (blockOut.getChannels(), H);
}

bool CVNFAMEQSTFT::Stage::advance (bool waitOnce) noexcept
{
    if (fill < H)
    {
        if (waitOnce)
            return false;
        // The period's work is finished a little before its end, so it does not pile onto
        // the block that completes the frame (and, for the short stage, is due at once).
        const uint32_t finishBy = dueAtOnce ? H - H / 4 : H - H / 8;
        const uint64_t target = (uint64_t (totalWeight) * std::min (fill, finishBy) + finishBy - 1) / finishBy;
        runUntil (uint32_t (target));
        return false;
    }

    runUntil (totalWeight);
    fill = 0;
    if (dueAtOnce)
        completeNewestFrame();
    else
        completed.copyFrom (frame, H);
    startJobs();
    return true;
}

//==============================================================================
CVNFAMEQSTFT::CVNFAMEQSTFT (uint32_t channels, uint32_t kernelLength)
    : C (channels), L (std::max (1u, kernelLength)),
      head (channels, hop, std::min (L, hop)), headKernel (std::min (L, hop))
{
    if (const uint32_t k = partitionsOver (hop, std::min (L, longStart), hop); k > 0)
        shortStage = std::make_unique<Stage> (C, hop, hop, k);
    if (const uint32_t k = partitionsOver (longStart, L, longHop); k > 0)
        longStage = std::make_unique<Stage> (C, longHop, longStart, k);
}

uint32_t CVNFAMEQSTFT::getNumShortPartitions() const noexcept
{
    return shortStage != nullptr ? shortStage->K : 0u;
}

uint32_t CVNFAMEQSTFT::getNumLongPartitions() const noexcept
{
    return longStage != nullptr ? longStage->K : 0u;
}

void CVNFAMEQSTFT::install (const float* taps) noexcept
{
    passThrough = false;

    headKernel.setCoefficients (taps);
    head.setKernel (headKernel);
    if (shortStage != nullptr)
        shortStage->setKernel (taps + hop, std::min (L, longStart) - hop);
    if (longStage != nullptr)
        longStage->setKernel (taps + longStart, L - longStart);
}

void CVNFAMEQSTFT::reset() noexcept
{
    head.clear();
    if (shortStage != nullptr)
        shortStage->reset();
    if (longStage != nullptr)
        longStage->reset();
    phase = 0;
}

void CVNFAMEQSTFT::processPiece (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t o, uint32_t m) noexcept
{
    // The stages keep their copy of the input before out (maybe in) is written.
    for (auto* stage : { shortStage.get(), longStage.get() })
        if (stage != nullptr)
            stage->take (in, o, m);

    for (uint32_t c = 0; c < C; ++c)
        head.processChannel (in.getChannel (c) + o, out.getChannel (c) + o, c, m);

    // A short piece that completes a short frame already carries that frame's transforms:
    // the long partitions' slice waits for the next piece.
    bool shortFrameDone = false;
    if (shortStage != nullptr)
    {
        shortStage->addOutput (out, o, m);
        shortFrameDone = shortStage->advance();
    }
    if (longStage != nullptr)
    {
        longStage->addOutput (out, o, m);
        longStage->advance (shortFrameDone && m < hop);
    }
    phase = (phase + m) % longHop;
}

void CVNFAMEQSTFT::process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t n) noexcept
{
    if (passThrough)
    {
        if (&in != &out)
            for (uint32_t c = 0; c < C; ++c)
                std::memmove (out.getChannel (c), in.getChannel (c), sizeof (float) * n);
        return;
    }

    // Pieces end on the short hop's boundaries (so on the long hop's too).
    for (uint32_t o = 0; o < n;)
    {
        const uint32_t m = std::min (n - o, hop - phase % hop);
        processPiece (in, out, o, m);
        o += m;
    }
}

#include "dsp/library/CVNFAMEQSTFT.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The longest piece the direct form alone takes at once.
    constexpr uint32_t directPiece = 1024;

    // Rough costs of a stage's transforms in products of one partition (measured on the
    // platform's transforms at 256 and 1024 points), so a block's share of a period's
    // work is a share of its time rather than of its job count.
    constexpr uint32_t forwardWeight = 7;
    constexpr uint32_t inverseWeight = 8;

    void complexMacPair (const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* xRe, const float* xIm,
                         float* accARe, float* accAIm, float* accBRe, float* accBIm, uint32_t n) noexcept
    {
        simdDispatcher->complexMultiplyAccumulatePairFloat (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, n);
    }

    void complexMacPair (const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* xRe, const double* xIm,
                         double* accARe, double* accAIm, double* accBRe, double* accBIm, uint32_t n) noexcept
    {
        simdDispatcher->complexMultiplyAccumulatePairDouble (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, n);
    }

    template <typename T>
    uint32_t samplesPerVector() noexcept
    {
        return uint32_t (std::is_same_v<T, float> ? simdDispatcher->getFloatsPerVector() : simdDispatcher->getDoublesPerVector());
    }

    // acc += a x b on split spectra whose element 0 packs the real zero-frequency and
    // Nyquist values (re[0], im[0]): those two are multiplied as reals, formed apart from
    // the kernel's complex product.
    template <typename T>
    void macPacked (const T* aRe, const T* aIm, const T* bRe, const T* bIm,
                    T* accRe, T* accIm, uint32_t n) noexcept
    {
        const T dc = accRe[0] + aRe[0] * bRe[0], nyquist = accIm[0] + aIm[0] * bIm[0];
        vCVN_vComplexMacSum (aRe, aIm, bRe, bIm, accRe, accIm, n, false);
        accRe[0] = dc;
        accIm[0] = nyquist;
    }

    // accA += x a and accB += x b in one pass over x, element 0 as in macPacked: the same
    // values as two calls of it.
    template <typename T>
    void macPackedPair (const T* xRe, const T* xIm, const T* aRe, const T* aIm, const T* bRe,
                        const T* bIm, T* accARe, T* accAIm, T* accBRe, T* accBIm, uint32_t n) noexcept
    {
        const T dcA = accARe[0] + xRe[0] * aRe[0], nyquistA = accAIm[0] + xIm[0] * aIm[0];
        const T dcB = accBRe[0] + xRe[0] * bRe[0], nyquistB = accBIm[0] + xIm[0] * bIm[0];
        complexMacPair (aRe, aIm, bRe, bIm, xRe, xIm, accARe, accAIm, accBRe, accBIm, n);
        accARe[0] = dcA;
        accAIm[0] = nyquistA;
        accBRe[0] = dcB;
        accBIm[0] = nyquistB;
    }

    uint32_t partitionsOver (uint32_t from, uint32_t to, uint32_t size) noexcept
    {
        return to > from ? (to - from + size - 1) / size : 0u;
    }

    // The spectra of count taps cut into parts partitions of hop taps; those past the
    // taps hold the transform of silence.
    template <typename Transform, typename T>
    void transformPartitions (Transform& transform, const T* taps, uint32_t count, uint32_t parts, uint32_t hop,
                              T* re, T* im) noexcept
    {
        for (uint32_t k = 0; k < parts; ++k)
        {
            const uint32_t start = k * hop;
            const uint32_t n = start < count ? std::min (hop, count - start) : 0u;
            transform.forward (taps + (n > 0 ? start : 0u), n, re + k * hop, im + k * hop);
        }
    }
}

//==============================================================================
template <typename T>
CVNFAMEQSTFT<T>::Front::Front (uint32_t channels, uint32_t partitions)
    : C (channels), P (partitions), jobCount (channels * (partitions - 2)), transform (fftSize),
      kernelRe (partitions * hop), kernelIm (partitions * hop), headReversed (hop),
      spectraRe (channels, (partitions - 1) * hop), spectraIm (channels, (partitions - 1) * hop),
      frame (channels, 3 * hop),
      accRe { CVNAudioBuffer<T> (channels, hop), CVNAudioBuffer<T> (channels, hop) },
      accIm { CVNAudioBuffer<T> (channels, hop), CVNAudioBuffer<T> (channels, hop) },
      due (channels, hop), overlap (channels, hop), result (fftSize)
{
    reset();
}

template <typename T>
void CVNFAMEQSTFT<T>::Front::setKernel (const T* taps, uint32_t count) noexcept
{
    transformPartitions (transform, taps, count, P, hop, kernelRe.data(), kernelIm.data());
    for (uint32_t u = 0; u < hop; ++u)
        headReversed[u] = u < count ? taps[u] : T (0);
    std::reverse (headReversed.data(), headReversed.data() + hop);
}

template <typename T>
void CVNFAMEQSTFT<T>::Front::reset() noexcept
{
    spectraRe.clear ((P - 1) * hop);
    spectraIm.clear ((P - 1) * hop);
    oldest = 0;
    frame.clear (3 * hop);
    for (uint32_t a = 0; a < 2; ++a)
    {
        accRe[a].clear (hop);
        accIm[a].clear (hop);
    }
    overlap.clear (hop);
    due.clear (hop);
    fill = 0;
    current = 0;
    // Nothing is under way: the frames before the first are silent.
    nextJob = jobCount;
}

template <typename T>
void CVNFAMEQSTFT<T>::Front::runUntil (uint32_t count) noexcept
{
    // Job j: partition k = 2 + j / C of channel j % C times frame g + 1 - k, for the result
    // of frame g + 1 while frame g arrives (the newest stored spectrum is frame g - 1).
    // Channels go in pairs through one pass over the partition (an odd channel's job
    // is done with its pair's).
    for (; nextJob < std::min (count, jobCount); ++nextJob)
    {
        const uint32_t k = 2 + nextJob / C, c = nextJob % C;
        if (c % 2 != 0)
            continue;
        const uint32_t at = spectrumAt (P - k);
        const T* hRe = kernelRe.data() + k * hop;
        const T* hIm = kernelIm.data() + k * hop;
        auto& re = accRe[current];
        auto& im = accIm[current];
        if (c + 1 < C)
            macPackedPair (hRe, hIm, spectraRe.getChannel (c) + at, spectraIm.getChannel (c) + at,
                           spectraRe.getChannel (c + 1) + at, spectraIm.getChannel (c + 1) + at, re.getChannel (c),
                           im.getChannel (c), re.getChannel (c + 1), im.getChannel (c + 1), hop);
        else
            macPacked (spectraRe.getChannel (c) + at, spectraIm.getChannel (c) + at, hRe, hIm, re.getChannel (c),
                       im.getChannel (c), hop);
    }
}

template <typename T>
uint32_t CVNFAMEQSTFT<T>::Front::spectrumAt (uint32_t slot) const noexcept
{
    return (oldest + slot) % (P - 1) * hop;
}

template <typename T>
void CVNFAMEQSTFT<T>::Front::invertInto (T* re, T* im) noexcept
{
    transform.inverse (re, im, result.data());
    // The accumulator is used up: ready for the next result.
    std::memset (re, 0, sizeof (T) * hop);
    std::memset (im, 0, sizeof (T) * hop);
}

template <typename T>
void CVNFAMEQSTFT<T>::Front::directPart (uint32_t c, uint32_t start, uint32_t m, T* dst) noexcept
{
    // Samples start .. start + m - 1 of the frame through taps 0 .. start + m - 1 (the
    // frame's own samples alone: the 128 zeros before it stand for the previous frame,
    // whose share is in the overlap), the tap count rounded up to whole vectors.
    const uint32_t width = samplesPerVector<T>();
    const uint32_t taps = std::min (hop, (start + m + width - 1) / width * width);
    const T* x = frame.getChannel (c) + hop + start - (taps - 1);
    const T* h = headReversed.data() + hop - taps;
    if (m < 16)
    {
        for (uint32_t i = 0; i < m; ++i)
            vCVN_vDotProduct (x + i, h, dst + i, taps);
        return;
    }
    vCVN_vConvolve (x, h, 1, dst, m, taps);
}

template <typename T>
bool CVNFAMEQSTFT<T>::Front::process (const CVNAudioBuffer<T>& in, CVNAudioBuffer<T>& out, uint32_t o, uint32_t m) noexcept
{
    const uint32_t s = fill;
    for (uint32_t c = 0; c < C; ++c)
        std::memcpy (frame.getChannel (c) + hop + s, in.getChannel (c) + o, sizeof (T) * m);
    fill += m;

    if (s == 0 && fill < hop)
    {
        // A frame arriving in parts: the result summed for it is due from its first sample.
        for (uint32_t c = 0; c < C; ++c)
        {
            invertInto (accRe[current].getChannel (c), accIm[current].getChannel (c));
            vCVN_vAdd (result.data(), overlap.getChannel (c), due.getChannel (c), hop);
            std::memcpy (overlap.getChannel (c), result.data() + hop, sizeof (T) * hop);
        }
        nextJob = 0;
    }

    if (fill < hop)
    {
        for (uint32_t c = 0; c < C; ++c)
        {
            T* y = out.getChannel (c) + o;
            directPart (c, s, m, y);
            vCVN_vAddInPlace (due.getChannel (c) + s, y, m);
        }
        // The next result's older products are finished a little before the frame's end,
        // so they do not pile onto the piece that completes it.
        constexpr uint32_t finishBy = hop - hop / 4;
        runUntil (uint32_t ((uint64_t (jobCount) * std::min (fill, finishBy) + finishBy - 1) / finishBy));
        return false;
    }

    const bool whole = s == 0;
    if (! whole)
        runUntil (jobCount);
    const uint32_t next = 1 - current;
    // The frame's spectrum takes the oldest's place, which no product for the next
    // result reads: the slots stay as they are until the next result's products are done.
    const uint32_t at = oldest * hop;
    for (uint32_t c = 0; c < C; ++c)
    {
        T* re = spectraRe.getChannel (c) + at;
        T* im = spectraIm.getChannel (c) + at;
        transform.forward (frame.getChannel (c) + hop, re, im);
        const uint32_t own = whole ? current : next, following = whole ? next : current;
        // Partition 0 for this frame (whole: into the result summed for it), partition 1
        // for the next frame's result.
        macPackedPair (re, im, kernelRe.data(), kernelIm.data(), kernelRe.data() + hop, kernelIm.data() + hop,
                       accRe[own].getChannel (c), accIm[own].getChannel (c), accRe[following].getChannel (c),
                       accIm[following].getChannel (c), hop);
        invertInto (accRe[own].getChannel (c), accIm[own].getChannel (c));
        T* y = out.getChannel (c) + o;
        if (whole)
        {
            vCVN_vAdd (result.data(), overlap.getChannel (c), y, hop);
            std::memcpy (overlap.getChannel (c), result.data() + hop, sizeof (T) * hop);
        }
        else
        {
            vCVN_vAdd (result.data() + s, due.getChannel (c) + s, y, m);
            vCVN_vAddInPlace (result.data() + hop, overlap.getChannel (c), hop);
        }
    }
    if (whole)
    {
        // The next result: partition 1 is in the other accumulator; the older frames'
        // products follow at once (this frame had no other piece to share them).
        current = next;
        nextJob = 0;
        runUntil (jobCount);
    }

    oldest = (oldest + 1) % (P - 1);
    fill = 0;
    return true;
}

//==============================================================================
template <typename T>
CVNFAMEQSTFT<T>::Stage::Stage (uint32_t channels, uint32_t hopIn, uint32_t partitions)
    : C (channels), H (hopIn), N (2 * hopIn), first (2 * hopIn), K (partitions),
      transform (2 * hopIn), kernelRe (partitions * hopIn), kernelIm (partitions * hopIn),
      frame (channels, hopIn), completed (channels, hopIn),
      accRe (channels, hopIn), accIm (channels, hopIn), overlap (channels, hopIn), blockOut (channels, hopIn),
      result (2 * hopIn), spectrumRe (hopIn), spectrumIm (hopIn),
      output (channels, 3 * hopIn, false)
{
    for (uint32_t c = 0; c < C; ++c)
        history.push_back (std::make_unique<CVNCircularBuffer<T>> (2u, K * H, true));

    // Every transform, product and inverse of the frame before.
    jobCount = C * (K + 2);
    totalWeight = C * (forwardWeight + K + inverseWeight);
    reset();
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::setKernel (const T* taps, uint32_t count) noexcept
{
    transformPartitions (transform, taps, count, K, H, kernelRe.data(), kernelIm.data());
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::reset() noexcept
{
    for (auto& h : history)
        h->reset();
    frame.clear (H);
    completed.clear (H);
    accRe.clear (H);
    accIm.clear (H);
    overlap.clear (H);
    output.reset();
    output.writeValue (T (0), first);
    fill = 0;
    // Nothing is under way: the frames before the first are silent.
    nextJob = jobCount;
    doneWeight = totalWeight;
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::take (const CVNAudioBuffer<T>& in, uint32_t offset, uint32_t m) noexcept
{
    for (uint32_t c = 0; c < C; ++c)
        std::memcpy (frame.getChannel (c) + fill, in.getChannel (c) + offset, sizeof (T) * m);
    fill += m;
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::addOutput (CVNAudioBuffer<T>& out, uint32_t offset, uint32_t m) noexcept
{
    for (uint32_t c = 0; c < C; ++c)
        vCVN_vAddInPlace (output.getReadPointer (c), out.getChannel (c) + offset, m);
    output.consume (m);
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::transformFrame (uint32_t c, const T* samples) noexcept
{
    transform.forward (samples, H, spectrumRe.data(), spectrumIm.data());
    const T* spectrum[2] = { spectrumRe.data(), spectrumIm.data() };
    history[c]->write (spectrum, H);
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::multiplyAccumulate (uint32_t c, uint32_t slot, uint32_t partition) noexcept
{
    const T* hRe = kernelRe.data() + partition * H;
    const T* hIm = kernelIm.data() + partition * H;
    const auto& a = *history[c];
    if (c + 1 < C)
    {
        const auto& b = *history[c + 1];
        macPackedPair (hRe, hIm, a.getReadPointer (0) + slot * H, a.getReadPointer (1) + slot * H,
                       b.getReadPointer (0) + slot * H, b.getReadPointer (1) + slot * H, accRe.getChannel (c),
                       accIm.getChannel (c), accRe.getChannel (c + 1), accIm.getChannel (c + 1), H);
    }
    else
        macPacked (a.getReadPointer (0) + slot * H, a.getReadPointer (1) + slot * H, hRe, hIm, accRe.getChannel (c),
                   accIm.getChannel (c), H);
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::inverseToBlock (uint32_t c) noexcept
{
    // The accumulator is used up here; startJobs clears it for the next result.
    transform.inverse (accRe.getChannel (c), accIm.getChannel (c), result.data());
    vCVN_vAdd (result.data(), overlap.getChannel (c), blockOut.getChannel (c), H);
    std::memcpy (overlap.getChannel (c), result.data() + H, sizeof (T) * H);
}

template <typename T>
uint32_t CVNFAMEQSTFT<T>::Stage::jobWeight (uint32_t job) const noexcept
{
    return job < C ? forwardWeight : (job < C * (K + 1) ? 1u : inverseWeight);
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::runJob (uint32_t job) noexcept
{
    // The frame just completed (g) is transformed, then result g = sum over k of frame
    // g - k times partition k is formed and inverted.
    if (job < C)
    {
        transformFrame (job, completed.getChannel (job));
        return;
    }
    if (job < C * (K + 1))
    {
        // Channels in pairs through one pass over the partition (an odd channel's job is
        // done with its pair's).
        const uint32_t k = (job - C) / C, c = (job - C) % C;
        if (c % 2 == 0)
            multiplyAccumulate (c, K - 1 - k, k);
        return;
    }
    const uint32_t c = job - C * (K + 1);
    inverseToBlock (c);
    if (c + 1 == C)
        output.write (blockOut.getChannels(), H);
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::runUntil (uint32_t weight) noexcept
{
    while (nextJob < jobCount && doneWeight < weight)
    {
        runJob (nextJob);
        doneWeight += jobWeight (nextJob);
        ++nextJob;
    }
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::startJobs() noexcept
{
    accRe.clear (H);
    accIm.clear (H);
    nextJob = 0;
    doneWeight = 0;
}

template <typename T>
void CVNFAMEQSTFT<T>::Stage::advance (bool waitOnce) noexcept
{
    if (fill < H)
    {
        if (waitOnce)
            return;
        // The period's work is finished a little before its end, so it does not pile onto
        // the block that completes the frame.
        const uint32_t finishBy = H - H / 8;
        const uint64_t target = (uint64_t (totalWeight) * std::min (fill, finishBy) + finishBy - 1) / finishBy;
        runUntil (uint32_t (target));
        return;
    }

    runUntil (totalWeight);
    fill = 0;
    completed.copyFrom (frame, H);
    startJobs();
}

//==============================================================================
template <typename T>
CVNFAMEQSTFT<T>::CVNFAMEQSTFT (uint32_t channels, uint32_t kernelLength)
    : C (channels), L (std::max (1u, kernelLength)),
      head (channels, L > directLimit ? hop : directPiece, std::min (L, directLimit)), headKernel (std::min (L, directLimit))
{
    if (L > directLimit)
        front = std::make_unique<Front> (C, partitionsOver (0, std::min (L, longStart), hop));
    if (const uint32_t k = partitionsOver (longStart, L, longHop); k > 0)
        longStage = std::make_unique<Stage> (C, longHop, k);
}

template <typename T>
uint32_t CVNFAMEQSTFT<T>::getNumShortPartitions() const noexcept
{
    return front != nullptr ? front->P - 1 : 0u;
}

template <typename T>
uint32_t CVNFAMEQSTFT<T>::getNumLongPartitions() const noexcept
{
    return longStage != nullptr ? longStage->K : 0u;
}

template <typename T>
void CVNFAMEQSTFT<T>::install (const T* taps) noexcept
{
    passThrough = false;

    if (front != nullptr)
        front->setKernel (taps, std::min (L, longStart));
    else
    {
        headKernel.setTaps (taps);
        head.setKernel (headKernel);
    }
    if (longStage != nullptr)
        longStage->setKernel (taps + longStart, L - longStart);
}

template <typename T>
void CVNFAMEQSTFT<T>::reset() noexcept
{
    head.clear();
    if (front != nullptr)
        front->reset();
    if (longStage != nullptr)
        longStage->reset();
    phase = 0;
}

template <typename T>
void CVNFAMEQSTFT<T>::processPiece (const CVNAudioBuffer<T>& in, CVNAudioBuffer<T>& out, uint32_t o, uint32_t m) noexcept
{
    // The long stage keeps its copy of the input before out (maybe in) is written.
    if (longStage != nullptr)
        longStage->take (in, o, m);

    bool frameDone = false;
    if (front != nullptr)
        frameDone = front->process (in, out, o, m);
    else
        for (uint32_t c = 0; c < C; ++c)
            head.processChannel (in.getChannel (c) + o, out.getChannel (c) + o, c, m);

    // A short piece that completes a short frame already carries that frame's transforms:
    // the long partitions' slice waits for the next piece.
    if (longStage != nullptr)
    {
        longStage->addOutput (out, o, m);
        longStage->advance (frameDone && m < hop);
    }
    phase = (phase + m) % longHop;
}

template <typename T>
void CVNFAMEQSTFT<T>::process (const CVNAudioBuffer<T>& in, CVNAudioBuffer<T>& out, uint32_t n) noexcept
{
    if (passThrough)
    {
        if (&in != &out)
            for (uint32_t c = 0; c < C; ++c)
                std::memmove (out.getChannel (c), in.getChannel (c), sizeof (T) * n);
        return;
    }

    if (front == nullptr)
    {
        // The direct form alone: no frames to keep to.
        for (uint32_t o = 0; o < n;)
        {
            const uint32_t m = std::min (n - o, directPiece);
            for (uint32_t c = 0; c < C; ++c)
                head.processChannel (in.getChannel (c) + o, out.getChannel (c) + o, c, m);
            o += m;
        }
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
template class CVNFAMEQSTFT<float>;
template class CVNFAMEQSTFT<double>;

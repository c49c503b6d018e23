#include "dsp/library/CVNFAMEQSTFT.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Rough costs of a stage's transforms in products of one partition (measured on the
    // platform's transforms at 256 and 1024 points), so a block's share of a period's
    // work is a share of its time rather than of its job count.
    constexpr uint32_t forwardWeight = 7;
    constexpr uint32_t inverseWeight = 8;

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

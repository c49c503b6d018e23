#include "dsp/library/CVNVBConvPartition.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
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

    /** accA += a x h and accB += b x h over bins in one pass over h. The pair kernel's
        vector part gives what two single accumulations give; its scalar tail orders the
        products differently, so bins past the largest vector width take the single one. */
    void multiplyAccumulateTwo (const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                                const float* hRe, const float* hIm, float* accARe, float* accAIm,
                                float* accBRe, float* accBIm, unsigned bins) noexcept
    {
        const unsigned paired = bins - bins % 16;
        if (paired > 0)
            simdDispatcher->complexMultiplyAccumulatePairFloat (aRe, aIm, bRe, bIm, hRe, hIm, accARe, accAIm, accBRe, accBIm, paired);
        if (paired < bins)
        {
            const unsigned rest = bins - paired;
            simdDispatcher->complexMultiplyAccumulateFloat (aRe + paired, aIm + paired, hRe + paired, hIm + paired,
                                                            accARe + paired, accAIm + paired, rest);
            simdDispatcher->complexMultiplyAccumulateFloat (bRe + paired, bIm + paired, hRe + paired, hIm + paired,
                                                            accBRe + paired, accBIm + paired, rest);
        }
    }

    CVNSplitRecord<float> record (const float* re, const float* im, unsigned offset) noexcept
    {
        return { const_cast<float*> (re) + offset, const_cast<float*> (im) + offset };
    }
}

CVNVBConvPartition::CVNVBConvPartition (unsigned fftSize)
    : N (fftSize), L (fftSize / 2),
      tail (L), inputStorageRe (L), inputStorageIm (L), ownProductRe (L), ownProductIm (L),
      kernelRe (L), kernelIm (L),
      transform (std::make_shared<CVNHalfSizeRealFFT> (N)),
      inputScratch (N), outputScratch (N)
{
    inputRe = inputStorageRe.data();
    inputIm = inputStorageIm.data();
    productRe = ownProductRe.data();
    productIm = ownProductIm.data();
    aheadStorageRe = CVNArray<float> (L);
    aheadStorageIm = CVNArray<float> (L);
    aheadRe = aheadStorageRe.data();
    aheadIm = aheadStorageIm.data();
}

CVNVBConvPartition::CVNVBConvPartition (const CVNVBConvPartition& donor, bool sharing)
    : shares (sharing ? 1 : 0), N (donor.N), L (donor.L),
      tail (L), inputStorageRe (L), inputStorageIm (L),
      kernelRe (L), kernelIm (L),
      transform (sharing ? donor.transform : std::make_shared<CVNHalfSizeRealFFT> (N)),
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
        aheadStorageRe = CVNArray<float> (L);
        aheadStorageIm = CVNArray<float> (L);
        aheadRe = aheadStorageRe.data();
        aheadIm = aheadStorageIm.data();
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
        simdDispatcher->clearFloat (aheadRe, int (L));
        simdDispatcher->clearFloat (aheadIm, int (L));
        aheadDc = aheadNyquist = 0.0f;
        aheadReady = false;
    }
    simdDispatcher->clearFloat (inputScratch.data(), int (N));
    zeroFrom = 0;
}

void CVNVBConvPartition::clearInput() noexcept
{
    simdDispatcher->clearFloat (inputRe, int (L));
    simdDispatcher->clearFloat (inputIm, int (L));
}

void CVNVBConvPartition::clearProduct() noexcept
{
    simdDispatcher->clearFloat (productRe, int (L));
    simdDispatcher->clearFloat (productIm, int (L));
    // The sum ahead is written whole before it is read again.
    aheadDc = aheadNyquist = 0.0f;
    aheadReady = false;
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

    CVNVBConvPartition& accumulator = *partitions[4];
    const unsigned L = accumulator.L;
    if (accumulator.aheadReady)
    {
        // Partitions 5 up were summed one step ago with the spectra they hold now: only
        // partition 4's product, the last term, is missing.
        if (progress != nullptr)
            progress->store (4, std::memory_order_relaxed);
        std::swap (accumulator.productRe, accumulator.aheadRe);
        std::swap (accumulator.productIm, accumulator.aheadIm);
        const float dc = accumulator.aheadDc + accumulator.inputRe[0] * accumulator.kernelRe[0];
        const float nyquist = accumulator.aheadNyquist + accumulator.inputIm[0] * accumulator.kernelIm[0];
        simdDispatcher->complexMultiplyAccumulateFloat (accumulator.inputRe, accumulator.inputIm, accumulator.kernelRe.data(),
                                                        accumulator.kernelIm.data(), accumulator.productRe, accumulator.productIm, L);
        accumulator.productRe[0] = dc;
        accumulator.productIm[0] = nyquist;
        accumulator.aheadReady = false;
        return;
    }

    // Bin 0 carries two real values (DC, Nyquist): summed apart from the complex bins. In
    // the next period partition k holds what partition k - 1 holds now.
    const bool ahead = count >= 6;
    float dc = 0.0f, nyquist = 0.0f, nextDc = 0.0f, nextNyquist = 0.0f;
    for (std::size_t k = count - 1; k >= 4; --k)
    {
        if (progress != nullptr)
            progress->store (int (k), std::memory_order_relaxed);
        const CVNVBConvPartition& p = *partitions[k];
        dc += p.inputRe[0] * p.kernelRe[0];
        nyquist += p.inputIm[0] * p.kernelIm[0];
        if (ahead && k >= 5)
        {
            const CVNVBConvPartition& lower = *partitions[k - 1];
            nextDc += lower.inputRe[0] * p.kernelRe[0];
            nextNyquist += lower.inputIm[0] * p.kernelIm[0];
        }
    }

    // Every partition's products are summed one band of bins at a time, so the band of
    // the accumulators stays in cache while the spectra stream past it; the first product
    // of a band overwrites what an earlier period left there.
    float* const accRe = accumulator.productRe;
    float* const accIm = accumulator.productIm;
    float* const nextRe = accumulator.aheadRe;
    float* const nextIm = accumulator.aheadIm;
    for (unsigned first = 0; first < L; first += accumulationBand)
    {
        const unsigned bins = std::min (accumulationBand, L - first);
        const CVNVBConvPartition& top = *partitions[count - 1];
        const auto topKernel = record (top.kernelRe.data(), top.kernelIm.data(), first);
        const auto topInput = record (top.inputRe, top.inputIm, first);
        const auto product = record (accRe, accIm, first);
        simdDispatcher->complexMultiplyFloat (&topInput, &topKernel, &product, bins);
        if (! ahead)
        {
            for (std::size_t k = count - 2; k >= 4; --k)
            {
                const CVNVBConvPartition& p = *partitions[k];
                simdDispatcher->complexMultiplyAccumulateFloat (p.inputRe + first, p.inputIm + first,
                                                                p.kernelRe.data() + first, p.kernelIm.data() + first,
                                                                accRe + first, accIm + first, bins);
            }
            continue;
        }

        const CVNVBConvPartition& below = *partitions[count - 2];
        const auto belowInput = record (below.inputRe, below.inputIm, first);
        const auto nextProduct = record (nextRe, nextIm, first);
        simdDispatcher->complexMultiplyFloat (&belowInput, &topKernel, &nextProduct, bins);
        for (std::size_t k = count - 2; k >= 5; --k)
        {
            const CVNVBConvPartition& p = *partitions[k];
            const CVNVBConvPartition& lower = *partitions[k - 1];
            multiplyAccumulateTwo (p.inputRe + first, p.inputIm + first, lower.inputRe + first, lower.inputIm + first,
                                   p.kernelRe.data() + first, p.kernelIm.data() + first,
                                   accRe + first, accIm + first, nextRe + first, nextIm + first, bins);
        }
        simdDispatcher->complexMultiplyAccumulateFloat (accumulator.inputRe + first, accumulator.inputIm + first,
                                                        accumulator.kernelRe.data() + first, accumulator.kernelIm.data() + first,
                                                        accRe + first, accIm + first, bins);
    }
    accRe[0] = dc;
    accIm[0] = nyquist;
    if (ahead)
    {
        accumulator.aheadDc = nextDc;
        accumulator.aheadNyquist = nextNyquist;
        accumulator.aheadReady = true;
    }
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

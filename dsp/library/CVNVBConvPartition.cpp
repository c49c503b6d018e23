#include "dsp/library/CVNVBConvPartition.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cstring>

CVNVBConvPartition::CVNVBConvPartition (unsigned fftSize)
    : N (fftSize), L (fftSize / 2),
      tail (L), inputRe (N), inputIm (N), ownProductRe (N), ownProductIm (N),
      kernelRe (N), kernelIm (N), loadBuffer (2, N),
      forward (std::make_shared<vCVN_FFT::Fwd_CtoC<float>> (N)),
      inverse (std::make_shared<vCVN_FFT::Inv_CtoR<float>> (N)),
      inputScratch (N), outputScratch (N), lastCount (L)
{
    productRe = ownProductRe.data();
    productIm = ownProductIm.data();
}

CVNVBConvPartition::CVNVBConvPartition (const CVNVBConvPartition& donor, bool sharing)
    : shares (sharing ? 1 : 0), N (donor.N), L (donor.L),
      tail (L), inputRe (N), inputIm (N),
      kernelRe (N), kernelIm (N), loadBuffer (2, N),
      forward (sharing ? donor.forward : std::make_shared<vCVN_FFT::Fwd_CtoC<float>> (N)),
      inverse (sharing ? donor.inverse : std::make_shared<vCVN_FFT::Inv_CtoR<float>> (N)),
      inputScratch (donor.inputScratch), outputScratch (donor.outputScratch), lastCount (donor.lastCount)
{
    if (sharing)
    {
        productRe = donor.productRe;
        productIm = donor.productIm;
    }
    else
    {
        ownProductRe = CVNArray<float> (N);
        ownProductIm = CVNArray<float> (N);
        productRe = ownProductRe.data();
        productIm = ownProductIm.data();
    }
}

void CVNVBConvPartition::loadKernel (const float* segment, unsigned count) noexcept
{
    count = std::min (count, N);
    float* re = loadBuffer.getChannel (0);
    float* im = loadBuffer.getChannel (1);
    simdDispatcher->clearFloat (re, int (N));
    simdDispatcher->clearFloat (im, int (N));
    if (count > 0)
        std::memcpy (re, segment, sizeof (float) * count);
    (*forward) (re, im, kernelRe.data(), kernelIm.data());
}

void CVNVBConvPartition::process (const float* src, float* dst, unsigned count) noexcept
{
    count = std::min (count, L);
    float* in = inputScratch.data();
    if (count > 0)
        std::memcpy (in, src, sizeof (float) * count);
    // The zeros beyond L are never overwritten; those inside the segment only matter
    // after a shorter block.
    if (count != L || lastCount != L)
        simdDispatcher->clearFloat (in + count, int (N - count));
    lastCount = count;

    float* zeroIm = loadBuffer.getChannel (1);
    simdDispatcher->clearFloat (zeroIm, int (N));
    (*forward) (in, zeroIm, inputRe.data(), inputIm.data());

    const CVNSplitRecord<float> a { inputRe.data(), inputIm.data() };
    const CVNSplitRecord<float> b { kernelRe.data(), kernelIm.data() };
    const CVNSplitRecord<float> product { productRe, productIm };
    simdDispatcher->complexMultiplyFloat (&a, &b, &product, N);

    // The N/2 + 1 meaningful bins of the real result in the split packed layout.
    productIm[0] = productRe[L];
    (*inverse) (productRe, productIm, outputScratch.data());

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

void CVNVBConvPartition::processLongPartitions (const std::vector<std::unique_ptr<CVNVBConvPartition>>& partitions,
                                                float* out, std::atomic<int>* progress) noexcept
{
    if (partitions.size() < 5)
        return;

    CVNVBConvPartition& accumulator = *partitions[4];
    const unsigned N = accumulator.N;
    const unsigned L = accumulator.L;

    for (size_t k = partitions.size() - 1; k >= 4; --k)
    {
        if (progress != nullptr)
            progress->store (int (k), std::memory_order_relaxed);

        CVNVBConvPartition& p = *partitions[k];
        const CVNVBConvPartition& previous = *partitions[k - 1];
        std::memcpy (p.inputRe.data(), previous.inputRe.data(), sizeof (float) * N);
        std::memcpy (p.inputIm.data(), previous.inputIm.data(), sizeof (float) * N);
        simdDispatcher->complexMultiplyAccumulateFloat (p.inputRe.data(), p.inputIm.data(), p.kernelRe.data(), p.kernelIm.data(),
                                                        accumulator.productRe, accumulator.productIm, N);
    }

    accumulator.productIm[0] = accumulator.productRe[L];
    (*accumulator.inverse) (accumulator.productRe, accumulator.productIm, accumulator.outputScratch.data());

    float* y = accumulator.outputScratch.data();
    float* t = accumulator.tail.data();
    simdDispatcher->addFloat (y, t, out, int (L));
    std::memcpy (t, y + L, sizeof (float) * L);

    simdDispatcher->clearFloat (accumulator.productRe, int (N));
    simdDispatcher->clearFloat (accumulator.productIm, int (N));
}

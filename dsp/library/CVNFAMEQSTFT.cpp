#include "dsp/library/CVNFAMEQSTFT.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cstring>

namespace
{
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
}

CVNFAMEQSTFT::CVNFAMEQSTFT (uint32_t channels, uint32_t kernelLength)
    : C (channels), L (kernelLength), P (std::max<uint32_t> (2u, (kernelLength + hop - 1) / hop)),
      head (channels, hop, 2 * hop),
      frame (fftSize), kernelRe (P * hop), kernelIm (P * hop),
      accRe (channels, hop), accIm (channels, hop), tailOverlap (channels, hop), headOverlap (channels, hop),
      blockOut (channels, fftSize), spectrum (2, fftSize),
      scratch (fftSize), forward (fftSize), inverse (fftSize),
      inputFifo (channels, fftSize, false), outputFifo (channels, fftSize, false)
{
    for (uint32_t c = 0; c < C; ++c)
        history.push_back (std::make_unique<CVNCircularBuffer<float>> (2u, (P + 1) * hop, true));
    outputFifo.writeValue (0.0f, fftSize);
}

const float* CVNFAMEQSTFT::historyRe (uint32_t channel, uint32_t f) const noexcept
{
    return history[channel]->getReadPointer (0) + f * hop;
}

const float* CVNFAMEQSTFT::historyIm (uint32_t channel, uint32_t f) const noexcept
{
    return history[channel]->getReadPointer (1) + f * hop;
}

void CVNFAMEQSTFT::install (const float* taps) noexcept
{
    passThrough = false;

    CVNFIRFilter::Kernel headKernel (2 * hop);
    scratch.fill (0.0f);
    std::memcpy (scratch.data(), taps, sizeof (float) * std::min (L, 2 * hop));
    headKernel.setCoefficients (scratch.data());
    head.setKernel (headKernel);

    for (uint32_t j = 0; j < P; ++j)
    {
        scratch.fill (0.0f);
        const uint32_t start = j * hop;
        if (start < L)
            std::memcpy (scratch.data(), taps + start, sizeof (float) * std::min (hop, L - start));
        const uint32_t slot = P - 1 - j;
        forward (scratch.data(), kernelRe.data() + slot * hop, kernelIm.data() + slot * hop);
    }
}

void CVNFAMEQSTFT::reset() noexcept
{
    for (auto& h : history)
        h->reset();
    head.clear();
    inputFifo.reset();
    tailOverlap.clear (hop);
    headOverlap.clear (hop);
    accRe.clear (hop);
    accIm.clear (hop);
    outputFifo.reset();
    outputFifo.writeValue (0.0f, fftSize);
    framePending = false;
    tailProgress = 0;
    headStale = false;
}

void CVNFAMEQSTFT::accumulate (uint32_t channel, uint32_t f, uint32_t partition) noexcept
{
    const uint32_t slot = P - 1 - partition;
    macPacked (historyRe (channel, f), historyIm (channel, f), kernelRe.data() + slot * hop, kernelIm.data() + slot * hop,
               accRe.getChannel (channel), accIm.getChannel (channel), hop);
}

void CVNFAMEQSTFT::analyseFrame() noexcept
{
    for (uint32_t c = 0; c < C; ++c)
    {
        std::memcpy (frame.data(), inputFifo.getReadPointer (c), sizeof (float) * hop);
        std::memset (frame.data() + hop, 0, sizeof (float) * hop);
        forward (frame.data(), spectrum.getChannel (0), spectrum.getChannel (1));
        history[c]->write (spectrum.getChannels(), hop);
    }
    inputFifo.consume (hop);
    framePending = true;
    tailProgress = 0;
}

void CVNFAMEQSTFT::finishPendingTail() noexcept
{
    if (! framePending)
        return;

    // Frames 3 .. P (P newest) against partitions P - 1 .. 2: every product lands 256
    // samples after the newest frame's first sample.
    for (uint32_t q = uint32_t (tailProgress) + 3; q <= P; ++q)
        for (uint32_t c = 0; c < C; ++c)
            accumulate (c, q, P + 2 - q);
    tailProgress = int (P) - 2;

    if (inputFifo.getCount() * 2 / hop > 1)
    {
        framePending = false;
        for (uint32_t c = 0; c < C; ++c)
        {
            inverse (accRe.getChannel (c), accIm.getChannel (c), scratch.data());
            float* outBlock = blockOut.getChannel (c);
            simdDispatcher->addFloat (scratch.data(), tailOverlap.getChannel (c), outBlock, int (hop));
            std::memcpy (tailOverlap.getChannel (c), scratch.data() + hop, sizeof (float) * hop);
        }
        outputFifo.write (blockOut.getChannels(), hop);
        accRe.clear (hop);
        accIm.clear (hop);
    }
}

void CVNFAMEQSTFT::headByFFT() noexcept
{
    // Round -1 rebuilds the previous hop's overlap when the direct FIR produced that hop.
    for (int r = headStale ? -1 : 0; r <= 0; ++r)
    {
        accRe.clear (hop);
        accIm.clear (hop);
        for (uint32_t c = 0; c < C; ++c)
        {
            accumulate (c, uint32_t (int (P) + r - 1), 1);
            accumulate (c, uint32_t (int (P) + r), 0);
            inverse (accRe.getChannel (c), accIm.getChannel (c), scratch.data());
            if (r == 0)
                simdDispatcher->addFloat (scratch.data(), headOverlap.getChannel (c), blockOut.getChannel (c), int (hop));
            std::memcpy (headOverlap.getChannel (c), scratch.data() + hop, sizeof (float) * hop);
        }
    }
    accRe.clear (hop);
    accIm.clear (hop);
    headStale = false;
}

void CVNFAMEQSTFT::processPiece (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t o, uint32_t m) noexcept
{
    inputFifo.write (in.getChannels(), o, m);

    if (m == hop && inputFifo.getCount() == hop)
    {
        finishPendingTail();
        analyseFrame();
        headByFFT();
        for (uint32_t c = 0; c < C; ++c)
        {
            head.pushHistory (in.getChannel (c) + o, c, m);
            simdDispatcher->addFloat (blockOut.getChannel (c), outputFifo.getReadPointer (c), out.getChannel (c) + o, int (m));
        }
        outputFifo.consume (m);
        return;
    }

    finishPendingTail();
    if (inputFifo.getCount() >= hop)
        analyseFrame();
    headStale = true;
    for (uint32_t c = 0; c < C; ++c)
    {
        float* dst = out.getChannel (c) + o;
        head.processChannel (in.getChannel (c) + o, dst, c, m);
        simdDispatcher->addInPlaceFloat (outputFifo.getReadPointer (c), dst, int (m));
    }
    outputFifo.consume (m);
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

    if (n <= hop)
    {
        if (n > 0)
            processPiece (in, out, 0, n);
        return;
    }

    for (uint32_t o = 0; o < n;)
    {
        const uint32_t m = std::min (n - o, hop - inputFifo.getCount() % hop);
        processPiece (in, out, o, m);
        o += m;
    }
}

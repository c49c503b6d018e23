#include "dsp/library/CVNVBConvLevel.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
    // As in the uniform partitions' sums: a band of the sum stays in the first-level cache
    // while the spectra and kernels stream past it.
    constexpr unsigned accumulationBand = 4096;

    bool isPowerOfTwo (unsigned n) noexcept { return n != 0 && (n & (n - 1)) == 0; }

    unsigned checkedHop (unsigned hop, unsigned period, unsigned partitions)
    {
        // Checked before any member is built from them.
        if (! isPowerOfTwo (hop) || ! isPowerOfTwo (period) || hop < 2 * period || partitions == 0)
            throw std::invalid_argument ("CVNVBConvLevel: the hop and period must be powers of two, the hop at least two periods");
        return hop;
    }
}

CVNVBConvLevel::CVNVBConvLevel (unsigned hop, unsigned period, unsigned partitions)
    : H (checkedHop (hop, period, partitions)), P (period), m (period == 0 ? 0 : hop / period), count (partitions),
      transform (2 * hop),
      input (2 * hop), spectra (2 * hop * partitions), kernels (2 * hop * partitions),
      sumRe (hop), sumIm (hop), work (2 * hop), tail (hop), ready (hop)
{
}

void CVNVBConvLevel::loadKernels (const float* samples, unsigned available) noexcept
{
    active = 0;
    for (unsigned j = 0; j < count; ++j)
    {
        const unsigned start = j * H;
        const unsigned n = samples == nullptr || available <= start ? 0u : std::min (H, available - start);
        float* re = kernels.data() + std::size_t (j) * 2 * H;
        transform.forward (n > 0 ? samples + start : nullptr, n, re, re + H);
        if (n > 0)
            active = j + 1;
    }
    reset();
}

void CVNVBConvLevel::reset() noexcept
{
    for (unsigned piece = 0; piece < getNumClearSteps(); ++piece)
        clearPiece (piece);
}

void CVNVBConvLevel::restart() noexcept
{
    simdDispatcher->clearFloat (ready.data(), int (H));
    phase = 0;
    newest = 0;
    gathering = 0;
}

void CVNVBConvLevel::clearHistory() noexcept
{
    // The half of the input the next forward transform reads; the one being gathered is
    // written whole before it is read.
    simdDispatcher->clearFloat (input.data() + (gathering == 0 ? H : 0), int (H));
    simdDispatcher->clearFloat (spectra.data(), int (2 * H * count));
    simdDispatcher->clearFloat (sumRe.data(), int (H));
    simdDispatcher->clearFloat (sumIm.data(), int (H));
    simdDispatcher->clearFloat (tail.data(), int (H));
}

void CVNVBConvLevel::clearPiece (unsigned piece) noexcept
{
    if (piece == 0)
    {
        simdDispatcher->clearFloat (input.data(), int (2 * H));
        simdDispatcher->clearFloat (sumRe.data(), int (H));
        simdDispatcher->clearFloat (sumIm.data(), int (H));
        simdDispatcher->clearFloat (tail.data(), int (H));
        simdDispatcher->clearFloat (ready.data(), int (H));
        phase = 0;
        newest = 0;
        gathering = 0;
    }
    else if (piece <= count)
    {
        simdDispatcher->clearFloat (spectra.data() + std::size_t (piece - 1) * 2 * H, int (2 * H));
    }
}

void CVNVBConvLevel::push (const float* in) noexcept
{
    std::memcpy (input.data() + gathering + std::size_t (phase) * P, in, sizeof (float) * P);
    phase = phase + 1 == m ? 0 : phase + 1;
    // A complete block waits in its half for the forward transform, a period later.
    if (phase == 0)
        gathering = gathering == 0 ? H : 0;
}

void CVNVBConvLevel::addOutput (float* out) noexcept
{
    simdDispatcher->addInPlaceFloat (ready.data() + std::size_t (phase) * P, out, int (P));
}

void CVNVBConvLevel::step() noexcept
{
    if (active == 0 || ! hasWork())
        return;

    // The odd periods of a block take its work: job 0 the forward transform, the last one
    // the inverse, those between a band of bins of the products each (with two jobs, the
    // products go with the forward transform; with one, everything).
    const unsigned jobs = m / 2, job = phase / 2;
    if (job == 0)
    {
        // The block is complete: its spectrum becomes the newest, the oldest drops out.
        newest = newest == 0 ? count - 1 : newest - 1;
        transform.forward (input.data() + (gathering == 0 ? H : 0), H, spectrumRe (0), spectrumIm (0));
        if (jobs <= 2)
            accumulateBand (0, H);
    }

    if (job + 1 == jobs)
    {
        transform.inverse (sumRe.data(), sumIm.data(), work.data());
        simdDispatcher->addFloat (work.data(), tail.data(), ready.data(), int (H));
        std::memcpy (tail.data(), work.data() + H, sizeof (float) * H);
        return;
    }

    if (job == 0)
        return;

    // Bands in whole vectors of sixteen bins.
    const unsigned bands = jobs - 2, band = job - 1;
    const auto edge = [this, bands] (unsigned b) { return b == bands ? H : unsigned (std::uint64_t (H) * b / bands) & ~15u; };
    const unsigned first = edge (band), last = edge (band + 1);
    if (last > first)
        accumulateBand (first, last - first);
}

void CVNVBConvLevel::accumulateBand (unsigned first, unsigned bins) noexcept
{
    // The sum runs from the oldest partition down, each term in its own pass; the first
    // overwrites what the last block left.
    for (unsigned from = first; from < first + bins; from += accumulationBand)
    {
        const unsigned n = std::min (accumulationBand, first + bins - from);
        for (unsigned j = active; j-- > 0;)
        {
            const float* kRe = kernels.data() + std::size_t (j) * 2 * H;
            const float* kIm = kRe + H;
            float* xRe = spectrumRe (j);
            float* xIm = spectrumIm (j);
            if (j + 1 == active)
            {
                const CVNSplitRecord<float> x { xRe + from, xIm + from };
                const CVNSplitRecord<float> k { const_cast<float*> (kRe) + from, const_cast<float*> (kIm) + from };
                const CVNSplitRecord<float> s { sumRe.data() + from, sumIm.data() + from };
                simdDispatcher->complexMultiplyFloat (&x, &k, &s, n);
            }
            else
            {
                simdDispatcher->complexMultiplyAccumulateFloat (xRe + from, xIm + from, kRe + from, kIm + from,
                                                                sumRe.data() + from, sumIm.data() + from, n);
            }
        }
    }

    if (first == 0 && bins > 0)
    {
        // Bin 0 holds two real values, DC and Nyquist: they multiply apart.
        float dc = 0.0f, nyquist = 0.0f;
        for (unsigned j = active; j-- > 0;)
        {
            const float* kRe = kernels.data() + std::size_t (j) * 2 * H;
            dc += spectrumRe (j)[0] * kRe[0];
            nyquist += spectrumIm (j)[0] * kRe[H];
        }
        sumRe[0] = dc;
        sumIm[0] = nyquist;
    }
}

/*
 * Rectifies the signal on both sides of the clipper and thins its running averages to meter rate.
 * Both calls of process share the magnitudes buffer but write their own row of averages. Only the
 * call after the clipper picks output samples, from both rows, so the call before it must have run
 * for the same block with the same n.
 */
#include "plugins/rsqa/CVNEnvelopeDecimator.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double meterRate = 10000.0; // Hz, the most the envelope is sent at

    // 44100 / 10000 = 4.41 gives a step of 5, so 8820 values a second; rounding down would exceed
    // meterRate.
    unsigned decimationFor (double sampleRate) noexcept
    {
        return std::max (1u, unsigned (std::ceil (sampleRate / meterRate)));
    }
}

CVNEnvelopeDecimator::CVNEnvelopeDecimator (unsigned blockSize, unsigned numChannels, double sampleRate)
    : factor (decimationFor (sampleRate)),
      maxOutputCount ((blockSize + factor - 1) / factor),
      averageBefore (numChannels, blockSize, factor),
      averageAfter (numChannels, blockSize, factor),
      magnitudes (std::max (1u, numChannels), std::max (1u, blockSize)),
      averages (2, std::max (1u, blockSize)),
      output (2, std::max (1u, blockSize)),
      phase (factor)
{
}

void CVNEnvelopeDecimator::clearOutput() noexcept
{
    outputCount = 0;
    peakBefore = peakAfter = 0.0f;
}

void CVNEnvelopeDecimator::process (const CVNAudioBuffer<double>& buffer, unsigned n, bool after) noexcept
{
    n = std::min (n, magnitudes.getNumSamples());
    magnitudes.copyFrom (buffer, n);
    float peak = 0.0f;
    for (uint32_t c = 0; c < magnitudes.getNumChannels(); ++c)
    {
        float* m = magnitudes.getChannel (c);
        simdDispatcher->absoluteFloat (m, m, int (n));
        for (unsigned i = 0; i < n; ++i)
            peak = std::max (peak, m[i]);
    }

    auto& average = after ? averageAfter : averageBefore;
    average.process (magnitudes.getChannels(), averages.getChannel (after ? 1 : 0), n);
    (after ? peakAfter : peakBefore) = peak;
    if (! after)
        return;

    const float* before = averages.getChannel (0);
    const float* behind = averages.getChannel (1);
    float* out0 = output.getChannel (0);
    float* out1 = output.getChannel (1);
    unsigned count = 0, k = phase;
    for (; k < n; k += factor, ++count)
    {
        out0[count] = before[k];
        out1[count] = behind[k];
    }
    // The next pick counted from the next block's start: with factor 5 and n = 64 the first block
    // picks 5, 10 .. 60 and leaves 65 - 64 = 1.
    phase = k - n;
    outputCount = count;
}

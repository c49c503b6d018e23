#pragma once

#include "dsp/library/CVNAudioBuffer.h"
#include "plugins/rsqa/CVNMovingAverage.h"

/** Condenses the signal before and after the soft clipper into a two-channel envelope at
    about 10 kHz (the mean magnitude over all channels, averaged over one decimation step)
    and the two block peaks, for the panel's soft-clip meter. The rate of the meter never
    grows with the sample rate.

    Per block the owner calls process on the signal before (after = false) and then after
    the clipper (after = true), then reads the output count, the output buffer and the
    peaks. Construction allocates; the rest runs on the audio thread without allocation. */
class CVNEnvelopeDecimator
{
public:
    CVNEnvelopeDecimator (unsigned blockSize, unsigned numChannels, double sampleRate);

    /** n <= blockSize samples of every channel. The call after the clipper also decimates:
        output channel 0 holds the envelope before, channel 1 after, outputCount samples. */
    void process (const CVNAudioBuffer<double>& buffer, unsigned n, bool after) noexcept;

    /** No output and both peaks 0; the averages and the phase go on. */
    void clearOutput() noexcept;

    unsigned getFactor() const noexcept { return factor; }
    unsigned getMaxOutputCount() const noexcept { return maxOutputCount; }
    unsigned getOutputCount() const noexcept { return outputCount; }
    const CVNAudioBuffer<float>& getOutput() const noexcept { return output; }
    float getPeakBefore() const noexcept { return peakBefore; }
    float getPeakAfter() const noexcept { return peakAfter; }

    CVNEnvelopeDecimator (const CVNEnvelopeDecimator&) = delete;
    CVNEnvelopeDecimator& operator= (const CVNEnvelopeDecimator&) = delete;

private:
    unsigned factor, maxOutputCount;
    CVNMovingAverage averageBefore, averageAfter;
    unsigned outputCount = 0;
    CVNAudioBuffer<float> magnitudes, averages, output;
    unsigned phase;
    float peakBefore = 0.0f, peakAfter = 0.0f;
};

#pragma once

#include "dsp/library/CVNCircularBuffer.h"

#include <memory>

/** The mean of the last w samples over all channels, sample by sample, from one running
    sum (so the window is never summed again): the soft-clip meter's envelope. Silence
    precedes the first block.

    Construction allocates; process runs on the audio thread without allocation. */
class CVNMovingAverage
{
public:
    CVNMovingAverage (unsigned numChannels, unsigned blockSize, unsigned window);

    /** Appends n <= blockSize samples of every channel; out[j] = the mean over the
        window ending at sample j and over all channels. */
    void process (const float* const* channels, float* out, unsigned n) noexcept;

    unsigned getNumChannels() const noexcept { return numChannels; }
    unsigned getWindow() const noexcept { return window; }

    CVNMovingAverage (const CVNMovingAverage&) = delete;
    CVNMovingAverage& operator= (const CVNMovingAverage&) = delete;

private:
    unsigned numChannels, window;
    CVNCircularBuffer<float> history; // the newest blockSize + window samples, starting full of zeros
    double sum = 0.0;
};

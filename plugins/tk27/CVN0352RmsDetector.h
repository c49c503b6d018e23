#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNCircularBuffer.h"

#include <memory>

/** RMS over a sliding window of the channel-summed signal after a 500 Hz first-order
    high-pass: the level matcher's measure of the feedback filter's loudness change.
    Construction allocates; process and reset are audio-thread safe. */
class CVN0352RmsDetector
{
public:
    CVN0352RmsDetector (unsigned channels, unsigned frame, int windowLength, double rate);

    /** output[i] = RMS over the last window at sample i; scratch takes a filtered copy of
        input (at least as many channels as input), n <= frame. */
    void process (const CVNAudioBuffer<double>& input, CVNAudioBuffer<double>& scratch, unsigned n) noexcept;

    /** Empties the window and the sum, resets the pre-filter. */
    void reset() noexcept;

    CVN0352RmsDetector (const CVN0352RmsDetector&) = delete;
    CVN0352RmsDetector& operator= (const CVN0352RmsDetector&) = delete;

    CVNArray<double> output;
    int window;
    CVNCircularBuffer<double> fifo;
    CVNBiquadM<double> preFilter;
    double sum = 0.0;

private:
    unsigned numChannels;
};

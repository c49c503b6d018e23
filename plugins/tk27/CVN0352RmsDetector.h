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

    /** Two detectors of two channels each in one pass, the same outputs as a.process and
        b.process: buffer holds a's input in channels 0 and 1 and b's in 2 and 3 and is
        filtered in place. The two pre-filters run as one four-chain pass and the two
        running sums in one loop, so their dependency chains overlap. Other channel counts
        (or a buffer of fewer than four channels) run the detectors one after the other
        over the channels they find. n <= frame. */
    static void processPair (CVN0352RmsDetector& a, CVN0352RmsDetector& b, CVNAudioBuffer<double>& buffer, unsigned n) noexcept;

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
    // The pre-filtered channels x[0 .. channels - 1] squared and summed into x[0].
    static void sumSquares (double* const* x, unsigned channels, unsigned n) noexcept;
    // The summed squares into the window and the running sum, output the RMS.
    void slide (const double* summed, unsigned channels, unsigned n) noexcept;

    unsigned numChannels;
};

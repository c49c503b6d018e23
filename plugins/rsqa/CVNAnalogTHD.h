#pragma once

#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNCircularBuffer.h"

#include <memory>

/** Estimates, sample by sample, the harmonic distortion the soft-clip section adds, for the
    VU meter's "Drive / THD (%)" mode: the instantaneous gain from input to output is split
    at 20 Hz into its fast part (distortion) and its slow part (level); each times the input
    gives an energy, and the result is 0.70710677 x the ratio of their RMS values over 1 ms.

    The owner fills getInput() before and getOutput() after the section, then calls
    process; every window ends at the block's newest sample, so short blocks report the
    same as long ones. Construction allocates; process and reset run on the audio thread
    without allocation. */
template <typename T>
class CVNAnalogTHD : public CVNAudioBaseM
{
public:
    explicit CVNAnalogTHD (const CVNAudioBaseM::Config& config);

    /** The level's ring refilled with the 1e-6 floor, the distortion's emptied (the 20 Hz
        filter goes on). The owner calls it when the meter enters the mode. */
    void reset() noexcept override;

    /** n <= block size results per channel into getResult(). */
    void process (unsigned n) noexcept;

    CVNAudioBuffer<T>& getInput() noexcept { return input; }
    CVNAudioBuffer<T>& getOutput() noexcept { return output; }
    const CVNAudioBuffer<T>& getResult() const noexcept { return result; }
    unsigned getWindow() const noexcept { return window; }

    CVNAnalogTHD (const CVNAnalogTHD&) = delete;
    CVNAnalogTHD& operator= (const CVNAnalogTHD&) = delete;

private:
    unsigned window;
    CVNAudioBuffer<T> input, output, fast, slow, result;
    CVNBiquadM<T> highPass;
    CVNCircularBuffer<T> level, distortion;
};

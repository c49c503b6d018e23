#pragma once

#include "dsp/library/CVNArray.h"
#include "plugins/rsqa/CVNMagnitudeResponse.h"

#include <memory>

/** The display model of one ladder filter of the sidechain (or emphasis) filter: the
    linear magnitude the filter display draws for a cutoff, a slope and a resonance, on a
    fixed frequency grid. A first-order Butterworth skirt shaped by the slope (flat at
    slope 0, steeper below, a lift above), times a peaking biquad for the resonance.

    The panel owns two, one per filter handle, and updates them on the render thread when
    a filter parameter changed. Construction allocates; update does not. */
class CVNFreqRespCurve
{
public:
    /** frequencies (Hz, n of them) must outlive the model; sampleRate is the rate at which
        the resonance's biquad is evaluated. */
    CVNFreqRespCurve (const float* frequencies, unsigned n, float sampleRate);

    /** Recomputes output from cutoff, slope, resonance and the high-pass flag. */
    void update() noexcept;

    const float* const frequencies;
    const unsigned count;
    /** Hz. */
    float cutoff = 1000.0f;
    /** The slope parameter x 0.01: -1 .. 1. */
    float slope = 0.0f;
    /** dB, the resonance parameter's plain value. */
    float resonance = 0.0f;
    /** The low filter's model (a high-pass); clear for the high filter's (a low-pass). */
    bool highPass = false;
    /** Cleared by the panel before every update. */
    bool state = false;

    CVNArray<float> output;

    // What the last update worked out.
    float exponent = 0.0f, shape = 0.0f, shift = 1.0f, peakQ = 0.0f, peakGain = 0.0f;

private:
    CVNArray<float> base, phase, work;
    CVNArray<double> peak;
    std::unique_ptr<CVNMagnitudeResponse> response;

    CVNFreqRespCurve (const CVNFreqRespCurve&) = delete;
    CVNFreqRespCurve& operator= (const CVNFreqRespCurve&) = delete;
};

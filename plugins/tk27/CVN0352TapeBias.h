#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNResetter.h"

#include <memory>

/** The tape stage's bias: a DC offset added before the waveshaper (ramped, with a start-up
    fade) and the level gain it implies (up to +3 dB). Construction allocates; the rest is
    audio-thread safe. */
class CVN0352TapeBias
{
public:
    CVN0352TapeBias (unsigned blockLength, double rate, std::shared_ptr<CVNResetter> resetter);

    /** Advances the bias and fade ramps and renders the gain for the wet gain w. */
    void update (const CVNEasingFloat<double>& wetGain, unsigned n) noexcept;

    /** dst = src + bias x fade. */
    void apply (const double* src, double* dst, unsigned n) const noexcept;

    /** The gain per sample (varying) or gain[0] (constant). */
    const double* getGain() const noexcept { return gain.data(); }

    /** Restarts the fade from 0 (250 ms). */
    void restartFade() noexcept;

    CVN0352TapeBias (const CVN0352TapeBias&) = delete;
    CVN0352TapeBias& operator= (const CVN0352TapeBias&) = delete;

    bool varying = false;
    CVNEasingFloat<double> bias;
    CVNEasingFloat<double> fade;
    CVNArray<double> gain;
    CVNArray<double> scratch;
    double rangeLow = 0.0, rangeHigh = 1.0;
};

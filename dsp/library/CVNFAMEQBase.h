#pragma once

#include "dsp/library/CVNAudioBuffer.h"

/** The interface of the FFT-convolution equaliser (CVNFAMEQ): an arbitrary magnitude
    response, per FFT bin or as a curve, applied to multichannel audio. R is the type of
    the responses and of the double-precision interface buffers.

    setup allocates; everything else, including setResponse and its kernel design, runs
    on the audio thread of the owning DSP. */
template <typename R>
class CVNFAMEQBase
{
public:
    /** Kernel of fftSize taps (a power of two >= 2), minimum or linear phase; windowScale
        scales the Kaiser window's beta. Must run before anything else; may run again.
        Throws std::invalid_argument for an FFT size that is not a power of two. */
    virtual void setup (unsigned blockSize, double sampleRate, unsigned channels, unsigned fftSize, bool linearPhase,
                        double windowScale) = 0;

    virtual ~CVNFAMEQBase() = default;

    /** Hands over a pending kernel without fade and clears the convolution state. */
    virtual void reset() noexcept = 0;

    /** A response change crosses over in ms (75 ms after setup; 0 switches at once). */
    virtual void setFadeTime (double ms) noexcept = 0;

    /** fftSize / 2. */
    virtual unsigned getNumBins() const noexcept = 0;

    /** out[j] = j x sampleRate / fftSize for the getNumBins() bins. */
    virtual void getBinFrequencies (R* out) const noexcept = 0;

    /** getNumBins() gains in dB (beyond +-300 dB clamped, NaN taken as 0 dB). */
    virtual void setResponse (const R* decibels) noexcept = 0;

    /** A curve of count points (ascending frequencies in Hz, gains in dB), interpolated
        linearly in dB over log frequency; the frequencies are clamped in place to
        [1, sampleRate / 2]. No points is a flat response. */
    virtual void setResponseFromCurve (R* frequencies, const R* gainsDb, unsigned count) noexcept = 0;

    /** Filters n samples of a double buffer (through float for the float equaliser); false
        when the audio was left as it was (a flat response at minimum phase). */
    virtual bool processInPlace (CVNAudioBuffer<R>& buffer, unsigned n) noexcept = 0;

    /** Filters n samples of a float buffer (through double for the double equaliser); false
        when the audio was left as it was. */
    virtual bool process (CVNAudioBuffer<float>& buffer, unsigned n) noexcept = 0;
};

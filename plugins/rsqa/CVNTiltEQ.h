#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNFAMEQ.h"

#include <memory>

/** The tilt curve in dB for n bin frequencies: 0 dB well below f1, 2 x amount dB well
    above F (f2, or 2 x f1 when f2 is not above it), half of it at the geometric mean of f1
    and F; a transition never gentler than that of a 12 dB span; bins below 1 Hz taken at
    1 Hz. Returns the offset in dB that gives the curve, as a linear gain weighted by
    weights, the weighted RMS of the weights alone (0 when weights is null; scratch then
    is not used). The caller decides whether to add it. */
double computeTiltCurve (const double* freqs, double amount, double f1, double f2, const double* weights, double* scratch,
                         double* curve, unsigned n) noexcept;

/** The same curve in single precision, for drawing it. With weights, the compensation is
    taken against their element-wise product with secondWeights when that is given too
    (scratch then holds n floats); without weights it is 0 and scratch is not used. */
float computeTiltCurve (const float* freqs, float amount, float f1, float f2, const float* weights, const float* secondWeights,
                        float* scratch, float* curve, unsigned n) noexcept;

/** Tilts the spectrum of a signal by a minimum-phase FIR from an FFT-convolution
    equaliser, without latency. Two forms:
    - float (CVNTiltEQ<float>): kernel of 4096 x 2^m taps (m = ceil (max (log2 (rate / 48000),
      0)), the sidechain and emphasis sections' tilt, normalised against a fixed weighting
      (setWeightedTilt) so that a tilt leaves the weighted level of the detector alone;
    - double (CVNTiltEQ<double>): 1024 x 2^m taps, the soft-clip chain's tilt (setTilt).

    Until the first response arrives the audio passes unchanged; the first response is
    installed at once, later ones crossfade (75 ms unless the owner sets a fade time).

    Construction allocates; setTilt, setWeightedTilt and process run on the audio thread
    without allocation. */
template <typename S>
class CVNTiltEQ
{
public:
    using Equaliser = CVNFAMEQ<S, double>;

    /** windowScale scales the equaliser's Kaiser window (the owners pass 1). */
    CVNTiltEQ (unsigned blockSize, unsigned channels, double sampleRate, double windowScale = 1.0);

    /** The curve of amount dB between f1 and f2 (computeTiltCurve), no normalisation. */
    void setTilt (double amount, double f1, double f2) noexcept;

    /** The curve normalised by the weighting; returns the offset added (dB). */
    double setWeightedTilt (double amount, double f1, double f2) noexcept;

    /** setTilt and setWeightedTilt as the equaliser takes them: the curve is worked out
        only when it next designs, so a tilt that moves every block costs one curve per
        design (the others would be dropped unheard during the crossfade). */
    void requestTilt (double amount, double f1, double f2) noexcept;
    void requestWeightedTilt (double amount, double f1, double f2) noexcept;

    /** Set-up: the equaliser designs on a worker thread (CVNFAMEQ::setDesignOnWorker);
        the owner then hands it the host's offline state every block. */
    void designOnWorker() { equaliser->setDesignOnWorker (true); }

    /** Filters n samples of every channel in place; false when the audio was left as it was. */
    bool process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept { return equaliser->processInPlace (buffer, n); }

    /** L for this form at a rate. */
    static unsigned fftSizeFor (double sampleRate) noexcept;

    unsigned getFFTSize() const noexcept { return fftSize; }
    unsigned getNumBins() const noexcept { return numBins; }
    const double* getBinFrequencies() const noexcept { return binFrequencies.data(); }
    /** The curve last handed over, in dB per bin. */
    const double* getCurve() const noexcept { return curve.data(); }
    const double* getWeighting() const noexcept { return weighting.data(); }
    Equaliser& getEqualiser() noexcept { return *equaliser; }

    CVNTiltEQ (const CVNTiltEQ&) = delete;
    CVNTiltEQ& operator= (const CVNTiltEQ&) = delete;

private:
    /** The curve of the latest request, made when the equaliser asks for it. */
    struct Request : Equaliser::ResponseSource
    {
        explicit Request (CVNTiltEQ& t) : tilt (t) {}
        const double* currentResponse() noexcept override { return tilt.makeCurve (amount, f1, f2, weighted, nullptr); }

        CVNTiltEQ& tilt;
        double amount = 0.0, f1 = 0.0, f2 = 0.0;
        bool weighted = false;
    };

    /** The curve in dB into curve; offset, when not null, takes the weighting's offset. */
    const double* makeCurve (double amount, double f1, double f2, bool weighted, double* offset) noexcept;
    void request (double amount, double f1, double f2, bool weighted) noexcept;

    unsigned fftSize, numBins;
    std::unique_ptr<Equaliser> equaliser;
    CVNArray<double> binFrequencies, curve, weighting, scratch;
    Request pending { *this };
};

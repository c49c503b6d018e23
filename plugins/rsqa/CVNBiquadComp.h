#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNFIRFilter.h"
#include "dsp/library/CVNMinPhase.h"
#include "plugins/rsqa/CVNMagnitudeResponse.h"

#include <memory>

/** Corrects the magnitude response of a filter designed at the processing rate towards
    that of the same design at a second rate (twice the rate: the response an oversampled
    filter would have had, without the bilinear transform's cramping near Nyquist), with a
    short minimum-phase FIR of N taps, N the next power of two of 1.2 ms of samples.

    The owner evaluates both designs on the grid (getBaseResponse, getSecondResponse) and
    calls designKernel; the next process call crossfades to the new kernel. The
    correction is weighted towards the upper range (a first-order high-pass at 0.02 x the
    rate), held flat above min (0.46 x rate, 21 kHz), limited to +24 dB, normalised to 0 dB
    at 0 Hz, and left out (identity) when it stays within 0.05 dB.

    Construction allocates; designKernel, process and reset run on the audio thread
    without allocation. */
template <typename T>
class CVNBiquadComp : public CVNAudioBaseM
{
public:
    /** secondRate: the rate whose response is the target (the owner passes 2 x rate). */
    CVNBiquadComp (const CVNAudioBaseM::Config& config, double secondRate);
    ~CVNBiquadComp() override = default;

    /** Finishes a pending fade (the newest kernel becomes current) and clears both
        filters' histories; the next kernel takes over at once (the fade ramp jumps until
        it next advances). */
    void reset() noexcept override;

    /** m1 the magnitude of the filter as it runs, m2 the target, both on the grid (N bins
        from 0 Hz in steps of rate / (2N)). The kernel is pending until the next process. */
    void designKernel (const T* m1, const T* m2) noexcept;

    /** Crossfades to a newly designed kernel over the next fadeSamples samples. */
    void setFadeLength (unsigned fadeSamples) noexcept;

    /** Filters n samples of every channel in place. */
    void process (CVNAudioBuffer<T>& buffer, unsigned n) noexcept;

    uint32_t getLength() const noexcept { return length; }
    const T* getGrid() const noexcept { return grid.data(); }
    const CVNMagnitudeResponse& getBaseResponse() const noexcept { return *baseResponse; }
    const CVNMagnitudeResponse& getSecondResponse() const noexcept { return *secondResponse; }
    /** Scratch of the grid's size for the owner's evaluations: base, second, and two work arrays. */
    T* getBaseMagnitude() noexcept { return baseMagnitude.data(); }
    T* getSecondMagnitude() noexcept { return secondMagnitude.data(); }
    T* getWorkA() noexcept { return workA.data(); }
    T* getWorkB() noexcept { return workB.data(); }

    bool isIdentity() const noexcept { return identity; }
    bool isFading() const noexcept { return fading; }
    /** The kernel now filtering (the old one during a fade). */
    const typename CVNFIRFilter<T>::Kernel& getKernel() const noexcept { return active->getKernel(); }
    unsigned getHoldIndex() const noexcept { return holdIndex; }

    CVNBiquadComp (const CVNBiquadComp&) = delete;
    CVNBiquadComp& operator= (const CVNBiquadComp&) = delete;

private:
    void startFade() noexcept;
    void endFade() noexcept;

    uint32_t length;
    CVNArray<T> grid;
    std::unique_ptr<CVNMagnitudeResponse> baseResponse, secondResponse;
    CVNArray<T> baseMagnitude, secondMagnitude, workA, workB;
    CVNArray<T> weight;
    unsigned holdIndex = 0;
    CVNArray<T> window;
    T windowSum = 0;
    CVNMinPhase designer;
    CVNArray<T> designed, pending, correction;
    bool identity = true;
    bool kernelReady = false;
    bool fading = false;
    std::unique_ptr<CVNFIRFilter<T>> active, incoming;
    CVNEasingFloat<T> fade;
    CVNAudioBuffer<T> oldPath, newPath;
};

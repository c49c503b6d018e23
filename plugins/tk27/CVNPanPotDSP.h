#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquad.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNFadeInFadeOut.h"
#include "framework/core/ParameterStepInfo.h"

#include <array>
#include <memory>
#include <vector>

/** The pan pot's own parameters, by index. */
namespace panpot
{
    enum Parameter : unsigned
    {
        power = 0, mp, lpoo, lpa, lpf, lpm, dpoo, dpa, dpf, dpm, spoo, spa, spf, ppoo, ppa, ppf, ppm,
        lt, rt, lph, rph, flp, lpl, lpvc, pgt, sw, ppig, ppog,
        numParameters
    };

    extern const std::array<ParameterStepInfo, numParameters> stepInfos;
} // namespace panpot

/** Plain value to 0..1 by pan-pot parameter index (0 beyond the table). */
float panPotToNormalised (unsigned index, float x) noexcept;
/** The mode-0 step grid of the pan pot's table, without and with clamping. */
float panPotRoundToStepUnclamped (unsigned index, float x) noexcept;
float panPotRoundToStep (unsigned index, float x) noexcept;

/** Six-point, fifth-order interpolation: destination[i] is source read at
    i + positions[i] (a fractional offset from sample i); source must hold two samples
    before and three after every point read. Exact for polynomials up to degree 4. */
void panPotInterpolate6Point (const double* source, double* destination, const double* positions, int n) noexcept;

/** Places a mono (or stereo) source in the stereo field: input trims, polarity, width
    and flip, then level, delay (time-difference), spectral (head-shadow) and phase
    (all-pass) panning, all in double precision. TK27 runs one per delay voice as a
    child DSP. The dry path is N + 3 samples late (N from the rate, at most 16).

    Construction allocates; process and reset run on the audio thread. */
class CVNPanPotDSP : public CVNAbstractDSP
{
public:
    CVNPanPotDSP (const HostConfig& config, unsigned oversampling);
    ~CVNPanPotDSP() override;

    /** input and output may be the same buffer; a one-channel input feeds both sides. */
    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool flag) noexcept override;
    void reset() noexcept override;

    void processInputStage (CVNAudioBuffer<double>& work, unsigned n) noexcept;
    void processLevelPan (CVNAudioBuffer<double>& work, unsigned n) noexcept;
    void processDelayPan (CVNAudioBuffer<double>& work, unsigned n) noexcept;
    void processSpectralPan (CVNAudioBuffer<double>& work, unsigned n) noexcept;
    void processPhasePan (CVNAudioBuffer<double>& work, unsigned n) noexcept;

    /** Both all-pass filters for the angle x (degrees, about -180..180). */
    void designPhasePan (double x) noexcept;

    /** The shadow gain at table position k (0..200, 100 the centre), linearly
        interpolated and clamped. */
    static double shadowGain (double k) noexcept;
    static const std::array<double, 201>& shadowTable() noexcept;

    /** Level-pan gains for position d by law 0..4 (constant-path exact at the ends). */
    static void levelGains (double d, int law, double& left, double& right) noexcept;

    /** Tests only: false makes every block take the stage-by-stage general path (the
        shortcuts taken while stages rest give the same samples). */
    bool shortcuts = true;

    int getDryDelay() const noexcept { return dryDelay; }
    int getMaxDelay() const noexcept { return maxDelay; }
    unsigned getDelayCapacity() const noexcept { return delayBuffer.getCapacity(); }

private:
    bool changed (unsigned index) const noexcept { return parameters[index].changed; }
    float param (unsigned index) const noexcept { return parameters[index].value; }
    void levelCore (CVNAudioBuffer<double>& buffer, int role, bool stereo, unsigned n) noexcept;
    double stageAmountTarget (unsigned on, unsigned amount, unsigned flip) const noexcept;

    const unsigned maxBlock;
    CVNAudioBuffer<double> work;
    CVNEasingFloat<double> panRamp;
    CVNArray<double> panBuffer;

    // Input stage
    CVNEasingFloat<double> leftGain, rightGain, width, flip;

    // Level pan
    float latchedMode = 0.0f, latchedLaw = 2.0f, latchedCompensation = 1.0f;
    CVNEasingFloat<double> levelAmount;
    CVNFadeInFadeOut<double> levelFade;
    CVNAudioBuffer<double> levelScratch;

    // Delay pan
    int maxDelay;
    CVNCircularBuffer<double> delayBuffer;
    CVNEasingFloat<double> delayAmount, delayFraction, delayMultiplier;
    CVNArray<double> positionsLeft, positionsRight;

    // Spectral pan
    CVNBiquadM<double> shadowFilter;
    CVNAudioBuffer<double> lowBand;
    CVNEasingFloat<double> spectralAmount;
    bool shadowFilterOn = false;

    // Phase pan
    CVNBiquad<double> phaseLeft, phaseRight;
    CVNEasingFloat<double> phaseWetDry, phaseAmount;
    CVNAudioBuffer<double> filtered, dryLine;
    double designedAngle = 0.0;

    int dryDelay;
    int controlLength;

    // What the pan buffer holds while the pan ramp rests: clamp (value) for panFillCount samples.
    double panFillSource = 0.0;
    unsigned panFillCount = 0;
    bool panFillValid = false;

    // A design handed to a filter that it has not yet taken up (it takes one up in the
    // first block it is not fading). While none is pending, no fade runs and nothing is
    // designed, the filter leaves its samples as they are.
    bool shadowPending[2] = { true, true };
    bool phasePending[2] = { true, true };
};

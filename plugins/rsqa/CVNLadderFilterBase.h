#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadSection.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/vCVN_biquad.h"
#include "plugins/rsqa/CVNBiquadComp.h"

#include <memory>
#include <vector>

/** The peak and first-order frequency of a ladder for one set of control values (see
    CVNLadderFilterBase::designPeak). */
struct CVNLadderPeak
{
    double u = 0;        ///< the resonance's shape value, from |resonance|
    double q = 0;        ///< frequency factor of the first-order stages
    double onePole = 0;  ///< the stages' frequency: cutoff x q (low-pass) or cutoff / q
    double gain = 0;     ///< the peak's gain in dB (0: no peak)
    double peakQ = 0;    ///< its Q (only when gain is not 0)
};

/** The peak's gain: |resonance| plus, as the resonance grows, part of the attenuation
    that slope stages have at the cutoff (the first-order level at the cutoff times the
    slope control, when the slope adds poles). */
double ladderPeakGain (double e, double cutoff, double onePole, double slope, bool highPass) noexcept;

/** The peak's Q from the shape value u and the signed resonance r (about 0.19, 0.41,
    1.03 and 1.88 for boosts of 6, 12, 18 and 24 dB; a cut of 24 dB gives about 1.90). */
double ladderPeakQ (double u, double r) noexcept;

/** The sidechain (emphasis) filter section's filter: a ladder of up to eight identical
    first-order stages whose order varies continuously from 0 to 8 poles (slope < 0), or
    a cascade of up to four 6 dB shelves (slope > 0), with a peaking biquad at the cutoff
    for the resonance. Cutoff, resonance and slope are ramped over 0.5 s for a full sweep;
    while any moves, coefficients are worked out every sample. Without oversampling a
    compensation block (FilterComp) corrects the peak's and the poles' responses towards
    those of the same filter at twice the rate.

    Low-pass and high-pass forms. Slope 0 and resonance 0 leave the audio untouched.

    Construction and buildCompensation allocate; everything else runs on the audio thread
    without allocation. */
class CVNLadderFilterBase : public CVNAudioBaseM
{
public:
    /** Per channel: the eight stages' last inputs and outputs, the peak biquad and its
        state (peakActive, peakRinging: switched to identity and still ringing, peakSilent:
        skipped), and whether the stages ran. */
    struct ChannelState
    {
        ChannelState();

        CVNArray<double> inputs, outputs;
        vCVN_biquad::Scalar<double> peak;
        int peakState = peakRinging;
        bool stagesActive = false;
    };

    enum PeakState : int
    {
        peakActive = 0,
        peakRinging = 1,
        peakSilent = 2
    };

    /** Corrects the ladder's peak and pole responses towards those at a second rate, with
        two CVNBiquadComp redesigned when their parameters change. */
    class FilterComp : public CVNAudioBaseM
    {
    public:
        FilterComp (const CVNAudioBaseM::Config& config, bool highPass, double secondRate);

        /** Redesigns what changed for the block's last control values; the new kernels fade
            in over n samples. */
        void design (double cutoff, double resonance, double slope, unsigned n) noexcept;

        void process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept;

        CVNBiquadComp<double>& getPeakComp() noexcept { return *peakComp; }
        CVNBiquadComp<double>& getSlopeComp() noexcept { return *slopeComp; }

    private:
        void slopeMagnitude (const CVNMagnitudeResponse& response, double onePole, double slope, double* out,
                             double* re, double* im) const noexcept;

        bool highPass;
        // The last designs (the peak's type starts at none, so the first design runs).
        double peakFrequency = 0, peakGain = 0, peakQ = 0, peakOrder = 0;
        int peakType = 13;
        bool peakInvert = false, peakDesigned = false;
        double slopeFrequency = 0, slopeValue = 0;
        int slopeType = 0;
        bool slopeDesigned = false;
        std::unique_ptr<CVNBiquadComp<double>> peakComp, slopeComp;
    };

    CVNLadderFilterBase (unsigned blockSize, double sampleRate, unsigned channels, bool highPass,
                         std::shared_ptr<CVNResetter> resetter);
    ~CVNLadderFilterBase() override = default;

    /** Clears the stages and peaks of every channel. */
    void reset() noexcept override;

    /** Filters n <= blockSize samples of every channel in place. */
    virtual void process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept = 0;

    /** All coefficients for one set of control values (cutoff in Hz, resonance in dB,
        slope as the pole-count control of the slope ramp). */
    virtual void setCoefficients (double cutoff, double resonance, double slope) noexcept = 0;

    /** Builds (or replaces) the compensation when not oversampled and secondRate differs
        from the rate; set-up time. */
    void buildCompensation (bool oversampled, double secondRate);
    bool hasCompensation() const noexcept { return filterComp != nullptr; }
    FilterComp* getCompensation() noexcept { return filterComp.get(); }

    /** Cutoff in Hz (1 Hz to 0.99 x Nyquist). */
    void setCutoff (double hz) noexcept;
    /** Resonance in dB (-24 to 24); above 18 dB the output is lowered by the excess. */
    void setResonance (double dB) noexcept;
    /** s = slope percent / 100 in -1 .. 1: 0 to -1 adds up to eight poles, 0 to 1 up to
        four shelves of 6 dB. */
    void setSlope (double s) noexcept;

    /** The nine pole gains for the slope control x (-4 .. 8). */
    void setPoleGains (double x) noexcept;

    /** The peak and stage frequency for the control values, as setCoefficients uses them. */
    static CVNLadderPeak designPeak (double cutoff, double resonance, double slope, bool highPass) noexcept;

    const double* getPoleGains() const noexcept { return poleGains.data(); }
    const ChannelState& getChannelState (unsigned c) const noexcept { return states[c]; }
    bool isHighPass() const noexcept { return highPass; }
    const CVNEasingFloat<double>& getCutoffRamp() const noexcept { return cutoffRamp; }
    const CVNEasingFloat<double>& getSlopeRamp() const noexcept { return slopeRamp; }
    const CVNEasingFloat<double>& getResonanceRamp() const noexcept { return resonanceRamp; }
    const CVNEasingFloat<double>& getLevelRamp() const noexcept { return levelRamp; }

    CVNLadderFilterBase (const CVNLadderFilterBase&) = delete;
    CVNLadderFilterBase& operator= (const CVNLadderFilterBase&) = delete;

protected:
    unsigned channels;
    bool highPass;
    CVNAudioBuffer<double> work;
    double lastResonance = 0;
    bool lastResonanceValid = false;
    double lastSlope = 0; // stored negated
    bool lastSlopeValid = false;
    CVNArray<double> poleGains;
    double b0 = 0, b1 = 0, a1 = 0;
    std::vector<CVNBiquadSection> peakSections;
    CVNEasingFloat<double> cutoffRamp, slopeRamp, resonanceRamp, levelRamp;
    std::vector<ChannelState> states;
    std::unique_ptr<FilterComp> filterComp;
};

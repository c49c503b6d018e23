#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNCrossfaded.h"
#include "dsp/library/CVNDelay.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNSRCPair.h"
#include "dsp/library/CVNTargetClones.h"
#include "plugins/rsqa/CVNOverlapSaveFIR.h"

#include <memory>
#include <utility>
#include <vector>

/** The look-ahead soft clipper and limiter at the end of the soft-clip section of both
    RSQA products (RSQA Soft Ruve names it CVN0348GoldilocksClipper).

    It makes no audio: per block it turns the signal to be limited into a gain for the dry
    audio, which the owner has already delayed by getLatency(), and multiplies the owner's
    gain buffer (delayed by the same latency) by it. Two stages share one soft-knee curve:
    an envelope stage (a Hilbert magnitude, warped, linked across channels, released in a
    program-dependent way and smoothed at 4 Hz, looking ahead by the FIR's delay) and a
    sample stage on the signal scaled by the envelope gain, at F times the rate in HQ mode.
    The limiter amount raises the combined gain to a power; an optional brickwall stage
    clips the product at a fixed drive, so it never exceeds the ceiling.

    The owner writes the settings and aims the ramps between blocks, then calls
    updateLimiterMix when it changed the wet amount, brickwall or limiter flags.

    Construction allocates and throws when a converter cannot be set up (the caller keeps
    its previous instance); reset and process run on the audio thread without allocation
    or lock. Blocks longer than the configuration's are processed in pieces. */
class CVN0347GoldilocksClipper : public CVNAudioBaseM
{
public:
    enum LinkMode : unsigned
    {
        noLink = 0,
        softLink = 1,
        maximumLink = 2
    };

    /** oversampling: the owner's factor (2 in HQ mode, 0 or 1 otherwise); the configuration's
        rate is the processing rate, already multiplied in HQ mode. */
    CVN0347GoldilocksClipper (const CVNAudioBaseM::Config& config, unsigned oversampling);
    ~CVN0347GoldilocksClipper() override;

    /** Envelope smoother, delay lines, release states and the FIR's history; in HQ mode the
        up-converter primed with 0, the down-converter and the envelope gain's delay with 1.
        Ramps, settings and the limiter state stay. */
    void reset() noexcept override;

    /** in: the signal to limit (read only); dry: the dry audio delayed by getLatency() (read
        only); gain: n samples per channel, delayed and multiplied by the clipper's gain in place. */
    void process (const CVNAudioBuffer<double>& in, const CVNAudioBuffer<double>& dry, CVNAudioBuffer<double>& gain,
                  unsigned n) noexcept;

    /** Limiter amount a = (limiter on) x wet amount; the brickwall stays requested only while
        the limiter is on and a is not 1. A changed (amount, brickwall) pair crossfades over 100 ms. */
    void updateLimiterMix() noexcept;

    /** The channels whose envelope takes part in linking by the centre (LFE) link amount. */
    void setCentreChannels (const std::vector<unsigned>& channels);
    void setLfeChannels (const std::vector<unsigned>& channels);

    void setLinkMode (unsigned mode) noexcept { linkMode = mode; }
    void setCentreLinkAmount (double amount) noexcept { centreLinkAmount = amount; }
    void setLfeLinkAmount (double amount) noexcept { lfeLinkAmount = amount; }
    /** Seconds. */
    void setReleaseTime (double seconds) noexcept { releaseTime = seconds; }
    void setReleaseTimeMultiplier (double m) noexcept { releaseTimeMultiplier = m; }
    void setWetAmount (double w) noexcept { wetAmountSetting = w; }
    void setBrickwall (bool on) noexcept { brickwallRequested = on; }
    void setLimiterOn (bool on) noexcept { limiterOn = on; }

    /** Linear drive gain P of the curve. */
    CVNEasingFloat<double>& getDriveGain() noexcept { return driveGain; }
    /** Linear gain on the incoming signal. */
    CVNEasingFloat<double>& getDriveCompensation() noexcept { return driveCompensation; }
    /** Linear gain on the output, raised to the limiter amount. */
    CVNEasingFloat<double>& getOutputCompensation() noexcept { return outputCompensation; }
    /** dB, raised (as a gain) to the wet amount. */
    CVNEasingFloat<double>& getInputGain() noexcept { return inputGain; }
    CVNEasingFloat<double>& getLimiterAmount() noexcept { return limiterAmount; }
    CVNEasingFloat<double>& getWetAmount() noexcept { return wetAmount; }

    /** The gain of the last block before the owner's gain buffer and ramps joined it (limiter
        and brickwall): the gain-reduction meter's source. */
    const CVNAudioBuffer<double>& getMeteredGain() const noexcept { return metered; }

    /** Samples at the processing rate. */
    unsigned getLatency() const noexcept { return latency; }
    unsigned getLookAhead() const noexcept { return lookAhead; }
    unsigned getHilbertLength() const noexcept { return hilbertLength; }
    /** The sample stage's factor in HQ mode (1 otherwise). */
    unsigned getConverterFactor() const noexcept { return converterFactor; }
    unsigned getConverterLatency() const noexcept { return pairLatency; }
    bool isHQ() const noexcept { return hq; }
    double getCeiling() const noexcept { return ceiling; }
    unsigned getLinkMode() const noexcept { return linkMode; }
    double getReleaseTime() const noexcept { return releaseTime; }
    double getReleaseTimeMultiplier() const noexcept { return releaseTimeMultiplier; }
    const CVNCrossfaded<double, std::pair<double, bool>>& getLimiterState() const noexcept { return limiterState; }
    /** The Hilbert FIR (getHilbertLength() taps). */
    const CVNOverlapSaveFIR& getHilbert() const noexcept { return *hilbert; }

    /** The curve's knee for a linear drive gain P: 0.9432 - 0.3028 dB(P)^1.296, at least
        0.10000000000000007 (also for a drive below 0 dB, whose power is not a number). */
    static double kneeFor (double driveGain) noexcept;

    /** The clip curve's gain for count samples of x, with the drive ramp's first rampLength
        values interpolated linearly across them while it moves. */
    void computeRuveGain (const double* x, double* out, unsigned count, unsigned rampLength) noexcept;

    /** The brickwall stage's gain for y = dry x gain (the curve at a fixed drive of 0.8253 dB). */
    void computeBrickwallGain (const double* dry, const double* gain, double* out, unsigned n) noexcept;

    /** Tests: the release recursion as the per-sample formula writes it (a logarithm of the
        state every sample) instead of carrying the state's logarithm along; the two differ
        by rounding only. */
    void setExactRelease (bool exact) noexcept { exactRelease = exact; }

    /** Tests: the HQ sample stage's curve in double precision, as written, instead of in
        single precision between the converters (which filter in single precision). */
    void setExactSampleStage (bool exact) noexcept { exactSampleStage = exact; }

    /** Whether the caller discards the gain of the next blocks (its section is off): the
        detector, its release and every delay still run, so the gain is the same once it is
        used again; only the stages that make nothing but this block's gain are left out. */
    void setGainUnused (bool unused) noexcept { gainUnused = unused; }

    /** Tests: the warp's exponent p as the formula writes it, (W / (v P))^0.25 by a quotient
        and two square roots, instead of from ln v (rounding apart, the same). */
    void setExactWarp (bool exact) noexcept { exactWarp = exact; }

    CVN0347GoldilocksClipper (const CVN0347GoldilocksClipper&) = delete;
    CVN0347GoldilocksClipper& operator= (const CVN0347GoldilocksClipper&) = delete;

private:
    enum Role : unsigned char
    {
        ungrouped = 0,
        inCentre = 1,
        inLfe = 2
    };

    void processPiece (const CVNAudioBuffer<double>& in, const CVNAudioBuffer<double>& dry, CVNAudioBuffer<double>& gain,
                       unsigned n) noexcept;
    void ruveGain (const double* x, double* out, unsigned count, unsigned rampLength) noexcept CVN_TARGET_CLONES;
    /** ruveGain in single precision, in place (the upsampled sample stage). */
    void ruveGainFloat (float* x, unsigned count, unsigned rampLength) noexcept CVN_TARGET_CLONES;
    template <typename T>
    void ruveCurve (const T* x, T* out, unsigned count, unsigned rampLength, T* t, T* base, T* ks) const noexcept;
    void brickwallGain (const double* dry, const double* gain, double* out, unsigned n) noexcept CVN_TARGET_CLONES;
    void computeEnvelope (unsigned n) noexcept;
    void warp (unsigned n) noexcept CVN_TARGET_CLONES;
    void link (unsigned n) noexcept CVN_TARGET_CLONES;
    void linkLogarithms (unsigned n) noexcept CVN_TARGET_CLONES;
    void linkSoft (unsigned n) noexcept;
    void linkMaximum (unsigned n) noexcept;
    void release (unsigned n) noexcept;
    void releaseExactly (unsigned n) noexcept;
    void computeSampleGain (unsigned n) noexcept;
    void finishBlock (const CVNAudioBuffer<double>& dry, CVNAudioBuffer<double>& gain, unsigned n) noexcept;
    void raiseToLimiterAmount (unsigned n) noexcept;
    void applyBrickwall (const CVNAudioBuffer<double>& dry, CVNAudioBuffer<double>& gain, unsigned n) noexcept;
    void setGroup (Role role, const std::vector<unsigned>& channels, CVNArray<double>& accumulator);
    bool hasGroups() const noexcept { return ! centreAccumulator.empty() || ! lfeAccumulator.empty(); }
    double amountOf (Role role) const noexcept { return role == inCentre ? centreLinkAmount : role == inLfe ? lfeLinkAmount : 1.0; }

    const unsigned oversampling;
    const bool hq;
    const double ceiling;
    const unsigned hilbertLength, lookAhead, converterFactor;
    std::unique_ptr<CVNSRCPair> converters;
    const unsigned pairLatency, latency;

    std::vector<Role> roles;
    std::vector<unsigned> centreChannels, lfeChannels;
    CVNArray<double> centreAccumulator, lfeAccumulator;

    double centreLinkAmount = 1.0, lfeLinkAmount = 1.0;
    unsigned linkMode = softLink;
    double releaseTime = 0.05, releaseTimeMultiplier = 1.0;
    double wetAmountSetting = 1.0;
    bool brickwallRequested = false, limiterOn = true;
    bool immediateState = true; // until the first block: the limiter state is set, not faded

    CVNAudioBuffer<double> total, brickwall, envelopeGain, scratch, metered, envelope, delayed, accumulator, ratio,
        compensated;
    CVNCrossfaded<double, std::pair<double, bool>> limiterState;
    CVNDelay<double> lookAheadDelay, gainDelay, envelopeGainDelay;
    std::unique_ptr<CVNOverlapSaveFIR> hilbert;
    CVNBiquadM<double> smoother;
    std::vector<double> releaseState;
    // ln of each release state, carried along with it (valid after the first attack).
    std::vector<double> releaseLogState;
    bool exactRelease = false;
    bool exactSampleStage = false;
    bool gainUnused = false;
    bool exactWarp = false;
    CVNEasingFloat<double> driveGain, driveCompensation, limiterAmount, wetAmount, outputCompensation, inputGain;
    CVNAudioBuffer<float> upsampledFloat;
    CVNAudioBuffer<double> upsampled;
    CVNArray<double> work, driveLine, kneeLine;
    CVNArray<float> workFloat, driveLineFloat, kneeLineFloat; // HQ only
    unsigned unityRun = 0; // upsampled gains of exactly 1 in a row
    // Views the pieces of a long block are read and written through (no allocation).
    CVNAudioBuffer<double> inPiece, dryPiece, gainPiece;
};

/** RSQA Soft Ruve's name for the same clipper. */
using CVN0348GoldilocksClipper = CVN0347GoldilocksClipper;

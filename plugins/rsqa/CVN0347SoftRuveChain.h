#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNBiquadSpec.h"
#include "dsp/library/CVNCrossfaded.h"
#include "dsp/library/CVNDelay.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNSRCPair.h"
#include "plugins/rsqa/CVN0347GoldilocksClipper.h"
#include "plugins/rsqa/CVNAnalogTHD.h"
#include "plugins/rsqa/CVNChannelGroup.h"
#include "plugins/rsqa/CVNEnvelopeDecimator.h"
#include "plugins/rsqa/CVNTiltEQ.h"

#include <array>
#include <memory>
#include <vector>

/** The soft-clip section of both RSQA products: input gain, the voicing filters and the
    transformer-style saturation gain computed from a driven, filtered copy of the signal
    (optionally at about 1.5 MHz), the tilt equaliser, and the look-ahead soft clipper and
    limiter, whose gain is applied to the latency-aligned signal. It also feeds the panel's
    soft-clip meter and the VU meter's limiter, distortion and output modes, and measures
    the limiter's gain reduction.

    The product DSP (RSQA's CVN0347DSP, RSQA Soft Ruve's CVN0348DSP) owns one, built in its
    constructor with the product's parameter and meter indices, hands it its channel groups
    (assignChannelGroups) and calls, per block on the audio thread: processSoftRuveChain
    (after the compressor in RSQA; Soft Ruve hands its emphasis detector through a
    DetectorSource), then reads getLimiterGainReduction and pushes the VU feed with
    pushVUFeed; its output stage divides by getOutputGain before the ceiling. Its reset
    calls reset (the blocks registered with its resetter reset with it), its resetMeters
    resetMeters. getLatency() is the section's own latency at the DSP rate.

    Construction allocates and throws when a converter cannot be set up (the wrapper then
    keeps its running instance). Everything else runs on the audio thread without
    allocation or lock, except loading a voicing's filter rows, which reuses storage made at
    construction; the tilt designs on a worker thread of its own. */
class CVN0347SoftRuveChain
{
public:
    /** Where the section finds its parameters and meters: indices into the owner's
        parameter entries (-1: the product has no such parameter) and meter indices. */
    struct Indices
    {
        int listen;               ///< RSQA Sidechain Listen, Soft Ruve Emphasis Listen: the section is off while on
        int compListen;           ///< the section is off while on
        int onOff;                ///< absent: always on
        int masterMix;            ///< absent: 100 %
        int saturationOnOff, mode, satSlew, limiterOnOff, brickwall, limiterSlew;
        int input, drive, gainComp, mix, output;
        int limiterLink, linkSideGain, lfeLinkAmount, lfeLinkTrim, centreLinkAmount, centreLinkTrim;
        int vuMeterMode;
        unsigned envelopeMeter;   ///< position 0 the decimated envelopes, position 1 the two peaks
        unsigned vuMeter;         ///< the VU meter's feed

        static const Indices rsqa;
        static const Indices softRuve;
    };

    /** VU Meter Mode values the section feeds. */
    enum VUMode : int
    {
        limiterGainReduction = 0,
        distortion = 1,
        outputLevel = 2
    };

    /** The saturation curve's crossfaded state: amount, the two arctangent stages' knee,
        gain (dB) and offset, and the input scale. */
    struct XFadeData
    {
        double amount = 0, knee1 = 1, gain1 = 0, offset1 = 0, knee2 = 1, gain2 = 0, offset2 = 0, inputScale = 1;
        bool operator== (const XFadeData&) const = default;
    };

    /** One Soft Ruve Mode: tilt scale (dB), the two voicing banks and the saturation curve. */
    struct Voicing
    {
        const char* name;
        double tiltScale;
        std::vector<CVNBiquadSpec> bankA, bankB;
        XFadeData curve;
    };

    /** "Chino", "Rødovre", "Detroit", "Melbourn" (Soft Ruve Mode 0 to 3). */
    static const std::array<Voicing, 4>& softRuveModeVoicings();
    /** The voicing of a Soft Ruve Mode value: its whole part, "Chino" for anything but 1 to 3. */
    static const Voicing& voicingFor (float modeValue) noexcept;

    /** The saturation gain: from the DSP-rate detector it computes the two-stage
        arctangent curve of the voicing, at k times the rate in HQ mode (about 1.4 to 1.5
        MHz for common host rates) through a quality-8 converter pair, and crossfades the
        curve over 100 ms when the voicing changes (a later request waits for a running
        fade, only the latest is kept). */
    class XformerOversampling : public CVNAudioBaseM
    {
    public:
        /** config: the DSP's main configuration; hq: the DSP oversamples. Throws when a
            converter cannot be set up. */
        XformerOversampling (const CVNAudioBaseM::Config& config, bool hq);

        /** Converters and alignment delay cleared; the curve and its crossfade stay. */
        void reset() noexcept override;

        /** m delayed by getLatency(), so that it lines up with the gain (HQ only). */
        void align (CVNAudioBuffer<double>& m, unsigned n) noexcept;

        /** u = the saturation gain of l, n samples per channel at the DSP rate. */
        void processSaturation (const CVNAudioBuffer<double>& l, CVNAudioBuffer<double>& u, unsigned n) noexcept;

        /** Crossfades to the curve s (at once before the first block). */
        void requestCurve (const XFadeData& s) noexcept { crossfade.setState (s); }
        void setImmediate (const XFadeData& s) noexcept { crossfade.setImmediate (s); }

        /** One channel of gain for count samples of x with the curve s. */
        void computeSaturationGain (const double* x, double* g, unsigned count, const XFadeData& s) noexcept;

        /** The same curve in single precision (the converters around it take and give
            single precision; without HQ its error stays below -100 dB of the gain), each stage as a = knee x 2 / pi times atan ((y / a) / (1 +
            (y + o) o / a^2)), plus pi where that denominator is negative, rather than as the
            difference of two arctangents, which cancels for small y. g may be x. */
        void computeSaturationGainFloat (const float* x, float* g, unsigned count, const XFadeData& s) noexcept;

        /** Tests: the curve in double precision, as the formula writes it (with or without HQ). */
        void setExactSaturation (bool exact) noexcept { exactSaturation = exact; }

        /** k = 16 / e, e the whole part of rate / 88200 when at least 2, else 1 (1 without HQ). */
        static unsigned factorFor (double dspRate, bool hq) noexcept;

        unsigned getFactor() const noexcept { return factor; }
        /** The converter pair's latency in DSP samples (0 without HQ). */
        unsigned getLatency() const noexcept { return latency; }
        bool isHQ() const noexcept { return hq; }
        const CVNCrossfaded<double, XFadeData>& getCrossfade() const noexcept { return crossfade; }

    private:
        const bool hq;
        const unsigned factor;
        std::unique_ptr<CVNSRCPair> converters;
        const unsigned latency;
        CVNDelay<double> alignment;
        const unsigned saturationBlockSize;
        CVNCrossfaded<double, XFadeData> crossfade;
        CVNAudioBuffer<double> detector;
        CVNAudioBuffer<float> staging;
        CVNAudioBuffer<double> gainA, gainB;
        CVNArray<double> scratchA, scratchB;
        // The single-precision curve's second gain (during a crossfade) and work.
        CVNAudioBuffer<float> floatGain;
        CVNArray<float> floatScratchA, floatScratchB, floatScratchC;
        bool exactSaturation = false;

        void saturateInFloat (const CVNAudioBuffer<double>& l, CVNAudioBuffer<double>& u, unsigned n) noexcept;
    };

    /** What Soft Ruve puts in the place of the section's own detector (the input-gained
        signal with the link gains). Audio thread. */
    struct DetectorSource
    {
        virtual ~DetectorSource() = default;
        /** After the section's own parameters. */
        virtual void updateDetectorParameters() noexcept {}
        /** l = the saturation detector made from m, the input-gained signal (call
            applyLinkSideGains on it). */
        virtual void makeDetector (const CVNAudioBuffer<double>& m, CVNAudioBuffer<double>& l, unsigned n) noexcept = 0;
    };

    /** owner: the product DSP (its parameter entries, metering flag, meters, main
        configuration and oversampling factor); it must outlive the section. */
    CVN0347SoftRuveChain (CVNAbstractDSP& owner, const Indices& indices);
    ~CVN0347SoftRuveChain();

    /** The owner's channel groups: centre and LFE channels take the trims and link amounts. */
    void assignChannelGroups (const std::vector<CVNChannelGroup>& records);

    /** Slew states to 1, the decimator's output and peaks to 0 (the registered blocks are
        reset by the owner's resetter). */
    void reset() noexcept;
    /** The held limiter gain reduction back to 0. */
    void resetMeters() noexcept { heldGainReduction = 0.0f; }

    /** The section on n samples of the work buffer, in place (pieces of at most the block
        size). detector: Soft Ruve's emphasis detector, or null. */
    void processSoftRuveChain (CVNAudioBuffer<double>& work, unsigned n, DetectorSource* detector = nullptr) noexcept;

    /** The stereo side gain and the centre and LFE trims on the saturation detector. */
    void applyLinkSideGains (CVNAudioBuffer<double>& l, unsigned n) noexcept;

    /** VU Meter Mode 0 (the limiter's gain, 1 while the section is off) and 2 (output, the
        work buffer after the section) as the VU meter's feed, while metering is on. */
    void pushVUFeed (const CVNAudioBuffer<double>& output, unsigned n) noexcept;

    /** dB, 0 or negative: the limiter's gain reduction of the last block. */
    float getLimiterGainReduction() const noexcept { return gainReduction; }
    /** dB: the lowest since the last meter reset. */
    float getHeldGainReduction() const noexcept { return heldGainReduction; }

    /** Whether the last piece left the latency-aligned signal as it was: the section's on
        value at rest at 0 (Soft Ruve off, or a listen on). Everything before the gain's
        application runs on regardless, so the section fades back in from the state it
        would have had. */
    bool isPassingThrough() const noexcept { return passingThrough; }
    /** Tests: apply the gain even while passing through (the form the output must equal). */
    void setAlwaysApplyGain (bool always) noexcept { alwaysApplyGain = always; }

    /** DSP samples: the saturation converters' (HQ) and the clipper's latency. */
    unsigned getLatency() const noexcept { return latency; }
    /** Soft Ruve Output as a gain, raised to the wet amount (advanced by processSoftRuveChain). */
    CVNEasingFloat<double>& getOutputGain() noexcept { return outputGain; }
    CVNEasingFloat<double>& getSoftClipOn() noexcept { return softClipOn; }
    CVN0347GoldilocksClipper& getClipper() noexcept { return *clipper; }
    XformerOversampling& getSaturation() noexcept { return *saturation; }
    CVNEnvelopeDecimator& getDecimator() noexcept { return *decimator; }
    CVNAnalogTHD<float>& getDistortion() noexcept { return *distortionEstimate; }
    CVNTiltEQ<double>& getTilt() noexcept { return *tilt; }
    double getSatSlewAmount() const noexcept { return satSlewAmount; }
    double getSatSlewFrequency() const noexcept { return satSlewFrequency; }
    const Voicing& getVoicing() const noexcept { return *voicing; }
    bool hasSideGain() const noexcept { return sideGain != nullptr; }
    bool hasCentreTrim() const noexcept { return centreTrim != nullptr; }
    bool hasLfeTrim() const noexcept { return lfeTrim != nullptr; }

    /** The laws of the section's parameters. */
    struct Laws
    {
        /** Soft Ruve Limiter Slew (0..200) -> the release-time multiplier, 0 .. 1 .. 40. */
        static double releaseMultiplier (double slew) noexcept;
        /** Soft Ruve Sat Slew (0..200) -> the low shelf's cut in dB (18 .. 0 up to 100). */
        static double satSlewShelf (double slew) noexcept;
        /** Soft Ruve Sat Slew -> the gain slew's amount, 0 up to 100, 1 at 200. */
        static double satSlewAmount (double slew) noexcept;
        /** The gain slew's frequency for an amount: 20 kHz at 0 down to 20 Hz at 1. */
        static double satSlewFrequency (double amount) noexcept;
        /** Soft Ruve Drive (0..200) -> the detector's drive in dB: -80, -36 at 100, +40. */
        static double driveDecibels (double drive) noexcept;
        /** Soft Ruve Drive -> m of the drive law, -1 .. -0.45 at 100 .. 1. */
        static double driveLaw (double drive) noexcept;
        /** Soft Ruve Drive -> the clipper's drive in dB, 1 .. 6. */
        static double clipperDriveDecibels (double drive) noexcept;
        /** Soft Ruve Drive -> the clipper's release time in seconds, 0.5 .. 0.05. */
        static double releaseTime (double drive) noexcept;
        /** The section's wet amount (1 - cos (e pi)) / 2 for a mix e of 0..1. */
        static double wet (double mix) noexcept;
    };

    /** The Sat Slew gain slew on n samples of one channel's saturation gain u, with the
        channel's state (1 after reset): amount 0 only notes the last sample (at least
        1e-6); otherwise u follows the gain with a per-sample coefficient for which the
        remaining distance falls to 5 % in x / frequency seconds, x = 1 / r for a rise by
        r = w / state and sqrt r for a fall (r <= 0: at once). */
    static void slewGain (double* u, unsigned n, double& state, double amount, double frequency, double rate) noexcept;

    CVN0347SoftRuveChain (const CVN0347SoftRuveChain&) = delete;
    CVN0347SoftRuveChain& operator= (const CVN0347SoftRuveChain&) = delete;

private:
    void processPiece (CVNAudioBuffer<double>& work, unsigned n, DetectorSource* detector, bool firstPiece) noexcept;
    void updateParameters() noexcept;
    void applyGainSlew (unsigned n) noexcept;
    void applyDriveCompensation (unsigned n) noexcept;
    void pushSectionMeters (const CVNAudioBuffer<double>& p, unsigned n) noexcept;
    void measureGainReduction (unsigned n) noexcept;

    float value (int index, float absent) const noexcept;
    bool changed (int index) const noexcept;
    bool anyChanged (std::initializer_list<int> indices) const noexcept;
    bool meteringOn() const noexcept;

    CVNAbstractDSP& owner;
    const Indices indices;
    const unsigned blockSize;
    const unsigned channels;
    const double rate;

    CVNAudioBuffer<double> gain, wet, inputGained, spare;
    std::unique_ptr<CVNBiquadM<double>> satSlewShelf, bankA, bankB;
    std::unique_ptr<CVNTiltEQ<double>> tilt;
    std::vector<double> slewState;
    double satSlewAmount = 0.0, satSlewFrequency = 20.0;
    std::unique_ptr<CVNDelay<double>> dryDelay;
    const Voicing* voicing;

    CVNEasingFloat<double> driveGain, wetAmount, saturationAmount, inputGain, outputGain, softClipOn, compensationExponent;
    std::unique_ptr<CVNEasingFloat<double>> sideGain, centreTrim, lfeTrim;
    std::vector<unsigned> centreChannels, lfeChannels;

    std::unique_ptr<XformerOversampling> saturation;
    std::unique_ptr<CVNAnalogTHD<float>> distortionEstimate;
    std::unique_ptr<CVNEnvelopeDecimator> decimator;
    std::unique_ptr<CVN0347GoldilocksClipper> clipper;
    const unsigned latency;

    CVNAudioBuffer<float> meterBuffer;
    float gainReduction = 0.0f, heldGainReduction = 0.0f;
    bool meteringDistortion = false;
    bool passingThrough = false, alwaysApplyGain = false;
    // Views the pieces of a long block are processed through (no allocation).
    CVNAudioBuffer<double> piece;
};

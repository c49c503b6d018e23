#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNFaded.h"
#include "plugins/rsqa/CVN0347CompTables.h"
#include "plugins/rsqa/CVN0347Sidechain.h"
#include "plugins/rsqa/CVNChannelGroup.h"
#include "plugins/rsqa/CVNConsec.h"
#include "plugins/rsqa/CVNHilbert.h"
#include "plugins/rsqa/CVNLevelTracker.h"
#include "plugins/rsqa/CVNSidechainLink.h"

#include <array>
#include <memory>
#include <vector>

/** RSQA's compressor: feed-forward with look-ahead. The detector follows the Hilbert
    envelope of the sidechain signal (the input, the external sidechain or a blend, through
    the sidechain filter section and the channel link); a static curve with a soft ceiling
    turns the level above the threshold into a target reduction; a program-dependent
    smoother, whose attack and release time constants and overshoot come from three tables
    indexed by ratio and level, turns it into the applied reduction; the gain, raised to the
    power that realises the ratio blend and the mix, is applied to the audio delayed by the
    detector's latency, followed by the makeup gain. On a stereo bus it can work in mid/side
    form.

    CVN0347DSP owns one and runs it first in every block. Parameters come from the DSP's
    entries (plain values, RSQA's indices), read in every block, never written.

    Construction allocates; process and reset run on the audio thread without allocation,
    lock or exception. */
class CVN0347Comp : public CVNAudioBaseM
{
public:
    /** The stereo bus's mid/side switch: the side gain (dB, read as a gain) and the mode
        (true = mid/side), which changes only while its fade gain is closed (100 ms out and
        in). */
    class CompMidSide : public CVNAudioBase
    {
    public:
        explicit CompMidSide (const CVNAudioBase::Config& config);
        ~CompMidSide() override = default;

        /** The next retarget of the fade jumps. */
        void reset() noexcept override;

        CVNEasingFloat<double> sideGain;
        CVNFaded<double, bool> mode;
    };

    /** oversampling: the factor the DSP was built with (0 normal, 2 in HQ mode); entries: the
        DSP's parameter entries (57 for RSQA). Throws std::out_of_range "invalid vector
        subscript" when the entries do not reach every index the compressor reads. */
    CVN0347Comp (const CVNAudioBaseM::Config& config, unsigned oversampling, std::vector<CVNAbstractDSP::ParameterEntry>* entries);
    ~CVN0347Comp() override = default;

    /** Compresses n (1 .. maxBlockSize) samples of audio in place; on return audio is the
        output, late by getLatency() samples. sidechain is the block's external input (used
        only while sidechainActive and Source is 1, or while the blend fades). Writes the mean
        over channels of the block's gain reduction (dB, 0 or negative) to *grOut. */
    void process (CVNAudioBuffer<double>& audio, const CVNAudioBuffer<float>& sidechain, bool sidechainActive, unsigned n,
                  float* grOut) noexcept;

    /** The delays and reduction histories back to silence, the mid/side fade immediate.
        The ramps, the Hilbert filter and the section reset themselves through the resetter. */
    void reset() noexcept override;

    /** Set-up: the bus's channel records (the top level's channel grouping). */
    void setChannelGroups (const std::vector<CVNChannelGroup>& records) { link.setChannelGroups (records); }

    unsigned getLookAhead() const noexcept { return lookAhead; }
    unsigned getHilbertLatency() const noexcept { return hilbert.getLatency(); }
    /** The audio path's delay: look-ahead + Hilbert latency, at the processing rate. */
    unsigned getLatency() const noexcept { return lookAhead + hilbert.getLatency(); }
    unsigned getAverageLength() const noexcept { return averageLength; }

    /** The lowest per-channel block reduction since the last clear (dB, 0 or negative). */
    float getHeldGainReduction() const noexcept { return heldGainReduction; }
    /** The last block's reduction per channel (dB, 0 or negative). */
    const std::vector<float>& getChannelGainReduction() const noexcept { return channelGainReduction; }
    /** The top level's meter reset: held and per-channel values to 0. */
    void clearGainReduction() noexcept;

    /** Tests: the smoother's linear-domain release with both exponentials of the per-sample
        formula instead of one and a division; the two differ by rounding only. */
    void setExactSmoother (bool exact) noexcept { exactSmoother = exact; }

    /** Whether the last block left the audio as it was, only delayed: the mix at rest at 0
        (Compression off or Master Mix 0) and no compressor listen. The detector, the
        smoother and the level trackers run on regardless, so the mix fades back in from the
        reduction the compressor would have had; only the gain's application is left out. */
    bool isPassingThrough() const noexcept { return passingThrough; }
    /** Tests: apply the gain even while passing through (the form the output must equal). */
    void setAlwaysApplyGain (bool always) noexcept { alwaysApplyGain = always; }

    /** Levels of the latency-aligned input and of the compressed signal before mix and
        makeup; the top level derives the gain delta and clears them (clearState). */
    CVNLevelTracker& getInputLevel() noexcept { return inputLevel; }
    CVNLevelTracker& getOutputLevel() noexcept { return outputLevel; }

    /** The sidechain section: its detector buffer (the filtered sidechain signal of the
        block), listen ramp and listen delay serve the top level's sidechain listen. */
    CVN0347Sidechain& getSidechain() noexcept { return sidechain; }
    /** The applied gain of the last block (linear, ratio blend and mix included). */
    const CVNAudioBuffer<double>& getGain() const noexcept { return gain; }
    /** The gain before the ratio blend (linear). */
    const CVNAudioBuffer<double>& getUnblendedGain() const noexcept { return unblendedGain; }
    CVNSidechainLink<double>& getLink() noexcept { return link; }
    CVNHilbert<double>& getHilbert() noexcept { return hilbert; }
    /** Present on a stereo bus only. */
    CompMidSide* getMidSide() noexcept { return midSide.get(); }

    /** The current ratio index (0 .. 20) and static-curve values. */
    double getRatioIndex() const noexcept { return ratioIndex; }
    double getCeiling() const noexcept { return ceiling; }
    double getCurveScale() const noexcept { return curveScale; }
    double getLinearShare() const noexcept { return linearShare; }
    double getThreshold() const noexcept { return threshold; }
    const CVNEasingFloat<double>& getRatioBlend() const noexcept { return ratioBlend; }
    const CVNEasingFloat<double>& getMix() const noexcept { return mix; }
    const CVNEasingFloat<double>& getMakeup() const noexcept { return makeup; }

    /** The ratio blend's target for a ratio: 3 (r - 1) / r below 1.5, else 1. */
    static double ratioBlendFor (float ratio) noexcept;

    /** Parameters whose change restarts the output level tracker. */
    static constexpr std::array<unsigned, 4> restartParameters { 3, 1, 29, 37 };

    CVN0347Comp (const CVN0347Comp&) = delete;
    CVN0347Comp& operator= (const CVN0347Comp&) = delete;

private:
    using Row = std::array<double, rsqa::compLevelColumns>;

    struct ReleaseStyleRecord
    {
        double sampleRate;
        double stepBase;  ///< 0.65 / sampleRate: the largest linear gain step per sample
        double mix = 0.5; ///< 0 decibel-domain release only, 1 linear-domain only
    };

    /** Applies the changed entries that take effect at once; returns whether the external
        sidechain is selected and delivered. */
    bool updateParameters (bool sidechainActive) noexcept;
    void handleRatio (float ratio) noexcept;
    void interpolateRows() noexcept;
    void updateReleaseSteps (unsigned n) noexcept;
    void midSideInput (CVNAudioBuffer<double>& audio, unsigned n) noexcept;
    void midSideOutput (CVNAudioBuffer<double>& audio, unsigned n) noexcept;
    /** The gain computer over every channel's look-ahead window of its envelope (windows
        start windowStart samples into the envelope delay). */
    void computeGain (unsigned windowStart, unsigned n) noexcept;
    /** A channel's targets: reduction, its gain and the level position from the window;
        returns the first sample the smoother must run (n: the detector rests all block). */
    unsigned prepareTargets (const double* window, unsigned n, unsigned channel) noexcept;
    /** Target reduction, its gain and the level position for excesses x (> 0 above the threshold). */
    void staticCurve (const double* x, unsigned n, unsigned channel) noexcept;
    /** The smoother of two channels (or one, given twice) from sample start on. */
    void smooth (unsigned first, unsigned second, unsigned start, unsigned n) noexcept;
    /** The new reductions into the channel's history, its block reduction and its gains. */
    void finishGain (unsigned n, unsigned channel, bool resting) noexcept;
    void applyGain (CVNAudioBuffer<double>& audio, unsigned n) noexcept;
    bool changed (unsigned index) const noexcept { return (*entries)[index].changed; }
    float value (unsigned index) const noexcept { return (*entries)[index].value; }

    std::vector<CVNAbstractDSP::ParameterEntry>* entries;
    double timeScale;
    unsigned averageLength;
    unsigned lookAhead;
    double ceiling = 0, curveScale = 0, linearShare = 0;
    CVNHilbert<double> hilbert;
    CVNCircularBuffer<double> envelopeDelay;
    CVNCircularBuffer<double> audioDelay;
    CVNAudioBuffer<double> gain, unblendedGain, listenScratch, delayed;
    std::vector<std::unique_ptr<CVNCircularBuffer<double>>> history;
    CVNEasingFloat<double> mix, makeup, attack, release, ratioBlend, compListen;
    double ratioIndex = 0, previousRatioIndex = 0;
    bool ratioChanged = true, firstBlock = true;
    Row timeTarget {}, timeDelta {}, targetDelta {};
    double threshold = 0;
    std::unique_ptr<CVNConsec<double>> peak;
    std::unique_ptr<CompMidSide> midSide;
    ReleaseStyleRecord releaseStyle;
    bool exactSmoother = false;
    bool passingThrough = false, alwaysApplyGain = false;
    CVNArray<double> releaseSteps;
    double cachedRelease = 0;
    bool cachedReleaseValid = false;
    CVNLevelTracker inputLevel, outputLevel;
    CVN0347Sidechain sidechain;
    CVNAudioBuffer<double> envelope;
    CVNSidechainLink<double> link;
    float heldGainReduction = 0.0f;
    std::vector<float> channelGainReduction;
    // Per-block work of the gain computer: levels and excesses, and per channel the
    // targets (dB), target gains, level positions and the new reductions.
    CVNArray<double> level, work;
    CVNAudioBuffer<double> target, targetGain, position, reduction;
    CVNArray<double> spareReduction;
    std::vector<unsigned> smootherStart;
};

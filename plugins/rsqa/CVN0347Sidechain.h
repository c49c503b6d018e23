#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNDelay.h"
#include "dsp/library/CVNEasingFloat.h"
#include "plugins/rsqa/CVNLadderFilterNoSVF.h"
#include "plugins/rsqa/CVNTiltEQ.h"

#include <vector>

/** The filter section in front of a detector: the internal signal, the external sidechain
    or an equal-power blend of both, then a high-pass and a low-pass ladder with resonance
    and variable slope, a loudness-neutral tilt and a trim, with the filtered signal offered
    for listening. RSQA's compressor owns one as its sidechain filter; RSQA Soft Ruve runs
    the same class as its emphasis filter (CVN0348Sidechain), over its own parameter indices.

    Turning the section off sets the ladders' resonance and slope to 0 (they then pass the
    signal untouched), flattens the tilt and sets the trim to unity; the cutoffs are kept,
    so turning it on ramps back to the previous filter.

    Per block the owner calls setNonRealtime, updateParameters, beginBlock (source and
    listen ramp), may work on the detector buffer (the compressor's mid/side encoding), then
    filter; after its own processing, mixListen. The tilt designs on a worker thread of its
    own. Construction and setListenDelay allocate; everything else runs on the audio thread
    without allocation. */
class CVN0347Sidechain : public CVNAudioBaseM
{
public:
    /** Where the section's parameters sit in the owner's entries (plain values). */
    struct Indices
    {
        unsigned onOff, tilt;
        unsigned freqLow, resonanceLow, slopeLow;
        unsigned freqHigh, resonanceHigh, slopeHigh;
        unsigned trim, source, listen, blend;
    };

    /** RSQA's Sidechain… parameters and RSQA Soft Ruve's Emphasis… parameters. */
    static constexpr Indices rsqaIndices { 28, 29, 30, 31, 32, 33, 34, 35, 37, 38, 39, 40 };
    static constexpr Indices softRuveIndices { 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27, 28 };

    /** oversampled: the owner runs at a multiple of the host rate (its ladders then need no
        compensation). */
    CVN0347Sidechain (const CVNAudioBaseM::Config& config, bool oversampled, const Indices& indices = rsqaIndices);
    ~CVN0347Sidechain() override = default;

    /** Resets the listen delay if it was in use and clears the tilt's history (the ladders
        and ramps are reset through the resetter). */
    void reset() noexcept override;

    /** Audio thread, before a block: whether the host renders offline (the tilt then waits
        for its designs, so an export is repeatable). */
    void setNonRealtime (bool offline) noexcept { tilt.getEqualiser().setNonRealtime (offline); }

    /** Applies every entry of the section whose changed flag is set. Entries that do not
        reach the section's largest index are ignored. */
    void updateParameters (const std::vector<CVNAbstractDSP::ParameterEntry>& entries) noexcept;

    /** True when the external input is selected (Source 1) and delivered. */
    bool isExternalSelected (const std::vector<CVNAbstractDSP::ParameterEntry>& entries, bool sidechainActive) const noexcept;

    /** The detector buffer from the internal signal or the blend with the external one
        (read while externalSelected, or while the blend ramp moves or stands above 0);
        then the listen ramp advances. Returns whether the external input was read.
        External channels beyond its count are silent (one channel feeds all). */
    bool beginBlock (const CVNAudioBuffer<double>& internal, const CVNAudioBuffer<float>& external, bool externalSelected,
                     unsigned n) noexcept;

    /** High-pass ladder, low-pass ladder, tilt and trim on the detector buffer in place.
        Should the result not be finite, the block's detector is silent and the filters
        start from rest, so that no state keeps the fault. */
    void filter (unsigned n) noexcept;

    /** True while the listen ramp moves or is not exactly 0. */
    bool isListening() const noexcept { return listen.isRamping() || listen.getCurrent() != 0.0; }

    /** Mixes the filtered detector, delayed by the listen delay, into output (every channel
        both have): output (1 - l) + l^2 detector, l the listen ramp; nothing while the ramp
        rests at 0 (the delay is then reset once). Scales the detector buffer. */
    void mixListen (CVNAudioBuffer<double>& output, unsigned n) noexcept;

    /** Set-up: the listen path is delayed by latency samples (the owner's whole latency). */
    void setListenDelay (unsigned latency);
    unsigned getListenLatency() const noexcept { return listenDelay.fixedDelay; }

    CVNAudioBuffer<double>& getDetector() noexcept { return detector; }
    const CVNAudioBuffer<double>& getDetector() const noexcept { return detector; }
    CVNLadderFilterNoSVF& getLowPass() noexcept { return lowPass; }
    CVNLadderFilterNoSVF& getHighPass() noexcept { return highPass; }
    CVNTiltEQ<float>& getTilt() noexcept { return tilt; }
    CVNEasingFloat<double>& getTrim() noexcept { return trim; }
    CVNEasingFloat<double>& getBlend() noexcept { return blend; }
    CVNEasingFloat<double>& getListen() noexcept { return listen; }
    const CVNEasingFloat<double>& getListen() const noexcept { return listen; }
    CVNDelay<double>& getListenDelay() noexcept { return listenDelay; }
    const Indices& getIndices() const noexcept { return indices; }

    CVN0347Sidechain (const CVN0347Sidechain&) = delete;
    CVN0347Sidechain& operator= (const CVN0347Sidechain&) = delete;

private:
    void restartFilters() noexcept;

    Indices indices;
    unsigned largestIndex;
    CVNAudioBuffer<double> detector;
    CVNArray<double> scratch;
    CVNLadderFilterNoSVF lowPass, highPass;
    CVNTiltEQ<float> tilt;
    CVNEasingFloat<double> trim;
    CVNEasingFloat<double> blend;
    bool listenDelayActive = false;
    CVNDelay<double> listenDelay;
    CVNEasingFloat<double> listen;
};

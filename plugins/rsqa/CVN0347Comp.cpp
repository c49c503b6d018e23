/*
 * A look-ahead compressor working on blocks of doubles. process() runs the whole chain: it takes
 * over changed parameters, advances the ramps, delays the audio, and turns the detector signal
 * into a linked envelope per channel. computeGain then finds a target reduction in dB for each
 * sample, smooths it with feedback from earlier reductions, and converts it to linear gain, which
 * applyGain multiplies onto the delayed audio. The stages share member buffers and ramps, so each
 * relies on the earlier ones having run for the same block. The reduction history carries the
 * smoother's state from block to block.
 */
#include "plugins/rsqa/CVN0347Comp.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNPackedMath.h"
#include "dsp/library/CVNTargetClones.h"
#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ippVectorMath.h"
#include "plugins/rsqa/CVNConsecMax.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace
{
    using namespace rsqa;

    // ln (10) / 20, and below it the inverse 20 / ln (10). Levels come from natural logarithms and
    // gains from natural exponentials, so these two factors do the change to and from dB: 6 dB of
    // reduction is exp (-6 * 0.11513), about 0.501.
    constexpr double nepersPerDecibel = 0.11512925464970228;
    constexpr double decibelsPerNeper = 8.685889638065037;

    // The detector: a 2.45 ms Hilbert transformer, its Kaiser window's beta.
    constexpr double hilbertLength = 0.00245;
    constexpr double hilbertBeta = 3.45;

    // Lengths are set at 88.2 kHz: 80 samples of average, 16 of look-ahead.
    constexpr double referenceRate = 88200.0;
    constexpr double averageAtReference = 80.0, lookAheadAtReference = 16.0;

    // The attack and release scales: AttackTime / 86.27083333333334 and ReleaseTime /
    // 438.125, each ramped over its whole range (spans 57.95701521371649 and
    // 11.412268188302425 at 386.3801014247766 and 76.08178792201618 per second) in 150 ms.
    constexpr double attackDivisor = 86.27083333333334, releaseDivisor = 438.125;
    constexpr double attackSpan = 57.95701521371649, releaseSpan = 11.412268188302425, timesMs = 150.0;
    // Makeup 12 dB at 240 dB per second, mix and ratio blend 1 at 20 per second (50 ms),
    // the listen 1 at 10 per second, the side gain 24 dB at 160 dB per second.
    constexpr double makeupSpan = 12.0, makeupMs = 50.0, blendMs = 50.0, listenMs = 100.0;
    constexpr double sideGainSpan = 24.0, sideGainMs = 150.0;

    // The ratio: index g = 4.481809565148248 q - 6.722599157220064 for q = max (r, 1.5),
    // and above index 20 a growing linear share S of the excess.
    constexpr double ratioSlope = 4.481809565148248, ratioOffset = 6.722599157220064;
    constexpr double shareScale = 0.982320265163213, shareKnee = 24.85317002659542;
    // The power applied to the excess over the threshold before the tanh-shaped curve in
    // staticCurve.
    constexpr double curveExponent = 1.07;

    // The smoother: time constants in units of 640 ms, the release's never below 0.015;
    // the release overshoots by three quarters of the attack's weight.
    constexpr double releaseFloor = 0.015, releaseOvershoot = 0.75;
    // The linear-domain release: the gain's step per sample is at most 0.65 / rate /
    // release, less near the target.
    constexpr double linearStepBase = 0.65, linearStepSlope = 17.87657606349601;

    constexpr double midSideFadeMs = 100.0;

    // The largest parameter index the compressor reads.
    constexpr unsigned largestIndex = CenterLinkTrim;

    /** A full span in ms; the first target jumps. */
    void setUp (CVNEasingFloat<double>& ramp, double span, double ms) noexcept
    {
        ramp.setRampTime (span, ms);
        ramp.snapNext = true;
    }

    unsigned roundedLength (double atReference, double rate) noexcept
    {
        // Keeps the duration and rounds to the nearest sample. At 48 kHz, 80 becomes 43.5 and so
        // 44 samples, and 16 becomes 8.7 and so 9.
        return static_cast<unsigned> (std::lround (atReference * rate / referenceRate));
    }

    std::vector<CVNAbstractDSP::ParameterEntry>* checkedEntries (std::vector<CVNAbstractDSP::ParameterEntry>* entries)
    {
        // The test is on the size, so the vector must hold at least largestIndex + 1 entries.
        // Rejecting a bad vector here matters because process() is noexcept and has no way to
        // report one.
        if (entries == nullptr || entries->size() <= largestIndex)
            throw std::out_of_range ("invalid vector subscript");
        std::vector<unsigned> restart (CVN0347Comp::restartParameters.begin(), CVN0347Comp::restartParameters.end());
        (void) CVNAbstractDSP::anyParameterChanged (restart, *entries);
        return entries;
    }
}

//==============================================================================
CVN0347Comp::CompMidSide::CompMidSide (const CVNAudioBase::Config& config)
    : CVNAudioBase (config), sideGain (config), mode (config)
{
    setUp (sideGain, sideGainSpan, sideGainMs);
    // Targets are set in dB and leave the ramp as linear factors, so 0 dB is the neutral setting.
    sideGain.addTransform (CVNEasingFloat<double>::decibelsToGain);
    mode.setFadeTime (midSideFadeMs);
}

void CVN0347Comp::CompMidSide::reset() noexcept
{
    // Only the fade of the mode switch starts over; the side gain ramp keeps its position.
    mode.getFade().reset();
}

//==============================================================================
CVN0347Comp::CVN0347Comp (const CVNAudioBaseM::Config& config, unsigned oversampling,
                          std::vector<CVNAbstractDSP::ParameterEntry>* entriesIn)
    : CVNAudioBaseM (config),
      entries (checkedEntries (entriesIn)),
      timeScale (1000.0 / (640.0 * config.sampleRate)),
      averageLength (std::max (1u, roundedLength (averageAtReference, config.sampleRate))),
      lookAhead ([&] {
          unsigned l = roundedLength (lookAheadAtReference, config.sampleRate);
          // An oversampling of 0 or 1 skips the remainder, which also avoids a modulo by zero.
          // With 2, an odd length grows by one: 17 becomes 18, while 16 stays. Later initialisers
          // size the delays from this value, so the member must be declared ahead of theirs.
          if (oversampling > 1)
              l += l % oversampling;
          return l;
      }()),
      hilbert (config, hilbertLength, hilbertBeta, oversampling),
      envelopeDelay (static_cast<unsigned> (std::max (config.numChannels, 1)), config.maxBlockSize + lookAhead, true),
      audioDelay (static_cast<unsigned> (std::max (config.numChannels, 1)), config.maxBlockSize + hilbert.getLatency() + lookAhead, true),
      gain (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      unblendedGain (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      listenScratch (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      delayed (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      mix (config), makeup (config), attack (config), release (config), ratioBlend (config), compListen (config),
      peak (std::make_unique<CVNConsecMax<double>> (config.maxBlockSize, config.maxBlockSize + lookAhead)),
      releaseStyle { config.sampleRate, linearStepBase / config.sampleRate },
      releaseSteps (config.maxBlockSize),
      inputLevel (config.maxBlockSize, static_cast<unsigned> (std::max (config.numChannels, 1)), config.sampleRate),
      outputLevel (config.maxBlockSize, static_cast<unsigned> (std::max (config.numChannels, 1)), config.sampleRate),
      sidechain (config, oversampling != 0),
      envelope (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      link (config),
      channelGainReduction (static_cast<std::size_t> (std::max (config.numChannels, 1)), 0.0f),
      level (config.maxBlockSize), work (config.maxBlockSize),
      target (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      targetGain (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      position (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      reduction (static_cast<uint32_t> (std::max (config.numChannels, 1)), config.maxBlockSize),
      spareReduction (config.maxBlockSize),
      smootherStart (static_cast<std::size_t> (std::max (config.numChannels, 1)), 0u)
{
    // process() cuts each block to maxBlockSize, so a size of 0 would leave it nothing to work on.
    if (config.maxBlockSize == 0)
        throw std::invalid_argument ("CVN0347Comp: the block size must be positive");

    // Each channel keeps its own past reductions. The capacity is a full block plus the averaging
    // length, so that after a write of any permitted size the last averageLength values are still
    // there for the next block.
    for (int c = 0; c < std::max (config.numChannels, 1); ++c)
        history.push_back (std::make_unique<CVNCircularBuffer<double>> (1u, config.maxBlockSize + averageLength, true));

    setUp (makeup, makeupSpan, makeupMs);
    // The order of these two matters: dB to linear gain first, then that gain raised to the power
    // of the mix. A makeup of 6 dB is a factor of 1.995; at a mix of 0.5 it becomes 1.413, which
    // is 3 dB, and at a mix of 0 exactly 1.
    makeup.addTransform (CVNEasingFloat<double>::decibelsToGain);
    makeup.addLinked (CVNEasingFloat<double>::toThePowerOfOther, &mix);
    setUp (mix, 1.0, blendMs);
    setUp (attack, attackSpan, timesMs);
    setUp (release, releaseSpan, timesMs);
    setUp (ratioBlend, 1.0, blendMs);
    // Multiplying by the mix scales the reduction in dB, because the blend is later used as an
    // exponent of the gain. At a mix of 0 the gain is therefore 1 for any ratio.
    ratioBlend.addLinked (CVNEasingFloat<double>::timesOther, &mix);
    setUp (compListen, 1.0, listenMs);

    // Exists for two channels only. In other layouts it stays null, which is why its uses are
    // guarded.
    if (config.numChannels == 2)
        midSide = std::make_unique<CompMidSide> (config);
}

void CVN0347Comp::reset() noexcept
{
    // Drops the delayed envelope, the delayed audio and the smoother's history. Ramps, parameters
    // and the held meter value stay as they are; the meter has its own clearGainReduction().
    envelopeDelay.reset();
    audioDelay.reset();
    for (auto& h : history)
        h->reset();
    if (midSide != nullptr)
        midSide->reset();
}

void CVN0347Comp::clearGainReduction() noexcept
{
    // Reductions are kept as negative dB, so 0 is the neutral start from which process() takes the
    // running minimum.
    heldGainReduction = 0.0f;
    std::fill (channelGainReduction.begin(), channelGainReduction.end(), 0.0f);
}

double CVN0347Comp::ratioBlendFor (float r) noexcept
{
    // Ratios below 1.5 use the curve of 1.5 and take a share of it. The expression equals 3 - 3 /
    // r, the slope 1 - 1 / r relative to the 1/3 that belongs to 1.5. A ratio of 1 gives 0, 1.2
    // gives 0.5, and 1.5 would give 1, so the result joins the constant below without a step.
    if (r < 1.5f)
        return static_cast<double> ((1.5f * r - 1.5f) / (1.5f * r - r));
    return 1.0;
}

//==============================================================================
bool CVN0347Comp::updateParameters (bool sidechainActive) noexcept
{
    // Settings are taken over only when their changed flag is set, so the flags must be up to date
    // when process() is called. Ramped settings get a new target here and move later, in
    // advance().
    if (changed (MakeupGain))
        makeup.setTarget (static_cast<double> (value (MakeupGain)));
    if (changed (MasterMix) || changed (CompressionOnOff))
    {
        // The switch multiplies the mix, so turning compression off is a glide of the mix to 0 and
        // not a jump.
        const float amount = value (CompressionOnOff) * value (MasterMix);
        // A raised cosine from 0 to 1: an amount of 25 gives 0.146, 50 gives 0.5 and 100 gives 1.
        // An amount of 0 gives exactly 0, which the comparison for passingThrough in process()
        // relies on.
        mix.setTarget (0.5 * std::cos (std::numbers::pi * (static_cast<double> (amount) * 0.01) + std::numbers::pi) + 0.5);
    }
    // The threshold has no ramp; a new value holds from the first sample of the block.
    if (changed (Threshold))
        threshold = static_cast<double> (value (Threshold));

    sidechain.updateParameters (*entries);

    // Layouts of one or two channels read the stereo link, larger ones the left/right link. Both
    // feed the same pairAmount, and the parameter that is not selected has no effect.
    const unsigned pairIndex = numChannels <= 2 ? unsigned (CompLinkStereo) : unsigned (CompLinkLeftRight);
    if (changed (pairIndex))
        link.pairAmount = static_cast<double> (value (pairIndex)) * 0.01;
    if (changed (CompLinkFrontBack))
        link.frontBackAmount = static_cast<double> (value (CompLinkFrontBack)) * 0.01;
    if (changed (CenterLinkAmount))
        link.centreAmount = static_cast<double> (value (CenterLinkAmount)) * 0.01;
    if (changed (LFELinkAmount))
        link.lfeAmount = static_cast<double> (value (LFELinkAmount)) * 0.01;
    // The trim pointer can be null, so it is tested before use here and again in process().
    if (changed (CenterLinkTrim) && link.getCentreTrim() != nullptr)
        link.getCentreTrim()->setTarget (static_cast<double> (value (CenterLinkTrim)));
    if (changed (LFELinkTrim) && link.getLfeTrim() != nullptr)
        link.getLfeTrim()->setTarget (static_cast<double> (value (LFELinkTrim)));

    return sidechain.isExternalSelected (*entries, sidechainActive);
}

void CVN0347Comp::handleRatio (float r) noexcept
{
    ratioBlend.setTarget (ratioBlendFor (r));
    // The curves start at a ratio of 1.5; anything lower is handled by the blend set above.
    const double q = static_cast<double> (std::max (r, 1.5f));
    double g = 20.0;
    linearShare = 1.0;
    if (q < 20.0)
    {
        // A ratio of 4 gives h = 11.2, so g = 11.2 and no linear share. A ratio of 10 gives h =
        // 38.1: g stops at 20 and the surplus of 18.1 gives a share of about 0.41. From 20 upward
        // the share is 1, which makes the reduction equal to the whole excess.
        const double h = ratioSlope * q - ratioOffset;
        const double l = std::max (h - 20.0, 0.0);
        linearShare = std::clamp (l * shareScale / (l + shareKnee), 0.0, 1.0);
        g = std::clamp (h, 0.0, 20.0);
    }
    if (firstBlock)
    {
        // There is no earlier index on the first block, so both are set alike and the rows are
        // interpolated even if g happens to equal the initial value.
        ratioIndex = previousRatioIndex = g;
        ratioChanged = true;
        firstBlock = false;
    }
    else if (g != ratioIndex)
    {
        // Reached only when the index itself moves. Between ratios of 1 and 1.5 only the blend
        // changes, and above about 5.96, where h passes 20, only the linear share, so the rows
        // need no new interpolation there.
        previousRatioIndex = ratioIndex;
        ratioIndex = g;
        ratioChanged = true;
    }
}

void CVN0347Comp::interpolateRows() noexcept
{
    const double x = std::clamp (ratioIndex, 0.0, 20.0);
    // An index of 11.2 takes row 11 with weight 0.8 and row 12 with weight 0.2. At the upper end
    // the minimum below keeps the second row inside the table, and the fraction is 0.
    const auto k = static_cast<unsigned> (std::floor (x));
    const unsigned k1 = std::min (k + 1, compRatioRows - 1);
    const double f = x - static_cast<double> (k);
    ceiling = compRatioCeilings[k] + (compRatioCeilings[k1] - compRatioCeilings[k]) * f;
    curveScale = compRatioCurveScales[k] + (compRatioCurveScales[k1] - compRatioCurveScales[k]) * f;
    for (unsigned c = 0; c < compLevelColumns; ++c)
    {
        // The smoother's three weight rows are blended once per ratio change, so the sample loop
        // only has to choose between level columns.
        timeTarget[c] = (1.0 - f) * compTimeTargetWeights[k][c] + f * compTimeTargetWeights[k1][c];
        timeDelta[c] = (1.0 - f) * compTimeDeltaWeights[k][c] + f * compTimeDeltaWeights[k1][c];
        targetDelta[c] = (1.0 - f) * compTargetDeltaWeights[k][c] + f * compTargetDeltaWeights[k1][c];
    }
}

void CVN0347Comp::updateReleaseSteps (unsigned n) noexcept
{
    if (release.isRamping())
    {
        // While the release moves, each sample gets its own step, stepBase divided by that
        // sample's release. This overwrites the buffer, so the cached constant no longer describes
        // it.
        vCVN_vDivideScalarBy (releaseStyle.stepBase, release.getValues(), releaseSteps.data(), n);
        cachedReleaseValid = false;
        return;
    }
    const double r = release.getOutput();
    if (cachedReleaseValid && cachedRelease == r)
        return;
    // Fills the whole buffer and not just n values. A later, longer block with the same release
    // returns early above and would otherwise read stale steps.
    vCVN_vFill (releaseSteps.data(), releaseStyle.stepBase / r, releaseSteps.size());
    cachedRelease = r;
    cachedReleaseValid = true;
}

//==============================================================================
void CVN0347Comp::midSideInput (CVNAudioBuffer<double>& audio, unsigned n) noexcept
{
    auto& ms = *midSide;
    if (changed (CompLinkSideGain))
        ms.sideGain.setTarget (static_cast<double> (value (CompLinkSideGain)));
    if (changed (CompLinkMode))
        ms.mode.setState (value (CompLinkMode) == 1.0f);
    // The mode has to be updated before getCurrent() is asked, so that encoding and the fade gain
    // belong to the same block.
    ms.mode.update (n);
    ms.sideGain.advance (n);

    auto& detector = sidechain.getDetector();
    const int count = static_cast<int> (n);
    if (ms.mode.getCurrent())
    {
        // Encodes in place, with channel 0 as the sum and channel 1 as the difference. The last
        // argument is true for encoding and false for decoding. Audio and detector are both
        // encoded, so that each channel's gain is computed from the signal it is applied to.
        simdDispatcher->sumAndDifferenceDouble (audio.getChannel (0), audio.getChannel (1), audio.getChannel (0), audio.getChannel (1), count, true);
        simdDispatcher->sumAndDifferenceDouble (detector.getChannel (0), detector.getChannel (1), detector.getChannel (0),
                                                detector.getChannel (1), count, true);
        ms.sideGain.applyGain (detector.getChannel (1), n);
    }
    else if (ms.sideGain.isRamping() || ms.sideGain.getCurrent() != 0.0)
    {
        // In left/right mode the side gain still counts, but only for detection: the detector is
        // encoded, its difference channel scaled, and the pair decoded again. The audio is left
        // alone. At a steady 0 dB the round trip is skipped.
        simdDispatcher->sumAndDifferenceDouble (detector.getChannel (0), detector.getChannel (1), detector.getChannel (0),
                                                detector.getChannel (1), count, true);
        ms.sideGain.applyGain (detector.getChannel (1), n);
        simdDispatcher->sumAndDifferenceDouble (detector.getChannel (0), detector.getChannel (1), detector.getChannel (0),
                                                detector.getChannel (1), count, false);
    }
    auto& fade = ms.mode.getGain();
    // The fade is applied to the signals entering the delays and once more to the output in
    // midSideOutput.
    fade.applyGain (audio, n);
    fade.applyGain (detector, n);
}

void CVN0347Comp::midSideOutput (CVNAudioBuffer<double>& audio, unsigned n) noexcept
{
    auto& ms = *midSide;
    auto& fade = ms.mode.getGain();
    const int count = static_cast<int> (n);
    if (ms.mode.getCurrent())
    {
        // Decoding must follow the gain stage, since the gains were computed for sum and
        // difference.
        simdDispatcher->sumAndDifferenceDouble (audio.getChannel (0), audio.getChannel (1), audio.getChannel (0), audio.getChannel (1), count, false);
        // While the sidechain is being listened to, the detector signal is also turned back into
        // left and right and given the same fade as the audio.
        if (sidechain.isListening())
        {
            auto& detector = sidechain.getDetector();
            simdDispatcher->sumAndDifferenceDouble (detector.getChannel (0), detector.getChannel (1), detector.getChannel (0),
                                                    detector.getChannel (1), count, false);
            fade.applyGain (detector, n);
        }
    }
    fade.applyGain (audio, n);
}

//==============================================================================
namespace
{
    /** The smoother's inputs for two channels (the same one twice for a single channel). */
    struct SmootherRun
    {
        const double* target[2];
        const double* targetGain[2];
        // A fractional column number in the level-dependent weight rows; the whole part picks the
        // column and the rest blends it with the next.
        const double* position[2];
        // The averageLength reductions before this block, oldest first.
        const double* past[2];
        // Written by the smoother and read back by it, for the running average and for the
        // previous value.
        double* reduction[2];
        const double* attack;
        const double* release;
        const double* releaseSteps;
        const double* timeTarget;
        const double* timeDelta;
        const double* targetDelta;
        unsigned averageLength, start, n;
        double timeScale, styleMix;
        bool exact;
    };

    /** The program-dependent smoother of two channels side by side: lanes 0 and 1 are the
        first channel's two level columns, lanes 2 and 3 the second's. Each sample depends
        on the one before, so the channels and columns, not the samples, share the vectors. */
    CVN_TARGET_CLONES void smoothTwo (const SmootherRun& run) noexcept;

    CVN_PACKED_INLINE CVNPacked pairOf (const double* const* channels, unsigned i) noexcept
    {
        // Both columns of a channel work on the same sample, hence each value twice.
        return CVNPacked { channels[0][i], channels[0][i], channels[1][i], channels[1][i] };
    }

    void smoothTwo (const SmootherRun& run) noexcept
    {
        using namespace cvnpacked;
        const unsigned avg = run.averageLength;
        // The previous output is the newest value of the history, or, when leading samples are
        // skipped, the one just before start in this block's buffer. Those skipped entries must
        // therefore be filled in beforehand.
        CVNPacked h = { run.past[0][avg - 1], run.past[0][avg - 1], run.past[1][avg - 1], run.past[1][avg - 1] };
        if (run.start > 0)
            h = CVNPacked { run.reduction[0][run.start - 1], run.reduction[0][run.start - 1], run.reduction[1][run.start - 1],
                            run.reduction[1][run.start - 1] };
        double sums[2] = { 0.0, 0.0 };
        // Sums the averageLength reductions before start, treating the history and this block as
        // one sequence. With a length of 80 and a start of 10 these are past[10] to past[79] and
        // reduction[0] to reduction[9]. Summing afresh in each call keeps rounding errors from
        // building up over blocks.
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned j = run.start; j < avg + run.start; ++j)
                sums[c] += j < avg ? run.past[c][j] : run.reduction[c][j - avg];
        CVNPacked sum = { sums[0], sums[0], sums[1], sums[1] };

        const double inverseLength = 1.0 / static_cast<double> (avg);
        const CVNPacked minusL0 = splat (-run.timeScale);
        // Time constants are in units of 640 ms, so the floor of 0.015 means that no release is
        // faster than 9.6 ms.
        const CVNPacked releaseCeiling = splat (1.0 / releaseFloor);
        const double* const c = run.timeTarget;
        const double* const d = run.timeDelta;
        const double* const e = run.targetDelta;
        const bool linearRelease = run.styleMix != 0.0;

        for (unsigned i = run.start; i < run.n; ++i)
        {
            const CVNPacked m = pairOf (run.target, i);
            const double p0 = run.position[0][i], p1 = run.position[1][i];
            const auto k0 = static_cast<unsigned> (p0), k1 = static_cast<unsigned> (p1);
            // The neighbour column is held at the last one, so the topmost position blends that
            // column with itself instead of reading past the row.
            const unsigned k0n = std::min (k0 + 1, compLevelColumns - 1), k1n = std::min (k1 + 1, compLevelColumns - 1);
            const CVNPacked cK = { c[k0], c[k0n], c[k1], c[k1n] };
            const CVNPacked dK = { d[k0], d[k0n], d[k1], d[k1n] };
            const CVNPacked eK = { e[k0], e[k0n], e[k1], e[k1n] };

            // Attack or release is decided against the average of recent reductions, not against
            // the last one, so a single outlying sample does not flip the direction.
            const CVNPacked delta = m - sum * inverseLength;
            const CVNPackedBits attacking = delta >= 0.0;
            // Attack exp (d delta + c m) A, release max (0.015, exp (c m - d delta) R): the
            // inverse time constant is exp (-(c m + d |delta|)) / A or R, at most 1 / 0.015.
            const CVNPacked e1 = cvnpacked::exp (-(cK * m + dK * cvnpacked::abs (delta)));
            const CVNPacked inverseTau = select (attacking, e1 * (1.0 / run.attack[i]),
                                                 cvnpacked::min (e1 * (1.0 / run.release[i]), releaseCeiling));
            // a = exp (-L0 / tau); small arguments (every release, slow attacks) by the series.
            const CVNPacked u = minusL0 * inverseTau;
            CVNPacked a;
            // u is not positive, so only the lower bound is tested. All lanes take the same
            // branch, so one large value sends them all to the full exponential. With terms up to
            // the seventh power, the error below 1/64 is far beneath double precision.
            if (u[0] > -1.0 / 64.0 && u[1] > -1.0 / 64.0 && u[2] > -1.0 / 64.0 && u[3] > -1.0 / 64.0)
            {
                const CVNPacked u2 = u * u;
                a = (1.0 + u) + u2 * (0.5 + u * (1.0 / 6.0))
                    + (u2 * u2) * ((1.0 / 24.0 + u * (1.0 / 120.0)) + u2 * (1.0 / 720.0 + u * (1.0 / 5040.0)));
            }
            else
                a = cvnpacked::exp (u);
            // The goal is the target pushed further in the direction of travel, at full weight in
            // attack and three quarters in release. The limit at 0 keeps an overshooting release
            // from turning into amplification.
            const CVNPacked F = cvnpacked::max (splat (0.0), m + eK * delta * select (attacking, splat (1.0), splat (releaseOvershoot)));
            // A one-pole step: a near 1 keeps almost all of the previous value, a near 0 goes
            // straight to F.
            const CVNPacked yk = a * (h - F) + F;
            // Between the two columns by the level position's fraction.
            const double w0 = p0 - static_cast<double> (k0), w1 = p1 - static_cast<double> (k1);
            const CVNPacked lower = __builtin_shuffle (yk, CVNPackedBits { 0, 0, 2, 2 });
            const CVNPacked upper = __builtin_shuffle (yk, CVNPackedBits { 1, 1, 3, 3 });
            // A position of 19.25 takes three quarters of the result for column 19 and one quarter
            // of that for column 20. Both lanes of a channel end up equal.
            CVNPacked y = lower + (upper - lower) * CVNPacked { w0, w0, w1, w1 };

            if (linearRelease)
            {
                // The gain Gh climbs by s = min (step, G - Gh): z = -20 log10 (Gh + s), that is
                // h - 20 log10 (1 + s / Gh), by the series of log1p for small steps.
                const CVNPackedBits above = h > m;
                const CVNPacked kh = h * nepersPerDecibel;
                // One exponential: s / Gh by a division rather than by exp (kh) (the exact
                // form, kept for the tests, takes both).
                const CVNPacked Gh = cvnpacked::exp (-kh);
                const CVNPacked room = pairOf (run.targetGain, i) - Gh;
                // The step is full while the gain is more than about 0.056 (1 / 17.88) below its
                // target and shrinks in proportion from there, so the release eases into the
                // target.
                const CVNPacked step = cvnpacked::min (room * linearStepSlope, splat (1.0)) * run.releaseSteps[i];
                const CVNPacked s = cvnpacked::min (step, room);
                // Lanes that are not releasing are set to 0. Their result is discarded below, and
                // a large value there would needlessly push the other lanes off the short series.
                const CVNPacked v = select (above, run.exact ? s * cvnpacked::exp (kh) : s / Gh, splat (0.0));
                CVNPacked z;
                if (v[0] < 1.0 / 16.0 && v[1] < 1.0 / 16.0 && v[2] < 1.0 / 16.0 && v[3] < 1.0 / 16.0
                    && v[0] > -1.0 / 16.0 && v[1] > -1.0 / 16.0 && v[2] > -1.0 / 16.0 && v[3] > -1.0 / 16.0)
                    z = h - cvnpacked::log1pSmall (v) * decibelsPerNeper;
                else
                    z = cvnpacked::log (Gh + s) * -decibelsPerNeper;
                // Only lanes above their target mix in the linear release. A styleMix of 0.5 lands
                // halfway between the two forms in dB; attacks are untouched.
                y = select (above, y + (z - y) * run.styleMix, y);
            }

            // The value leaving the average comes from the history for the first averageLength
            // samples, then from what this loop wrote itself. Replacing it in the running sum
            // avoids adding up the whole window for each sample.
            const CVNPacked oldest = i < avg ? pairOf (run.past, i) : pairOf (const_cast<const double* const*> (run.reduction), i - avg);
            sum = sum + (y - oldest);
            run.reduction[0][i] = y[0];
            run.reduction[1][i] = y[2];
            h = y;
        }
    }
}

void CVN0347Comp::computeGain (unsigned windowStart, unsigned n) noexcept
{
    const auto channels = static_cast<unsigned> (numChannels);
    // Targets for all the channels come first, because smoothing takes two channels at a time. The
    // level and work buffers are shared scratch, so each channel must be finished with them before
    // the next begins.
    for (unsigned c = 0; c < channels; ++c)
        smootherStart[c] = prepareTargets (envelopeDelay.getReadPointer (c) + windowStart, n, c);
    // Five channels run as (0, 1), (2, 3) and (4, 4); an odd last channel is paired with itself.
    for (unsigned c = 0; c < channels; c += 2)
    {
        const unsigned second = std::min (c + 1, channels - 1);
        // The pair starts at the earlier of the two. A channel still at rest has target 0 and
        // history 0, so the extra samples compute to 0 and change nothing.
        const unsigned start = std::min (smootherStart[c], smootherStart[second]);
        if (start < n)
            smooth (c, second, start, n);
    }
    // A channel whose start equals n had nothing above the threshold and no reduction left, so its
    // gains can be filled in directly.
    for (unsigned c = 0; c < channels; ++c)
        finishGain (n, c, smootherStart[c] == n);
}

// Returns the first sample that needs smoothing, 0 when earlier reduction is still decaying and n
// when the channel stays idle. The window must hold n + lookAhead samples.
unsigned CVN0347Comp::prepareTargets (const double* window, unsigned n, unsigned channel) noexcept
{
    // Look-ahead peak and its level.
    peak->process (window, lookAhead + 1, n);
    double* L = level.data();
    ippsLn_64f_A53 (peak->getOutput(), L, static_cast<int> (n));
    vCVN_vScale (L, decibelsPerNeper, L, n);

    // The static curve and the level position, for the whole block: they do not depend on
    // the smoother's state. x is the excess over the threshold (0 when not above it, NaN
    // included).
    double* x = work.data();
    const double thr = threshold;
    unsigned firstAbove = n;
    for (unsigned i = 0; i < n; ++i)
    {
        // Written so that a NaN level fails the comparison and becomes an excess of 0. The
        // opposite test would let it into the feedback loop, where it would persist.
        x[i] = L[i] > thr ? L[i] - thr : 0.0;
        if (x[i] > 0.0 && firstAbove == n)
            firstAbove = i;
    }
    if (firstAbove == n)
    {
        // Nothing above the threshold: no target, the level position of the threshold.
        vCVN_vFill (target.getChannel (channel), 0.0, n);
        vCVN_vFill (targetGain.getChannel (channel), 1.0, n);
        // The same position that staticCurve gives for an excess of 0: a threshold of -18 dB lies
        // 6 columns of 3 dB below the top, at 16.
        vCVN_vFill (position.getChannel (channel), 22.0 - std::clamp (-thr / 3.0, 0.0, 22.0), n);
    }
    else
        staticCurve (x, n, channel);

    // A detector at rest (no reduction in the history; every y >= 0) stays at exactly 0 until
    // the first target: y = a (0 - 0) + 0, and the linear release needs h > m.
    const auto& ring = *history[channel];
    const double* past = ring.getReadPointer (0) + (ring.getCount() - averageLength);
    const bool resting = std::all_of (past, past + averageLength, [] (double v) { return v == 0.0; });
    // With reduction still in the history the smoother has to run from the first sample even
    // without a target, or the release would break off.
    const unsigned start = resting ? firstAbove : 0u;
    vCVN_vFill (reduction.getChannel (channel), 0.0, start);
    return start;
}

void CVN0347Comp::staticCurve (const double* x, unsigned n, unsigned channel) noexcept
{
    double* m = target.getChannel (channel);
    double* G = targetGain.getChannel (channel);
    double* p = position.getChannel (channel);
    const double thr = threshold;
    // An excess of 0 goes through the logarithm as minus infinity and comes back from the
    // exponential as 0; the condition in the loop below sets its target to exactly 0 in any case.
    ippsLn_64f_A53 (x, m, static_cast<int> (n));
    vCVN_vScale (m, curveExponent, m, n);
    ippsExp_64f_A53 (m, m, static_cast<int> (n));           // x^1.07
    vCVN_vScale (m, -2.0 * curveScale, m, n);
    ippsExp_64f_A53 (m, m, static_cast<int> (n));           // exp (-2 B x^1.07)
    const double A = ceiling, S = linearShare;
    for (unsigned i = 0; i < n; ++i)
    {
        // tanh (y) = (1 - e^-2y) / (1 + e^-2y) for y >= 0.
        const double u = A * (1.0 - m[i]) / (1.0 + m[i]);
        // u saturates towards the ceiling A, and S moves the result from there towards the full
        // excess. An excess of 20 with u = 12 and S = 0.5 gives 16; with S = 1 the target is the
        // excess itself, which holds the output at the threshold.
        m[i] = x[i] > 0.0 ? u + (x[i] - u) * S : 0.0;
        // x + thr is the level in dB, so t counts steps of 3 dB below 0. With a threshold of -18
        // and an excess of 6, the level is -12, t is 4 and the position 18. Levels from 0 dB up
        // share position 22, those below -66 dB position 0.
        double t = (-x[i] - thr) / 3.0;
        t = t > 0.0 ? std::min (t, 22.0) : 0.0;
        p[i] = 22.0 - t;
    }
    // The target as a linear gain, which the linear-domain release compares with its current gain.
    vCVN_vScale (m, -nepersPerDecibel, G, n);
    ippsExp_64f_A53 (G, G, static_cast<int> (n));
}

void CVN0347Comp::smooth (unsigned first, unsigned second, unsigned start, unsigned n) noexcept
{
    const auto pastOf = [this] (unsigned c)
    {
        const auto& ring = *history[c];
        return ring.getReadPointer (0) + (ring.getCount() - averageLength);
    };
    SmootherRun run {};
    const unsigned channels[2] = { first, second };
    for (unsigned j = 0; j < 2; ++j)
    {
        const unsigned c = channels[j];
        run.target[j] = target.getChannel (c);
        run.targetGain[j] = targetGain.getChannel (c);
        run.position[j] = position.getChannel (c);
        run.past[j] = pastOf (c);
        // A channel paired with itself writes its second copy to the spare buffer, keeping the two
        // outputs apart.
        run.reduction[j] = j == 1 && second == first ? spareReduction.data() : reduction.getChannel (c);
    }
    // The smoother reads earlier reductions back from both lanes, so the spare buffer needs the
    // same leading values as the real one.
    if (second == first && start > 0)
        std::copy_n (reduction.getChannel (first), start, spareReduction.data());
    run.attack = attack.getValues();
    run.release = release.getValues();
    run.releaseSteps = releaseSteps.data();
    run.timeTarget = timeTarget.data();
    run.timeDelta = timeDelta.data();
    run.targetDelta = targetDelta.data();
    run.averageLength = averageLength;
    run.start = start;
    run.n = n;
    run.timeScale = timeScale;
    run.styleMix = releaseStyle.mix;
    run.exact = exactSmoother;
    smoothTwo (run);
}

void CVN0347Comp::finishGain (unsigned n, unsigned channel, bool resting) noexcept
{
    const double* y = reduction.getChannel (channel);
    // Written before the early return, so that the history also advances through idle blocks and
    // old reductions leave the average on time.
    history[channel]->write (&y, n);

    // The block's gain in dB and its reduction, then the linear gain before and after the
    // ratio blend: exp (-y ln 10 / 20) raised to the blend's power is exp (-y v ln 10 / 20),
    // v the blend (mix included), per sample while it moves.
    double* g = gain.getChannel (channel);
    double* unblended = unblendedGain.getChannel (channel);
    if (resting)
    {
        channelGainReduction[channel] = 0.0f;
        vCVN_vFill (g, 1.0, n);
        vCVN_vFill (unblended, 1.0, n);
        return;
    }
    double highest = 0.0;
    for (unsigned i = 0; i < n; ++i)
        highest = std::max (highest, y[i]);
    // The meter value is the block's largest reduction, negated and scaled by the blend at the
    // block's end: 6 dB with a blend of 0.5 reads -3.
    channelGainReduction[channel] = static_cast<float> (ratioBlend.getOutput()) * static_cast<float> (-highest);
    vCVN_vScale (y, -nepersPerDecibel, unblended, n);
    if (passingThrough)
    {
        // The blend is 0 here: every gain is exp (0) = 1. The unblended gain still feeds the
        // output level tracker.
        vCVN_vFill (g, 1.0, n);
        ippsExp_64f_A53 (unblended, unblended, static_cast<int> (n));
        return;
    }
    // g has to be made while unblended still holds exponents. After the exponential below, a
    // multiplication would scale the gain instead of the dB value.
    if (ratioBlend.isRamping())
        simdDispatcher->multiplyDouble (unblended, ratioBlend.getValues(), g, static_cast<int> (n));
    else
        vCVN_vScale (unblended, ratioBlend.getOutput(), g, n);
    ippsExp_64f_A53 (unblended, unblended, static_cast<int> (n));
    ippsExp_64f_A53 (g, g, static_cast<int> (n));
}

void CVN0347Comp::applyGain (CVNAudioBuffer<double>& audio, unsigned n) noexcept
{
    const uint32_t channels = std::min (audio.getNumChannels(), gain.getNumChannels());
    // Also true while the listen ramp is on its way back to 0, so the change is not cut short.
    const bool listening = compListen.isRamping() || compListen.getCurrent() != 0.0;
    for (uint32_t c = 0; c < channels; ++c)
    {
        const double* d = delayed.getChannel (c);
        const double* g = gain.getChannel (c);
        double* out = audio.getChannel (c);
        if (passingThrough)
            // Gain and makeup are both exactly 1 (the makeup is raised to the mix, 0).
            std::copy_n (d, n, out);
        else if (! listening)
        {
            simdDispatcher->multiplyDouble (d, g, out, static_cast<int> (n));
            makeup.applyGain (out, n);
        }
        else
        {
            // a = gain x makeup, b = 1 - gain: a + listen (b - a), the removed part alone
            // (without makeup) once listening.
            double* a = listenScratch.getChannel (c);
            // The first use of this scratch channel; it holds gain times makeup only until the
            // loop below has read it.
            makeup.applyGain (g, a, n);
            const double* l = compListen.getValues();
            const double lv = compListen.getOutput();
            const bool moving = compListen.isRamping();
            for (uint32_t i = 0; i < n; ++i)
            {
                const double b = 1.0 - g[i];
                const double t = moving ? l[i] : lv;
                out[i] = d[i] * (a[i] + t * (b - a[i]));
            }
        }
        // The second use, overwriting the first: the delayed audio with the full reduction,
        // without blend, mix or makeup. It is what the output level tracker receives in process().
        simdDispatcher->multiplyDouble (d, unblendedGain.getChannel (c), listenScratch.getChannel (c), static_cast<int> (n));
    }
}

//==============================================================================
void CVN0347Comp::process (CVNAudioBuffer<double>& audio, const CVNAudioBuffer<float>& sidechainInput, bool sidechainActive,
                           unsigned n, float* grOut) noexcept
{
    n = std::min (n, maxBlockSize);
    // Returns before any parameter or ramp is touched, so the audio stays as it came and the
    // reduction is reported as 0.
    if (n == 0 || audio.getNumChannels() < static_cast<uint32_t> (numChannels))
    {
        if (grOut != nullptr)
            *grOut = 0.0f;
        return;
    }
    const auto channels = static_cast<unsigned> (numChannels);

    // 1 - 3: parameters, detector source, sidechain listen ramp.
    const bool externalSelected = updateParameters (sidechainActive);
    // The detector takes its copy before the audio is encoded to mid/side and before the gain is
    // applied.
    sidechain.beginBlock (audio, sidechainInput, externalSelected, n);

    // 4 - 8: the compressor's own ramps.
    if (changed (CompListen))
        compListen.setTarget (static_cast<double> (value (CompListen)));
    compListen.advance (n);
    // The ratio sets the target of ratioBlend, so it has to be handled before that ramp advances.
    if (changed (Ratio))
        handleRatio (value (Ratio));
    // The mix advances first because ratioBlend, and later makeup, are linked to it and read its
    // values for this block.
    mix.advance (n);
    ratioBlend.advance (n);
    // Requires both the mix and the listen at a settled 0. Detection and smoothing still run, so
    // the reduction is current when the mix comes up again.
    passingThrough = ! alwaysApplyGain && ! mix.isRamping() && mix.getOutput() == 0.0 && ! compListen.isRamping()
                     && compListen.getCurrent() == 0.0;
    if (changed (AttackTime))
        attack.setTarget (static_cast<double> (value (AttackTime)) / attackDivisor);
    if (changed (ReleaseTime))
        release.setTarget (static_cast<double> (value (ReleaseTime)) / releaseDivisor);
    // Maps -100 to 0, 0 to 0.5 and 100 to 1. It has no ramp and applies from the block's start.
    if (changed (ReleaseStyle))
        releaseStyle.mix = static_cast<double> ((value (ReleaseStyle) + 100.0f) / 200.0f);
    attack.advance (n);
    release.advance (n);
    // Reads the release ramp's values and must therefore follow its advance.
    updateReleaseSteps (n);

    // 9 - 11: mid/side encoding, the latency-aligned audio and its level.
    if (midSide != nullptr)
        midSideInput (audio, n);
    audioDelay.write (audio.getChannels(), n);
    // The n samples that end getLatency() before the newest one. They line up with the detector
    // path, which is late by the transformer's delay and the look-ahead.
    const unsigned audioStart = audioDelay.getCount() - n - getLatency();
    for (unsigned c = 0; c < channels; ++c)
        std::copy_n (audioDelay.getReadPointer (c) + audioStart, n, delayed.getChannel (c));
    inputLevel.process (delayed, n, false);

    // 12 - 14: the detector's filters and trims, its envelope and the channel link.
    sidechain.filter (n);
    auto& detector = sidechain.getDetector();
    // The trims act on the detector ahead of the envelope, so they change how strongly a channel
    // drives the compression and not how loud it is. They apply only if the layout has exactly one
    // such channel.
    if (auto* trim = link.getLfeTrim(); trim != nullptr && link.getLfeChannels().size() == 1)
    {
        trim->advance (n);
        trim->applyGain (detector.getChannel (link.getLfeChannels()[0]), n);
    }
    if (auto* trim = link.getCentreTrim(); trim != nullptr && link.getCentreChannels().size() == 1)
    {
        trim->advance (n);
        trim->applyGain (detector.getChannel (link.getCentreChannels()[0]), n);
    }
    hilbert.processEnvelope (detector, envelope, n);
    // Linking works on envelopes, so the channels influence each other's reduction without their
    // signals being mixed.
    link.process (envelope, n);

    // 15: the gain computer over each channel's look-ahead window.
    envelopeDelay.write (envelope.getChannels(), n);
    // The rows must be current before computeGain uses them; ceiling and curveScale shape the
    // targets and the weights shape the timing.
    if (ratioChanged)
        interpolateRows();
    // The window begins lookAhead samples before this block's envelope. With a look-ahead of 16,
    // sample i sees positions i to i + 16, and the last sample's window ends at the newest value.
    computeGain (envelopeDelay.getCount() - n - lookAhead, n);

    // 16: the block's reduction.
    float sum = 0.0f;
    for (unsigned c = 0; c < channels; ++c)
    {
        // The reported figure is the average over the channels, while the held one keeps the
        // deepest single channel until it is cleared.
        sum += channelGainReduction[c];
        heldGainReduction = std::min (heldGainReduction, channelGainReduction[c]);
    }
    if (grOut != nullptr)
        *grOut = sum / static_cast<float> (channels);

    // 17 - 19: the output, mid/side decoding and the output level.
    makeup.advance (n);
    applyGain (audio, n);
    if (midSide != nullptr)
        midSideOutput (audio, n);
    bool restart = false;
    for (const unsigned index : restartParameters)
        restart = restart || (index < entries->size() && (*entries)[index].changed);
    // Has to follow applyGain, which fills listenScratch. A change in any of the restart
    // parameters tells the tracker to start over.
    outputLevel.process (listenScratch, n, restart);

    // 20.
    previousRatioIndex = ratioIndex;
    // Cleared once the rows have been used, so that the next block interpolates again only if
    // handleRatio finds a new index.
    ratioChanged = false;
}

/*
 * Builds the signal a detector listens to and, on request, lets the user hear it. updateParameters
 * turns changed entries into ramp and filter targets, beginBlock fills the detector buffer from
 * the internal and external inputs, filter shapes that buffer in place, and mixListen blends it
 * into the output after a delay. The stages share the one detector buffer, so the order matters:
 * the blend and listen ramps advance in beginBlock and the trim in filter, and mixListen comes
 * last because it overwrites the buffer.
 */
#include "plugins/rsqa/CVN0347Sidechain.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The trim is a linear gain: a span of 9.999999999999998 at 66.66666666666666 per
    // second, 150 ms; the blend and the listen ramps span 1 at 10 per second.
    constexpr double trimSpan = 9.999999999999998, trimMs = 150.0;
    constexpr double blendMs = 100.0, listenMs = 100.0;
    constexpr float mutedTrim = -96.0f;
    // This is ln 10 / 20, so exp (t * nepersPerDecibelF) equals 10^(t / 20): 6 dB gives about
    // 1.995.
    constexpr float nepersPerDecibelF = 0.115129254758358f;
    constexpr double tiltLow = 20.0, tiltHigh = 20000.0;

    /** A full span in ms; the first target jumps. */
    void setUp (CVNEasingFloat<double>& ramp, double span, double ms) noexcept
    {
        ramp.setRampTime (span, ms);
        ramp.snapNext = true;
    }

    // One comparison against this index guards each entry updateParameters reads: with rsqaIndices
    // it is 40, so at least 41 entries are needed.
    unsigned largestOf (const CVN0347Sidechain::Indices& x) noexcept
    {
        return std::max ({ x.onOff, x.tilt, x.freqLow, x.resonanceLow, x.slopeLow, x.freqHigh, x.resonanceHigh, x.slopeHigh,
                           x.trim, x.source, x.listen, x.blend });
    }
}

CVN0347Sidechain::CVN0347Sidechain (const CVNAudioBaseM::Config& config, bool oversampled, const Indices& indicesIn)
    : CVNAudioBaseM (config),
      indices (indicesIn),
      largestIndex (largestOf (indicesIn)),
      detector (static_cast<uint32_t> (std::max (config.numChannels, 1)), std::max (config.maxBlockSize, 1u)),
      scratch (std::max (config.maxBlockSize, 1u)),
      lowPass (std::max (config.maxBlockSize, 1u), config.sampleRate, static_cast<unsigned> (std::max (config.numChannels, 1)), false,
               config.resetter),
      highPass (std::max (config.maxBlockSize, 1u), config.sampleRate, static_cast<unsigned> (std::max (config.numChannels, 1)), true,
                config.resetter),
      tilt (std::max (config.maxBlockSize, 1u), static_cast<unsigned> (std::max (config.numChannels, 1)), config.sampleRate, 1.0),
      trim (config),
      blend (config),
      listen (config)
{
    for (auto* ladder : { &highPass, &lowPass })
        ladder->buildCompensation (oversampled, 2.0 * config.sampleRate);
    tilt.designOnWorker();
    setUp (trim, trimSpan, trimMs);
    setUp (blend, 1.0, blendMs);
    setUp (listen, 1.0, listenMs);
    // Gives the delay a valid set-up with no latency until the owner sets its own.
    setListenDelay (0);
}

void CVN0347Sidechain::setListenDelay (unsigned latency)
{
    listenDelay.setup (detector.getNumChannels(), maxBlockSize, latency);
    listenDelay.fixedDelay = latency;
    listenDelayActive = false;
}

void CVN0347Sidechain::reset() noexcept
{
    if (listenDelayActive)
    {
        listenDelay.reset();
        listenDelayActive = false;
    }
    tilt.getEqualiser().reset();
}

bool CVN0347Sidechain::isExternalSelected (const std::vector<CVNAbstractDSP::ParameterEntry>& entries, bool sidechainActive) const noexcept
{
    // The size check comes before the access, so a list too short to hold the source counts as not
    // selected.
    return sidechainActive && indices.source < entries.size() && entries[indices.source].value == 1.0f;
}

void CVN0347Sidechain::updateParameters (const std::vector<CVNAbstractDSP::ParameterEntry>& entries) noexcept
{
    if (entries.size() <= largestIndex)
        return;
    const auto changed = [&entries] (unsigned i) { return entries[i].changed; };
    const auto value = [&entries] (unsigned i) { return entries[i].value; };
    const bool onChanged = changed (indices.onOff);
    const float on = value (indices.onOff);

    // A change of the switch renews the targets it scales, even where their own entries did not
    // change.
    if (onChanged || changed (indices.tilt))
        tilt.requestWeightedTilt (static_cast<double> (value (indices.tilt) * on), tiltLow, tiltHigh);

    if (onChanged || changed (indices.trim))
    {
        const float t = value (indices.trim);
        // Exactly -96 is true silence; the formula alone would leave a gain of about 0.000016.
        const float gain = on == 0.0f ? 1.0f : (t == mutedTrim ? 0.0f : std::exp (t * nepersPerDecibelF));
        trim.setTarget (static_cast<double> (gain));
    }

    const auto setLadder = [&] (CVNLadderFilterBase& ladder, unsigned freq, unsigned resonance, unsigned slope)
    {
        if (! (onChanged || changed (freq) || changed (resonance) || changed (slope)))
            return;
        ladder.setResonance (static_cast<double> (on * value (resonance)));
        ladder.setCutoff (static_cast<double> (value (freq)));
        ladder.setSlope (static_cast<double> (value (slope) * 0.01f * on));
    };
    setLadder (highPass, indices.freqLow, indices.resonanceLow, indices.slopeLow);
    setLadder (lowPass, indices.freqHigh, indices.resonanceHigh, indices.slopeHigh);

    // The blend does not depend on the section switch: source 1 with a blend of 50 heads for 0.5,
    // another source for 0.
    if (changed (indices.blend) || changed (indices.source))
        blend.setTarget (value (indices.source) == 1.0f ? static_cast<double> (value (indices.blend) * 0.01f) : 0.0);

    if (changed (indices.listen))
        listen.setTarget (value (indices.listen) == 1.0f ? 1.0 : 0.0);
}

bool CVN0347Sidechain::beginBlock (const CVNAudioBuffer<double>& internal, const CVNAudioBuffer<float>& external,
                                   bool externalSelected, unsigned n) noexcept
{
    n = std::min (n, maxBlockSize);
    // Decided before the ramp advances: after a switch back to the internal source the external
    // input is still needed until the fade has reached 0.
    const bool readExternal = externalSelected || blend.isRamping() || blend.getCurrent() > 0.0;
    // Advanced in every block, so that a retarget after the first block ramps.
    blend.advance (n);
    if (! readExternal)
        detector.copyFrom (internal, n);
    else
    {
        const uint32_t channels = detector.getNumChannels();
        const uint32_t given = external.getNumChannels();
        for (uint32_t c = 0; c < channels; ++c)
        {
            double* dst = detector.getChannel (c);
            // Two external channels feeding a detector of six leave channels 2 to 5 silent, while
            // a single one is copied to all six.
            if (given == 0 || (given > 1 && c >= given))
                simdDispatcher->clearDouble (dst, static_cast<int> (n));
            else
                ippsConvert_32f64f (external.getChannel (given == 1 ? 0u : c), dst, static_cast<int> (n));
        }
        blend.crossfadeEqualPower (scratch.data(), detector, internal, detector, n);
    }
    // Advanced here rather than in mixListen, so isListening already answers for this block while
    // the owner works on the detector.
    listen.advance (n);
    return readExternal;
}

void CVN0347Sidechain::filter (unsigned n) noexcept
{
    n = std::min (n, maxBlockSize);
    highPass.process (detector, n);
    lowPass.process (detector, n);
    tilt.process (detector, n);
    trim.advance (n);
    trim.applyGain (detector, n);

    // One channel with a bad value silences them all, and the loop can stop there because the
    // whole buffer is cleared.
    for (uint32_t c = 0; c < detector.getNumChannels(); ++c)
        if (! vCVN_vIsFinite (detector.getChannel (c), n))
        {
            detector.clear (n);
            restartFilters();
            return;
        }
}

void CVN0347Sidechain::restartFilters() noexcept
{
    for (auto* ladder : { &highPass, &lowPass })
    {
        ladder->reset();
        // A ladder may have no compensation, so null is skipped.
        if (auto* comp = ladder->getCompensation())
        {
            comp->getPeakComp().reset();
            comp->getSlopeComp().reset();
        }
    }
    tilt.getEqualiser().reset();
}

void CVN0347Sidechain::mixListen (CVNAudioBuffer<double>& output, unsigned n) noexcept
{
    n = std::min (n, maxBlockSize);
    if (! listen.isRamping() && listen.getCurrent() == 0.0)
    {
        if (listenDelayActive)
        {
            // Clears the delay so that the next listen does not start with old audio; the flag
            // makes this happen once.
            listenDelay.reset();
            listenDelayActive = false;
        }
        return;
    }
    listenDelayActive = true;
    // The gain before the delay and again after it gives the squared ramp: resting at 0.5, the
    // output keeps 0.5 of itself and receives 0.25 of the detector.
    listen.applyGain (detector, n);
    listenDelay.write (detector, n);
    listenDelay.read (0u, detector, n);
    listen.applyGain (detector, n);

    const uint32_t channels = std::min (output.getNumChannels(), detector.getNumChannels());
    const bool moving = listen.isRamping();
    const double keep = 1.0 - listen.getCurrent();
    for (uint32_t c = 0; c < channels; ++c)
    {
        double* out = output.getChannel (c);
        if (moving)
            vCVN_vMultiplyOneMinus (out, listen.getValues(), out, n);
        else
            vCVN_vScale (out, keep, out, n);
        simdDispatcher->addInPlaceDouble (detector.getChannel (c), out, static_cast<int> (n));
    }
}

/*
 * Stores one line's samples in two parallel ring storages and reads them back at a movable,
 * fractional position. For each frame, write() puts the gated input into the shadow storage, then
 * process() puts input plus feedback into the active one and replaces its argument with the
 * delayed output. Between those two halves a new delay time goes to a glide ramp, to a crossfade
 * between two fixed times, or to both while glideEnable is moving. The staging buffer carries
 * samples to a filtered write and is then reused as the second read buffer, so the write has to
 * come before the reads.
 */
#include "plugins/tk27/CVN0352DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Room for the wobble's largest excursion: 50 ms scaled by 1 / 0.55^1.4 (about 115.5 ms).
    uint32_t storageCapacity (float lineRate, float longest) noexcept
    {
        // At a line rate of 48 kHz the wobble takes about 5540 samples on top of the longest
        // delay.
        const float wobble = std::round (lineRate * 0.05f * (1.0f / std::pow (0.55f, 1.4f)));
        return static_cast<uint32_t> (std::ceil (wobble + longest));
    }

    // Delay in samples that each kernel type adds. The constructor picks type 4 without
    // oversampling, giving 4 samples, and type 2 with it, giving 3.
    int interpolationLatency (int type) noexcept
    {
        return type == 2 ? 3 : (type == 3 || type == 4) ? 4 : 0;
    }

    // data = modulation + value, floored at 0 (NaN reads at 0), one loop per kind of operand.
    template <bool Modulated, bool PerSample>
    void offsetPositionsWith (double* data, const double* modulation, const double* values, double constant, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
        {
            // The template flags are compile-time constants, so an operand that is switched off is
            // not read and its pointer may be null.
            const double v = (Modulated ? modulation[i] : 0.0) + (PerSample ? values[i] : constant);
            // Written as v > 0.0 rather than as a test for negatives because a comparison with NaN
            // is false, which sends NaN to 0 as well.
            data[i] = v > 0.0 ? v : 0.0;
        }
    }

    // Picks the loop once per call instead of testing the pointers for each sample. A null
    // modulation counts as 0, and null values mean that constant applies to the whole block.
    void offsetPositions (double* data, const double* modulation, const double* values, double constant, unsigned n) noexcept
    {
        if (modulation != nullptr)
        {
            if (values != nullptr)
                offsetPositionsWith<true, true> (data, modulation, values, constant, n);
            else
                offsetPositionsWith<true, false> (data, modulation, values, constant, n);
        }
        else if (values != nullptr)
            offsetPositionsWith<false, true> (data, modulation, values, constant, n);
        else
            offsetPositionsWith<false, false> (data, modulation, values, constant, n);
    }

    // Returns null when the storage has no pre-filter. The rest of the code takes that as the sign
    // that writes need no staging.
    CVNBiquadM<double>* preFilterOf (CVNInterpolatedDelay<double>& storage) noexcept
    {
        // The storage shows its kernel read-only; the pre-filter its write would run is run
        // here instead, for two lines in one pass.
        return const_cast<CVNInterpolatorOS<double>&> (storage.getInterpolator()).getPreFilter();
    }

    /** a.write (sa, n) and b.write (sb, n), the oversampled storages' pre-filters in one pass
        over the staged samples (filtered in place). */
    void writeStoragePair (CVNInterpolatedDelay<double>& a, CVNAudioBuffer<double>& sa, CVNInterpolatedDelay<double>& b,
                           CVNAudioBuffer<double>& sb, unsigned n) noexcept
    {
        auto* fa = preFilterOf (a);
        auto* fb = preFilterOf (b);
        // Falls back to two ordinary writes when either line has no pre-filter or a buffer holds
        // fewer than n samples. The ordinary write does its own filtering, so the stored result is
        // the same.
        if (fa == nullptr || fb == nullptr || n > sa.getNumSamples() || n > sb.getNumSamples())
        {
            a.write (sa, n);
            b.write (sb, n);
            return;
        }
        CVNBiquad<double>::processPair (fa->getChannel (0), sa.getChannel (0), fb->getChannel (0), sb.getChannel (0), n);
        // The qualified call goes to the base class's plain write. The samples are already
        // filtered here, and the storage's own write would filter them a second time.
        a.CVNDelay<double>::write (sa, n);
        b.CVNDelay<double>::write (sb, n);
    }
}

// Buffers are sized to one frame, so later calls must keep n within it. Members are initialised in
// the header's order, not the order listed here: hostRate has to stay declared ahead of
// inputBalance and outputGain, which take it as their rate.
CVN0352DelayLine::CVN0352DelayLine (std::pair<float, float> delayRangeSamples, int frame, unsigned maxBlockSize, float rate,
                                    int oversampling, std::shared_ptr<CVNResetter> resetter, int lineLatency)
    : lineRate (rate),
      hostRate (rate / static_cast<float> (std::max (oversampling, 1))),
      frameLength (frame),
      delayRange (delayRangeSamples.second - delayRangeSamples.first),
      switchReads (2, static_cast<uint32_t> (frame)),
      staging (1, static_cast<uint32_t> (frame)),
      positions (3, static_cast<uint32_t> (frame)),
      scratch (static_cast<std::size_t> (frame)),
      inputBalance (maxBlockSize, hostRate, resetter),
      outputGain (maxBlockSize, hostRate, resetter),
      gate (static_cast<unsigned> (frame), rate, resetter),
      hold (static_cast<unsigned> (frame), rate, resetter),
      killGain (static_cast<unsigned> (frame), rate, resetter),
      feedbackGain (static_cast<unsigned> (frame), rate, resetter),
      delayTimeRamp (static_cast<unsigned> (frame), rate, resetter),
      glideEnable (static_cast<unsigned> (frame), rate, resetter),
      timeFade (static_cast<unsigned> (frame), rate, CVNSwitcheroo<double, double>::equalPower),
      storageSwitch (static_cast<unsigned> (frame), rate, CVNSwitcheroo<double, unsigned>::linear),
      shortestDelay (delayRangeSamples.first),
      longestDelay (delayRangeSamples.second),
      interpolationType (oversampling < 2 ? 4 : 2),
      capacity (storageCapacity (rate, delayRangeSamples.second))
{
    // inputBalance and outputGain run at the host rate. The ramps from gate onwards take the line
    // rate and advance with the frames.
    inputBalance.minimum = 0.0f;
    inputBalance.maximum = 1.0f;
    inputBalance.setRampTime (1.0f, 50.0f);
    outputGain.setRampTime (1.0f, 150.0f);
    outputGain.jumpTo (1.0f);
    gate.setRampTime (1.0, 50.0);
    gate.jumpTo (1.0);
    hold.setRampTime (1.0, 100.0);
    hold.jumpTo (1.0);
    killGain.setRampTime (1.0, 75.0);
    killGain.jumpTo (1.0);
    feedbackGain.setRampTime (1.0, 250.0);
    feedbackGain.jumpTo (1.0);
    // 0 means that time changes crossfade, 1 means that they glide, and values between blend the
    // two read positions in finishProcess.
    glideEnable.minimum = 0.0;
    glideEnable.maximum = 1.0;
    glideEnable.setRampTime (1.0, 250.0);
    timeFade.setFadeTime (250.0);
    storageSwitch.setFadeTime (75.0);
    storageSwitch.setImmediate (0u);

    // The gate is heard as on/off x sqrt (hold): a linear hold ramp fades like a square root.
    hold.addTransform (CVNEasingFloat<double>::squareRoot);
    gate.addLinked (CVNEasingFloat<double>::timesOther, &hold);

    // Each frame's reads lie within a few frames of each other (the wobble and a glide
    // move them by little within one): only that much of the ring needs a second copy.
    for (auto& storage : storages)
    {
        // Both storages get the same setup. stagesWrites() relies on this when it asks just the
        // first one, and copyStorage() relies on it to move samples straight across.
        storage.setup (interpolationType, static_cast<uint32_t> (frame), capacity, rate, static_cast<unsigned> (std::max (oversampling, 1)));
        // A frame of 32 samples gives a span of 4 x 32 + 64 = 192.
        storage.setMirroredSpan (4u * static_cast<uint32_t> (frame) + 64u);
    }

    // The view owns no samples. Its channel stays null until writeSource() points it at the
    // caller's buffer.
    writeView.numChannels = 1;
    writeView.channels = { nullptr };

    // Delay that the signal picks up outside the read position, taken off each requested time.
    // With type 4, a frame of 32 and a lineLatency of 0 it is 4 + 32 = 36 samples. It has to be
    // set before updateDelayRamp(), which moves the ramp's limits by it.
    latencyOffset = static_cast<float> (interpolationLatency (interpolationType) + frame + lineLatency);
    updateDelayRamp();
}

// Puts the ramp's limits on the same scale as the stored targets, which already have the latency
// taken off. The span needs no correction because both ends move by the same amount. This rate
// crosses the whole span in lineRate steps, one second, until a glide sets its own.
void CVN0352DelayLine::updateDelayRamp() noexcept
{
    delayTimeRamp.minimum = static_cast<double> (shortestDelay - latencyOffset);
    delayTimeRamp.maximum = static_cast<double> (longestDelay - latencyOffset);
    delayTimeRamp.span = static_cast<double> (longestDelay - shortestDelay);
    delayTimeRamp.rate = delayTimeRamp.span / static_cast<double> (lineRate);
}

void CVN0352DelayLine::setDelayTime (float x) noexcept
{
    // True for line rates below 80 kHz, where times are rounded to whole samples. At 48 kHz a
    // request for 1000.4 becomes 1000, and an offset of 36 then leaves a target of 964. At 96 kHz
    // the fraction is kept.
    if (lineRate * 0.25f < 20000.0f)
        x = std::round (x);
    x -= latencyOffset;

    auto& e = delayTime;
    // The first time set has nothing to glide or fade from. takeAtOnce makes the next
    // beginProcess() jump both the ramp and the fade to it.
    if (e.jumpNext)
    {
        e.target = e.previous = x;
        e.changed = true;
        e.jumpNext = false;
        takeAtOnce = true;
        return;
    }
    // Compared after rounding and offset, so a request that lands on the same target starts no new
    // fade.
    if (x == e.target)
        return;
    e.previous = e.target;
    e.target = x;
    // The direction flags build up over several calls and are cleared when beginProcess() takes
    // the change, so an up and a down move between two frames leave both set.
    e.wentUp = e.wentUp || x > e.previous;
    e.wentDown = e.wentDown || x < e.previous;
    e.changed = true;
}

// Asks the first storage on behalf of both, as the constructor sets them up alike.
bool CVN0352DelayLine::stagesWrites() noexcept
{
    return preFilterOf (storages[0]) != nullptr;
}

CVNAudioBuffer<double>& CVN0352DelayLine::writeSource (double* samples) noexcept
{
    // When staged, the samples argument is ignored: gateInput() or beginProcess() must already
    // have filled staging with this frame.
    if (stagesWrites())
        return staging;
    writeView.channels[0] = samples;
    return writeView;
}

void CVN0352DelayLine::write (const double* input, double* gated, unsigned n) noexcept
{
    gateInput (input, gated, n);
    // The storage that is not active is the shadow. It receives the gated input alone, so it holds
    // the same passage without feedback, ready for a switch.
    storages[1u - activeStorage].write (writeSource (gated), n);
    // Each storage counts its own writes. A frame that goes through both write() and process()
    // adds n to both counts, which keeps them equal for copyStorage().
    writtenSinceSame[1u - activeStorage] += n;
    feedbackGain.advance (n);
}

template <typename Sample>
void CVN0352DelayLine::writePairOf (CVN0352DelayLine& a, const Sample* inputA, double* gatedA, CVN0352DelayLine& b,
                                    const Sample* inputB, double* gatedB, unsigned n) noexcept
{
    // Each line has its own staging buffer, so both inputs can be gated before the joint write
    // without one overwriting the other.
    a.gateInput (inputA, gatedA, n);
    b.gateInput (inputB, gatedB, n);
    writeStoragePair (a.storages[1u - a.activeStorage], a.writeSource (gatedA), b.storages[1u - b.activeStorage],
                      b.writeSource (gatedB), n);
    a.writtenSinceSame[1u - a.activeStorage] += n;
    b.writtenSinceSame[1u - b.activeStorage] += n;
    a.feedbackGain.advance (n);
    b.feedbackGain.advance (n);
}

void CVN0352DelayLine::writePair (CVN0352DelayLine& a, const double* inputA, double* gatedA, CVN0352DelayLine& b,
                                  const double* inputB, double* gatedB, unsigned n) noexcept
{
    writePairOf (a, inputA, gatedA, b, inputB, gatedB, n);
}

void CVN0352DelayLine::writePair (CVN0352DelayLine& a, const float* inputA, double* gatedA, CVN0352DelayLine& b,
                                  const float* inputB, double* gatedB, unsigned n) noexcept
{
    writePairOf (a, inputA, gatedA, b, inputB, gatedB, n);
}

template <typename Sample>
void CVN0352DelayLine::gateInput (const Sample* input, double* gated, unsigned n) noexcept
{
    // hold advances first because gate multiplies hold's values into its own through the link made
    // in the constructor.
    hold.advance (n);
    gate.advance (n);

    // Staged writes get their own copy (the storage's pre-filter runs on it in place);
    // otherwise the storage stores the gated samples themselves.
    const double* g = gate.getValues();
    if (stagesWrites())
    {
        double* stage = staging.getChannel (0);
        for (unsigned i = 0; i < n; ++i)
        {
            // The value goes to two places because the pre-filter changes staging in place, while
            // the caller needs the unfiltered gated samples in gated.
            const double v = static_cast<double> (input[i]) * g[i];
            stage[i] = v;
            gated[i] = v;
        }
    }
    else
        for (unsigned i = 0; i < n; ++i)
            gated[i] = static_cast<double> (input[i]) * g[i];
}

void CVN0352DelayLine::requestStorageSwitch() noexcept
{
    // Outside a fade the request is for the storage not in use. During a fade from 0 to 1 the
    // reference is 1, the one being faded to, so the request is for 0.
    const unsigned reference = storageSwitch.isActive() ? storageSwitch.getPending() : storageSwitch.getCurrent();
    storageSwitch.setState (1u - reference);
}

void CVN0352DelayLine::copyStorage (unsigned from, unsigned to) noexcept
{
    // The samples and the last write as they are (later reads line up); the target's
    // pre-filter starts afresh, as after a reset. Written in step since they were last the
    // same, the two differ only in what came since.
    const bool inStep = writtenSinceSame[0] == writtenSinceSame[1];
    // With equal counts below the capacity, just that many samples can differ: ten frames of 32
    // since the last copy make 320. With unequal counts, or once the ring has been filled since,
    // the limit is lifted to the largest value.
    const auto recent = inStep && writtenSinceSame[from] < capacity ? static_cast<uint32_t> (writtenSinceSame[from]) : ~0u;
    storages[to].copyFrom (storages[from], recent);
    storagesMadeSame();
}

// The write sits between the two halves because finishProcess() overwrites both work and staging,
// the two places it may read from.
void CVN0352DelayLine::process (double* work, const double* modulation, unsigned n) noexcept
{
    beginProcess (work, n);
    storages[activeStorage].write (writeSource (work), n);
    writtenSinceSame[activeStorage] += n;
    finishProcess (work, modulation, n);
}

void CVN0352DelayLine::processPair (CVN0352DelayLine& a, double* workA, const double* modulationA, CVN0352DelayLine& b,
                                    double* workB, const double* modulationB, unsigned n) noexcept
{
    a.beginProcess (workA, n);
    b.beginProcess (workB, n);
    // Both lines must have finished beginProcess() here, since that is what fills the staging
    // buffers filtered by the joint write.
    writeStoragePair (a.storages[a.activeStorage], a.writeSource (workA), b.storages[b.activeStorage], b.writeSource (workB), n);
    a.writtenSinceSame[a.activeStorage] += n;
    b.writtenSinceSame[b.activeStorage] += n;
    a.finishProcess (workA, modulationA, n);
    b.finishProcess (workB, modulationB, n);
}

// Takes up a new delay time and stages the samples, but leaves work unchanged. glideEnable
// advances before the decisions below, and finishProcess() reads the same state again without
// advancing it.
void CVN0352DelayLine::beginProcess (const double* work, unsigned n) noexcept
{
    // 1. Storage switch bookkeeping.
    storageSwitch.beginBlock (n);

    // 2. Glide enable.
    glideEnable.advance (n);
    const bool gliding = glideEnable.isRamping();
    const double glideValue = glideEnable.getCurrent();

    // 3. A new delay time.
    if (delayTime.changed)
    {
        const double target = static_cast<double> (delayTime.target);
        // When glideEnable rests below 1 the ramp is not heard, so it jumps and is in place if
        // gliding is turned on later. A limit that is not set falls back to the target itself,
        // which leaves that side unclamped.
        if (takeAtOnce || (! gliding && glideValue != 1.0))
        {
            delayTimeRamp.jumpTo (std::clamp (target, delayTimeRamp.minimum.getOr (target), delayTimeRamp.maximum.getOr (target)));
        }
        else
        {
            const double g = static_cast<double> (glideTimeMs);
            // 50 ms of line samples, 2400 at 48 kHz, passed along with each glide target.
            const auto minSteps = static_cast<unsigned> (std::floor (lineRate * 0.05f));
            const auto stepFor = [this, g] (double span)
            {
                // Change per sample that covers span in g milliseconds. A glide time of 0 would
                // divide by zero, so it gives an infinite rate instead.
                return g > 0.0 ? 1000.0 / g * span / static_cast<double> (lineRate) : std::numeric_limits<double>::infinity();
            };

            if (relativeGlide)
            {
                // The glide time stands for the full delay range, so shorter moves finish sooner.
                // With a range of 48000 samples at 48 kHz and 500 ms, the rate is 2 per sample,
                // and a move of 12000 takes 6000 samples or 125 ms.
                delayTimeRamp.span = static_cast<double> (delayRange);
                delayTimeRamp.rate = stepFor (delayTimeRamp.span);
                delayTimeRamp.setTargetSteps (target, minSteps);
                const double remainingMs = static_cast<double> (delayTimeRamp.getRampLength() - delayTimeRamp.getRampPosition())
                                           / static_cast<double> (lineRate) * 1000.0;
                // Checks the ramp just set. If it would still run longer than the glide time, the
                // rate is worked out again from the actual distance so that this move is spread
                // over the glide time.
                if (delayTimeRamp.isRamping() && remainingMs > g && target != delayTimeRamp.getCurrent())
                {
                    delayTimeRamp.span = std::abs (target - delayTimeRamp.getCurrent());
                    delayTimeRamp.rate = stepFor (delayTimeRamp.span);
                    delayTimeRamp.setTargetSteps (target, minSteps);
                }
            }
            else if (target != delayTimeRamp.getCurrent())
            {
                // Here each move takes the glide time whatever its size. 12000 samples in 500 ms
                // at 48 kHz give a rate of 0.5 per sample. A target equal to the current value is
                // skipped, since its span and rate would be 0.
                delayTimeRamp.span = std::abs (target - delayTimeRamp.getCurrent());
                delayTimeRamp.rate = stepFor (delayTimeRamp.span);
                delayTimeRamp.setTargetSteps (target, minSteps);
            }
        }

        // The counterpart of the ramp decision: when glideEnable rests above 0 the crossfade is
        // not heard and just follows the target. While glideEnable is moving, both the glide and
        // the fade run, because both positions are mixed.
        if (takeAtOnce || (! gliding && glideValue != 0.0))
            timeFade.setImmediate (target);
        else
            timeFade.setState (target);

        delayTime.previous = delayTime.target;
        delayTime.changed = delayTime.wentUp = delayTime.wentDown = false;
        takeAtOnce = false;
    }

    // 4.-5. Input + feedback staged for the active storage (when its writes are staged).
    delayTimeRamp.advance (n);
    // writeSource() will hand out staging for this frame, so it needs the samples before the
    // write. A pre-filter then changes the copy and leaves work alone.
    if (stagesWrites())
        std::memcpy (staging.getChannel (0), work, sizeof (double) * n);
}

// Builds the read positions, reads the output into work, then applies Kill All. The frame must
// already be in the active storage.
void CVN0352DelayLine::finishProcess (double* work, const double* modulation, unsigned n) noexcept
{
    // Holds for one frame: it turns true below if the two storages were made equal during this
    // call.
    shadowReported = false;
    // The glide enable as step 2 left it.
    const bool gliding = glideEnable.isRamping();
    const double glideValue = glideEnable.getCurrent();

    double* present = positions.getChannel (0);
    double* incoming = positions.getChannel (1);
    double* glide = positions.getChannel (2);
    const double* ge = glideEnable.getValues();

    // 6. Glide positions.
    if (glideValue == 1.0 || gliding)
    {
        // present serves as a temporary while gliding is being turned on or off. The weighted
        // glide part is saved in glide because step 8 overwrites present.
        offsetPositions (present, modulation, delayTimeRamp.getValues(), 0.0, n);
        if (gliding)
            for (unsigned i = 0; i < n; ++i)
                glide[i] = present[i] * ge[i];
    }

    // 7. Time crossfade bookkeeping.
    timeFade.beginBlock (n);

    // 8. Fixed-time positions.
    if (glideValue != 1.0 || gliding)
    {
        // A fixed time is one constant for the block, so the modulation alone moves it. When
        // glideEnable rests at 1 this step is skipped and present keeps the glide positions.
        offsetPositions (present, modulation, nullptr, timeFade.getCurrent(), n);
        if (gliding)
            for (unsigned i = 0; i < n; ++i)
                present[i] = present[i] * (1.0 - ge[i]) + glide[i];
        if (timeFade.isActive())
        {
            // The second position is needed only while a time fade runs. It gets the same glide
            // share, so the two reads differ just in their fixed part.
            offsetPositions (incoming, modulation, nullptr, timeFade.getPending(), n);
            if (gliding)
                for (unsigned i = 0; i < n; ++i)
                    incoming[i] = incoming[i] * (1.0 - ge[i]) + glide[i];
        }
    }

    // 9. Output.
    if (storageSwitch.isActive())
    {
        // Both reads need buffers of their own, since readStorage() uses staging and scratch for a
        // time fade inside each of them.
        double* a = switchReads.getChannel (0);
        double* b = switchReads.getChannel (1);
        readStorage (a, storageSwitch.getCurrent(), n);
        readStorage (b, storageSwitch.getPending(), n);
        storageSwitch.getWeight().crossfade (b, a, work, n);
    }
    else
    {
        // The fade has ended on the other storage. activeStorage stays unchanged during the fade,
        // so writes keep going to the same storages until this point.
        if (storageSwitch.getCurrent() != activeStorage)
        {
            activeStorage = storageSwitch.getCurrent();
            // Copies from the new active storage to the old one. The other direction would bring
            // back the feedback that the switch removed.
            copyStorage (activeStorage, 1u - activeStorage);
            shadowReported = true;
        }
        readStorage (work, activeStorage, n);
    }

    // 10.-11. Kill.
    killGain.advance (n);
    killGain.applyGain (work, n);
    // Waits until the output has faded fully to 0, so emptying the storages cannot be heard. The
    // gate then restarts from 0 towards onValue, which fades new input into the empty line.
    if (killFlag && ! killGain.isRamping() && killGain.getCurrent() == 0.0)
    {
        killFlag = false;
        for (auto& storage : storages)
            storage.reset();
        storagesMadeSame();
        shadowReported = true;
        gate.jumpTo (0.0);
        gate.setTarget (static_cast<double> (onValue));
    }
}

void CVN0352DelayLine::readStorage (double* out, unsigned index, unsigned n) noexcept
{
    auto& storage = storages[index & 1u];
    // Must match step 8: once glideEnable rests at 1 the incoming positions are not computed, so a
    // time fade still running is left out of the read.
    const bool fading = timeFade.isActive() && ! (! glideEnable.isRamping() && glideEnable.getCurrent() == 1.0);
    storage.readModulated (storage.getOldest (0), storage.getAvailable(), positions.getChannel (0), out, n);
    if (fading)
    {
        // staging is free again because this frame's write has already used it.
        double* other = staging.getChannel (0);
        storage.readModulated (storage.getOldest (0), storage.getAvailable(), positions.getChannel (1), other, n);
        timeFade.getWeight().crossfadeEqualPower (scratch.data(), other, out, out, n);
    }
}

// Leaves delayTime alone, so a change not yet taken is still picked up by the next process(). The
// switch settles on the storage already active, and both time sources go to the latest target with
// no fade.
void CVN0352DelayLine::clear() noexcept
{
    for (auto& storage : storages)
        storage.reset();
    storagesMadeSame();
    storageSwitch.setImmediate (activeStorage);
    timeFade.setImmediate (static_cast<double> (delayTime.target));
    delayTimeRamp.jumpTo (std::clamp (static_cast<double> (delayTime.target), delayTimeRamp.minimum.getOr (0.0), delayTimeRamp.maximum.getOr (0.0)));
    killFlag = false;
    killGain.jumpTo (1.0);
}

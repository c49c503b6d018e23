/*
 * Runs a two-voice delay block by block. process first lets updateTargets turn changed parameters
 * into ramp targets, then takes the sanitised input through voice selection, spring, delay engine,
 * voice gains and pan pots, and mixes the result with the separately panned dry signal. Delay
 * times are worked out before feedback gains, because the gains depend on them. The buffers voices
 * and dry are reworked in place along the way, so the order of the stages matters. clearState
 * relies on processedSinceReset, which records whether audio has gone through since the last
 * reset.
 */
#include "plugins/tk27/CVN0352DSP.h"

#include "dsp/library/vCVN_vector.h"
#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27QuantizeMaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    using namespace tk27;

    constexpr unsigned tk27MeterCount = 8;
    constexpr double pi = 3.14159265358979323846;

    /** Pan glide 500 ms and no level compensation: TK27's presets of its pan pots. */
    std::shared_ptr<CVNPanPotDSP> makePanPotDSP (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        auto pot = std::make_shared<CVNPanPotDSP> (c, os);
        pot->setParameter (panpot::pgt, 500.0f, true);
        pot->setParameter (panpot::lpvc, 0.0f, true);
        return pot;
    }

    // Never fewer than two, even for a mono layout, because process addresses channels 0 and 1 of
    // these buffers without a check.
    uint32_t mainChannels (const CVNAbstractDSP::HostConfig& c)
    {
        return static_cast<uint32_t> (std::max ({ 2, c.numInputChannels, c.numOutputChannels }));
    }

    std::array<float, 10> toggles (const std::vector<CVNAbstractDSP::ParameterEntry>& p, unsigned first)
    {
        std::array<float, 10> t {};
        for (unsigned i = 0; i < 10; ++i)
            t[i] = p[first + i].value;
        return t;
    }
} // namespace

// Members are built in the order the class declares them, and some rely on it: the engine takes
// the latency read from the first pan pot, and frameView and voiceViews look into voices, which
// has to exist by then. The engine's HQ Mode needs both a nonzero os and a host rate of 44100 or
// more.
CVN0352DSP::CVN0352DSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, tk27::parameterStepInfos.data(), tk27::numParameters, tk27MeterCount,
                      [] (unsigned index, float x) { return tk27::roundToStep (index, x, 0); },
                      [] (unsigned index, float x) { return tk27::toNormalised (index, x); }),
      panPots { makePanPotDSP (c, os), makePanPotDSP (c, os) },
      panPotLatency (panPots[0]->getLatencySamples()),
      engine (parameters, std::max (1u, blockSize), sampleRate, 2, resetter, os != 0 && sampleRate >= 44100.0, panPotLatency),
      quantizeListA { 49, 50, 51, 52, 53, 54, 55, 56, 57, 58 },
      quantizeListB { 59, 60, 61, 62, 63, 64, 65, 66, 67, 68 },
      tempoList { TempoBPM, TempoMultiplierDiscrete, TempoMultiplierContinuous, TempoMultiplierMode, TempoMS, TempoMode },
      dry (mainChannels (c), std::max (1u, blockSize)),
      voices (mainChannels (c), std::max (1u, blockSize)),
      frameView (voices, 0, 2),
      mix (std::max (1u, blockSize), sampleRate, resetter),
      outputGain (std::max (1u, blockSize), sampleRate, resetter),
      panPotOutput (mainChannels (c), std::max (1u, blockSize)),
      voiceViews { CVNAudioBuffer<float> (voices, 0, 1), CVNAudioBuffer<float> (voices, 1, 2) },
      spring (CVNAudioBase::Config (std::max (1u, blockSize), sampleRate, resetter)),
      dryPanScratch (mainChannels (c), std::max (1u, blockSize)),
      mixScratch (std::max (1u, blockSize)),
      hqFlag (os != 0 && sampleRate >= 44100.0)
{
    mix.setRampTime (1.0f, 150.0f);
    outputGain.setRampTime (12.0f, 150.0f); // 80 dB per second
    outputGain.addTransform (CVNEasingFloat<float>::decibelsToGain);

    for (auto& pot : panPots)
        addChild (pot);

    for (unsigned i = 0; i < 2; ++i)
    {
        auto& p = dryPanners[i];
        p = std::make_unique<CVNPanner> (std::max (1u, blockSize), sampleRate);
        p->panMode = 2;
        p->compensationOn = false;
        p->levelCompensation = 1.0f;
        // About 0.9966, the power that turns one half into 10^-0.3, which is -6 dB: 20 * log10
        // (0.5) * 0.9966 = -6.0.
        p->lawExponent = 3.0f * static_cast<float> (std::log (10.0) / std::log (1024.0));
        p->basePosition = i == 0 ? -1.0f : 1.0f;
        p->cached = false;
    }
    // One ramp drives both panners, so that a DryPan change moves the two sides together. The
    // second panner only borrows the pointer, hence the first must stay alive as long as it does.
    dryPanners[1]->ownRamp.reset();
    dryPanners[1]->ramp = dryPanners[0]->ramp;

    resetter->resetAll();
}

CVN0352DSP::~CVN0352DSP() = default;

void CVN0352DSP::finishBackgroundWork()
{
    // A failed load leaves the spring silent; that is no reason to refuse the instance.
    try
    {
        spring.joinLoaderThread();
    }
    catch (...)
    {
    }
}

int CVN0352DSP::getTailSamples() const noexcept { return 0; }

int CVN0352DSP::getLatencySamples() const noexcept { return 0; }

double CVN0352DSP::computeTempo() const noexcept
{
    // Each source is bounded before use: host tempo and typed tempo are held to 30 to 300, and a
    // time below 1 ms counts as 1, which rules out a division by zero. A time of 500 ms gives
    // 60000 / 500 = 120.
    const auto mode = parameters[TempoMode].value;
    double tempo;
    if (mode == 0.0f)
        tempo = std::clamp (bpm, 30.0, 300.0);
    else if (mode == 1.0f)
        tempo = std::clamp (static_cast<double> (parameters[TempoBPM].value), 30.0, 300.0);
    else
        tempo = 60000.0 / std::max (1.0, static_cast<double> (parameters[TempoMS].value));

    if (parameters[TempoMultiplierMode].value != 0.0f)
        return tempo * parameters[TempoMultiplierContinuous].value;

    static constexpr double multipliers[5] = { 0.25, 0.5, 1.0, 2.0, 4.0 };
    const auto d = parameters[TempoMultiplierDiscrete].value;
    // The value becomes an array index, so only whole numbers from 0 to 4 are let through;
    // anything else, a NaN included, yields 0 as the sign of no usable tempo. At 120 a value of 3
    // gives 240.
    return (d >= 0.0f && d <= 4.0f && d == std::floor (d)) ? tempo * multipliers[static_cast<int> (d)] : 0.0;
}

double CVN0352DSP::quantize (double a, double amountPercent, const std::array<float, 10>& toggleValues) noexcept
{
    if (amountPercent <= 0.0)
        return a;

    // Holds the enabled lengths in thousandths of a beat. The division table must have no more
    // than ten entries and run from short to long, as the search below compares each length only
    // with its successor.
    double lengths[10];
    int count = 0;
    int i = 0;
    for (const auto& [index, division] : quantizeDivisionsA)
        if (toggleValues[static_cast<size_t> (i++)] > 0.0f)
            lengths[count++] = static_cast<double> (division.numerator) * 1000.0 / division.denominator;
    if (count == 0)
        return a;

    // Starting from the longest length covers values above the last midpoint, and also a single
    // enabled division, for which the loop does not run.
    double target = lengths[count - 1];
    for (int k = 0; k + 1 < count; ++k)
        if (a <= lengths[k] + (lengths[k + 1] - lengths[k]) / 2.0)
        {
            target = lengths[k];
            break;
        }
    // Example with 250 and 500 enabled, a = 300 and 50 percent: the midpoint is 375, so the target
    // is 250 and the result 300 - 50 * 0.5 = 275.
    return a + (target - a) * amountPercent / 100.0;
}

void CVN0352DSP::updateDelayTimes() noexcept
{
    const auto& p = parameters;
    const double a = quantize (p[ATime].value, p[AQuantization].value, toggles (p, 49));
    const double b = quantize (p[BTime].value, p[BQuantization].value, toggles (p, 59));

    const double tempo = computeTempo();
    if (! (tempo > 0.0))
        return; // a discrete multiplier outside the table: keep the present times

    const double rate = engine.internalRate;
    // A beat in internal samples: a tempo of 120 at a rate of 48000 gives 500 ms, or 24000
    // samples. HQ Mode doubles the rate and so the count, and the millisecond read-outs divide by
    // the line's rate again.
    const double beat = 60000.0 / tempo * rate / 1000.0;
    const double thirtySecond = beat * quantizeDivisionsA.begin()->second.numerator / quantizeDivisionsA.begin()->second.denominator;
    CVN0352DelayLine* lines[2] = { engine.lineA.get(), engine.lineB.get() };
    for (unsigned l = 0; l < 2; ++l)
    {
        lines[l]->delayRange = static_cast<float> (beat - thirtySecond);
        thirtySecondMs[l] = static_cast<float> (thirtySecond / lines[l]->lineRate * 1000.0);
        beatMs[l] = static_cast<float> (beat / lines[l]->lineRate * 1000.0);
    }

    // ABTimeSync slides B between A's time at 0 and its own at 100: with a = 500, b = 1000 and a
    // setting of 25, the second voice gets 1000 + 0.75 * (500 - 1000) = 625.
    const double sync = p[ABTimeSync].value / 100.0;
    engine.lineA->setDelayTime (static_cast<float> (a / 1000.0 * beat));
    engine.lineB->setDelayTime (static_cast<float> ((b + (1.0 - sync) * (a - b)) / 1000.0 * beat));
}

// Chooses each line's feedback gain according to the hold switch. New delay times are a reason to
// run as well, because below 100 percent the gain of the longer line depends on the ratio of the
// times.
void CVN0352DSP::updateFeedback (bool timesRan) noexcept
{
    const auto& fb = parameters[Feedback];
    const auto& hold = parameters[InfiniteHold];
    if (! (timesRan || fb.changed || hold.wentUp || hold.wentDown))
        return;

    CVN0352DelayLine* lines[2] = { engine.lineA.get(), engine.lineB.get() };
    const double f = fb.value / 100.0;

    if (hold.wentUp && ! hold.wentDown)
    {
        for (auto* line : lines)
        {
            line->feedbackGain.setTarget (std::max (f, 1.0));
            line->hold.setTargetInTime (0.0, 500.0);
        }
        return;
    }

    // While hold stays on, a setting below 100 percent is ignored here. It takes effect at
    // release, since wentDown brings the function back and the code below reads the present value.
    if (hold.value != 0.0f)
    {
        if (fb.changed && f >= 1.0)
            for (auto* line : lines)
                line->feedbackGain.setTarget (f);
        return;
    }

    for (auto* line : lines)
        line->hold.setTargetInTime (1.0, 250.0);

    // At 1 and above the repeats do not die away, so there is no decay to match and both lines
    // take the same gain.
    if (f >= 1.0)
    {
        for (auto* line : lines)
            line->feedbackGain.setTarget (f);
        return;
    }

    // Both voices fall by 60 dB in the same time: the longer line takes f^(longer / shorter).
    const double c = std::max (1.0, static_cast<double> (engine.lineA->delayTime.target));
    // The floor of 1 sample keeps the ratio finite. With f = 0.5, A at 24000 and B at 12000
    // samples, A takes 0.5^2 = 0.25 per repeat, and B passes 0.5 twice in that time, which is 0.25
    // too.
    const double d = std::max (1.0, static_cast<double> (engine.lineB->delayTime.target));
    const double o = std::pow (f, std::max (c, d) / std::min (c, d));
    const bool aLonger = c >= d;
    engine.lineA->feedbackGain.setTarget (aLonger ? o : f);
    engine.lineB->feedbackGain.setTarget (aLonger ? f : o);
}

void CVN0352DSP::setPanPotParameter (unsigned voice, unsigned index, float value) noexcept
{
    panPots[voice]->setParameter (index, value, true);
}

void CVN0352DSP::updateTargets() noexcept
{
    auto& p = parameters;
    auto& lineA = *engine.lineA;
    auto& lineB = *engine.lineB;

    if (p[GlideOnOff].changed)
        for (auto* line : { &lineA, &lineB })
            line->glideEnable.setTarget (p[GlideOnOff].value == 1.0f ? 1.0 : 0.0);
    if (p[GlideMode].changed)
        lineA.relativeGlide = lineB.relativeGlide = (p[GlideMode].value == 0.0f);

    bool timesRan = false;
    // This list has to name each parameter that updateDelayTimes and computeTempo read, plus the
    // host's tempo; one left out would change without moving the delays.
    if (anyParameterChanged (quantizeListA, p) || anyParameterChanged (quantizeListB, p) || anyParameterChanged (tempoList, p)
        || p[ATime].changed || p[AQuantization].changed || p[BTime].changed || p[BQuantization].changed || p[ABTimeSync].changed
        || tempoChanged)
    {
        updateDelayTimes();
        timesRan = true;
    }
    updateFeedback (timesRan);

    // Only the press acts here. The engine's process brings the gain back to 1 once both kill
    // parameters read 0.
    if (p[KillAll].wentUp)
        for (auto* line : { &lineA, &lineB })
        {
            line->killFlag = true;
            line->killGain.setTarget (0.0);
        }
    if (p[KillFeedback].wentUp)
        for (auto* line : { &lineA, &lineB })
            line->requestStorageSwitch();

    auto& wobble = *engine.wobble;
    const bool tapeChanged = p[TapeOnOff].changed || p[TapeAmount].changed;
    if (tapeChanged)
    {
        // Multiplying by TapeOnOff makes the off state an amount of 0. An amount of 100 gives 100
        // * 0.005 = 0.5 of baseScale here, while the tape stage further down receives 100 * 0.01 =
        // 1.
        wobble.scale = std::clamp (p[TapeAmount].value * 0.005f * p[TapeOnOff].value, 0.0f, 1.0f) * wobble.baseScale;
        wobble.update();
    }
    if (p[TapeWobble].changed || p[TapeWobbleStereo].changed)
    {
        wobble.mono = (p[TapeWobbleStereo].value == 0.0f);
        if (wobble.depth != p[TapeWobble].value * 0.005f)
            wobble.depth = p[TapeWobble].value * 0.005f;
        wobble.update();
    }
    if (tapeChanged)
        engine.tapeStage.setParameter (0, p[TapeAmount].value * p[TapeOnOff].value * 0.01f);
    if (p[TapeLofi].changed)
        engine.tapeStage.setParameter (1, p[TapeLofi].value * 0.005f);

    if (p[PingPong].changed)
        engine.pingPong.setTarget (p[PingPong].value != 0.0f ? 1.0 : 0.0);
    if (p[AOnOff].changed)
    {
        lineA.onValue = p[AOnOff].value == 1.0f ? 1.0f : 0.0f;
        lineA.gate.setTarget (lineA.onValue);
    }
    if (p[BOnOff].changed || p[PingPong].changed)
    {
        // Ping-pong shuts B's gate whatever BOnOff says, which is why a change of PingPong alone
        // must come through here: switching it off has to restore B's own setting.
        lineB.onValue = p[PingPong].value == 1.0f ? 0.0f : (p[BOnOff].value == 1.0f ? 1.0f : 0.0f);
        lineB.gate.setTarget (lineB.onValue);
    }
    if (p[GlideTime].changed)
        lineA.glideTimeMs = lineB.glideTimeMs = p[GlideTime].value;
    if (p[DryPan].changed)
        dryPanners[0]->ramp->setTarget (p[DryPan].value * 0.01f * 2.0f);

    if (p[AInputMode].changed)
    {
        const float m = p[AInputMode].value;
        lineA.inputBalance.setTarget (m == 1.0f ? 1.0f : (m == 2.0f ? 0.5f : 0.0f));
    }
    // The end modes are mirrored against A's: mode 0 puts A's balance at 0 and B's at 1, the
    // opposite ends of the crossfade between the two input channels.
    if (p[BInputMode].changed)
    {
        const float m = p[BInputMode].value;
        lineB.inputBalance.setTarget (m == 0.0f ? 1.0f : (m == 2.0f ? 0.5f : 0.0f));
    }

    spring.updateParameters (p.data());

    if (p[Mix].changed)
        mix.setTarget (p[Mix].value * 0.01f);
    if (p[OutputGain].changed)
        outputGain.setTarget (p[OutputGain].value);
    if (p[AOutputGain].changed)
        lineA.outputGain.setTarget (std::exp (p[AOutputGain].value * 0.115129255f));
    if (p[BOutputGain].changed)
        lineB.outputGain.setTarget (std::exp (p[BOutputGain].value * 0.115129255f));

    if (p[PanBinauralAmount].changed || p[PanSpread].changed)
    {
        // Three of the shares, lpa, dpa and ppa, add up to 100 for any u and v. With u = 0.25 and
        // v = 0.5 they are 37.5, 37.5 and 25, and spa is 50.
        const float u = p[PanSpread].value / 100.0f, v = p[PanBinauralAmount].value / 100.0f;
        for (unsigned voice = 0; voice < 2; ++voice)
        {
            setPanPotParameter (voice, panpot::lpa, (1.0f - v) * (1.0f - u) * 100.0f);
            setPanPotParameter (voice, panpot::spa, v * 100.0f);
            setPanPotParameter (voice, panpot::dpa, (1.0f - u) * v * 100.0f);
            setPanPotParameter (voice, panpot::ppa, u * 100.0f);
        }
    }
    if (p[APanner].changed)
        setPanPotParameter (0, panpot::mp, p[APanner].value);
    if (p[BPanner].changed)
        setPanPotParameter (1, panpot::mp, p[BPanner].value);

    engine.updateParameters (p);
}

void CVN0352DSP::process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                          const CVNAudioBuffer<float>&, unsigned n, bool) noexcept
{
    n = std::min (n, blockSize);
    if (n == 0)
        return;
    processedSinceReset = true;
    // Offline the tape's equaliser waits for its designs, so an export is repeatable.
    engine.tapeStage.equaliser.setNonRealtime (nonRealtime);
    updateTargets();

    auto& lineA = *engine.lineA;
    auto& lineB = *engine.lineB;
    if (metering.value)
    {
        const float delays[2] = { (lineA.latencyOffset + lineA.delayTime.target) * 1000.0f / lineA.lineRate,
                                  (lineB.latencyOffset + lineB.delayTime.target) * 1000.0f / lineB.lineRate };
        meters->push (0, 0, delays, 2);
    }

    dry.copyFrom (input, n);
    if (input.numChannels == 0)
        dry.clear (n);
    // Everything after this point keeps state (filters, detectors, delay lines, convolvers),
    // so a NaN, an infinity or a sample far beyond any sound from upstream is silence here:
    // a held +96 dBFS would echo for seconds.
    for (uint32_t c = 0; c < dry.numChannels; ++c)
        vCVN_vSanitise (dry.channels[c], inputLimit, dry.channels[c], n);

    // The voices are picked from dry while it is still unpanned; the dry panning further down
    // overwrites it.
    lineA.inputBalance.advance (n);
    lineB.inputBalance.advance (n);
    lineA.inputBalance.crossfade (dry.channels[1], dry.channels[0], voices.channels[0], n);
    lineB.inputBalance.crossfade (dry.channels[1], dry.channels[0], voices.channels[1], n);

    spring.process (voices.channels.data(), dry.channels.data(), n);

    // The engine moves the view's channel pointers while it runs, so it gets frameView and not
    // voices itself.
    engine.processBlock (frameView, n);

    publishMeters (voices, n);

    lineA.outputGain.advance (n);
    lineB.outputGain.advance (n);
    lineA.outputGain.applyGain (voices.channels[0], n);
    lineB.outputGain.applyGain (voices.channels[1], n);

    if (metering.value)
    {
        meters->push (6, 0, voices.channels[0], n);
        meters->push (7, 0, voices.channels[1], n);
    }

    // Voice 0 is rendered first, into a buffer of its own, because the second call writes both
    // channels of voices and so destroys voice 0's samples.
    panPots[0]->process (voiceViews[0], panPotOutput, voiceViews[0], n, false);
    panPots[1]->process (voiceViews[1], voices, voiceViews[1], n, false);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < n; ++i)
            voices.channels[c][i] += panPotOutput.channels[c][i];

    // Dry panning: the left panner owns the shared ramp and runs first.
    auto* dryRamp = dryPanners[0]->ramp;
    if (dryRamp->isRamping() || dryRamp->getTarget() != 0.0f || dryRamp->getCurrent() != 0.0f)
    {
        // Each input channel is spread to two equal channels and panned as a pair, then the pairs
        // are summed. The left one must be saved in the scratch first, since the right one is
        // copied over it in dry.
        std::memcpy (dryPanScratch.channels[0], dry.channels[0], sizeof (float) * n);
        std::memcpy (dryPanScratch.channels[1], dry.channels[0], sizeof (float) * n);
        dryPanners[0]->process (dryPanScratch, n);
        std::memcpy (dry.channels[0], dry.channels[1], sizeof (float) * n);
        dryPanners[1]->process (dry, n);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                dry.channels[c][i] += dryPanScratch.channels[c][i];
    }
    else
        dryPanners[0]->ownRamp->advance (n);

    mix.advance (n);
    const auto outChannels = std::min<uint32_t> (output.numChannels, voices.numChannels);
    for (uint32_t c = 0; c < outChannels; ++c)
        mix.crossfadeEqualPower (mixScratch.data(), voices.channels[c], dry.channels[c], output.channels[c], n);

    outputGain.advance (n);
    for (uint32_t c = 0; c < outChannels; ++c)
        outputGain.applyGain (output.channels[c], n);

    // The input cannot bring a non-finite value in; should one still arise inside, it must
    // not stay in a state for good: this block is silent and every state starts afresh.
    bool finite = true;
    for (uint32_t c = 0; c < outChannels; ++c)
        finite = finite && vCVN_vIsFinite (output.channels[c], n);
    if (! finite)
    {
        for (uint32_t c = 0; c < output.numChannels; ++c)
            std::fill_n (output.channels[c], n, 0.0f);
        recoverFromFault();
    }
}

void CVN0352DSP::recoverFromFault() noexcept
{
    reset();
    processedSinceReset = true;
    ++faultRecoveries;
}

void CVN0352DSP::publishMeters (const CVNAudioBuffer<float>& voiceBuffer, unsigned n) noexcept
{
    if (! metering.value)
        return;
    CVN0352DelayLine* lines[2] = { engine.lineA.get(), engine.lineB.get() };
    for (unsigned l = 0; l < 2; ++l)
    {
        const auto& line = *lines[l];
        const double delay = line.glideEnable.getCurrent() != 0.0 ? line.delayTimeRamp.getCurrent() : static_cast<double> (line.delayTime.target);
        const float values[3] = { thirtySecondMs[l], beatMs[l],
                                  static_cast<float> ((line.latencyOffset + delay) * 1000.0 / line.lineRate) };
        const unsigned meter = l == 0 ? 2u : 4u;
        meters->push (meter, 0, values, 3);
        meters->push (meter, 1, voiceBuffer.channels[l], n);
    }
}

void CVN0352DSP::reset() noexcept
{
    engine.tapeStage.equaliser.setNonRealtime (nonRealtime);
    engine.clear();
    if (engine.tapeStage.oversampler != nullptr)
        engine.tapeStage.oversampler->dryDelay.reset();
    // Zero sends processFilters through its blending path for the first 100 ms, as after a filter
    // change.
    engine.msSinceFilterMoved = 0.0;
    engine.filterRunning = false;
    processedSinceReset = false;
    CVNAbstractDSP::reset();
}

uint32_t CVN0352DSP::computeSeed() const noexcept
{
    // 64-bit terms: a normalised value of 1 contributes 2^32, which wraps to 0.
    uint64_t sum = 0;
    for (unsigned i = 0; i < numParams; ++i)
    {
        // Equal settings give equal seeds. The order of the terms does not matter, and the sum is
        // taken modulo 2^32: two values at 0.5 add 2^31 each and wrap to 0.
        const float scaled = tk27::toNormalised (i, parameters[i].value) * 4294967296.0f;
        if (scaled > 0.0f && std::isfinite (scaled))
            sum += static_cast<uint64_t> (std::floor (scaled));
    }
    return static_cast<uint32_t> (sum);
}

void CVN0352DSP::clearState() noexcept
{
    const auto seed = computeSeed();
    if (processedSinceReset)
    {
        engine.lineA->requestStorageSwitch();
        engine.lineB->requestStorageSwitch();
    }
    engine.wobble->reseed (seed);
    // Only a flag: the engine carries out the reseeding itself, right before the tape stage of its
    // next frame.
    engine.tapeStage.reseedPending = true;
}


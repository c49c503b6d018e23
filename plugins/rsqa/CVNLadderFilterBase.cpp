/*
 * Turns the cutoff, resonance and slope controls into filter parameters and holds the state that
 * the derived class filters with. The setters only hand targets to the ramps; process in the
 * derived class advances those ramps, and setCoefficients takes their values through designPeak
 * and setPoleGains. The controls are coupled: resonance shifts the stages' frequency, and slope
 * adds to the peak's gain. FilterComp works out the same ladder as magnitudes at two rates, so the
 * gain curves in setPoleGains and slopeMagnitude have to change together.
 */
#include "plugins/rsqa/CVNLadderFilterBase.h"

#include "dsp/library/CVNBiquadDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace
{
    constexpr double fullSweepMs = 500.0;     // every control's full range in 0.5 s
    constexpr double cutoffSpan = 6.907755278982137; // ln 20000 - ln 20 = ln 1000
    constexpr double slopeSpan = 8.0;
    constexpr double resonanceSpan = 24.0;
    constexpr double levelSpan = 6.0;
    constexpr double maxResonance = 24.0;
    constexpr double levelKnee = 18.0;        // dB of resonance above which the level drops
    constexpr double nyquistLimit = 0.99;
    constexpr double peakBoostBase = 0.172743461570277;
    constexpr double peakCutBase = 0.345486923140554;
    constexpr int peakingType = 6;

    // A quartic without a constant term, so zero resonance gives exactly 0; the full 24 dB gives
    // about 0.807.
    double shapeOf (double e) noexcept
    {
        return (((9.65911272516193e-7 * e - 8.426848863881149e-05) * e + 0.001821032051426) * e + 0.025097676404604) * e;
    }

    // Falls from about 1.609 at u = 0 to about 1.508 at u = 0.807. It stays above 1, so low-pass
    // stages sit above the cutoff and high-pass stages below it.
    double frequencyFactor (double u) noexcept
    {
        return 0.132717427465072 * std::exp (-1.777998524720204 * u) + 1.475876089098149;
    }

    void setRamp (CVNEasingFloat<double>& ramp, double span, double lo, double hi)
    {
        ramp.setRampTime (span, fullSweepMs);
        ramp.minimum = lo;
        ramp.maximum = hi;
        ramp.snapNext = true;
    }

    // The first-order section of a design that must have given one.
    void checkFirstOrder (const CVNBiquadSection& s)
    {
        if (s.b2 != 0.0 || s.a2 != 0.0)
            throw std::runtime_error ("FirstOrderCoefs: cannot be constructed from biquad");
    }
}

double ladderPeakGain (double e, double cutoff, double onePole, double slope, bool highPass) noexcept
{
    // With designPeak's frequencies this is 1 / q in both forms, so low-pass and high-pass get the
    // same gain.
    const double ratio = highPass ? onePole / cutoff : cutoff / onePole;
    // 20 log10 (1 / sqrt (ratio^2 + 1)) with one logarithm: it runs every sample while the
    // controls move.
    const double a = -10.0 / std::numbers::ln10 * std::log1p (ratio * ratio);
    // The level a is never positive, so the extra term counts only for a positive slope (poles),
    // not for shelves. With e = 24 and slope = 2, a is about -1.58 dB, w is 1 and the result about
    // 27.2 dB.
    const double w = std::clamp (e / maxResonance, 0.0, 1.0);
    return e + w * std::max (0.0, -slope * a);
}

double ladderPeakQ (double u, double r) noexcept
{
    const double c = 0.570809831826749 * std::exp (1.502143669255157 * u) + 1.699608885133215e-6 * std::exp (14.598913161294163 * u);
    const double s = std::sin (u * std::numbers::pi / 2.0);
    const double k = r >= 0.0 ? peakBoostBase : peakCutBase;
    // The cubed sine holds Q near k for small u and moves it towards c as u grows. For a 24 dB
    // boost u is 0.807, c about 2.14 and the cube about 0.87, which gives 1.88.
    return s * s * s * (c - k) + k;
}

CVNLadderPeak CVNLadderFilterBase::designPeak (double cutoff, double resonance, double slope, bool highPass) noexcept
{
    CVNLadderPeak p;
    const double r = std::clamp (resonance, -maxResonance, maxResonance);
    const double e = std::abs (r);
    p.u = shapeOf (e);
    p.q = frequencyFactor (p.u);
    p.onePole = highPass ? cutoff / p.q : cutoff * p.q;
    const double sign = r > 0.0 ? 1.0 : (r < 0.0 ? -1.0 : 0.0);
    p.gain = ladderPeakGain (e, cutoff, p.onePole, slope, highPass) * sign;
    if (p.gain != 0.0)
        p.peakQ = ladderPeakQ (p.u, r);
    return p;
}

//==============================================================================
CVNLadderFilterBase::ChannelState::ChannelState() : inputs (8), outputs (8), peak (1)
{
    const double unity[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    peak.setSections (1, unity);
}

CVNLadderFilterBase::CVNLadderFilterBase (unsigned blockSize, double rate, unsigned channelsIn, bool highPassIn,
                                          std::shared_ptr<CVNResetter> resetter)
    : CVNAudioBaseM (CVNAudioBaseM::Config (int (channelsIn), blockSize, rate, std::move (resetter))),
      channels (channelsIn), highPass (highPassIn), work (channelsIn, blockSize), poleGains (9), peakSections (1),
      cutoffRamp (blockSize, rate), slopeRamp (blockSize, rate), resonanceRamp (blockSize, rate), levelRamp (blockSize, rate),
      states (channelsIn)
{
    // The ramp runs in ln Hz and its transform hands out Hz, so a sweep takes equal time per
    // octave, about 50 ms. The minimum of 0 is 1 Hz; the maximum is 21829.5 Hz at a rate of 44.1
    // kHz.
    setRamp (cutoffRamp, cutoffSpan, 0.0, std::log (nyquistLimit * rate / 2.0));
    cutoffRamp.addTransform (CVNEasingFloat<double>::exponential);
    setRamp (slopeRamp, slopeSpan, -4.0, 8.0);
    setRamp (resonanceRamp, resonanceSpan, -maxResonance, maxResonance);
    setRamp (levelRamp, levelSpan, -12.0, 0.0);
    levelRamp.addTransform (CVNEasingFloat<double>::decibelsToGain);
    // Gives the gains defined values before any control arrives: x = 4 sets g[4] to 1 and the
    // others to 0.
    setPoleGains (4.0);
}

void CVNLadderFilterBase::reset() noexcept
{
    // Only the histories are cleared here; peakState, stagesActive and the ramps are left as they
    // are.
    for (auto& s : states)
    {
        s.peak.reset();
        s.inputs.fill (0.0);
        s.outputs.fill (0.0);
    }
}

void CVNLadderFilterBase::buildCompensation (bool oversampled, double secondRate)
{
    // An early return leaves filterComp as it was, null unless an earlier call built one; process
    // tests the pointer before using it.
    if (oversampled || secondRate == sampleRate)
        return;
    filterComp = std::make_unique<FilterComp> (CVNAudioBaseM::Config (int (channels), maxBlockSize, sampleRate, getResetter()),
                                               highPass, secondRate);
}

void CVNLadderFilterBase::setCutoff (double hz) noexcept
{
    cutoffRamp.setTarget (std::log (hz));
}

void CVNLadderFilterBase::setResonance (double dB) noexcept
{
    lastResonance = dB;
    lastResonanceValid = true;
    resonanceRamp.setTarget (dB);
    // For example, 24 dB of resonance lowers the output by 6 dB, while 18 dB or less leaves it at
    // 0 dB.
    levelRamp.setTarget (dB > levelKnee ? -(dB - levelKnee) : 0.0);
}

void CVNLadderFilterBase::setSlope (double s) noexcept
{
    lastSlope = -s;
    lastSlopeValid = true;
    // The pole side is exponential: s = -0.5 gives (5 - 1) / 3 = 1.33 poles and s = -1 gives 8.
    // The shelf side is linear: s = 0.5 gives -2, two full shelves.
    slopeRamp.setTarget (-s >= 0.0 ? (std::pow (25.0, -s) - 1.0) * 2.0 / 6.0 : -4.0 * s);
}

void CVNLadderFilterBase::setPoleGains (double x) noexcept
{
    double* g = poleGains.data();
    if (x >= 0.0)
    {
        // At most two neighbouring gains are not 0, and they add up to 1. For x = 2.5, t is 1.5 at
        // k = 2 (gain 0.25) and 0.5 at k = 3 (gain 0.75), a mix of the outputs after two and three
        // stages.
        for (int k = 0; k <= 8; ++k)
        {
            const double t = x - k + 1.0, z = std::max (0.0, 2.0 - t);
            g[k] = t > 1.0 ? z * z : std::max (0.0, 1.0 - (1.0 - t) * (1.0 - t));
        }
        return;
    }
    // Shelves: -6 x dB (at most 24) spread over the stages in chunks of 6 dB.
    constexpr double nepersPerDecibel = std::numbers::ln10 / 20.0;
    // For x = -1.5 there are 9 dB to spread: stage 1 takes 6 dB (gain 0.995), stage 2 takes 3 dB
    // (0.413) and the rest clamp to 0. g[0] keeps its old value, since the shelf paths don't use
    // it.
    for (int k = 1; k <= 8; ++k)
        g[k] = std::max (0.0, std::exp (std::min (-6.0 * x - 6.0 * (k - 1), 6.0) * nepersPerDecibel) - 1.0);
}

//==============================================================================
CVNLadderFilterBase::FilterComp::FilterComp (const CVNAudioBaseM::Config& config, bool highPassIn, double secondRate)
    : CVNAudioBaseM (CVNAudioBaseM::Config (config.numChannels, config.maxBlockSize, config.sampleRate, nullptr)),
      highPass (highPassIn),
      peakComp (std::make_unique<CVNBiquadComp<double>> (config, secondRate)),
      slopeComp (std::make_unique<CVNBiquadComp<double>> (config, secondRate))
{
    // The stages' designs must be first-order at both rates (they always are).
    for (double rate : { sampleRate, secondRate })
    {
        // The 1000 Hz is only a probe: the check looks at b2 and a2 alone, and its exception can
        // leave only this constructor, not the noexcept design path.
        CVNBiquadSection s[1];
        designBiquadSections (s, rate, 1000.0, 0.0, 0.7071, 1.0, highPass ? 1 : 0, false);
        checkFirstOrder (s[0]);
    }
}

// Writes the magnitude of all stages together, from one first-order response H1 that is evaluated
// once into re and im. Those two are scratch space and need room for response.getSize() values,
// like out.
void CVNLadderFilterBase::FilterComp::slopeMagnitude (const CVNMagnitudeResponse& response, double onePole, double c,
                                                      double* out, double* re, double* im) const noexcept
{
    CVNBiquadSection s[1];
    designBiquadSections (s, response.getSampleRate(), onePole, 0.0, 0.7071067811865476, 1.0, highPass ? 1 : 0, false);
    response.response (s[0], re, im);
    const uint32_t n = response.getSize();

    if (c >= 0.0)
    {
        // |H1|^w x |(1 - h) + h H1|: the mix of the w- and (w + 1)-stage outputs.
        const double w = std::floor (c);
        // The same curve as in setPoleGains: c = 2.5 gives w = 2 and h = 0.75, the share of the
        // third stage.
        const double h = 1.0 - (1.0 - (c - w)) * (1.0 - (c - w));
        for (uint32_t k = 0; k < n; ++k)
        {
            const double m = std::sqrt (re[k] * re[k] + im[k] * im[k]);
            const double power = w == 0.0 ? 1.0 : std::pow (m, w);
            const double mr = (1.0 - h) + h * re[k], mi = h * im[k];
            out[k] = power * std::sqrt (mr * mr + mi * mi);
        }
        return;
    }

    std::fill (out, out + n, 1.0);
    for (int j = 0; j < 4; ++j)
    {
        const double amount = std::max (0.0, std::pow (10.0, std::min (-6.0 * c - 6.0 * j, 6.0) / 20.0) - 1.0);
        if (amount == 0.0)
            continue;
        for (uint32_t k = 0; k < n; ++k)
        {
            // This is |1 + amount (1 - H1)|, the response of a shelf stage that computes x + (x -
            // y) g.
            const double mr = (1.0 + amount) - amount * re[k], mi = -amount * im[k];
            out[k] *= std::sqrt (mr * mr + mi * mi);
        }
    }
}

void CVNLadderFilterBase::FilterComp::design (double cutoff, double resonance, double slope, unsigned n) noexcept
{
    peakComp->setFadeLength (std::max (n, 1u));
    slopeComp->setFadeLength (std::max (n, 1u));

    const auto p = designPeak (cutoff, resonance, slope, highPass);

    // The peak's gain and Q are compared rather than the controls, so a slope change that alters
    // the gain also leads to a new kernel.
    const bool samePeak = peakDesigned && peakFrequency == cutoff && peakGain == p.gain && peakQ == p.peakQ && peakOrder == 1.0
                          && peakType == peakingType && ! peakInvert;
    // Without a peak the cutoff makes no difference, so sweeping it at zero resonance costs no
    // redesign.
    const bool stillFlat = peakDesigned && peakGain == 0.0 && p.gain == 0.0;
    if (! samePeak && ! stillFlat)
    {
        auto& comp = *peakComp;
        comp.getBaseResponse().setFilter (comp.getBaseMagnitude(), cutoff, p.gain, p.peakQ, 1.0, peakingType);
        comp.getSecondResponse().setFilter (comp.getSecondMagnitude(), cutoff, p.gain, p.peakQ, 1.0, peakingType);
        peakFrequency = cutoff;
        peakGain = p.gain;
        peakQ = p.peakQ;
        peakOrder = 1.0;
        peakType = peakingType;
        peakInvert = false;
        peakDesigned = true;
        comp.designKernel (comp.getBaseMagnitude(), comp.getSecondMagnitude());
    }

    const int type = highPass ? 1 : 0;
    // onePole depends on the resonance through q, so moving the resonance alone redesigns this
    // kernel too, unless the slope stays at 0.
    const bool sameSlope = slopeDesigned && slopeFrequency == p.onePole && slopeValue == slope && slopeType == type;
    const bool stillNone = slopeDesigned && slopeValue == 0.0 && slope == 0.0;
    if (! sameSlope && ! stillNone)
    {
        auto& comp = *slopeComp;
        // Both calls use the same two work arrays, which is fine because the first has written its
        // magnitudes before the second overwrites them.
        slopeMagnitude (comp.getBaseResponse(), p.onePole, slope, comp.getBaseMagnitude(), comp.getWorkA(), comp.getWorkB());
        slopeMagnitude (comp.getSecondResponse(), p.onePole, slope, comp.getSecondMagnitude(), comp.getWorkA(), comp.getWorkB());
        slopeFrequency = p.onePole;
        slopeValue = slope;
        slopeType = type;
        slopeDesigned = true;
        comp.designKernel (comp.getBaseMagnitude(), comp.getSecondMagnitude());
    }
}

void CVNLadderFilterBase::FilterComp::process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept
{
    peakComp->process (buffer, n);
    slopeComp->process (buffer, n);
}

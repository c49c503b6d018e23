/*
 * Runs the ladder on audio by two routes that share the same state and coefficients. While a
 * control moves, process calls setCoefficients for every sample and filters each channel through
 * runPeak and stagesSample. Once the controls rest, runSteady takes the channels in pairs through
 * cascade, using the coefficients the last moving sample left behind. Both routes must do the same
 * arithmetic and leave inputs, outputs and peak state in the same form, since either can follow
 * the other from one block to the next. The level gain and the compensation come last on both.
 */
#include "plugins/rsqa/CVNLadderFilterNoSVF.h"

#include "dsp/library/CVNBiquadDesign.h"
#include "dsp/library/CVNTargetClones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
    constexpr int stageCount = 8;
    constexpr double ringOutLevel = 1e-9;
    constexpr double nyquistLimit = 0.99;
    // Has to match the type used by FilterComp::design, whose kernel corrects the peak designed
    // here.
    constexpr int peakingType = 6;
}

CVNLadderFilterNoSVF::CVNLadderFilterNoSVF (unsigned blockSize, double rate, unsigned channelsIn, bool highPassIn,
                                            std::shared_ptr<CVNResetter> resetter)
    : CVNLadderFilterBase (blockSize, rate, channelsIn, highPassIn, std::move (resetter))
{
}

void CVNLadderFilterNoSVF::setOnePole (double f) noexcept
{
    const double fs = sampleRate;
    // Staying below half the rate keeps the tangent finite and the pole inside the unit circle.
    // The limit is really needed: a low-pass onePole is over 1.5 times the cutoff and can pass
    // Nyquist.
    f = std::min (f, nyquistLimit * fs / 2.0);
    // The high-pass form is the low-pass one at fs / 2 - f mirrored (z -> -z).
    const double w = std::tan (std::numbers::pi * (highPass ? fs / 2.0 - f : f) / fs);
    const double d = (1.0 - w) / (1.0 + w);
    // Makes the gain exactly 1 at DC for the low-pass, or at Nyquist for the high-pass, since 2 b0
    // / (1 - d) = 1. At f = fs / 4, w is 1, d is 0 and b0 is 0.5 in both forms.
    b0 = (1.0 - d) / 2.0;
    b1 = highPass ? -b0 : b0;
    a1 = highPass ? d : -d;
}

void CVNLadderFilterNoSVF::setCoefficients (double cutoff, double resonance, double slope) noexcept
{
    const auto p = designPeak (cutoff, resonance, slope, highPass);
    setOnePole (p.onePole);

    if (p.gain != 0.0)
    {
        designBiquadSections (peakSections.data(), sampleRate, cutoff, p.gain, p.peakQ, 1.0, peakingType, false);
        const auto& s = peakSections[0];
        const double section[5] = { s.b0 / s.a0, s.b1 / s.a0, s.b2 / s.a0, s.a1 / s.a0, s.a2 / s.a0 };
        // Every channel gets the same section; runSteady relies on this when it filters a pair
        // with the first channel's coefficients.
        for (auto& c : states)
        {
            c.peak.setSections (1, section);
            c.peakState = peakActive;
        }
    }
    else
    {
        const double unity[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
        for (auto& c : states)
        {
            // The peak isn't dropped at once, because its state still holds part of the earlier
            // signal. It runs on as an identity until checkRingOut finds that state has died away.
            c.peak.setSections (1, unity);
            c.peakState = peakRinging;
        }
    }
    setPoleGains (slope);
}

void CVNLadderFilterNoSVF::runPeak (ChannelState& s, double* x, unsigned n, bool steady) noexcept
{
    if (s.peakState == peakSilent)
        return;
    if (n == 1)
        x[0] = s.peak.processSample (x[0]);
    else
        s.peak.process (x, n);
    // The check is left out while controls move, as setCoefficients sets peakState again for every
    // sample anyway.
    if (steady)
        checkRingOut (s);
}

double CVNLadderFilterNoSVF::stagesSample (ChannelState& s, double x, double slope) noexcept
{
    double* xp = s.inputs.data();
    double* yp = s.outputs.data();
    const double* g = poleGains.data();
    // b1 is +-b0 (low- or high-pass): y = b0 (x +- x_prev) - a1 y_prev.
    const auto stage = [this, xp, yp] (int k, double in) noexcept
    {
        const double y = b0 * (highPass ? in - xp[k] : in + xp[k]) - a1 * yp[k];
        xp[k] = in;
        yp[k] = y;
        return y;
    };
    if (slope < 0.0)
    {
        // All eight stages run even where their gain is 0, so their histories are up to date when
        // a moving slope brings them in.
        for (int k = 0; k < stageCount; ++k)
        {
            const double y = stage (k, x);
            // x - y is what the stage removes, so adding g times it lifts that band and leaves the
            // passed band alone. With g = 0.995 the lift is about 6 dB.
            x = x + (x - y) * g[k + 1];
        }
        s.stagesActive = true;
        return x;
    }
    if (slope > 0.0)
    {
        // The sum starts with the unfiltered input, which counts only below one pole: at slope
        // 0.5, g[0] is 0.25 and g[1] is 0.75.
        double sum = g[0] * x;
        for (int k = 0; k < stageCount; ++k)
        {
            x = stage (k, x);
            sum += g[k + 1] * x;
        }
        s.stagesActive = true;
        return sum;
    }
    // At slope 0 the stages stand still, so their histories are zeroed once; otherwise old signal
    // would come back when the slope leaves 0.
    if (s.stagesActive)
    {
        s.inputs.fill (0.0);
        s.outputs.fill (0.0);
        s.stagesActive = false;
    }
    return x;
}

namespace
{
    // Two channels side by side: each lane runs exactly the scalar arithmetic.
    using Pair = double __attribute__ ((vector_size (16)));

    template <typename V>
    struct Lanes;

    // Touches only the first pointer of each array, so the second may be null for a single
    // channel.
    template <>
    struct Lanes<double>
    {
        static double load (double* const* x, unsigned i) noexcept { return x[0][i]; }
        static void store (double* const* x, unsigned i, double v) noexcept { x[0][i] = v; }
        static double get (const double* const* s, int k) noexcept { return s[0][k]; }
        static void set (double* const* s, int k, double v) noexcept { s[0][k] = v; }
    };

    template <>
    struct Lanes<Pair>
    {
        static Pair load (double* const* x, unsigned i) noexcept { return Pair { x[0][i], x[1][i] }; }
        static void store (double* const* x, unsigned i, Pair v) noexcept
        {
            x[0][i] = v[0];
            x[1][i] = v[1];
        }
        static Pair get (const double* const* s, int k) noexcept { return Pair { s[0][k], s[1][k] }; }
        static void set (double* const* s, int k, Pair v) noexcept
        {
            s[0][k] = v[0];
            s[1][k] = v[1];
        }
    };

    /** The steady path of one or two channels, sample by sample: the peak (when it runs)
        and the eight stages of every sample before the next, so that the stages' recursions
        overlap instead of each waiting for the block of the one before. Per stage the
        arithmetic of the moving path; only the products with pole gains of 0 are left out
        (at most two gains are not 0 in pole mode, four in shelf mode). */
    template <typename V, bool highPass, bool shelves>
    [[gnu::always_inline]] inline void cascade (double* const* x, unsigned n, double* const* inputs, double* const* outputs, double* const* peakState,
                  const double* peak, const double* g, double c0, double c2) noexcept
    {
        using L = Lanes<V>;
        // State is held in locals for the whole block and written back at the end, so the caller's
        // arrays are out of date while the loop runs.
        V xp[stageCount], yp[stageCount];
        bool used[stageCount + 1];
        for (int k = 0; k < stageCount; ++k)
        {
            xp[k] = L::get (inputs, k);
            yp[k] = L::get (outputs, k);
        }
        for (int k = 0; k <= stageCount; ++k)
            used[k] = g[k] != 0.0;
        V s0 {}, s1 {};
        if (peak != nullptr)
        {
            s0 = L::get (peakState, 0);
            s1 = L::get (peakState, 1);
        }
        for (unsigned i = 0; i < n; ++i)
        {
            V v = L::load (x, i);
            if (peak != nullptr)
            {
                // Transposed direct form II, with feedback taken from entries 4 and 5. With the
                // identity section this becomes y = v + s0, s0 = s1, s1 = 0, so leftover state is
                // gone after two samples.
                const V y = peak[0] * v + s0;
                s0 = peak[1] * v + s1 - peak[4] * y;
                s1 = peak[2] * v - peak[5] * y;
                v = y;
            }
            // Unrolled, so every stage's state stays in a register.
            if constexpr (shelves)
            {
#pragma GCC unroll 8
                for (int k = 0; k < stageCount; ++k)
                {
                    const V y = c0 * (highPass ? v - xp[k] : v + xp[k]) - c2 * yp[k];
                    // The input has to be stored before v is changed below, because v then becomes
                    // the next stage's input.
                    xp[k] = v;
                    yp[k] = y;
                    if (used[k + 1])
                        v = v + (v - y) * g[k + 1];
                }
                L::store (x, i, v);
            }
            else
            {
                // In series a stage's last input is the last output of the stage before, so
                // only the first stage's input is kept apart (fewer values to hold).
                V sum {};
                if (used[0])
                    sum = g[0] * v;
                // lastIn carries each stage's previous output on as the next stage's previous
                // input. This needs inputs[k] to equal outputs[k - 1] on entry, which any
                // pole-mode sample leaves behind, here or in stagesSample.
                V lastIn = xp[0];
                xp[0] = v;
#pragma GCC unroll 8
                for (int k = 0; k < stageCount; ++k)
                {
                    const V last = yp[k];
                    const V y = c0 * (highPass ? v - lastIn : v + lastIn) - c2 * last;
                    lastIn = last;
                    yp[k] = y;
                    v = y;
                    if (used[k + 1])
                        sum += g[k + 1] * y;
                }
                L::store (x, i, sum);
            }
        }
        // Restores the inputs the loop didn't track, so stagesSample or a shelf block can carry on
        // from a complete state.
        if constexpr (! shelves)
            for (int k = 1; k < stageCount; ++k)
                xp[k] = yp[k - 1];
        for (int k = 0; k < stageCount; ++k)
        {
            L::set (inputs, k, xp[k]);
            L::set (outputs, k, yp[k]);
        }
        if (peak != nullptr)
        {
            L::set (peakState, 0, s0);
            L::set (peakState, 1, s1);
        }
    }

    // Compiled per instruction set (the recursion gains from the three-operand forms).
    template <typename V>
    CVN_TARGET_CLONES void cascadeFor (bool highPass, bool shelves, double* const* x, unsigned n, double* const* inputs,
                                       double* const* outputs, double* const* peakState, const double* peak, const double* g,
                                       double c0, double c2) noexcept
    {
        // Turning the two flags into template arguments here keeps their branches out of the
        // sample loop. cascade is forced inline so that its loop is built for each clone's
        // instruction set.
        if (highPass && shelves)
            cascade<V, true, true> (x, n, inputs, outputs, peakState, peak, g, c0, c2);
        else if (highPass)
            cascade<V, true, false> (x, n, inputs, outputs, peakState, peak, g, c0, c2);
        else if (shelves)
            cascade<V, false, true> (x, n, inputs, outputs, peakState, peak, g, c0, c2);
        else
            cascade<V, false, false> (x, n, inputs, outputs, peakState, peak, g, c0, c2);
    }
}

void CVNLadderFilterNoSVF::checkRingOut (ChannelState& s) noexcept
{
    // An active peak is never silenced, however small its state, since its coefficients still
    // shape the next input.
    if (s.peakState != peakRinging)
        return;
    double state[2];
    s.peak.getState (state);
    if (std::abs (state[0]) + std::abs (state[1]) < ringOutLevel)
        s.peakState = peakSilent;
}

void CVNLadderFilterNoSVF::runSteady (CVNAudioBuffer<double>& buffer, unsigned first, unsigned count, unsigned n) noexcept
{
    // No slope ramp is running in a steady block, so its first value holds for all n samples.
    const double slope = slopeRamp.getValues()[0];
    ChannelState* s[2] = { &states[first], count > 1 ? &states[first + 1] : nullptr };
    double* x[2] = { buffer.getChannel (first), count > 1 ? buffer.getChannel (first + 1) : nullptr };

    // The peak runs in the cascade when every channel of the group runs it; a group with
    // one channel silent runs the other's on its own first.
    bool peakInCascade = true;
    // Channels can differ here because ringing ends by signal. If channel 0 is silent and channel
    // 1 still rings, runPeak returns at once for the first and filters the second, and cascade
    // then gets no peak.
    for (unsigned c = 0; c < count; ++c)
        peakInCascade = peakInCascade && s[c]->peakState != peakSilent;
    if (! peakInCascade)
        for (unsigned c = 0; c < count; ++c)
            runPeak (*s[c], x[c], n, true);

    if (slope == 0.0)
    {
        // Only the peak, if anything.
        if (peakInCascade)
            for (unsigned c = 0; c < count; ++c)
                runPeak (*s[c], x[c], n, true);
        // Called only to clear stage histories left from a non-zero slope; the sample value and
        // the result don't matter.
        for (unsigned c = 0; c < count; ++c)
            stagesSample (*s[c], 0.0, 0.0);
        return;
    }

    double peakStates[2][2] = {};
    double* inputs[2] = { s[0]->inputs.data(), count > 1 ? s[1]->inputs.data() : nullptr };
    double* outputs[2] = { s[0]->outputs.data(), count > 1 ? s[1]->outputs.data() : nullptr };
    double* peakState[2] = { peakStates[0], peakStates[1] };
    // cascade works on copies of the peak states, so they have to be set back afterwards, before
    // checkRingOut reads them.
    if (peakInCascade)
        for (unsigned c = 0; c < count; ++c)
            s[c]->peak.getState (peakStates[c]);
    const double* peak = peakInCascade ? s[0]->peak.getCoefficients() : nullptr;

    if (count > 1)
        cascadeFor<Pair> (highPass, slope < 0.0, x, n, inputs, outputs, peakState, peak, poleGains.data(), b0, a1);
    else
        cascadeFor<double> (highPass, slope < 0.0, x, n, inputs, outputs, peakState, peak, poleGains.data(), b0, a1);

    for (unsigned c = 0; c < count; ++c)
    {
        s[c]->stagesActive = true;
        if (peakInCascade)
        {
            s[c]->peak.setState (peakStates[c]);
            checkRingOut (*s[c]);
        }
    }
}

void CVNLadderFilterNoSVF::process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept
{
    // A block larger than maxBlockSize is left unfiltered, because the ramps were built for blocks
    // of that size.
    if (n == 0 || n > maxBlockSize)
        return;
    const unsigned count = std::min (channels, buffer.getNumChannels());

    cutoffRamp.advance (n);
    slopeRamp.advance (n);
    resonanceRamp.advance (n);

    // The changed flags are cleared only in the moving branch, so a change that has already
    // finished ramping still gets one pass that updates the coefficients.
    const bool steady = ! cutoffRamp.isRamping() && ! slopeRamp.isRamping() && ! resonanceRamp.isRamping()
                        && ! cutoffRamp.changed && ! slopeRamp.changed && ! resonanceRamp.changed;
    if (steady)
    {
        // Three channels, for example, run as a pair and then a single one, as min (2, 3 - 2) is
        // 1.
        for (unsigned c = 0; c < count; c += 2)
            runSteady (buffer, c, std::min (2u, count - c), n);
    }
    else
    {
        cutoffRamp.changed = slopeRamp.changed = resonanceRamp.changed = false;
        const double* cutoff = cutoffRamp.getValues();
        const double* slope = slopeRamp.getValues();
        const double* resonance = resonanceRamp.getValues();
        // Designing a kernel per sample would be far too costly, so it is designed once for the
        // block's last values and fades in over the block.
        if (filterComp != nullptr)
            filterComp->design (cutoff[n - 1], resonance[n - 1], slope[n - 1], n);
        for (unsigned i = 0; i < n; ++i)
        {
            // Samples form the outer loop so that one set of coefficients serves all channels
            // before the next is worked out.
            setCoefficients (cutoff[i], resonance[i], slope[i]);
            for (unsigned c = 0; c < count; ++c)
            {
                auto& s = states[c];
                double& x = buffer.getChannel (c)[i];
                runPeak (s, &x, 1, false);
                x = stagesSample (s, x, slope[i]);
            }
        }
    }

    // The level is a plain gain that needs no coefficients, so its ramp isn't part of the steady
    // test and can move during a steady block.
    levelRamp.advance (n);
    for (unsigned c = 0; c < count; ++c)
        levelRamp.applyGain (buffer.getChannel (c), n);

    // Runs on every block, steady or moving, so that its filters see an unbroken signal.
    if (filterComp != nullptr)
        filterComp->process (buffer, n);
}

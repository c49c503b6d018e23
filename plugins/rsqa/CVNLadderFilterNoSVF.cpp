#include "plugins/rsqa/CVNLadderFilterNoSVF.h"

#include "dsp/library/CVNBiquadDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
    constexpr int stageCount = 8;
    constexpr double ringOutLevel = 1e-9;
    constexpr double nyquistLimit = 0.99;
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
    f = std::min (f, nyquistLimit * fs / 2.0);
    // The high-pass form is the low-pass one at fs / 2 - f mirrored (z -> -z).
    const double w = std::tan (std::numbers::pi * (highPass ? fs / 2.0 - f : f) / fs);
    const double d = (1.0 - w) / (1.0 + w);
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
    if (steady && s.peakState == peakRinging)
    {
        double state[2];
        s.peak.getState (state);
        if (std::abs (state[0]) + std::abs (state[1]) < ringOutLevel)
            s.peakState = peakSilent;
    }
}

double CVNLadderFilterNoSVF::stagesSample (ChannelState& s, double x, double slope) noexcept
{
    double* xp = s.inputs.data();
    double* yp = s.outputs.data();
    const double* g = poleGains.data();
    if (slope < 0.0)
    {
        for (int k = 0; k < stageCount; ++k)
        {
            const double y = b0 * x + b1 * xp[k] - a1 * yp[k];
            xp[k] = x;
            yp[k] = y;
            x = x + (x - y) * g[k + 1];
        }
        s.stagesActive = true;
        return x;
    }
    if (slope > 0.0)
    {
        double sum = g[0] * x;
        for (int k = 0; k < stageCount; ++k)
        {
            const double y = b0 * x + b1 * xp[k] - a1 * yp[k];
            xp[k] = x;
            yp[k] = y;
            x = y;
            sum += g[k + 1] * y;
        }
        s.stagesActive = true;
        return sum;
    }
    if (s.stagesActive)
    {
        s.inputs.fill (0.0);
        s.outputs.fill (0.0);
        s.stagesActive = false;
    }
    return x;
}

void CVNLadderFilterNoSVF::runStages (ChannelState& s, double* x, unsigned n, double slope) noexcept
{
    if (slope == 0.0)
    {
        stagesSample (s, 0.0, 0.0);
        return;
    }
    // A stage at a time over the block: the same arithmetic per sample as stagesSample, in
    // the same order, so the steady and moving paths agree bit for bit.
    double* xp = s.inputs.data();
    double* yp = s.outputs.data();
    const double* g = poleGains.data();
    double* stage = work.getChannel (0);
    const double c0 = b0, c1 = b1, c2 = a1;
    if (slope < 0.0)
    {
        for (int k = 0; k < stageCount; ++k)
        {
            double xk = xp[k], yk = yp[k];
            const double gain = g[k + 1];
            for (unsigned i = 0; i < n; ++i)
            {
                const double in = x[i];
                const double y = c0 * in + c1 * xk - c2 * yk;
                xk = in;
                yk = y;
                x[i] = in + (in - y) * gain;
            }
            xp[k] = xk;
            yp[k] = yk;
        }
    }
    else
    {
        std::copy (x, x + n, stage);
        for (unsigned i = 0; i < n; ++i)
            x[i] = g[0] * stage[i];
        for (int k = 0; k < stageCount; ++k)
        {
            double xk = xp[k], yk = yp[k];
            const double gain = g[k + 1];
            for (unsigned i = 0; i < n; ++i)
            {
                const double in = stage[i];
                const double y = c0 * in + c1 * xk - c2 * yk;
                xk = in;
                yk = y;
                stage[i] = y;
                x[i] += gain * y;
            }
            xp[k] = xk;
            yp[k] = yk;
        }
    }
    s.stagesActive = true;
}

void CVNLadderFilterNoSVF::process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept
{
    if (n == 0 || n > maxBlockSize)
        return;
    const unsigned count = std::min (channels, buffer.getNumChannels());

    cutoffRamp.advance (n);
    slopeRamp.advance (n);
    resonanceRamp.advance (n);

    const bool steady = ! cutoffRamp.isRamping() && ! slopeRamp.isRamping() && ! resonanceRamp.isRamping()
                        && ! cutoffRamp.changed && ! slopeRamp.changed && ! resonanceRamp.changed;
    if (steady)
    {
        const double slope = slopeRamp.getValues()[0];
        for (unsigned c = 0; c < count; ++c)
        {
            double* x = buffer.getChannel (c);
            runPeak (states[c], x, n, true);
            runStages (states[c], x, n, slope);
        }
    }
    else
    {
        cutoffRamp.changed = slopeRamp.changed = resonanceRamp.changed = false;
        const double* cutoff = cutoffRamp.getValues();
        const double* slope = slopeRamp.getValues();
        const double* resonance = resonanceRamp.getValues();
        if (filterComp != nullptr)
            filterComp->design (cutoff[n - 1], resonance[n - 1], slope[n - 1], n);
        for (unsigned i = 0; i < n; ++i)
        {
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

    levelRamp.advance (n);
    for (unsigned c = 0; c < count; ++c)
        levelRamp.applyGain (buffer.getChannel (c), n);

    if (filterComp != nullptr)
        filterComp->process (buffer, n);
}

#pragma once

#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"

#include <vector>

/** A slow loudness-like level of a multichannel signal: an RLB-style high-pass near 38 Hz,
    the power summed over channels through a 0.3 s one-pole, a held maximum that decays
    towards -72 dB, and a level that follows the held power over about a second. RSQA's
    compressor keeps two, on its latency-aligned input and on its compressed output; the
    top level turns their levels into the gain delta and the suggested makeup.

    restart makes the held power decay quickly (ten times faster, coming back to normal
    over 10 s), so a new setting is followed soon.

    Construction allocates; process and clear run on the audio thread without allocation. */
class CVNLevelTracker
{
public:
    CVNLevelTracker (unsigned blockSize, unsigned channels, double sampleRate);

    /** n <= blockSize samples of the buffer's first channels (at most the tracker's). */
    void process (const CVNAudioBuffer<double>& buffer, unsigned n, bool restart) noexcept;

    /** Back to the start: levels and flags 0, settle factor 1, power state 0. */
    void clear() noexcept;

    /** The smoothed power (mean over channels, linear) and whether there is one yet. */
    float getLevel() const noexcept { return float (level); }
    bool isLevelValid() const noexcept { return levelValid; }
    float getHeldPower() const noexcept { return float (held); }
    bool isHeldValid() const noexcept { return heldValid; }
    float getSettle() const noexcept { return settle; }

    /** -72 dB of power: the floor of the held power. */
    static constexpr float powerFloor = 6.309575e-8f;

    CVNLevelTracker (const CVNLevelTracker&) = delete;
    CVNLevelTracker& operator= (const CVNLevelTracker&) = delete;

private:
    double sampleRate;
    unsigned channels, blockSize;
    // In double: the decays towards the floor would stall a few hundred float steps above
    // it (each step's change rounds away), so a silent signal would never read as under
    // -72 dB.
    double held = 0.0;
    bool heldValid = false;
    double level = 0.0;
    bool levelValid = false;
    float settle = 1.0f;
    // The filter in double: its biquad runs as a block recursion, several times as fast as
    // the float sample loop.
    CVNAudioBuffer<double> work;
    CVNBiquadM<double> filter;
    float state = 0.0f;
    float powerCoefficient;
    std::vector<double> decayPowers;
};

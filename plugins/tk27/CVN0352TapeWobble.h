#pragma once

#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNNoiseSource.h"
#include "dsp/library/CVNResetter.h"

#include <cstdint>
#include <memory>
#include <vector>

/** Wow and flutter of the TK27 tape: one slowly wandering delay-time offset per delay
    line, in samples at the engine's internal rate. A bounded random walk of block noise
    runs into a resonant low-pass at the wobble rate, so the walk becomes a narrow-band
    swing around that rate.

    The engine advances it once per frame and hands channel c to line c; the DSP sets
    depth, scale and mono and then calls update. Construction allocates; update, advance
    and renderChannel are audio-thread safe.

    At depth 0 the bounds hold the walk at 0, so once the smoothing filter has rung out
    the output is silence, and advance only keeps the noise drawing: its generators step
    on block by block exactly as when the walk ran, so a depth raised later hears the same
    noise as without the rest (the sequence restarts only where the DSP reseeds it). */
class CVN0352TapeWobble
{
public:
    CVN0352TapeWobble (unsigned channels, unsigned blockLength, double rate, std::shared_ptr<CVNResetter> resetter);

    /** Recomputes the wobble rate, walk bounds, noise level and smoothing filter from
        depth and scale. */
    void update() noexcept;

    /** Renders n samples (n <= block length) into output. */
    void advance (uint32_t n) noexcept;

    /** One channel of the bounded noise walk. */
    void renderChannel (unsigned channel, double* buffer, uint32_t n) noexcept;

    /** Restarts the walk: noise seeded with seed, walk states 0 (the DSP's clearState). */
    void reseed (uint32_t seed) noexcept;

    CVN0352TapeWobble (const CVN0352TapeWobble&) = delete;
    CVN0352TapeWobble& operator= (const CVN0352TapeWobble&) = delete;

    double sampleRate;
    float baseScale;
    float limit;
    float depth = 0.0f;          // 0 .. 1 (Tape Wobble x 0.005)
    float scale = 0.0f;          // samples
    bool mono = false;
    CVNAudioBuffer<double> output;
    CVNBiquadM<double> smoothing;

    unsigned numChannels;
    double lowerBound = 0.0, upperBound = 0.0;
    std::vector<double> walk;
    CVNNoiseSource noise;

    float getWobbleRate() const noexcept { return wobbleRate; }
    float getExcursion() const noexcept { return excursion; }

private:
    bool walkHeldAtZero() const noexcept;

    float wobbleRate = 0.55f;
    float excursion = 0.0f;
    bool branchyWalk = true;
    // Leading samples of every output channel known to hold +0 (the silence of a rest).
    uint32_t silentSamples = 0;
};

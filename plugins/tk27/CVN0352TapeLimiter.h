#pragma once

#include "dsp/library/CVNAudioBuffer.h"

#include <cstdint>
#include <vector>

/** The tape stage's program-dependent peak limiter: per channel a gain that follows
    threshold / level above the threshold, faster for larger changes in both directions.
    Construction allocates; process and reset are audio-thread safe. */
class CVN0352TapeLimiter
{
public:
    CVN0352TapeLimiter (double rate, unsigned blockLength);

    /** wet = (wet + dry) x gain - dry, per channel over n samples, then times after[i] if
        after is given (the owner's next gain, in the same pass). */
    void process (CVNAudioBuffer<double>& wet, const CVNAudioBuffer<double>& dry, unsigned n,
                  const double* after = nullptr) noexcept;

    void reset() noexcept;

    double sampleRate;
    uint32_t numChannels = 2;
    bool linked = false;
    bool levelDivisorMode = false;
    std::vector<double> state;
    double threshold = 1.659586907437561;
    double divisor = 6.606934480075964;
    CVNAudioBuffer<double> envelope;
    double attackScale = 0.013, attackMinimum = 0.00025;
    double releaseScale = 0.295, releaseMinimum = 0.0025;
};

#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"

#include <cstdint>
#include <vector>

/** The tape stage's program-dependent peak limiter: per channel a gain that follows
    threshold / level above the threshold, faster for larger changes in both directions.

    Over a block above the threshold, the targets' logarithms and both candidate smoothing
    coefficients (falling and rising) are taken on vectors first, and the recursion only
    picks one per sample. The vector logarithm and exponential are within 4 ulp of the
    exact values where the scalar ones are within 1, so the gain may differ from that of
    the per-sample form with std::log and std::exp: by at most rounding bound (per step a
    few 1e-16, contracted by the recursion; 1e-9 holds with a wide margin up to 384 kHz).
    Where no level of a block is above the threshold the coefficients are those of the
    per-sample form, bit for bit. (A step landing within that bound of the 1e-6 dead band
    may move in one form and hold in the other: a difference below 1e-6 that the next
    moves contract.)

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

    /** The largest difference of a gain from the per-sample form's (see above). */
    static constexpr double roundingBound = 1e-9;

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

private:
    // One channel's falling and rising coefficients at a time.
    CVNArray<double> falling, rising;
};

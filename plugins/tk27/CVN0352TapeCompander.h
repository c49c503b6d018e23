#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNFastRandom.h"
#include "dsp/library/CVNResetter.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The first block of the TK27 tape stage: the uneven level behaviour of tape. A downward
    expander below a knee, a lift inside it and a ceiling at -12 dB above, with a gain
    smoothing whose speed follows the position in the knee; the knee's position and
    steepness wander by a bounded random walk. amount crossfades from no effect (0) to the
    full compander gain (1).

    The tape stage sets amount, parameterOffset and parameterRange; the engine re-seeds
    random and zeroes walkState. Construction allocates; process is audio-thread safe. */
class CVN0352TapeCompander
{
public:
    CVN0352TapeCompander (unsigned blockLength, double rate, unsigned channels, std::shared_ptr<CVNResetter> resetter);

    /** In place over the first channels of work, n <= block length. */
    void process (CVNAudioBuffer<double>& work, uint32_t n) noexcept;

    /** Filters and gain smoothing back to rest, inactive (the DSP's reset); the walk is left to the reseed. */
    void reset() noexcept;

    /** The transfer curve in dB for level L and knee parameter x, and the knee position u. */
    static double transfer (double level, double x, double& kneePosition) noexcept;

    CVN0352TapeCompander (const CVN0352TapeCompander&) = delete;
    CVN0352TapeCompander& operator= (const CVN0352TapeCompander&) = delete;

    double sampleRate;
    double parameterOffset = 0.0;
    double parameterRange = 0.0;
    bool active = false;

    CVNFastRandom random;
    double walkState = 0.0;
    double walkLower = 0.0, walkUpper = 1.0;
    double walkStep;

    CVNAudioBuffer<double> gain, knee;
    std::vector<double> smoothing;
    CVNAudioBuffer<double> level;
    CVNBiquadM<double> levelFilter;
    CVNBiquadM<double> gainFilter;
    CVNEasingFloat<double> amount;
    CVNArray<double> randomValues;
    // Per sample of one channel: the smoothing coefficient for a rising and a falling gain.
    CVNArray<float> risingCoefficients, fallingCoefficients;

    // Maps the walk [0, 1] onto [0, mapScale] + mapOffset.
    double mapScale = 1.0, mapOffset = 0.0;

private:
    unsigned numChannels;
};

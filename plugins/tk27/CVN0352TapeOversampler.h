#pragma once

#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNDelay.h"
#include "dsp/library/CVNSRCPair.h"

#include <memory>

/** The HQ tape stage's oversampling of the waveshaper: a converter pair up by factor and
    back (float, quality 8) and a dry-path delay of the pair's latency, so dry and wet stay
    aligned. Construction allocates; the owner runs it on the audio thread. */
class CVN0352TapeOversampler
{
public:
    CVN0352TapeOversampler (unsigned blockLength, double rate);

    /** 2^round (max (log2 (352800 / rate), 0)): 4 at 88.2 kHz, 2 at 192 kHz, 1 at 352.8 kHz. */
    static int factorFor (double rate) noexcept;

    int factor;
    CVNSRCPair converters;
    CVNDelay<double> dryDelay;
    CVNAudioBuffer<float> upBuffer, downBuffer;
};

#pragma once

#include "dsp/library/CVNSRC.h"

/** An up and a down converter by an integer factor (float), for products that
    oversample a part of their processing; latency is the pair's round trip in
    host samples. Construction allocates (set-up time). */
class CVNSRCPair
{
public:
    CVNSRCPair (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned factor, int quality);

    CVNSRC<float> up, down;
    unsigned latency = 0;
};

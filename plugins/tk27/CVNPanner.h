#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEasingFloat.h"

#include <memory>

/** A left/right gain pair for a pan position, applied in place to a two-channel float
    buffer. TK27 runs two as its dry panners, one per input channel with base positions
    -1 and +1, both following one Dry Pan ramp: the panner that owns the ramp advances
    it, so it must run before any panner that follows its ramp.

    Construction allocates; process runs on the audio thread. */
class CVNPanner
{
public:
    CVNPanner (unsigned maxBlockSize, double sampleRate);

    /** In place on channels 0 and 1 of buffer; n at most the block length. */
    void process (CVNAudioBuffer<float>& buffer, unsigned n) noexcept;

    /** The gain pair for position b in [-1, 1] by the current law (constant path). */
    void gainsFor (float b, float& left, float& right) const noexcept;

    bool cached = false;
    float levelCompensation;
    float basePosition = 0.0f;
    float leftGain = 1.0f, rightGain = 1.0f;
    CVNArray<float> positionBuffer;
    /** 0: squared balance law; any other value: power-sine law. */
    int panMode = 2;
    bool compensationOn = true;
    CVNAudioBuffer<float> gainBuffer;
    std::unique_ptr<CVNEasingFloat<float>> ownRamp;
    CVNEasingFloat<float>* ramp = nullptr;
    float lawExponent;

    CVNPanner (const CVNPanner&) = delete;
    CVNPanner& operator= (const CVNPanner&) = delete;
};

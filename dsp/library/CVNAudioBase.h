#pragma once

#include "dsp/library/CVNResettable.h"

#include <memory>

/** A processing block that knows its largest block and its sample rate. */
class CVNAudioBase : public CVNResettable
{
public:
    /** Where a block runs: block size, rate and the instance's resetter (may be null). */
    struct Config
    {
        Config (unsigned maxBlockSizeIn, double sampleRateIn, std::shared_ptr<CVNResetter> resetterIn)
            : maxBlockSize (maxBlockSizeIn), sampleRate (sampleRateIn), resetter (std::move (resetterIn)) {}

        unsigned maxBlockSize;
        double sampleRate;
        std::shared_ptr<CVNResetter> resetter;
    };

    explicit CVNAudioBase (const Config& config)
        : CVNResettable (config.resetter), maxBlockSize (config.maxBlockSize), sampleRate (config.sampleRate) {}

    void reset() noexcept override {}

    unsigned maxBlockSize;
    double sampleRate;
};

/*
 * Adds a channel count to the block size, sample rate and resetter that CVNAudioBase takes from
 * its Config.
 */
#pragma once

#include "dsp/library/CVNAudioBase.h"

/** A multichannel processing block. */
class CVNAudioBaseM : public CVNAudioBase
{
public:
    struct Config : CVNAudioBase::Config
    {
        Config (int numChannelsIn, unsigned maxBlockSizeIn, double sampleRateIn, std::shared_ptr<CVNResetter> resetterIn)
            : CVNAudioBase::Config (maxBlockSizeIn, sampleRateIn, std::move (resetterIn)), numChannels (numChannelsIn) {}

        int numChannels;
    };

    /* The base constructor reads its part of the same Config; only the channel count is stored
       here. */
    explicit CVNAudioBaseM (const Config& config) : CVNAudioBase (config), numChannels (config.numChannels) {}

    void reset() noexcept override {}

    int numChannels;
};

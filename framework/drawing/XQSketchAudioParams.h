#pragma once

#include "framework/core/XQVAudioParamsTripleBuffer.h"

#include <cstdint>

/** The audio configuration handed to every sketch and layer: sizes, rates, channels,
    latency and layout codes of the running DSP. */
struct XQSketchAudioParams
{
    /** Maximum block at the DSP's rate (the host's times the oversampling factor in HQ). */
    uint32_t dspBlockSize = 0;
    uint32_t hostBlockSize = 0;
    double dspSampleRate = 0.0;
    double hostSampleRate = 0.0;
    uint32_t numInputChannels = 0;
    uint32_t numOutputChannels = 0;
    uint32_t latencySamples = 0;
    uint32_t inputLayout = 0;
    uint32_t outputLayout = 0;

    /** A sketch can be built for it: a block size, a rate and channels both ways. */
    bool isValid() const noexcept
    {
        return dspBlockSize != 0 && dspSampleRate > 0.0 && numInputChannels != 0 && numOutputChannels != 0;
    }

    bool operator== (const XQSketchAudioParams&) const = default;

    /** The configuration of a record the processor published (negative counts become 0,
        a layout code of -1 stays an impossible code). */
    static XQSketchAudioParams from (const juce::XQVAudioParamsForUI& record) noexcept
    {
        const auto count = [] (int32_t v) { return v > 0 ? (uint32_t) v : 0u; };
        return { count (record.dspBlockSize), count (record.hostBlockSize), record.dspSampleRate, record.hostSampleRate,
                 count (record.numInputChannels), count (record.numOutputChannels), count (record.latencySamples),
                 (uint32_t) record.inputLayoutCode, (uint32_t) record.outputLayoutCode };
    }

    /** What the editor builds a sketch with when the processor never published one. */
    static constexpr XQSketchAudioParams fallback() noexcept { return { 256, 256, 48000.0, 48000.0, 2, 2, 0, 1, 1 }; }
};

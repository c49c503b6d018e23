#pragma once

// A DSP with a product's base configuration (its parameter entries from the defaults, its
// meters and host meters) that passes its input through and records what the wrapper hands
// it per call: sample count, the sidechain flag and samples, the host time and its entries,
// and every meter reset. The records are sized at construction, so process allocates nothing.

#include "dsp/library/CVNAbstractDSP.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVProduct.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace corvane::test
{

class RecordingDSP : public CVNAbstractDSP
{
public:
    static constexpr size_t maxCalls = 256;

    struct Call
    {
        unsigned numSamples = 0;
        bool hasSidechain = false;
        unsigned sidechainChannels = 0;
        double timeInSeconds = 0.0;
        std::vector<ParameterEntry> entries;
        /** The first 4096 samples of each sidechain channel the call was handed. */
        std::vector<std::vector<float>> sidechain;
    };

    /** latency: the instance's own, in its internal samples. */
    RecordingDSP (const juce::XQVProduct& product, const HostConfig& c, unsigned os, int latency = 0)
        : CVNAbstractDSP (c, os, product.parameterStepInfos.data(), product.numParameters(), product.meterCount,
                          [&product] (unsigned index, float x) { return product.roundToStep (index, x, 0); },
                          [&product] (unsigned index, float x) { return product.toNormalised (index, x); }),
          calls (maxCalls)
    {
        hostMeterValues.assign (product.hostMeterDefinitions.size(), 0.0f);
        for (auto& call : calls)
        {
            call.entries.resize (product.numParameters());
            call.sidechain.assign (static_cast<size_t> (std::max (0, numSidechainChannels)), std::vector<float> (4096, 0.0f));
        }
        if (latency > 0)
            setOwnLatency (latency);
    }

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned n, bool flag) noexcept override
    {
        for (uint32_t ch = 0; ch < output.numChannels; ++ch)
        {
            if (input.numChannels == 0)
                std::fill_n (output.channels[ch], n, 0.0f);
            else
                std::copy_n (input.channels[std::min (ch, input.numChannels - 1)], n, output.channels[ch]);
        }

        if (numCalls >= calls.size())
            return;
        auto& call = calls[numCalls++];
        call.numSamples = n;
        call.hasSidechain = flag;
        call.sidechainChannels = sidechain.numChannels;
        call.timeInSeconds = timeInSeconds;
        std::copy (parameters.begin(), parameters.end(), call.entries.begin());
        for (size_t ch = 0; ch < call.sidechain.size() && ch < sidechain.numChannels; ++ch)
            std::copy_n (sidechain.channels[ch], std::min<size_t> (n, call.sidechain[ch].size()), call.sidechain[ch].begin());
    }

    void resetMeters() noexcept override { ++meterResets; }

    /** The calls since the last clear. */
    std::vector<Call> recorded() const { return { calls.begin(), calls.begin() + static_cast<long> (numCalls) }; }
    void clearRecord() noexcept { numCalls = 0; }

    int meterResets = 0;

private:
    std::vector<Call> calls;
    size_t numCalls = 0;
};

/** A product's processor around recording DSPs (latency per mode, in internal samples). */
inline std::unique_ptr<juce::XQVAudioProcessor> makeRecordingProcessor (const juce::XQVProduct& product, int normalLatency = 0,
                                                                        int hqLatency = 0)
{
    return std::make_unique<juce::XQVAudioProcessor> (product, [&product, normalLatency, hqLatency] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<RecordingDSP> (product, c, os, os == 0 ? normalLatency : hqLatency);
    });
}

inline RecordingDSP& activeRecorder (juce::XQVAudioProcessor& processor)
{
    return static_cast<RecordingDSP&> (processor.getPublicDSP()->getActive());
}

} // namespace corvane::test

#include "plugins/tk27/CVN0352DSP.h"

#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Parameters.h"

#include <algorithm>

namespace
{
    constexpr unsigned tk27MeterCount = 8;

    std::atomic<int> normalLatency { CVN0352DSP::defaultNormalLatency };
    std::atomic<int> hqLatency { CVN0352DSP::defaultHQLatency };
} // namespace

void CVN0352DSP::setLatencies (int normalMode, int hqMode) noexcept
{
    normalLatency = std::max (0, normalMode);
    hqLatency = std::max (0, hqMode);
}

int CVN0352DSP::getLatencyFor (unsigned oversampling) noexcept
{
    return oversampling == 0 ? normalLatency.load() : hqLatency.load();
}

CVN0352DSP::CVN0352DSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, tk27::parameterStepInfos.data(), tk27::numParameters, tk27MeterCount,
                      [] (unsigned index, float x) { return tk27::roundToStep (index, x, 0); },
                      [] (unsigned index, float x) { return tk27::toNormalised (index, x); })
{
    // The latency is reported in internal samples: HQ instances run at the oversampled rate.
    delaySamples = getLatencyFor (os);
    const auto internalDelay = os == 0 ? delaySamples : delaySamples * static_cast<int> (os);
    setOwnLatency (internalDelay);

    ringLength = static_cast<unsigned> (internalDelay) + blockSize + 1;
    rings.assign (static_cast<size_t> (std::max (1, numOutputChannels)), std::vector<float> (ringLength, 0.0f));
    delaySamples = internalDelay;
}

void CVN0352DSP::process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                          const CVNAudioBuffer<float>&, unsigned n, bool) noexcept
{
    const auto numOut = std::min (static_cast<size_t> (output.numChannels), rings.size());

    for (size_t ch = 0; ch < numOut; ++ch)
    {
        const float* in = input.numChannels == 0 ? nullptr : input.channels[std::min (ch, static_cast<size_t> (input.numChannels) - 1)];
        auto& ring = rings[ch];
        float* out = output.channels[ch];
        auto w = writePosition;
        auto r = (writePosition + ringLength - static_cast<unsigned> (delaySamples)) % ringLength;

        for (unsigned i = 0; i < n; ++i)
        {
            ring[w] = in != nullptr ? in[i] : 0.0f;
            out[i] = ring[r];
            w = w + 1 == ringLength ? 0 : w + 1;
            r = r + 1 == ringLength ? 0 : r + 1;
        }
    }

    writePosition = (writePosition + n) % ringLength;
}

void CVN0352DSP::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writePosition = 0;
    CVNAbstractDSP::reset();
}

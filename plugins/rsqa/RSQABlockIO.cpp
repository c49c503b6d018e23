#include "plugins/rsqa/RSQABlockIO.h"

#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ipp.h"

#include <algorithm>

RSQABlockIO::RSQABlockIO (uint32_t blockSize, uint32_t sidechainChannels)
    : scratch (1, blockSize),
      sidechainScratch (std::max (1u, sidechainChannels), blockSize),
      sidechainView (sidechainScratch, 0u, sidechainScratch.getNumChannels())
{
}

uint32_t RSQABlockIO::workChannels (const CVNAbstractDSP::HostConfig& c) noexcept
{
    return uint32_t (std::max ({ 1, c.numInputChannels, c.numOutputChannels }));
}

void RSQABlockIO::beginBlock (std::vector<CVNAbstractDSP::ParameterEntry>& entries) noexcept
{
    if (! refreshEntries)
        return;
    for (auto& e : entries)
        e.changed = true;
    refreshEntries = false;
}

void RSQABlockIO::load (const CVNAudioBuffer<float>& input, CVNAudioBuffer<double>& work, unsigned n) noexcept
{
    // Everything after this keeps state, so a NaN, an infinity or a sample far beyond any
    // sound from upstream is silence: no sum or square of what passes can overflow.
    for (uint32_t c = 0; c < work.numChannels; ++c)
    {
        double* dst = work.getChannel (c);
        if (input.numChannels == 0)
        {
            std::fill_n (dst, n, 0.0);
            continue;
        }
        float* safe = scratch.getChannel (0);
        vCVN_vSanitise (input.channels[std::min (c, input.numChannels - 1)], inputLimit, safe, n);
        ippsConvert_32f64f (safe, dst, int (n));
    }
}

const CVNAudioBuffer<float>& RSQABlockIO::loadSidechain (const CVNAudioBuffer<float>& sidechain, unsigned n) noexcept
{
    // The detector keeps state as the audio path does: a fault there is silence too.
    const uint32_t channels = std::min (sidechain.getNumChannels(), sidechainScratch.getNumChannels());
    sidechainView.channels.assign (sidechainScratch.channels.begin(), sidechainScratch.channels.begin() + channels);
    sidechainView.numChannels = channels;
    sidechainView.numSamples = n;
    for (uint32_t c = 0; c < channels; ++c)
        vCVN_vSanitise (sidechain.getChannel (c), inputLimit, sidechainView.getChannel (c), n);
    return sidechainView;
}

bool RSQABlockIO::store (const CVNAudioBuffer<double>& work, CVNAudioBuffer<float>& output, unsigned n) noexcept
{
    const uint32_t channels = std::min (output.numChannels, work.numChannels);
    bool finite = true;
    for (uint32_t c = 0; c < channels; ++c)
    {
        ippsConvert_64f32f (work.getChannel (c), output.channels[c], int (n));
        finite = finite && vCVN_vIsFinite (output.channels[c], n);
    }
    for (uint32_t c = channels; c < output.numChannels; ++c)
        std::fill_n (output.channels[c], n, 0.0f);
    if (finite)
        return true;

    // The input cannot bring a non-finite value in; should one still arise inside, it must
    // not stay in a state for good.
    for (uint32_t c = 0; c < output.numChannels; ++c)
        std::fill_n (output.channels[c], n, 0.0f);
    refreshEntries = true;
    ++faultRecoveries;
    return false;
}

#include "plugins/rsqa/CVN0347DSP.h"

#include <algorithm>

CVN0347DSP::CVN0347DSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, nullptr, 0, 0, {}, {})
{
}

void CVN0347DSP::process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                          const CVNAudioBuffer<float>&, unsigned n, bool) noexcept
{
    for (uint32_t ch = 0; ch < output.numChannels; ++ch)
    {
        if (input.numChannels == 0)
        {
            std::fill_n (output.channels[ch], n, 0.0f);
            continue;
        }
        const float* in = input.channels[std::min (ch, input.numChannels - 1)];
        std::copy_n (in, n, output.channels[ch]);
    }
}

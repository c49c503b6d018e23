#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"

#include "plugins/rsqa-soft-ruve/RSQASoftRuveConstants.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConversions.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"

#include <algorithm>

CVN0348DSP::CVN0348DSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, rsqasoftruve::parameterStepInfos.data(), rsqasoftruve::numParameters, rsqasoftruve::meterCount,
                      [] (unsigned index, float x) { return rsqasoftruve::roundToStep (index, x, 0); },
                      [] (unsigned index, float x) { return rsqasoftruve::toNormalised (index, x); })
{
    // One value per host meter (the gain reduction), 0 until processing writes it.
    hostMeterValues.assign (rsqafamily::hostMeterDefinitions.size(), 0.0f);
}

void CVN0348DSP::process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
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

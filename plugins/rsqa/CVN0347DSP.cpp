#include "plugins/rsqa/CVN0347DSP.h"

#include "plugins/rsqa/RSQAConstants.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <algorithm>

CVN0347DSP::CVN0347DSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, rsqa::parameterStepInfos.data(), rsqa::numParameters, rsqa::meterCount,
                      [] (unsigned index, float x) { return rsqa::roundToStep (index, x, 0); },
                      [] (unsigned index, float x) { return rsqa::toNormalised (index, x); })
{
    // One value per host meter (the gain reduction), 0 until processing writes it.
    hostMeterValues.assign (rsqafamily::hostMeterDefinitions.size(), 0.0f);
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

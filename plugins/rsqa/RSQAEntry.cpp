/*
 * Gives the host its plug-in object: the framework's processor over the RSQA product descriptor,
 * with a factory that builds a CVN0347DSP on request.
 */
#include "framework/core/XQVAudioProcessor.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new juce::XQVAudioProcessor (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& config, unsigned oversampling)
    {
        return std::make_shared<CVN0347DSP> (config, oversampling);
    });
}

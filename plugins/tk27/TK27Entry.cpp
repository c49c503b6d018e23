/*
 * Creates the plug-in instance, joining TK27's product description to a factory that builds its
 * DSP on demand.
 */
#include "framework/core/XQVAudioProcessor.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new juce::XQVAudioProcessor (tk27::product(), [] (const CVNAbstractDSP::HostConfig& config, unsigned oversampling)
    {
        return std::make_shared<CVN0352DSP> (config, oversampling);
    });
}

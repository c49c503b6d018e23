#include "framework/core/XQVAudioProcessor.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    static const juce::XQVProduct product = makeRSQAFamilyProduct ("0347", "QA3X", "RSQA");
    return new juce::XQVAudioProcessor (product, [] (const CVNAbstractDSP::HostConfig& config, unsigned oversampling)
    {
        return std::make_shared<CVN0347DSP> (config, oversampling);
    });
}

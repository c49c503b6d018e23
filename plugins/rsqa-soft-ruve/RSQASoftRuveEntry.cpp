#include "framework/core/XQVAudioProcessor.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    static const juce::XQVProduct product = makeRSQAFamilyProduct ("0348", "QB3X", "RSQA Soft Ruve");
    return new juce::XQVAudioProcessor (product, [] (const CVNAbstractDSP::HostConfig& config, unsigned oversampling)
    {
        return std::make_shared<CVN0348DSP> (config, oversampling);
    });
}

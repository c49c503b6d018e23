/*
 * Gives JUCE a new processor, owned by the caller, built from the product record and a factory for
 * its DSP.
 */
#include "framework/core/XQVAudioProcessor.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new juce::XQVAudioProcessor (rsqasoftruve::product(), [] (const CVNAbstractDSP::HostConfig& config, unsigned oversampling)
    {
        return std::make_shared<CVN0348DSP> (config, oversampling);
    });
}

#include "framework/core/XQVAudioProcessor.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"

namespace
{
    /** RSQA Soft Ruve until its parameter tables arrive: the family's layouts, sidechain
        and HQ factor, its identity, and no parameters. */
    juce::XQVProduct makeProduct()
    {
        auto p = rsqafamily::makeFamilyProduct();
        p.toNormalisedFunction = [] (unsigned, float) { return 0.0f; };
        p.fromNormalisedFunction = [] (unsigned, float) { return 0.0f; };
        p.parameterMinimumFunction = [] (unsigned) { return 0.0f; };
        p.parameterMaximumFunction = [] (unsigned) { return 0.0f; };
        p.parameterDefaultFunction = [] (unsigned) { return 0.0f; };
        p.productNumber = "0348";
        p.pluginCode = "QB3X";
        p.productName = "RSQA Soft Ruve";
        p.alternateDisplayNames = { p.productName };
        return p;
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    static const juce::XQVProduct product = makeProduct();
    return new juce::XQVAudioProcessor (product, [] (const CVNAbstractDSP::HostConfig& config, unsigned oversampling)
    {
        return std::make_shared<CVN0348DSP> (config, oversampling);
    });
}

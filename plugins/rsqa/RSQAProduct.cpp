#include "plugins/rsqa/RSQAProduct.h"

namespace rsqa
{

namespace
{
    juce::XQVProduct makeProduct()
    {
        auto p = rsqafamily::makeFamilyProduct();
        p.parameterDefinitions = parameterDefinitions.span();
        p.parameterStepInfos = parameterStepInfos.span();
        p.hostParameterOrder = parameterFocusOrder.span();
        p.toNormalisedFunction = toNormalised;
        p.fromNormalisedFunction = fromNormalised;
        p.parameterMinimumFunction = parameterMinimum;
        p.parameterMaximumFunction = parameterMaximum;
        p.parameterDefaultFunction = parameterDefault;

        p.productNumber = productNumber;
        p.pluginCode = pluginCode;
        p.productName = productName;
        p.productVersion = productVersion;
        p.productPageUrl = productPageUrl;
        p.manualUrl = manualUrl;
        p.translationFilePath = translationFilePath;
        p.fontAssetPaths = fontAssetPaths;
        p.productSlugs = productSlugs;
        p.alternateDisplayNames = alternateDisplayNames;
        p.productGuid = productGuid;

        p.masterOnOffIndex = MasterOnOff;
        p.hqModeIndex = HQMode;
        p.inputTrimIndex = PreprocessInputGain;
        p.outputTrimIndex = PostprocessOutputGain;

        p.sketchDefinitions = &sketchDefinitions;
        p.itemLayouts = &itemLayouts;
        p.parameterFocusOrder = parameterFocusOrder.span();
        p.filterHandleParameters = &filterHandleParameters;
        p.hudLayout = &hudLayout;
        return p;
    }
}

const juce::XQVProduct& product()
{
    static const juce::XQVProduct instance = makeProduct();
    return instance;
}

} // namespace rsqa

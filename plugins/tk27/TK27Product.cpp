/*
 * Gathers the plugin's tables, conversion functions, constants and layout data into one product
 * description for the framework. makeProduct fills it once, and product() returns that same object
 * on every call. The channel rule is handed over as a function, so it can be applied later when
 * the channel counts are known.
 */
#include "plugins/tk27/TK27Product.h"

#include "CVN0352Artwork.h"
#include "plugins/tk27/CVN0352XQVSketch.h"

namespace tk27
{

namespace
{
    juce::XQVProduct makeProduct()
    {
        juce::XQVProduct p;
        p.parameterDefinitions = parameterDefinitions.span();
        p.parameterStepInfos = parameterStepInfos.span();
        p.toNormalisedFunction = toNormalised;
        p.fromNormalisedFunction = fromNormalised;
        p.parameterMinimumFunction = parameterMinimum;
        p.parameterMaximumFunction = parameterMaximum;
        p.parameterDefaultFunction = parameterDefault;
        p.discreteMultiplierFunction = discreteMultiplier;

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
        p.productLanguages = productLanguages;
        p.languageDisplayOrder = languageDisplayOrder;
        p.hostMeterDefinitions = hostMeterDefinitions;

        // Stored as an address, like the sketch and layout tables below, so the object pointed to
        // must live as long as the product.
        p.channelLayoutSizes = &channelLayoutSizes;
        // Mono or stereo in, stereo out.
        p.acceptedLayouts = { { 0, 1 }, { 1, 1 } };
        p.inputBusName = "Input";
        p.outputBusName = "Output";
        p.hasSidechain = false;
        p.oversamplingFactor = oversamplingFactor;
        p.meterCount = meterCount;
        p.masterOnOffIndex = MasterOnOff;
        p.hqModeIndex = HQMode;
        p.tempoModeIndex = TempoMode;
        p.tempoBpmIndex = TempoBPM;
        p.linkParameterValueForLayout = linkParameterValueForLayout;
        p.inputTrimIndex = PreprocessInputGain;
        p.outputTrimIndex = PostprocessOutputGain;

        p.sketchDefinitions = &sketchDefinitions;
        p.itemLayouts = &itemLayouts;
        p.editorLayout = &editorLayout;
        p.parameterFocusOrder = parameterFocusOrder.span();
        // The size travels with the pointer because binary data can contain zero bytes and has no
        // usable terminator.
        p.drawingDescription = { reinterpret_cast<const unsigned char*> (CVN0352Artwork::code_json_gz),
                                 (size_t) CVN0352Artwork::code_json_gzSize };
        p.createSketch = &CVN0352XQVSketch::create;
        return p;
    }
}

float linkParameterValueForLayout (unsigned index, float value, int numInputChannels, int numOutputChannels) noexcept
{
    // For example, AInputMode at 2 reads as 0 with one input and two outputs, but stays 2 with two
    // inputs.
    if (numInputChannels == 1 && numOutputChannels == 2 && (index == AInputMode || index == BInputMode))
        return 0.0f;
    return value;
}

const juce::XQVProduct& product()
{
    // A local static is initialised once even when several threads make the first call together;
    // the others wait until it is done.
    static const juce::XQVProduct instance = makeProduct();
    return instance;
}

} // namespace tk27

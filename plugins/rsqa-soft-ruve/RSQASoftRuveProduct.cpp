/*
 * Assembles the single description through which the framework knows this plug-in, and supplies
 * the plug-in's channel rule. product() builds it on the first call: it starts from the family's
 * common product and overwrites fields with this plug-in's tables, conversions, constants, indices
 * and layouts. Several fields are spans or pointers into objects outside the product, so those
 * objects must live at least as long as it does. linkParameterValueForLayout is also stored in the
 * product as a function.
 */
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"
#include "CVN0348Artwork.h"

#include <array>

namespace rsqasoftruve
{

namespace
{
    using rsqafamily::LinkGate;

    /** The gate of each link parameter, SoftRuveLimiterLink (29) to CenterLinkTrim (34):
        RSQA's gates of the same parameters. */
    constexpr std::array<LinkGate, CenterLinkTrim - SoftRuveLimiterLink + 1> linkGates {
        LinkGate::notMono,        // SoftRuveLimiterLink
        LinkGate::stereo,         // SoftRuveLinkSideGain
        LinkGate::lfe,            // LFELinkAmount
        LinkGate::lfe,            // LFELinkTrim
        LinkGate::multichannel,   // CenterLinkAmount
        LinkGate::multichannel,   // CenterLinkTrim
    };

    juce::XQVProduct makeProduct()
    {
        // The family product has to come first, since the assignments after it replace its values;
        // fields not assigned below keep what the family gave them.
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
        p.resetMetersIndex = ResetMeters;
        p.advancedPageIndex = AdvPage;
        p.meterCount = meterCount;
        p.linkParameterValueForLayout = linkParameterValueForLayout;

        p.sketchDefinitions = &sketchDefinitions;
        p.itemLayouts = &itemLayouts;
        p.parameterFocusOrder = parameterFocusOrder.span();
        p.filterHandleParameters = &filterHandleParameters;
        p.hudLayout = &hudLayout;
        p.createSketch = &CVN0348XQVSketch::create;
        p.editorLayout = &editorLayout;
        p.drawingDescription = { reinterpret_cast<const unsigned char*> (CVN0348Artwork::code_json_gz),
                                 (size_t) CVN0348Artwork::code_json_gzSize };
        return p;
    }
}

float linkParameterValueForLayout (unsigned index, float value, int numInputChannels, int numOutputChannels) noexcept
{
    // The range test must precede the subtraction below: the indices are unsigned, so 28 - 29
    // would wrap to a huge subscript.
    if (index < unsigned (SoftRuveLimiterLink) || index > unsigned (CenterLinkTrim))
        return value;
    // Index 31 gives linkGates[2], the lfe gate. If that gate fails for the channel counts, the
    // value is replaced by 0; otherwise it passes unchanged.
    return rsqafamily::linkGatePasses (linkGates[index - unsigned (SoftRuveLimiterLink)], numInputChannels, numOutputChannels) ? value : 0.0f;
}

const juce::XQVProduct& product()
{
    // A local static is built once, at the first call, and C++ makes concurrent first calls wait
    // for it. Building this late also lets tables that are themselves built at load be ready,
    // provided product() is not called during static initialisation.
    static const juce::XQVProduct instance = makeProduct();
    return instance;
}

} // namespace rsqasoftruve

/*
 * Fills the record through which the framework reaches RSQA: the family's shared record comes
 * first, and RSQA's own tables, constants and callbacks are set on top of it. product() runs
 * makeProduct() on its first call only and then returns the same object. One of the callbacks,
 * linkParameterValueForLayout, looks up its rule in linkGates, whose rows must stay in the order
 * of the parameter numbers.
 */
#include "plugins/rsqa/RSQAProduct.h"

#include "CVN0347Artwork.h"
#include "plugins/rsqa/CVN0347XQVSketch.h"

#include <array>

namespace rsqa
{

namespace
{
    using rsqafamily::LinkGate;

    /** The gate of each channel-link parameter, CompLinkMode (41) to CenterLinkTrim (51). */
    constexpr std::array<LinkGate, CenterLinkTrim - CompLinkMode + 1> linkGates {
        LinkGate::stereo,         // CompLinkMode
        LinkGate::stereo,         // CompLinkSideGain
        LinkGate::stereo,         // CompLinkStereo
        LinkGate::multichannel,   // CompLinkLeftRight
        LinkGate::frontBack,      // CompLinkFrontBack
        LinkGate::notMono,        // SoftRuveLimiterLink
        LinkGate::stereo,         // SoftRuveLinkSideGain
        LinkGate::lfe,            // LFELinkAmount
        LinkGate::lfe,            // LFELinkTrim
        LinkGate::multichannel,   // CenterLinkAmount
        LinkGate::multichannel,   // CenterLinkTrim
    };

    juce::XQVProduct makeProduct()
    {
        auto p = rsqafamily::makeFamilyProduct();
        p.parameterDefinitions = parameterDefinitions.span();
        p.parameterStepInfos = parameterStepInfos.span();
        // The host's order and the focus order further down come from one table, so a change to
        // parameterFocusOrder moves the parameters in the host's list as well.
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

        // Here and in the other layout fields the record takes addresses, so the tables must live
        // as long as the record does.
        p.sketchDefinitions = &sketchDefinitions;
        p.itemLayouts = &itemLayouts;
        p.parameterFocusOrder = parameterFocusOrder.span();
        p.filterHandleParameters = &filterHandleParameters;
        p.hudLayout = &hudLayout;
        p.editorLayout = &editorLayout;
        p.createSketch = &CVN0347XQVSketch::create;
        p.drawingDescription = { reinterpret_cast<const unsigned char*> (CVN0347Artwork::code_json_gz),
                                 (size_t) CVN0347Artwork::code_json_gzSize };
        return p;
    }
}

float linkParameterValueForLayout (unsigned index, float value, int numInputChannels, int numOutputChannels) noexcept
{
    // The range test comes before the table access, since a lower index would wrap round in the
    // unsigned subtraction below and read far outside linkGates.
    if (index < unsigned (CompLinkMode) || index > unsigned (CenterLinkTrim))
        return value;
    // CompLinkLeftRight, number 44, reads row 44 - 41 = 3, the multichannel gate; if that gate
    // does not pass, the value becomes 0.
    return rsqafamily::linkGatePasses (linkGates[index - unsigned (CompLinkMode)], numInputChannels, numOutputChannels) ? value : 0.0f;
}

const juce::XQVProduct& product()
{
    // The language builds a local static exactly once, even if two threads make the first call
    // together.
    static const juce::XQVProduct instance = makeProduct();
    return instance;
}

} // namespace rsqa

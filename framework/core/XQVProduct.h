#pragma once

#include "framework/core/EditorLayout.h"
#include "framework/core/HUDLayout.h"
#include "framework/core/ItemLayout.h"
#include "framework/core/ParameterDefinition.h"
#include "framework/core/ParameterStepInfo.h"
#include "framework/core/SketchDefinition.h"
#include "framework/core/XQTaskButtonId.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class MeterMessaging;
class XQVSketchAbstract;
struct XQSketchAudioParams;
struct XQSketchHostParams;

namespace juce
{

/** Everything the framework knows of a product: its parameter tables and conversions,
    its identity and the constants the processor, editor and presets read.

    The framework is built once for every product, so a product cannot reach it through
    global names of its own; instead each product builds one descriptor over its tables
    (TK27: tk27::product()) and hands it to the processor, which passes it on to the
    parameters, the editor and the presets. The descriptor only refers to the tables;
    they live as long as the loaded plug-in file. All members are read-only after load
    and may be read from any thread; the conversions are pure and allocation-free. */
struct XQVProduct
{
    using ValueConversion = float (*) (unsigned index, float value);
    using ValueOfIndex = float (*) (unsigned index);
    using LinkRule = float (*) (unsigned index, float value, int numInputChannels, int numOutputChannels) noexcept;

    struct HostMeterDefinition
    {
        const char* name = "";
        int32_t kind = 0;
    };

    // Parameter tables and conversions ------------------------------------------------
    std::span<const ParameterDefinition> parameterDefinitions;
    std::span<const ParameterStepInfo> parameterStepInfos;
    /** Entry k is the index of the parameter the host lists k-th (its host number k);
        empty: the host lists them in index order. Identifiers, the host chunk and every
        lookup stay by index whatever the host order. */
    std::span<const int32_t> hostParameterOrder;
    /** (index, plain) -> normalised; unclamped; 0 for an index past the table. */
    ValueConversion toNormalisedFunction = nullptr;
    /** (index, normalised) -> plain; neither clamped nor rounded; 0 for an index past the table. */
    ValueConversion fromNormalisedFunction = nullptr;
    ValueOfIndex parameterMinimumFunction = nullptr;
    ValueOfIndex parameterMaximumFunction = nullptr;
    ValueOfIndex parameterDefaultFunction = nullptr;
    /** (index, choice) -> the multiplier a choice of a tempo-multiplier parameter stands
        for, 0 for any other parameter or choice; null: the product has none. */
    float (*discreteMultiplierFunction) (unsigned index, int choice) = nullptr;

    // Identity ------------------------------------------------------------------------
    std::string productNumber;          // "0352"
    std::string pluginCode;             // "TK3X"
    std::string productName;            // "TK27"
    std::string productVersion;         // "3.13.1"
    std::string productPageUrl;
    std::string manualUrl;
    std::string translationFilePath;
    std::vector<std::string> fontAssetPaths;
    std::vector<std::string> productSlugs;
    /** Longest first. */
    std::vector<std::string> alternateDisplayNames;
    std::string productGuid;
    std::vector<int32_t> productLanguages;
    std::vector<int32_t> languageDisplayOrder;
    std::vector<HostMeterDefinition> hostMeterDefinitions;

    // What the processor reads ---------------------------------------------------------
    /** Framework layout code -> channel count; read with checkedLookup. */
    const std::map<int32_t, int32_t>* channelLayoutSizes = nullptr;
    /** Accepted (input, output) layout-code pairs. */
    std::vector<std::pair<int32_t, int32_t>> acceptedLayouts;
    std::string inputBusName = "Input";
    std::string outputBusName = "Output";
    bool hasSidechain = false;
    /** The DSP's oversampling factor in HQ mode. */
    unsigned oversamplingFactor = 1;
    unsigned meterCount = 0;
    /** Parameter indices the core treats specially; -1 where the product has none. */
    int32_t masterOnOffIndex = -1;
    int32_t hqModeIndex = -1;
    int32_t tempoModeIndex = -1;
    int32_t tempoBpmIndex = -1;
    int32_t inputTrimIndex = -1;
    int32_t outputTrimIndex = -1;
    /** A rise of this parameter clears the DSP's meters; the editor's "Reset Meters" and
        a click on a layer built with the meter-reset option pulse it to 1 and back to 0. */
    int32_t resetMetersIndex = -1;
    /** The parameter whose plain value (truncated) names the advanced page shown. */
    int32_t advancedPageIndex = -1;
    /** The product's channel rule, applied by the DSP wrapper to every value it stores:
        (index, value, input channels, output channels) -> the value, or 0 where the channel
        configuration makes the parameter meaningless. Pure and allocation-free (audio
        thread); null: every value passes. */
    LinkRule linkParameterValueForLayout = nullptr;
    /** The tempo (at position 0) a new DSP wrapper's instance starts from; 0: none, the
        DSP keeps its constructor's until a block brings the host's. */
    double preparedTempo = 120.0;

    // What the editor reads -----------------------------------------------------------
    const std::map<int32_t, SketchDefinition>* sketchDefinitions = nullptr;
    const std::map<XQTaskButtonId, ItemLayout>* itemLayouts = nullptr;
    /** The editor's sizes and containers, and with them the sketch's area, its sidebar
        strip and its pane; null while the product has no editor of its own (hosts then
        show their generic parameter view). */
    const EditorLayout* editorLayout = nullptr;
    /** Entry k is the parameter at focus position k; the inverse of focusPosition. */
    std::span<const int32_t> parameterFocusOrder;
    /** The compiled-in drawing description (gzip "code.json"); empty for none. */
    std::span<const unsigned char> drawingDescription;
    /** Handle of a product's filter display -> the parameters it edits; null for none. */
    const std::map<int32_t, std::vector<int32_t>>* filterHandleParameters = nullptr;
    /** The head-up buttons over the editor; null or empty for none. */
    const HUDLayout* hudLayout = nullptr;
    /** Builds the product's sketch on the render thread (the meter channel may be null:
        then nothing is subscribed); null while the product has none. */
    using SketchFactory = std::unique_ptr<::XQVSketchAbstract> (*) (const XQVProduct& product, const ::XQSketchHostParams& host,
                                                                   const ::XQSketchAudioParams& audio, ::MeterMessaging* meters);
    SketchFactory createSketch = nullptr;

    // Access by parameter index ---------------------------------------------------------
    unsigned numParameters() const noexcept { return unsigned (parameterDefinitions.size()); }

    /** Throws std::out_of_range "invalid array<T, N> subscript" for an index past the table. */
    const ParameterDefinition& definition (unsigned index) const
    {
        if (index >= parameterDefinitions.size())
            throw std::out_of_range ("invalid array<T, N> subscript");
        return parameterDefinitions[index];
    }

    /** Throws std::out_of_range "invalid array<T, N> subscript" for an index past the table. */
    const ParameterStepInfo& stepInfo (unsigned index) const
    {
        if (index >= parameterStepInfos.size())
            throw std::out_of_range ("invalid array<T, N> subscript");
        return parameterStepInfos[index];
    }

    float toNormalised (unsigned index, float plain) const noexcept { return toNormalisedFunction (index, plain); }
    float fromNormalised (unsigned index, float normalised) const noexcept { return fromNormalisedFunction (index, normalised); }
    float parameterMinimum (unsigned index) const noexcept { return parameterMinimumFunction (index); }
    float parameterMaximum (unsigned index) const noexcept { return parameterMaximumFunction (index); }
    float parameterDefault (unsigned index) const noexcept { return parameterDefaultFunction (index); }
    float discreteMultiplier (unsigned index, int choice) const noexcept
    {
        return discreteMultiplierFunction != nullptr ? discreteMultiplierFunction (index, choice) : 0.0f;
    }

    /** The step at x in granularity mode 0, 1 or 2; 1/1 for an index past the table. */
    StepFraction stepSizeFor (unsigned index, float x, int mode) const noexcept
    {
        return stepSizeAt (parameterStepInfos, index, x, mode);
    }

    /** Rounded to the step of the mode; x unchanged for an index past the table. */
    float roundToStepUnclamped (unsigned index, float x, int mode = 0) const noexcept
    {
        return roundToStepUnclampedAt (parameterStepInfos, index, x, mode);
    }

    /** Rounded to the step of the mode and clamped to the range; 0 for an index past the table. */
    float roundToStep (unsigned index, float x, int mode = 0) const noexcept
    {
        return roundToStepAt (parameterStepInfos, index, x, mode);
    }

    /** A normalised value landed on the parameter's fine grid. */
    float fromNormalisedRounded (unsigned index, float normalised) const noexcept
    {
        return roundToStep (index, fromNormalised (index, normalised), 0);
    }

    /** x clamped between the parameter's minimum and maximum (whichever is larger);
        a NaN gives the lower bound. */
    float clampToRange (unsigned index, float x) const noexcept
    {
        const auto a = parameterMinimum (index), b = parameterMaximum (index);
        const auto lo = a < b ? a : b, hi = a < b ? b : a;
        if (! (x >= lo))
            return lo;
        return x > hi ? hi : x;
    }
};

} // namespace juce

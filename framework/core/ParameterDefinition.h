#pragma once

#include "framework/core/ParameterDefinitionTypes.h"
#include "framework/core/StepFraction.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

/** A product's static description of one parameter: range, default, names, short codes,
    value texts and number format, the control the editor builds and its layout and
    colours, what it disables, dims, shows or hides, links between parameters, markers
    and the version that introduced it.

    Each product fills one table of these (`parameterDefinitions`) at load, in index
    order, and never changes it. The plug-in core reads range, default, names, version,
    automation kind, step count, texts, links and layout maps; everything else is for the
    editor, the controls, the presets and the sketches. A reader that keeps a record
    keeps a copy, so the record has plain value semantics. Every row sets every field. */
struct ParameterDefinition
{
    // displayKind
    static constexpr int32_t displayChoice = 0, displayPercent = 1, displayOnOff = 2, displayDecibels = 4,
                             displayHertz = 5, displayBpm = 6, displayPan = 7, displayMilliseconds = 8,
                             displayDelayTime = 9;
    // controlKind
    static constexpr int32_t controlSlider = 0, controlTwoState = 1, controlIndexed = 2, controlIndexedAlt = 3,
                             controlNumber = 6, controlToggle = 8, controlBlank = 11, controlSketch = 12,
                             controlIndexedButtons = 13;
    // discrete (the automation kind)
    static constexpr int32_t automationContinuous = 0, automationDiscrete = 1, automationNone = 2;
    // formatVariant
    static constexpr int32_t formatPlain = 0, formatKilohertz = 1, formatDecimalsFromStep = 7;

    int32_t index = 0;
    /** Place in the keyboard-focus order (a permutation of 0..N-1). */
    int32_t focusPosition = 0;
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    /** The control is operated along x (true) or y (false). */
    bool horizontal = true;
    /** Step sizes of granularity modes 1, 0 and 2, in that order; stepForMode reads them by mode. */
    std::array<StepFraction, 3> stepSizes { StepFraction { 1, 1 }, StepFraction { 1, 1 }, StepFraction { 1, 1 } };
    /** Host-visible name ("A: Time"). */
    const char* displayName = "";
    /** Identifier without spaces ("ATime"). */
    const char* identifier = "";
    /** Linked parameters of an exclusive group, used while no limit source is set. */
    std::vector<int32_t> exclusiveWith;
    /** Parameters whose value the product DSP derives from this one (meta kind 3). */
    std::vector<int32_t> metaTargets;
    ColourTriple colour {};
    ColourTriple darkColour {};
    /** Editor coordinates at 100 % size. */
    juce::Rectangle<float> bounds;
    /** Control-local rectangle of the drawn content. */
    juce::Rectangle<float> contentBounds;
    /** Control-local rectangle of the focus ring. */
    juce::Rectangle<float> focusBounds;
    std::optional<juce::Rectangle<float>> extraBounds;
    /** Control-local rectangles in which the control does not take the mouse. */
    std::vector<juce::Rectangle<float>> hitExclusions;
    float cornerRadius = 0.0f;
    /** The first is the parameter's key in the settings URL. */
    std::vector<const char*> shortCodes;
    /** Index whose value × limitFactor is this one's lower limit; 0 or more also makes a range control. */
    int32_t lowerLimitSource = -1;
    int32_t upperLimitSource = -1;
    float limitFactor = -1.0f;
    int32_t displayKind = 0;
    int32_t controlKind = 0;
    /** Style 10 shows an exact zero as "0" and takes its track size from contentSize. */
    int32_t controlStyle = 0;
    int32_t textLayout = 0;
    /** The first styles numbers, the second (when present) labels. */
    std::vector<ControlTextStyle> textStyles;
    /** 1 for buttons that act while held and return to their default when released. */
    int32_t momentary = 0;
    /** Automation kind: 0 continuous, 1 discrete, 2 not automatable. */
    int32_t discrete = 0;
    /** 1 kHz switching for frequencies, 7 decimals from the fine step at the minimum, others plain. */
    int32_t formatVariant = 0;
    int32_t groupCode = 0;
    int32_t reservedIndex = -1;
    /** Plain value that equals one beat per second; non-zero enables tap tempo. */
    float tapTempoScale = 0.0f;
    /** Non-zero values below magnitude 10 print with the decimals their step needs. */
    bool finePrecisionBelowTen = false;
    int32_t contentSize = 0;
    /** One rectangle per value of a toggle or choice, editor coordinates. */
    std::vector<juce::Rectangle<float>> valueBounds;
    /** One label per integer value; a single label is a two-state text. */
    std::vector<const char*> valueLabels;
    /** Value labels by language code; the current language's entry replaces valueLabels. */
    std::map<std::string, std::vector<std::string>> localizedValueLabels;
    /** The labels prefixed with the display name, for host and accessibility texts. */
    std::vector<const char*> fullValueLabels;
    /** Unit after the number ("ms", "%", "dB", "Hz", "x"); null for none. */
    const char* unit = nullptr;
    /** printf format with one float argument ("%0.1f"); a leading "+" is dropped for values <= 0. */
    const char* format = "%1.0f";
    /** A value within 0.01 of an entry shows its label and no unit. */
    std::vector<SpecialValueLabel> specialValueLabels;
    /** For choice value k, the controls the editor shows / hides. */
    std::vector<std::vector<int32_t>> shownByChoice;
    std::vector<std::vector<int32_t>> hiddenByChoice;
    /** Plain value -> parameters disabled while this one has it. */
    std::map<float, std::vector<int32_t>> disabledByValue;
    /** Every parameter this one can disable, in editor order. */
    std::vector<int32_t> dependants;
    int32_t dependencyOption = 0;
    /** Plain value -> sketch layers dimmed while this one has it. */
    std::map<float, std::vector<int32_t>> dimmedLayersByValue;
    std::vector<int32_t> dimmedLayers;
    /** On a link switch: master index -> the parameters that follow it while the link is on. */
    std::map<int32_t, std::vector<int32_t>> linkTargetsBySource;
    /** On a link master: its switch, engaged flag and followers. */
    LinkSourceInfo linkAsSource {};
    /** On a follower: the parameter it follows, its flag, its switch and 1 when it follows inverted. */
    int32_t linkSource = 0;
    bool isLinkFollower = false;
    int32_t linkToggle = 0;
    int32_t linkMode = 0;
    /** (input layout code, output layout code) -> the value forced while the processor runs so. */
    std::map<std::pair<int32_t, int32_t>, OptionalFloat> forcedValuesByLayout;
    /** Value -> the (input, output) channel-count pairs that allow it; read at prepare time. */
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> layoutOptions;
    std::vector<float> guideValues;
    std::vector<ValueMarker> markers;
    /** Distinct values on the fine grid, (maximum - minimum) / step + 1. */
    float numSteps = 1.0f;
    std::vector<int32_t> extraIndices;
    std::vector<std::shared_ptr<const std::regex>> entryPatterns;
    bool entryPatternsOnly = false;
    std::vector<KeyedMapRecord> extraRecords;
    /** One flag per integer value; a set flag is a value the parameter refuses (shown in parentheses). */
    std::vector<bool> choiceFlags;
    /** -1 main panel, otherwise the advanced page. */
    int32_t advancedPage = -1;
    /** (major << 16) | (minor << 8) | patch; the host parameter's version hint. */
    int32_t introducedIn = 0;
    bool menuUsesPaletteColour = false;
    NoteDivision noteDivision {};
    bool timeFlag = false;
    /** Language code -> (vertical, horizontal) offset of the control in that language. */
    std::map<std::string, std::pair<float, float>> languageOffsets;

    // How the control behaves beyond its kind and style; the shipped rows keep the defaults.
    /** 1: only allowed values may be set; stepping passes over refused and excluded values. */
    int32_t valueRestriction = 0;
    /** Sorted plain values; a typed number selects the index of the nearest one. */
    std::vector<float> choiceValues;
    /** A hertz control that takes note names ("A4", "F#3") instead of tempo fractions. */
    bool pitchedFrequency = false;
    /** Dragging runs the other way: up or right lowers the value. */
    bool invertDrag = false;
    /** The control's press feedback starts at full level instead of fading in. */
    bool noFade = false;

    /** The step of granularity mode 0 fine, 2 coarse, any other value standard. */
    StepFraction stepForMode (int mode) const noexcept
    {
        return mode == 0 ? stepSizes[1] : (mode == 2 ? stepSizes[2] : stepSizes[0]);
    }

    bool isAutomatable() const noexcept { return discrete != automationNone; }
    bool isDiscrete() const noexcept { return discrete == automationDiscrete; }
    /** True when this parameter follows its link master inverted (1 - normalised). */
    bool followsInverted() const noexcept { return linkMode == 1; }
};

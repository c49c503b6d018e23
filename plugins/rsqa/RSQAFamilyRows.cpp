/*
 * Turns the products' constant table rows into the framework's parameter and sketch definitions,
 * and supplies the small tables that go with them. A product first makes a definition from its
 * rows, then adds what differs, such as inactive lists, labels and layout availability. The layout
 * maps share one form: exact (in, out) pairs of layout codes, with the key (-1, -1) as the answer
 * for the rest. Label and offset maps take their keys from labelLanguages, whose order is
 * therefore part of the data.
 */
#include "plugins/rsqa/RSQAFamilyRows.h"

namespace rsqafamily
{

// Mostly a field-by-field copy, so the rows can stay plain constants. The three boxes become
// rectangles as written: inner and focus remain relative to the bounds.
ParameterDefinition makeDefinition (int32_t index, const IdentityRow& identity, const KindRow& kind,
                                    const LayoutRow& layout, const ParameterStepInfo& steps)
{
    ParameterDefinition d;
    d.index = index;
    d.focusPosition = identity.hostNumber;
    d.defaultValue = identity.defaultValue;
    d.minimum = identity.minimum;
    d.maximum = identity.maximum;
    d.horizontal = kind.horizontal;
    d.stepSizes = { steps.stepMode1, steps.stepMode0, steps.stepMode2 };
    d.displayName = identity.displayName;
    d.identifier = identity.identifier;
    d.bounds = layout.bounds.rect();
    d.contentBounds = layout.inner.rect();
    d.focusBounds = layout.focus.rect();
    d.cornerRadius = kind.ringRadius;
    d.shortCodes = { identity.shortCode };
    // -1 in these three fields stands for no limit.
    d.lowerLimitSource = -1;
    d.upperLimitSource = -1;
    d.limitFactor = -1.0f;
    d.displayKind = kind.displayKind;
    d.controlKind = kind.controlKind;
    d.controlStyle = kind.controlStyle;
    d.textLayout = kind.textCode;
    d.momentary = kind.momentary ? 1 : 0;
    d.discrete = kind.automation;
    d.formatVariant = kind.formatMode;
    d.groupCode = kind.container;
    // The panel element whose area a sketch control is; none unless the product names one.
    d.reservedIndex = -1;
    d.contentSize = kind.extent;
    // A count of 0 leaves the list empty. The count must not be negative, as the cast would turn
    // it into an enormous size.
    d.valueBounds.assign ((size_t) layout.choiceCount, layout.choice.rect());
    d.unit = identity.unit;
    d.format = identity.format;
    d.numSteps = identity.numSteps;
    d.advancedPage = kind.page;
    d.introducedIn = introducedIn;
    d.menuUsesPaletteColour = kind.flag;
    return d;
}

ColourTriple rgb (uint32_t rrggbb) noexcept
{
    // Sets the alpha byte, which the tables leave out: 0x112233 becomes 0xff112233.
    return colourFromHex (0xff000000u | rrggbb);
}

SketchDefinition makeSketchDefinition (const ElementRow& row)
{
    SketchDefinition d;
    d.id = row.id;
    // A layer without a parameter stores index 0, which is also a real parameter, so readers must
    // test hasParameter before using the index.
    d.parameterIndex = row.boundParameter < 0 ? 0 : row.boundParameter;
    d.hasParameter = row.boundParameter >= 0;
    d.displayName = row.name;
    d.identifier = row.identifier;
    d.manualAnchor = row.manualAnchor;
    d.bounds = row.rectangle;
    d.meterLayer = row.isMeter;
    d.colour = rgb (row.light);
    d.darkColour = rgb (row.dark);
    d.inAdvancedPane = row.inAdvancedPane;
    d.placement = row.container;
    d.controlParameters = row.elementParameters;
    d.advancedPage = row.page;
    d.namedColours = row.namedColours;
    return d;
}

std::vector<float> colourPair (uint32_t light, uint32_t dark)
{
    const auto a = rgb (light), b = rgb (dark);
    return { a.red, a.green, a.blue, b.red, b.green, b.blue };
}

ControlTextStyle textStyle (int32_t font, float size)
{
    return { font, size, { { "", 0 } } };
}

ControlTextStyle textStyle (int32_t font, float size, const char* axis, int32_t axisValue)
{
    return { font, size, { { axis, axisValue } } };
}

// Can be called once per value, as each call fills its own map entry. The flat list is replaced
// each time, so every call must pass the complete list, not just the part for its value.
void setInactiveParameters (ParameterDefinition& d, float value, std::vector<int32_t> parameters, std::vector<int32_t> flat)
{
    d.disabledByValue[value] = std::move (parameters);
    d.dependants = std::move (flat);
}

// Works as setInactiveParameters does: one map entry per value, while the last flat list given
// replaces the earlier ones.
void setInactiveElements (ParameterDefinition& d, float value, std::vector<int32_t> elements, std::vector<int32_t> flat)
{
    d.dimmedLayersByValue[value] = std::move (elements);
    d.dimmedLayers = std::move (flat);
}

const std::vector<std::string>& labelLanguages()
{
    static const std::vector<std::string> languages { "en", "es", "fr", "it", "ja", "ko", "pt", "zh-Hans", "zh-Hant" };
    return languages;
}

std::map<std::string, std::vector<std::string>> sameLabelsInEveryLanguage (std::initializer_list<const char*> labels)
{
    std::map<std::string, std::vector<std::string>> result;
    for (const auto& language : labelLanguages())
        result[language] = std::vector<std::string> (labels.begin(), labels.end());
    return result;
}

// Pairs the offsets with the languages by position, so the third offset belongs to "fr". With
// fewer offsets than languages the remaining languages get no entry.
std::map<std::string, std::pair<float, float>> horizontalOffsets (std::initializer_list<float> offsets)
{
    std::map<std::string, std::pair<float, float>> result;
    auto language = labelLanguages().begin();
    for (const auto offset : offsets)
    {
        // Surplus offsets are dropped rather than written through the end iterator.
        if (language == labelLanguages().end())
            break;
        // The pair is vertical first, then horizontal.
        result[*language++] = { 0.0f, offset };
    }
    return result;
}

namespace
{
    constexpr OptionalFloat applies { 1, 0.0f, false };
    constexpr OptionalFloat forcedOff { 2, 0.0f, true };
}

// The braces matter at the call: appliesOnlyOn ({ 2, 5 }) names codes 2 and 5, while appliesOnlyOn
// (2, 5) names 2, 3, 4 and 5. A repeated code just writes the same entry again.
std::map<std::pair<int32_t, int32_t>, OptionalFloat> appliesOnlyOn (std::initializer_list<int32_t> codes)
{
    std::map<std::pair<int32_t, int32_t>, OptionalFloat> result;
    for (const auto c : codes)
        result[{ c, c }] = applies;
    result[{ -1, -1 }] = forcedOff;
    return result;
}

// Both ends are included. If the first code is above the last, only the fallback entry remains and
// the parameter is forced to 0 on every layout.
std::map<std::pair<int32_t, int32_t>, OptionalFloat> appliesOnlyOn (int32_t firstCode, int32_t lastCode)
{
    std::map<std::pair<int32_t, int32_t>, OptionalFloat> result;
    for (auto c = firstCode; c <= lastCode; ++c)
        result[{ c, c }] = applies;
    result[{ -1, -1 }] = forcedOff;
    return result;
}

std::map<std::pair<int32_t, int32_t>, OptionalFloat> appliesExceptOn (int32_t code)
{
    return { { { code, code }, forcedOff }, { { -1, -1 }, applies } };
}

const std::vector<float>& preferredFrequencies()
{
    static const std::vector<float> frequencies { 20, 25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                                                  800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000,
                                                  12500, 16000, 20000 };
    return frequencies;
}

std::map<std::pair<int32_t, int32_t>, OptionalFloat> limiterLinkLayouts()
{
    // Code 0 is the one-channel layout in channelLayoutSizes.
    return appliesExceptOn (0);
}

std::map<std::pair<int32_t, int32_t>, OptionalFloat> sideGainLayouts()
{
    return appliesOnlyOn ({ 1 });
}

std::map<std::pair<int32_t, int32_t>, OptionalFloat> lfeLinkLayouts()
{
    // By channelLayoutSizes these codes have 6, 7, 8, 10, 12, 14 or 16 channels, the counts that
    // LinkGate::lfe lets through; a change to one list must be matched in the other.
    return appliesOnlyOn ({ 6, 7, 8, 10, 16, 17, 18, 19, 20, 23, 24 });
}

std::map<std::pair<int32_t, int32_t>, OptionalFloat> centreLinkLayouts()
{
    // Leaves out codes 0, 1 and 4. Codes 3 and 4 both have four channels, so a gate that counts
    // channels cannot tell them apart, but this list does.
    return appliesOnlyOn ({ 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 });
}

} // namespace rsqafamily

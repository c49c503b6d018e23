#pragma once

#include "framework/core/ParameterDefinition.h"
#include "framework/core/ParameterStepInfo.h"
#include "framework/core/SketchDefinition.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

/** The plain rows in which RSQA and RSQA Soft Ruve write their parameter tables, and the
    assembly of a row into a ParameterDefinition with the values both products give every
    record. Each product keeps its rows as constant tables and builds its definitions from
    them once at load; nothing here is read at run time. */
namespace rsqafamily
{

/** Every record of both products was introduced in 3.13 (major << 16 | minor << 8). */
inline constexpr int32_t introducedIn = (3 << 16) | (13 << 8);

/** A rectangle as the tables write it: x, y, width, height in editor pixels at 100 %. */
struct Box
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    juce::Rectangle<float> rect() const noexcept { return makeFloatRect (x, y, width, height); }
};

/** Identity, range and text of one parameter. The host number is the parameter's place
    in the host's list; the record keeps it as its focus position. */
struct IdentityRow
{
    const char* identifier;
    const char* displayName;
    const char* shortCode;
    int32_t hostNumber;
    float minimum, maximum, defaultValue;
    float numSteps;
    const char* format;
    /** Null for none. */
    const char* unit;
};

/** The codes the controls and the editor read. Container: 0 main panel, 1 sidebar strip,
    2 and 3 advanced pane, 4 the advanced page named by page (-1 outside the pages). */
struct KindRow
{
    int32_t displayKind, controlKind, controlStyle, automation;
    bool horizontal;
    int32_t container, page;
    bool momentary;
    int32_t formatMode, textCode;
    float ringRadius;
    int32_t extent;
    bool flag;
};

/** Where a control sits: its bounds in editor coordinates, its inner and focus-ring
    rectangles relative to the bounds, and for choice controls one rectangle per value in
    editor coordinates: `choice` repeated `choiceCount` times unless the product lists
    distinct ones. */
struct LayoutRow
{
    Box bounds, inner, focus;
    int32_t choiceCount;
    Box choice;
};

/** The record of one row with what both products put into every record: no range pair
    and no limit, no grouped parameters, the steps of the step record in the definition's
    order (mode 1, mode 0, mode 2), one text style as the caller adds it, version 3.13,
    no panel element (sketch id -1). */
ParameterDefinition makeDefinition (int32_t index, const IdentityRow& identity, const KindRow& kind,
                                    const LayoutRow& layout, const ParameterStepInfo& steps);

/** Three floats of 8-bit red, green and blue / 255 from 0xRRGGBB. */
ColourTriple rgb (uint32_t rrggbb) noexcept;

/** A text style without axes (stored as one empty axis at 0) or with one named axis. */
ControlTextStyle textStyle (int32_t font, float size);
ControlTextStyle textStyle (int32_t font, float size, const char* axis, int32_t axisValue);

/** While the parameter holds value, the listed parameters are inactive; flat is every
    index that the parameter's map names, in the order the product keeps it. */
void setInactiveParameters (ParameterDefinition& d, float value, std::vector<int32_t> parameters, std::vector<int32_t> flat);

/** While the parameter holds value, the listed panel elements (sketch ids) are inactive. */
void setInactiveElements (ParameterDefinition& d, float value, std::vector<int32_t> elements, std::vector<int32_t> flat);

/** One layer of a product's panel as the tables write it. */
struct ElementRow
{
    int32_t id;
    const char* name;
    const char* identifier;
    juce::Rectangle<float> rectangle;
    /** 4: on an advanced page (page), sliding with the pane. */
    int32_t container;
    bool inAdvancedPane;
    int32_t page;
    bool isMeter;
    /** The parameter the layer belongs to; noParameter for none. */
    int32_t boundParameter;
    /** The parameters its sketch control edits. */
    std::vector<int32_t> elementParameters;
    const char* manualAnchor;
    uint32_t light, dark;
    std::map<std::string, std::vector<float>> namedColours;
};

inline constexpr int32_t noParameter = -1;

SketchDefinition makeSketchDefinition (const ElementRow& row);

/** A light and a dark colour of a named layer colour, as six floats. */
std::vector<float> colourPair (uint32_t light, uint32_t dark);

/** The interface languages that carry their own labels and offsets, in table order. */
const std::vector<std::string>& labelLanguages();

/** The same labels under every language of labelLanguages. */
std::map<std::string, std::vector<std::string>> sameLabelsInEveryLanguage (std::initializer_list<const char*> labels);

/** Per-language horizontal offsets (the vertical ones 0), in the order of labelLanguages. */
std::map<std::string, std::pair<float, float>> horizontalOffsets (std::initializer_list<float> offsets);

/** Availability by bus layout: state 1 (applies, nothing forced) on the pairs (c, c) of the
    codes, state 2 with the value 0 forced on every other pair (the key (-1, -1)). */
std::map<std::pair<int32_t, int32_t>, OptionalFloat> appliesOnlyOn (std::initializer_list<int32_t> codes);
std::map<std::pair<int32_t, int32_t>, OptionalFloat> appliesOnlyOn (int32_t firstCode, int32_t lastCode);

/** Availability by bus layout: forced to 0 (state 2) on the pair (c, c), applies elsewhere. */
std::map<std::pair<int32_t, int32_t>, OptionalFloat> appliesExceptOn (int32_t code);

/** The third-octave centres from 20 Hz to 20 kHz the frequency controls snap to (31, not 31.5). */
const std::vector<float>& preferredFrequencies();

// The layouts on which the soft-clip link controls apply, the same in both products (the
// DSP's channel rule, linkGatePasses, counts channels; these name the layouts).
/** Soft Ruve Limiter Link: every layout but mono. */
std::map<std::pair<int32_t, int32_t>, OptionalFloat> limiterLinkLayouts();
/** The side gains: stereo only. */
std::map<std::pair<int32_t, int32_t>, OptionalFloat> sideGainLayouts();
/** The LFE link: the layouts that have an LFE channel. */
std::map<std::pair<int32_t, int32_t>, OptionalFloat> lfeLinkLayouts();
/** The centre link: the layouts that have a centre channel. */
std::map<std::pair<int32_t, int32_t>, OptionalFloat> centreLinkLayouts();

} // namespace rsqafamily

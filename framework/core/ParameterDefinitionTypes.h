#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The small records that make up a ParameterDefinition, and the value constructors
// product tables are written with.

/** An RGB colour as three floats in 0..1 (the tables write 0xAARRGGBB words). */
struct ColourTriple
{
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;

    friend bool operator== (const ColourTriple&, const ColourTriple&) = default;
};

/** The style of a control's value text: an XQVFontId (0..13), a size in points and
    further style settings keyed by text. */
struct ControlTextStyle
{
    int32_t font = 0;
    float size = 0.0f;
    std::map<std::string, int32_t> extra;
};

/** A plain value shown as a fixed label ("Off", "-Inf", "Min") instead of a number. */
struct SpecialValueLabel
{
    float value = 0.0f;
    const char* label = "";
};

/** A value marked along a slider; the mark spans from..to pixels along the control's axis. */
struct ValueMarker
{
    float value = 0.0f;
    float from = 0.0f;
    float to = 0.0f;
};

/** On a link source: the toggle that switches the link on, whether the source takes
    part in a link, and the parameters that follow it. */
struct LinkSourceInfo
{
    int32_t linkToggle = 0;
    bool enabled = false;
    std::vector<int32_t> targets;
};

/** A float that may be absent; the leading word is always 0. */
struct OptionalFloat
{
    int32_t reserved = 0;
    float value = 0.0f;
    bool hasValue = false;
};

/** The note a quantize toggle stands for: feel 1 straight, 2 dotted, 3 triplet (0 none),
    line 0 A or 1 B, column 1 to 4 (the size class; 0 none). */
struct NoteDivision
{
    int32_t feel = 0;
    int32_t line = 0;
    int32_t column = 0;
};

/** A keyed record with a value and text-keyed settings; carried for products that use it. */
struct KeyedMapRecord
{
    int32_t key = 0;
    float value = 0.0f;
    std::map<std::string, int32_t> entries;
};

/** Three floats from a 0xAARRGGBB word, each colour byte / 255; alpha is dropped. */
inline ColourTriple colourFromHex (uint32_t argb) noexcept
{
    return { float ((argb >> 16) & 0xffu) / 255.0f,
             float ((argb >> 8) & 0xffu) / 255.0f,
             float (argb & 0xffu) / 255.0f };
}

inline juce::Rectangle<float> makeFloatRect (float x, float y, float width, float height) noexcept
{
    return { x, y, width, height };
}

inline juce::Rectangle<float> makeIntRect (int x, int y, int width, int height) noexcept
{
    return { float (x), float (y), float (width), float (height) };
}

inline OptionalFloat makeOptionalFloat (float value) noexcept { return { 0, value, true }; }

inline SpecialValueLabel makeOffLabel (int value) noexcept { return { float (value), "Off" }; }
inline SpecialValueLabel makeMinusInfLabel (int value) noexcept { return { float (value), "-Inf" }; }
inline SpecialValueLabel makeMinLabel (double value) noexcept { return { float (value), "Min" }; }

/** An element of forcedValuesByLayout: (input layout code, output layout code) -> value. */
inline std::pair<const std::pair<int32_t, int32_t>, OptionalFloat> makeKeyedOptional (int32_t inputLayout, int32_t outputLayout, float value)
{
    return { { inputLayout, outputLayout }, makeOptionalFloat (value) };
}

/** An element of linkTargetsBySource: master -> followers. */
inline std::pair<const int32_t, std::vector<int32_t>> makeIntVectorPair (int32_t master, std::vector<int32_t> followers)
{
    return { master, std::move (followers) };
}

/** A link source: its toggle, engaged, its followers. */
inline LinkSourceInfo makeIntFlagVectorRecord (int32_t linkToggle, bool enabled, std::vector<int32_t> targets)
{
    return { linkToggle, enabled, std::move (targets) };
}

inline LinkSourceInfo makeEmptyIntFlagVector() { return {}; }
inline std::pair<const std::string, int32_t> makeEmptyStringIntPair() { return { std::string(), 0 }; }
inline KeyedMapRecord makeKeyedMapRecord (const KeyedMapRecord& record) { return record; }

#pragma once

#include "framework/core/XQVMakerRoot.h"
#include "platform/skia/SkFont.h"
#include "platform/skia/SkFontArguments.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkString.h"
#include "platform/skia/SkTypeface.h"
#include "platform/skia/textlayout/FontCollection.h"

#include <compare>
#include <cstdint>
#include <vector>

namespace juce
{
/** Framework font ids, the index into fontFamilyNames. Ids outside 0..13 mean 0. */
enum XQVFontId : int
{
    XQVTextRegular = 0,
    XQVTextItalic = 1,
    XQVTextBold = 2,
    XQVSymbols = 3,
    XQVNumbers = 4,
    XQVNumbersNarrow = 5,
    XQVPluginSymbols = 6,
    XQVTextBoldNarrow = 7,
    XQVTextBoldNumbers = 8,
    XQVTextNarrowest = 9,
    XQVTextTableNumbers = 10,
    XQVSwissNumbers = 11,
    XQVCustomEmbed = 12,
    XQVTextVariable = 13
};

constexpr int XQVFontCount = 14;

using XQVFontCoordinate = SkFontArguments::VariationPosition::Coordinate;

/** The 14 family names, in id order, under which paragraphs find the fonts. */
extern const SkString fontFamilyNames[XQVFontCount];

/** The id's typeface, made once per process on first use (thread-safe) and
    shared. The installed text fonts are read from the maker's root; when a file
    is missing, empty or unreadable the compiled-in text font stands in. */
sk_sp<SkTypeface> typefaceForFont (int id);

/** The installed variable text font at (wght, wdth, slnt). */
sk_sp<SkTypeface> makeVariableTypeface (float weight, float width, float slant);

/** The typeface at the coordinates; itself with no coordinates or no typeface. */
sk_sp<SkTypeface> applyFontVariations (sk_sp<SkTypeface> typeface, const std::vector<XQVFontCoordinate>& coordinates);

/** The collection through which paragraphs find the framework fonts by family
    name (ids 10 and 12 are left to the system fonts); made once, shared. */
sk_sp<skia::textlayout::FontCollection> sharedFontCollection();

/** Once per process: points the graphics library's folder lookup at the
    maker's graphics folder. Returns whether that succeeded. */
bool ensureGraphicsDllDirectory();

/** The style every drawn text names: font id, size (px), ARGB colour,
    justification (0 left, 1 centre, 2 right) and an outline. Copyable; the
    typeface inside is shared. Ordered as a cache key by font, size, colour and
    justification only. */
class XQVTextStyle
{
public:
    XQVTextStyle (int font = 0, float size = 24.0f, uint32_t colour = 0xff111111, int justification = 1,
                  uint32_t strokeColour = 0xff111111, int strokeWidth = 0,
                  const std::vector<XQVFontCoordinate>& variations = {});

    /** An antialiased fill paint in the style's colour. */
    SkPaint makePaint() const;

    std::weak_ordering operator<=> (const XQVTextStyle& other) const noexcept;
    bool operator== (const XQVTextStyle& other) const noexcept { return (*this <=> other) == 0; }

    int font = 0;
    SkFont skFont;
    float size = 24.0f;
    uint32_t colour = 0xff111111;
    int justification = 1;
    uint32_t strokeColour = 0xff111111;
    int strokeWidth = 0;
};
}

#pragma once

#include "platform/skia/SkData.h"
#include "platform/skia/SkFontArguments.h"
#include "platform/skia/SkFontStyle.h"
#include "platform/skia/SkPath.h"
#include "platform/skia/SkRefCnt.h"
#include "platform/skia/SkString.h"
#include "platform/skia/SkTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

struct hb_font_t;

using SkTypefaceID = uint32_t;

/** One font face of a font file held in memory (FreeType for outlines and
    metrics, HarfBuzz for shaping), at one position on its variation axes.
    Immutable once made, so it is shared between threads without locks of the
    caller's; the FreeType face inside is serialised by the layer. */
class SkTypeface final : public SkRefCnt
{
public:
    /** Reads the whole file; nullptr when it is missing, empty or no font. */
    static sk_sp<SkTypeface> MakeFromFile (const char path[], int index = 0);
    /** nullptr when the data is empty or no font. */
    static sk_sp<SkTypeface> MakeFromData (sk_sp<SkData> data, int index = 0);

    /** The same face at another design position: axes the arguments name take
        their (clamped) values, the others keep this typeface's. Returns this
        typeface when the face has no axes. */
    sk_sp<SkTypeface> makeClone (const SkFontArguments& arguments) const;

    SkTypefaceID uniqueID() const noexcept { return id; }
    SkFontStyle fontStyle() const noexcept { return style; }
    void getFamilyName (SkString* name) const;
    int countGlyphs() const noexcept;
    int getUnitsPerEm() const noexcept;

    /** The current position on every axis of the face; returns the axis count
        (writes at most count coordinates; coordinates may be null). */
    int getVariationDesignPosition (SkFontArguments::VariationPosition::Coordinate coordinates[], int count) const;

    SkGlyphID unicharToGlyph (SkUnichar unichar) const;
    void unicharsToGlyphs (const SkUnichar unichars[], int count, SkGlyphID glyphs[]) const;

    // For the layer's own font, shaper and paragraph code.

    /** A glyph outline in font units, y up. verbs: 0 move, 1 line, 2 quad, 3 cubic, 4 close. */
    struct Outline
    {
        std::vector<uint8_t> verbs;
        std::vector<float> points; // x, y pairs
        float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        bool empty() const noexcept { return verbs.empty(); }
    };

    /** Vertical metrics in font units, y up (descender negative). */
    struct UnitMetrics
    {
        float unitsPerEm = 1000;
        float ascender = 0, descender = 0, lineGap = 0;
        float capHeight = 0, xHeight = 0;
        float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        float underlinePosition = 0, underlineThickness = 0;
        float avgCharWidth = 0, maxAdvance = 0;
    };

    /** False when the glyph id is out of range; an empty outline for blank glyphs. */
    bool glyphOutline (SkGlyphID glyph, Outline& outline) const;
    /** The glyph outline in font units, y up, made once and shared; null when the glyph does not exist. */
    std::shared_ptr<const SkPath> glyphPath (SkGlyphID glyph) const;
    /** Horizontal advance in font units at this design position. */
    float glyphAdvance (SkGlyphID glyph) const;
    const UnitMetrics& unitMetrics() const noexcept { return metrics; }
    /** HarfBuzz font at this position, scaled to font units; owned by the typeface. */
    hb_font_t* harfBuzzFont() const noexcept;
    /** The bytes of the font file this face lives in. */
    const sk_sp<SkData>& fontData() const noexcept { return data; }
    int faceIndex() const noexcept { return index; }

    ~SkTypeface() override;

private:
    struct Face;

    SkTypeface (sk_sp<SkData>, int index, std::vector<SkFontArguments::VariationPosition::Coordinate>);
    bool open();

    sk_sp<SkData> data;
    int index = 0;
    std::vector<SkFontArguments::VariationPosition::Coordinate> position;
    std::unique_ptr<Face> face;
    SkTypefaceID id;
    SkFontStyle style;
    UnitMetrics metrics;
    SkString familyName;
};

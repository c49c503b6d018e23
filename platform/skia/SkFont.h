#pragma once

#include "platform/skia/SkFontMetrics.h"
#include "platform/skia/SkFontTypes.h"
#include "platform/skia/SkMatrix.h"
#include "platform/skia/SkPath.h"
#include "platform/skia/SkPoint.h"
#include "platform/skia/SkRect.h"
#include "platform/skia/SkTypeface.h"
#include "platform/skia/SkTypes.h"

class SkPaint;

/** A typeface at a size: glyph ids, advances, outlines and metrics in pixels,
    y down. A font without a typeface uses the system's default sans face. */
class SkFont
{
public:
    enum class Edging
    {
        kAlias,
        kAntiAlias,
        kSubpixelAntiAlias
    };

    SkFont();
    SkFont (sk_sp<SkTypeface> typeface, SkScalar size = 12.0f);
    SkFont (sk_sp<SkTypeface> typeface, SkScalar size, SkScalar scaleX, SkScalar skewX);

    SkTypeface* getTypeface() const noexcept { return typeface.get(); }
    sk_sp<SkTypeface> refTypeface() const { return typeface; }
    /** The typeface, or the default one when none is set. */
    SkTypeface* getTypefaceOrDefault() const;
    void setTypeface (sk_sp<SkTypeface> tf) { typeface = std::move (tf); }

    SkScalar getSize() const noexcept { return size; }
    void setSize (SkScalar s) { size = s >= 0 && std::isfinite (s) ? s : 0.0f; }
    SkScalar getScaleX() const noexcept { return scaleX; }
    void setScaleX (SkScalar s) { scaleX = s; }
    SkScalar getSkewX() const noexcept { return skewX; }
    void setSkewX (SkScalar s) { skewX = s; }

    Edging getEdging() const noexcept { return edging; }
    void setEdging (Edging e) { edging = e; }
    SkFontHinting getHinting() const noexcept { return hinting; }
    void setHinting (SkFontHinting h) { hinting = h; }
    bool isSubpixel() const noexcept { return subpixel; }
    void setSubpixel (bool s) { subpixel = s; }
    bool isEmbolden() const noexcept { return embolden; }
    void setEmbolden (bool e) { embolden = e; }
    bool isLinearMetrics() const noexcept { return linearMetrics; }
    void setLinearMetrics (bool l) { linearMetrics = l; }

    /** Fills the metrics (may be null); returns the recommended line spacing. */
    SkScalar getMetrics (SkFontMetrics* metrics) const;
    SkScalar getSpacing() const { return getMetrics (nullptr); }

    SkGlyphID unicharToGlyph (SkUnichar unichar) const;
    /** Converts text to glyph ids by the typeface's character map (no shaping);
        returns the glyph count, writing at most maxGlyphCount (glyphs may be null). */
    int textToGlyphs (const void* text, size_t byteLength, SkTextEncoding encoding, SkGlyphID glyphs[], int maxGlyphCount) const;
    int countText (const void* text, size_t byteLength, SkTextEncoding encoding) const
    {
        return textToGlyphs (text, byteLength, encoding, nullptr, 0);
    }

    /** Sum of the glyph advances (no shaping, no kerning); bounds (if asked)
        is the union of the glyph outline boxes placed along the advances. */
    SkScalar measureText (const void* text, size_t byteLength, SkTextEncoding encoding,
                          SkRect* bounds = nullptr, const SkPaint* paint = nullptr) const;

    void getWidths (const SkGlyphID glyphs[], int count, SkScalar widths[], SkRect bounds[] = nullptr) const;
    void getWidthsBounds (const SkGlyphID glyphs[], int count, SkScalar widths[], SkRect bounds[], const SkPaint*) const
    {
        getWidths (glyphs, count, widths, bounds);
    }
    void getBounds (const SkGlyphID glyphs[], int count, SkRect bounds[], const SkPaint*) const
    {
        getWidths (glyphs, count, nullptr, bounds);
    }
    void getPos (const SkGlyphID glyphs[], int count, SkPoint positions[], SkPoint origin = { 0, 0 }) const;

    /** The glyph outline at this font's size, y down, origin on the baseline.
        False (and an empty path) when the glyph does not exist. */
    bool getPath (SkGlyphID glyph, SkPath* path) const;

    /** Calls proc once per glyph with its outline in font units (null for a
        glyph without one) and the matrix that maps it to pixels, y down. */
    void getPaths (const SkGlyphID glyphs[], int count,
                   void (*proc) (const SkPath* pathOrNull, const SkMatrix& mx, void* context), void* context) const;

    friend bool operator== (const SkFont& a, const SkFont& b) noexcept
    {
        return a.typeface.get() == b.typeface.get() && a.size == b.size && a.scaleX == b.scaleX && a.skewX == b.skewX
            && a.edging == b.edging && a.hinting == b.hinting && a.subpixel == b.subpixel && a.embolden == b.embolden;
    }

private:
    SkMatrix unitsToPixels() const;

    sk_sp<SkTypeface> typeface;
    SkScalar size = 12.0f;
    SkScalar scaleX = 1.0f;
    SkScalar skewX = 0.0f;
    Edging edging = Edging::kAntiAlias;
    SkFontHinting hinting = SkFontHinting::kNormal;
    bool subpixel = false;
    bool embolden = false;
    bool linearMetrics = false;
};

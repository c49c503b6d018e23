/*
 * Turns text into glyph ids and scales a typeface's advances, outlines and metrics from font units
 * to pixels. Text is decoded to code points, which the typeface's character map turns into glyph
 * ids; those ids then feed the width, position and path methods. The typeface comes from one
 * lookup that falls back to a shared default, and a null result there yields zeros, empty boxes or
 * null paths. Scaling is size divided by units per em, with the vertical axis flipped.
 */
#include "platform/skia/SkFont.h"

#include "platform/skia/SkFontMgr.h"
#include "platform/skia/SkUTF.h"

#include <vector>

namespace
{
// Calls fn once per decoded code point, in text order. The UTF-8 and UTF-16 loops end only because
// the decoder moves p forward.
template <typename Fn>
void forEachUnichar (const void* text, size_t byteLength, SkTextEncoding encoding, Fn&& fn)
{
    if (text == nullptr || byteLength == 0)
        return;
    switch (encoding)
    {
        case SkTextEncoding::kUTF8:
        {
            const char* p = static_cast<const char*> (text);
            const char* end = p + byteLength;
            while (p < end)
                fn (SkUTF::NextUTF8 (&p, end));
            break;
        }
        case SkTextEncoding::kUTF16:
        {
            const auto* p = static_cast<const uint16_t*> (text);
            // Counts whole 16-bit units, so 5 bytes give 2 units and the odd byte is ignored.
            const auto* end = p + byteLength / 2;
            while (p < end)
                fn (SkUTF::NextUTF16 (&p, end));
            break;
        }
        case SkTextEncoding::kUTF32:
        {
            const auto* p = static_cast<const int32_t*> (text);
            for (size_t i = 0; i < byteLength / 4; ++i)
                fn ((SkUnichar) p[i]);
            break;
        }
        // Glyph ids hold no code points, so fn is not called; textToGlyphs handles this encoding
        // before coming here.
        case SkTextEncoding::kGlyphID:
            break;
    }
}
}

SkFont::SkFont() = default;

SkFont::SkFont (sk_sp<SkTypeface> tf, SkScalar s) : typeface (std::move (tf))
{
    // Going through setSize turns a negative or non-finite size into 0.
    setSize (s);
}

SkFont::SkFont (sk_sp<SkTypeface> tf, SkScalar s, SkScalar sx, SkScalar kx) : typeface (std::move (tf)), scaleX (sx), skewX (kx)
{
    setSize (s);
}

SkTypeface* SkFont::getTypefaceOrDefault() const
{
    if (typeface != nullptr)
        return typeface.get();
    // Created on first use and then shared by all fonts without a typeface. It can be null if the
    // manager finds no font, so callers check the result.
    static const sk_sp<SkTypeface> fallback = SkFontMgr::RefDefault()->legacyMakeTypeface (nullptr, SkFontStyle());
    return fallback.get();
}

// At size 20 with 1000 units per em the scale is 0.02, so a point 700 units above the baseline
// lands at y = -14. With skewX -0.25 that point also moves 3.5 pixels right.
SkMatrix SkFont::unitsToPixels() const
{
    const auto* tf = getTypefaceOrDefault();
    const float scale = tf != nullptr ? size / tf->unitMetrics().unitsPerEm : 0.0f;
    // Font units are y up; pixels y down. Skew leans the tops right for negative skewX.
    return SkMatrix::MakeAll (scale * scaleX, -skewX * scale, 0, 0, -scale, 0, 0, 0, 1);
}

SkScalar SkFont::getMetrics (SkFontMetrics* out) const
{
    SkFontMetrics m;
    const auto* tf = getTypefaceOrDefault();
    if (tf != nullptr)
    {
        const auto& u = tf->unitMetrics();
        const float s = size / u.unitsPerEm;
        // Negation turns y up into y down: at a scale of 0.02, ascender 800 becomes -16 and
        // descender -200 becomes 4.
        m.fAscent = -u.ascender * s;
        m.fDescent = -u.descender * s;
        m.fLeading = u.lineGap * s;
        m.fTop = -u.yMax * s;
        m.fBottom = -u.yMin * s;
        m.fXMin = u.xMin * s * scaleX;
        m.fXMax = u.xMax * s * scaleX;
        m.fAvgCharWidth = u.avgCharWidth * s * scaleX;
        m.fMaxCharWidth = u.maxAdvance * s * scaleX;
        m.fCapHeight = u.capHeight * s;
        m.fXHeight = u.xHeight * s;
        m.fUnderlinePosition = -u.underlinePosition * s;
        m.fUnderlineThickness = u.underlineThickness * s;
        m.fFlags = SkFontMetrics::kUnderlinePositionIsValid_Flag | SkFontMetrics::kUnderlineThicknessIsValid_Flag;
    }
    if (out != nullptr)
        *out = m;
    // The ascent is negative, so subtracting it adds its height: 4 - (-16) + 0 gives 20. Without a
    // typeface the sum is 0.
    return m.fDescent - m.fAscent + m.fLeading;
}

SkGlyphID SkFont::unicharToGlyph (SkUnichar unichar) const
{
    const auto* tf = getTypefaceOrDefault();
    return tf != nullptr ? tf->unicharToGlyph (unichar) : 0;
}

int SkFont::textToGlyphs (const void* text, size_t byteLength, SkTextEncoding encoding, SkGlyphID glyphs[], int maxGlyphCount) const
{
    if (encoding == SkTextEncoding::kGlyphID)
    {
        const int count = (int) (byteLength / 2);
        if (glyphs != nullptr)
            for (int i = 0; i < count && i < maxGlyphCount; ++i)
                glyphs[i] = static_cast<const SkGlyphID*> (text)[i];
        // Returns the number of ids in the text even when fewer were written, so callers can size
        // a buffer.
        return count;
    }
    int count = 0;
    forEachUnichar (text, byteLength, encoding, [&] (SkUnichar c)
    {
        // A negative code point gets glyph 0 without a lookup. Counting goes on past
        // maxGlyphCount, which only limits the writes.
        if (glyphs != nullptr && count < maxGlyphCount)
            glyphs[count] = c < 0 ? 0 : unicharToGlyph (c);
        ++count;
    });
    return count;
}

// Either output array may be null and is then skipped. Skew affects the bounds but not the
// advances.
void SkFont::getWidths (const SkGlyphID glyphs[], int count, SkScalar widths[], SkRect bounds[]) const
{
    const auto* tf = getTypefaceOrDefault();
    const float s = tf != nullptr ? size / tf->unitMetrics().unitsPerEm : 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (widths != nullptr)
            widths[i] = tf != nullptr ? tf->glyphAdvance (glyphs[i]) * s * scaleX : 0.0f;
        if (bounds != nullptr)
        {
            SkTypeface::Outline o;
            if (tf != nullptr && tf->glyphOutline (glyphs[i], o) && ! o.empty())
                bounds[i] = unitsToPixels().mapRect (SkRect::MakeLTRB (o.xMin, o.yMin, o.xMax, o.yMax));
            else
                bounds[i] = SkRect::MakeEmpty();
        }
    }
}

void SkFont::getPos (const SkGlyphID glyphs[], int count, SkPoint positions[], SkPoint origin) const
{
    // A negative count would become a huge size_t, so it is raised to 0 first.
    std::vector<SkScalar> widths ((size_t) std::max (count, 0));
    getWidths (glyphs, count, widths.data());
    SkPoint pen = origin;
    for (int i = 0; i < count; ++i)
    {
        positions[i] = pen;
        pen.fX += widths[(size_t) i];
    }
}

SkScalar SkFont::measureText (const void* text, size_t byteLength, SkTextEncoding encoding, SkRect* bounds, const SkPaint*) const
{
    // The first pass only counts, the second fills a buffer of exactly that size.
    const int count = textToGlyphs (text, byteLength, encoding, nullptr, 0);
    std::vector<SkGlyphID> glyphs ((size_t) count);
    textToGlyphs (text, byteLength, encoding, glyphs.data(), count);
    std::vector<SkScalar> widths ((size_t) count);
    std::vector<SkRect> boxes ((size_t) count);
    getWidths (glyphs.data(), count, widths.data(), bounds != nullptr ? boxes.data() : nullptr);
    SkScalar advance = 0;
    SkRect total = SkRect::MakeEmpty();
    for (int i = 0; i < count; ++i)
    {
        // Each box is shifted by the advances before it: with advances 10 and 12 the second box
        // moves by 10 and the result is 22. Empty boxes, such as a space's, add to the advance but
        // not to the union.
        if (bounds != nullptr && ! boxes[(size_t) i].isEmpty())
            total.join (boxes[(size_t) i].makeOffset (advance, 0));
        advance += widths[(size_t) i];
    }
    if (bounds != nullptr)
        *bounds = total;
    return advance;
}

bool SkFont::getPath (SkGlyphID glyph, SkPath* path) const
{
    const auto* tf = getTypefaceOrDefault();
    const auto unit = tf != nullptr ? tf->glyphPath (glyph) : nullptr;
    // An existing glyph returns true even when path is null, so the method also serves as an
    // existence test.
    if (unit == nullptr)
    {
        if (path != nullptr)
            path->reset();
        return false;
    }
    if (path != nullptr)
        unit->transform (unitsToPixels(), path);
    return true;
}

void SkFont::getPaths (const SkGlyphID glyphs[], int count,
                       void (*proc) (const SkPath*, const SkMatrix&, void*), void* context) const
{
    const auto* tf = getTypefaceOrDefault();
    const SkMatrix mx = unitsToPixels();
    for (int i = 0; i < count; ++i)
    {
        const auto unit = tf != nullptr ? tf->glyphPath (glyphs[i]) : nullptr;
        // The outline handle is local to this iteration, so proc should copy whatever it needs
        // afterwards.
        proc (unit.get(), mx, context);
    }
}

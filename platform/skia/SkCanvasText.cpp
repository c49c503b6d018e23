// Text on the canvas: glyph outlines from the font, filled like any path.

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkFont.h"
#include "platform/skia/SkTextBlob.h"

#include <cstring>
#include <vector>

namespace
{
    // Appends the outline of each glyph to out, moved by origin plus the glyph's own position. A
    // glyph with no path, or an empty one, adds nothing, so a run of blanks leaves out as it was.
    void addGlyphs (SkPath& out, const SkFont& font, const SkGlyphID* glyphs, const SkPoint* positions, int count, SkPoint origin)
    {
        SkPath glyphPath;
        for (int i = 0; i < count; ++i)
        {
            // One scratch path serves the whole run and is cleared for each glyph.
            glyphPath.reset();
            if (font.getPath (glyphs[i], &glyphPath) && ! glyphPath.isEmpty())
                out.addPath (glyphPath, origin.fX + positions[i].fX, origin.fY + positions[i].fY);
        }
    }
}

void SkCanvas::drawTextBlob (const SkTextBlob* blob, SkScalar x, SkScalar y, const SkPaint& paint)
{
    if (blob == nullptr)
        return;
    SkPath outlines;
    // Each run brings its own font. Collecting them all in one path means the paint is applied
    // once to the whole blob.
    blob->forEachRun ([&] (const SkFont& font, const SkGlyphID* glyphs, const SkPoint* positions, int count)
    {
        addGlyphs (outlines, font, glyphs, positions, count, { x, y });
    });
    if (! outlines.isEmpty())
        drawPath (outlines, paint);
}

void SkCanvas::drawSimpleText (const void* text, size_t byteLength, SkTextEncoding encoding, SkScalar x, SkScalar y,
                               const SkFont& font, const SkPaint& paint)
{
    if (text == nullptr || byteLength == 0)
        return;
    // With no buffer this call only counts the glyphs; the second call fills an array of that
    // size.
    const int count = font.textToGlyphs (text, byteLength, encoding, nullptr, 0);
    if (count <= 0)
        return;
    std::vector<SkGlyphID> glyphs ((size_t) count);
    font.textToGlyphs (text, byteLength, encoding, glyphs.data(), count);
    std::vector<SkPoint> positions ((size_t) count);
    // Laid out from zero, because addGlyphs adds x and y; passing them here too would shift the
    // text twice.
    font.getPos (glyphs.data(), count, positions.data(), { 0, 0 });
    SkPath outlines;
    addGlyphs (outlines, font, glyphs.data(), positions.data(), count, { x, y });
    if (! outlines.isEmpty())
        drawPath (outlines, paint);
}

void SkCanvas::drawString (const char* text, SkScalar x, SkScalar y, const SkFont& font, const SkPaint& paint)
{
    if (text != nullptr)
        drawSimpleText (text, std::strlen (text), SkTextEncoding::kUTF8, x, y, font, paint);
}

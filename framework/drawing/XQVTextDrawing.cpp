/*
 * Draws text and icon glyphs centred or aligned in a rectangle, by three routes: shaped text,
 * glyphs drawn directly from the font, and glyphs turned into a filled path. Each call builds what
 * it needs and keeps nothing. The two icon routes still measure and return their box when the
 * canvas is null.
 */
#include "framework/drawing/XQVTextDrawing.h"

#include "framework/drawing/XQVShapedText.h"

#include "platform/skia/SkCanvas.h"

#include <cstring>

namespace juce
{
SkRect drawText (SkCanvas* canvas, SkRect area, const char* text, const XQVTextStyle& style, int verticalMode)
{
    XQVShapedText shaped;
    shaped.setText (text != nullptr ? text : "", style, { 0, 0 });
    return shaped.draw (canvas, shaped.alignedOrigin (area, verticalMode), SkRect::MakeEmpty());
}

// Centres on the cap height, not on the glyphs' own outlines, so icons of one size share a
// baseline. In an area from 0 to 40 with cap height 14, the baseline is 20 + 7 = 27 and the box
// spans 13 to 27.
SkRect drawSymbol (SkCanvas* canvas, SkRect area, const char* glyphs, float size, uint32_t colour)
{
    const XQVTextStyle style (XQVSymbols, size, colour, 1, 0xff111111, 0);
    const size_t len = glyphs != nullptr ? std::strlen (glyphs) : 0;
    const float w = style.skFont.measureText (glyphs, len, SkTextEncoding::kUTF8);
    SkFontMetrics m;
    style.skFont.getMetrics (&m);
    const float c = m.fCapHeight;
    const float x = area.fLeft + (area.fRight - area.fLeft) / 2 - w / 2;
    const float y = area.fTop + (area.fBottom - area.fTop) / 2 + c / 2;
    if (canvas != nullptr && len > 0)
    {
        SkPaint paint;
        paint.setAntiAlias (true);
        paint.setColor (colour);
        canvas->drawSimpleText (glyphs, len, SkTextEncoding::kUTF8, x, y, style.skFont, paint);
    }
    return SkRect::MakeLTRB (0, -c, w, 0);
}

SkRect symbolPath (SkCanvas* canvas, SkRect area, const char* glyphs, float size, uint32_t colour, float scale)
{
    const XQVTextStyle style (XQVSymbols, size, colour, 1, 0xff111111, 0);
    XQVShapedText shaped;
    shaped.setText (glyphs != nullptr ? glyphs : "", style, { 0, 0 });
    const SkRect b = shaped.bounds;
    // Distance from the bounds' centre to the area's centre: for an area from 0 to 100 and bounds
    // from 10 to 30 it is 50 + (0 - 10) - 10 = 30, which moves them to 40 to 60.
    const float dx = (area.fRight - area.fLeft) / 2 + (area.fLeft - b.fLeft) - (b.fRight - b.fLeft) / 2;
    const float dy = (area.fBottom - area.fTop) / 2 + (area.fTop - b.fTop) - (b.fBottom - b.fTop) / 2;
    SkPath path = shaped.toPath ({ 0, 0 }).makeOffset (dx, dy);
    const SkRect moved = b.makeOffset (dx, dy);
    SkMatrix m;
    // The pivot is the centre after the move, so scaling doesn't shift the icon off the area's
    // centre.
    m.setScale (scale, scale, moved.centerX(), moved.centerY());
    path.transform (m);
    if (canvas != nullptr)
    {
        SkPaint paint = style.makePaint();
        paint.setColor (colour);
        canvas->drawPath (path, paint);
    }
    return b;
}
}

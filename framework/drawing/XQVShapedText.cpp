/*
 * Shapes one string into a glyph blob and measures it, then draws it or turns it into outlines as
 * often as needed. Shaping splits the text by direction, language, script and font and sends the
 * runs to a handler that builds the blob and sums the advance. The bounds keep the origin given at
 * shaping time, and drawing and alignment work out their offsets from them.
 */
#include "framework/drawing/XQVShapedText.h"

#include "framework/drawing/XQVFallbackFontMgr.h"
#include "framework/drawing/XQVSkTextBlobBuilderRunHandler.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkFontMgr.h"
#include "platform/skia/SkShaper.h"

#include <cstdio>
#include <cstring>

namespace juce
{
void XQVShapedText::setText (std::string newText, XQVTextStyle newStyle, SkPoint origin)
{
    text = std::move (newText);
    style = std::move (newStyle);
    font = style.skFont;
    SkShaper::PurgeCaches();

    // The handler and the run iterators read the member's bytes directly, so text must not change
    // until shaping is done.
    XQVSkTextBlobBuilderRunHandler handler (text.c_str());
    const size_t len = std::strlen (text.c_str());
    const char* utf8 = text.c_str();

    auto bidi = SkShaper::MakeBiDiRunIterator (utf8, len, 0xFE);
    if (bidi == nullptr)
        std::puts ("no bidi");
    auto language = SkShaper::MakeStdLanguageRunIterator (utf8, len);
    if (language == nullptr)
        std::puts ("no lang");
    auto script = SkShaper::MakeScriptRunIterator (utf8, len, SkSetFourByteTag ('Z', 'y', 'y', 'y'));
    if (script == nullptr)
        std::puts ("no script");
    // Our script fonts before the system's, so our own texts draw on any machine.
    auto fonts = SkShaper::MakeFontMgrRunIterator (utf8, len, font, XQVFallbackFontMgr::get(), "Times",
                                                   SkFontStyle (700, 5, SkFontStyle::kUpright_Slant), language.get());
    if (fonts == nullptr)
        std::puts ("no font");

    // Cleared before the check below, so a failed shaping leaves no glyphs of the previous text
    // and a zero-sized box at the origin.
    blob = nullptr;
    bounds = SkRect::MakeLTRB (origin.fX, origin.fY, origin.fX, origin.fY);
    if (bidi == nullptr || language == nullptr || script == nullptr || fonts == nullptr)
        return; // left unshaped: an empty blob

    std::vector<SkShaper::Feature> features;
    // The last two numbers of a feature are a byte range: the digit features cover the first 100
    // bytes of the text, kerning the first 1000.
    if (style.font == XQVNumbersNarrow)
        features.push_back ({ SkSetFourByteTag ('s', 's', '0', '1'), 1, 0, 100 });
    else
    {
        features.push_back ({ SkSetFourByteTag ('t', 'n', 'u', 'm'), 1, 0, 100 });
        features.push_back ({ SkSetFourByteTag ('k', 'e', 'r', 'n'), 1, 0, 1000 });
    }
    // 5000 is the line width at which the shaper would wrap. The measurement below expects a
    // single line, because the handler starts its pen again at each line.
    SkShaper::Make()->shape (utf8, len, *fonts, *bidi, *script, *language, features.data(), features.size(), 5000, &handler);
    blob = handler.builder.make();
    // Letters that hang below the baseline lie outside this box: with a baseline at 100 and a cap
    // height of 17 it runs from 83 to 100.
    bounds = SkRect::MakeLTRB (origin.fX, origin.fY - handler.capHeight, origin.fX + handler.pen.fX, origin.fY);
}

SkPoint XQVShapedText::alignedOrigin (SkRect area, int verticalMode) const
{
    const SkRect& b = bounds;
    float x;
    if (style.justification == 0)
        x = area.fLeft - b.fLeft;
    else if (style.justification == 2)
        x = (area.fRight - area.fLeft) + (area.fLeft - b.fLeft) - (b.fRight - b.fLeft);
    else
        x = (area.fRight - area.fLeft) / 2 + (area.fLeft - b.fLeft) - (b.fRight - b.fLeft) / 2;
    float y;
    if (verticalMode == 0)
        y = area.fTop - b.fTop;
    else if (verticalMode == 2)
        y = area.fBottom - b.fBottom;
    else
        y = (area.fBottom - area.fTop) / 2 + (area.fTop - b.fTop) - (b.fBottom - b.fTop) / 2;
    return { x, y };
}

SkRect XQVShapedText::draw (SkCanvas* canvas, SkPoint offset, SkRect area) const
{
    const SkRect& b = bounds;
    float dx = offset.fX, dy = offset.fY;
    if (area.fRight > area.fLeft && area.fBottom > area.fTop)
    {
        // Across, the style's justification decides; down, the text is centred whatever the
        // justification.
        dx += alignedOrigin (area, 1).fX;
        dy += (area.fBottom - area.fTop) / 2 + (area.fTop - b.fTop) - (b.fBottom - b.fTop) / 2;
    }
    // Without a canvas or a blob nothing is drawn, but the moved bounds are still returned, so a
    // null canvas can be used for measuring.
    if (canvas != nullptr && blob != nullptr)
    {
        if (style.strokeWidth > 0)
        {
            SkPaint outline;
            outline.setAntiAlias (true);
            outline.setColor (style.strokeColour);
            outline.setStyle (SkPaint::kStroke_Style);
            outline.setStrokeWidth ((SkScalar) style.strokeWidth);
            canvas->drawTextBlob (blob, dx + b.fLeft, dy + b.fBottom, outline);
        }
        SkPaint fill;
        fill.setAntiAlias (true);
        fill.setColor (style.colour);
        fill.setStyle (SkPaint::kFill_Style);
        // Glyph positions in the blob start at zero, so the left edge and the baseline of the
        // bounds are added here. Filling after the outline covers the inner half of the stroke.
        canvas->drawTextBlob (blob, dx + b.fLeft, dy + b.fBottom, fill);
    }
    return SkRect::MakeLTRB (dx + b.fLeft, dy + b.fTop, dx + b.fRight, dy + b.fBottom);
}

SkPath XQVShapedText::toPath (SkPoint origin) const
{
    SkPath result;
    if (blob == nullptr)
        return result;
    // Each run brings its own font, which may be a fallback, so outlines are asked from that font
    // and not from the style's.
    blob->forEachRun ([&] (const SkFont& runFont, const SkGlyphID* glyphs, const SkPoint* positions, int count)
    {
        SkPath runPath;
        for (int i = 0; i < count; ++i)
        {
            SkPath glyph;
            if (! runFont.getPath (glyphs[i], &glyph) || glyph.isEmpty())
                continue; // still consumes its position
            runPath.addPath (glyph, origin.fX + positions[i].fX, origin.fY + positions[i].fY);
        }
        result.addPath (runPath);
    });
    return result;
}
}

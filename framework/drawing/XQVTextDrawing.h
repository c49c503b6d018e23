#pragma once

#include "framework/drawing/XQVTextStyle.h"

#include "platform/skia/SkRect.h"

#include <cstdint>

class SkCanvas;

namespace juce
{
/** Shapes the text once in the style and draws it in the area: horizontally by
    the style's justification, vertically by verticalMode (0 top, 1 middle, 2
    bottom). Returns the drawn bounds. */
SkRect drawText (SkCanvas* canvas, SkRect area, const char* text, const XQVTextStyle& style, int verticalMode);

/** Icon glyphs of XQVSymbols at a size and colour, unshaped, centred in the
    area; returns their box relative to the baseline start (0, -cap, width, 0). */
SkRect drawSymbol (SkCanvas* canvas, SkRect area, const char* glyphs, float size, uint32_t colour);

/** Icon glyphs of XQVSymbols filled as a path centred in the area and scaled
    about its centre; returns the shaped bounds (unmoved, unscaled). */
SkRect symbolPath (SkCanvas* canvas, SkRect area, const char* glyphs, float size, uint32_t colour, float scale);
}

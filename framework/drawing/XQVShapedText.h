#pragma once

#include "framework/drawing/XQVTextStyle.h"

#include "platform/skia/SkPath.h"
#include "platform/skia/SkRect.h"
#include "platform/skia/SkTextBlob.h"

#include <string>

class SkCanvas;

namespace juce
{
/** One string shaped in one style into a text blob; shape once, draw often.
    bounds runs from the cap height above the baseline to the baseline, across
    the total advance. One thread at a time. */
class XQVShapedText
{
public:
    XQVShapedText() = default;
    XQVShapedText (XQVShapedText&&) noexcept = default;
    XQVShapedText& operator= (XQVShapedText&&) noexcept = default;

    /** Shapes the text (up to its first NUL byte) with its origin on the baseline. */
    void setText (std::string text, XQVTextStyle style, SkPoint origin);

    /** The offset that places the bounds in the area: x by the justification,
        y by verticalMode (0 top, 2 bottom, otherwise centred). */
    SkPoint alignedOrigin (SkRect area, int verticalMode) const;

    /** Draws (outline first when the style has one, then the fill) moved by
        offset, and centred in area unless area is empty; returns the drawn bounds. */
    SkRect draw (SkCanvas* canvas, SkPoint offset, SkRect area) const;

    /** The outlines of every glyph, placed as drawn from origin. */
    SkPath toPath (SkPoint origin) const;

    std::string text;
    XQVTextStyle style { 0, 24, 0xff111111, 1, 0xff111111, 0 };
    SkFont font { style.skFont };
    sk_sp<SkTextBlob> blob;
    SkRect bounds = SkRect::MakeEmpty();
};
}

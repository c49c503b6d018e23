#pragma once

#include "framework/drawing/XQVShapedText.h"

#include "platform/skia/SkMatrix.h"

#include <string>
#include <vector>

class SkCanvas;

namespace juce
{
/** A line of runs in different styles, placed and scaled as a whole. Its owner
    sets visible, opacity and placement (1 left, 2 right, otherwise centred). */
class XQVStyledText
{
public:
    struct Area
    {
        float x = 0, y = 0, width = 0, height = 0;
    };

    /** Adds a run right after the previous ones. */
    void append (std::string text, const XQVTextStyle& style);
    void clear();

    /** Union of the runs' bounds (x, y, width, height). */
    Area bounds() const;
    /** The bounds joined with the glyphs' outlines: what the line covers when drawn,
        descenders and overhangs included. Builds the outlines; not for every frame. */
    Area extent() const;
    /** Scale by s, then translate to place the line in the area by the placement. */
    SkMatrix placementIn (Area area, float scale) const;
    void draw (SkCanvas* canvas, Area area, float scale) const;

    bool visible = false;
    float opacity = 1.0f;
    float penX = 0;
    int placement = 0;
    std::vector<XQVShapedText> runs;
};
}

#pragma once

#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPath.h"
#include "platform/skia/SkPathEffect.h"
#include "platform/skia/SkShader.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

class SkCanvas;

namespace juce
{
/** One drawable element of the product artwork: a path with its fill (flat colour
    or linear gradient), optional roughening and blur, stroke and shadow, as read
    from the drawing description for one theme. A plain value; the effects inside
    are shared by reference. */
struct XQDrawingElement
{
    struct Graphics
    {
        SkPath path;
        sk_sp<SkShader> fillShader;
        sk_sp<SkPathEffect> pathEffect;
        sk_sp<SkMaskFilter> maskFilter;
    };

    struct Stroke
    {
        bool present = false;
        uint32_t colour = 0;
        float width = 0.0f;
    };

    struct Shadow
    {
        bool present = false;
        uint32_t colour = 0x90000000;
        int radius = 4;
        int offsetX = 0, offsetY = 0;
        int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
    };

    /** The element's box; the path is already placed in it. */
    Rectangle<float> bounds;
    Graphics graphics;
    /** ARGB, 0 for no flat fill. */
    uint32_t fillColour = 0;
    Stroke stroke;
    Shadow shadow;

    /** Draws on the canvas in its current transform; any thread that owns the canvas. */
    void draw (SkCanvas* canvas) const;
};
}

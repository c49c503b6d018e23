#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

class SkCanvas;

namespace juce
{
/** Physical pixels per unit of the graphics context being painted. */
float physicalScaleOf (Graphics& g);

/** Draws draw's canvas output at area in g, through a transparent image made at
    the context's physical resolution: (int)ceil((int)ceil(size) × scale) pixels a
    side. Nothing is cached; for small, short-lived pieces (menu items, tooltips).
    The function object is destroyed before returning; an empty one throws
    std::bad_function_call. */
void makeCanvasImage (Graphics& g, Rectangle<float> area, std::function<void (SkCanvas*)> draw);

/** Size in pixels of the image makeCanvasImage makes for an area at a scale. */
Rectangle<int> canvasImageSize (Rectangle<float> area, float scale) noexcept;
}

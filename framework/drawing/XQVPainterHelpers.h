#pragma once

#include "framework/core/XQVAnimatedValue.h"
#include "platform/skia/SkPath.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace juce
{
/** A strip cut off one side of a rectangle, and what is left. */
struct XQVRectSplit
{
    Rectangle<float> strip, rest;
};

/** side: 0 top, 1 right, 2 bottom, 3 left; any other side gives two empty
    rectangles. Not clamped: an amount past the side leaves a negative size. */
XQVRectSplit splitRect (Rectangle<float> rect, float amount, int side) noexcept;

/** The current level of values[index]; throws std::out_of_range past the end. */
float hoverItemScale (const std::vector<XQVAnimatedValue>& values, unsigned index);

/** The JUCE path as a canvas path, one contour per sub-path, with the canvas's
    default non-zero fill whatever the JUCE path's winding flag. */
SkPath makeShapePath (const Path& path);
}

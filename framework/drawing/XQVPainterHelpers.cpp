/*
 * Holds independent helpers that keep no state: cutting a strip off a rectangle, reading an
 * animated level with a bounds check, and turning a JUCE path into a Skia path.
 */
#include "framework/drawing/XQVPainterHelpers.h"

#include <stdexcept>

namespace juce
{
// The first result is the strip of thickness a, the second the remainder; an unknown side gives an
// empty pair. For (0, 0, 100, 40) with a = 10, side 1 yields (90, 0, 10, 40) and (0, 0, 90, 40).
XQVRectSplit splitRect (Rectangle<float> r, float a, int side) noexcept
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    switch (side)
    {
        case 0: return { { x, y, w, a }, { x, y + a, w, h - a } };
        case 1: return { { x + w - a, y, a, h }, { x, y, w - a, h } };
        case 2: return { { x, y + h - a, w, a }, { x, y, w, h - a } };
        case 3: return { { x, y, a, h }, { x + a, y, w - a, h } };
        default: return {};
    }
}

float hoverItemScale (const std::vector<XQVAnimatedValue>& values, unsigned index)
{
    if (index >= values.size())
        throw std::out_of_range ("invalid vector subscript");
    return values[index].level.load();
}

SkPath makeShapePath (const Path& path)
{
    SkPath result, current;
    Path::Iterator it (path);
    while (it.next())
    {
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath:
                // A new subpath first saves the one gathered so far.
                if (! current.isEmpty())
                    result.addPath (current, SkMatrix::I());
                current.reset();
                current.moveTo (it.x1, it.y1);
                break;
            case Path::Iterator::lineTo: current.lineTo (it.x1, it.y1); break;
            case Path::Iterator::quadraticTo: current.quadTo (it.x1, it.y1, it.x2, it.y2); break;
            case Path::Iterator::cubicTo: current.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3); break;
            case Path::Iterator::closePath: current.close(); break;
        }
    }
    // No further start follows the last subpath, so it is appended here.
    if (! current.isEmpty())
        result.addPath (current, SkMatrix::I());
    return result;
}
}

/*
 * Flattens each contour to a polyline when the path is set, keeps just its length and closed flag,
 * and then steps through those records with a single index.
 */
#include "platform/skia/SkPathMeasure.h"

#include "platform/skia/SkJuceBridge.h"

#include <algorithm>

SkPathMeasure::SkPathMeasure (const SkPath& path, bool forceClosed, SkScalar resScale)
    : resolution (resScale > 0 ? resScale : 1)
{
    setPath (&path, forceClosed);
}

void SkPathMeasure::setPath (const SkPath* path, bool forceClosed)
{
    contours.clear();
    index = 0;
    if (path == nullptr)
        return;

    // A resolution of 2 halves the tolerance to 0.025.
    for (auto& polyline : skjuce::flatten (*path, 0.05f / resolution))
    {
        Contour c;
        c.closed = polyline.closed || forceClosed;
        auto& pts = polyline.points;
        for (size_t i = 1; i < pts.size(); ++i)
            c.length += SkPoint::Distance (pts[i - 1], pts[i]);
        // Without this side, a square of side 10 given as four points would measure 30, not 40.
        if (c.closed && pts.size() > 1)
            c.length += SkPoint::Distance (pts.back(), pts.front());
        // Zero-length contours are skipped, as every contour walk of the library does.
        if (c.length > 0)
            contours.push_back (c);
    }
}

SkScalar SkPathMeasure::getLength()
{
    return index < contours.size() ? contours[index].length : 0;
}

bool SkPathMeasure::isClosed()
{
    return index < contours.size() && contours[index].closed;
}

bool SkPathMeasure::nextContour()
{
    // Stops at size(), so further calls past the end keep returning false.
    if (index < contours.size())
        ++index;
    return index < contours.size();
}

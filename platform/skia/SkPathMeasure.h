#pragma once

#include "platform/skia/SkPath.h"

#include <vector>

/** Lengths of a path's contours, one contour at a time: getLength() is the length
    of the current contour (the first at construction), nextContour() moves on.
    Open contours are measured as they are unless forceClosed; a contour closed by
    its path counts its closing segment. resScale > 1 measures curves finer. */
class SkPathMeasure
{
public:
    SkPathMeasure() = default;
    SkPathMeasure (const SkPath& path, bool forceClosed, SkScalar resScale = 1);

    void setPath (const SkPath* path, bool forceClosed);

    /** 0 when there is no current contour. */
    SkScalar getLength();
    bool isClosed();
    /** True when there was another contour to move to. */
    bool nextContour();

private:
    struct Contour
    {
        SkScalar length = 0;
        bool closed = false;
    };

    std::vector<Contour> contours;
    size_t index = 0;
    SkScalar resolution = 1;
};

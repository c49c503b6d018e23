#pragma once

#include "platform/skia/SkTypes.h"

/** Vertical metrics of a font at its size, in pixels, y down (ascent is negative). */
struct SkFontMetrics
{
    enum FontMetricsFlags
    {
        kUnderlineThicknessIsValid_Flag = 1 << 0,
        kUnderlinePositionIsValid_Flag = 1 << 1
    };

    uint32_t fFlags = 0;
    SkScalar fTop = 0;
    SkScalar fAscent = 0;
    SkScalar fDescent = 0;
    SkScalar fBottom = 0;
    SkScalar fLeading = 0;
    SkScalar fAvgCharWidth = 0;
    SkScalar fMaxCharWidth = 0;
    SkScalar fXMin = 0;
    SkScalar fXMax = 0;
    SkScalar fXHeight = 0;
    SkScalar fCapHeight = 0;
    SkScalar fUnderlineThickness = 0;
    SkScalar fUnderlinePosition = 0;
};

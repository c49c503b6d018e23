#pragma once

#include "platform/skia/SkPathEffect.h"

/** Dashes: intervals alternate on and off lengths (an even count of at least 2, all
    ≥ 0, sum > 0); phase is the distance into the pattern at which each contour starts. */
class SkDashPathEffect
{
public:
    static sk_sp<SkPathEffect> Make (const SkScalar intervals[], int count, SkScalar phase);
};

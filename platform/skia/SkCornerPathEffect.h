#pragma once

#include "platform/skia/SkPathEffect.h"

/** Rounds the corners between straight segments with quadratic arcs of the given radius. */
class SkCornerPathEffect
{
public:
    /** Null for radius ≤ 0. */
    static sk_sp<SkPathEffect> Make (SkScalar radius);
};

#pragma once

#include "platform/skia/SkPathEffect.h"

/** Roughens outlines: cuts each contour into pieces of about segLength and moves every
    vertex by up to deviation across the path, from a generator seeded with seedAssist
    (the same path and seed give the same result). */
class SkDiscretePathEffect
{
public:
    static sk_sp<SkPathEffect> Make (SkScalar segLength, SkScalar deviation, uint32_t seedAssist = 0);
};

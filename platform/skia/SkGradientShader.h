#pragma once

#include "platform/skia/SkColor.h"
#include "platform/skia/SkShader.h"
#include "platform/skia/SkTileMode.h"

/** Linear and radial gradient shaders. Colours interpolate unpremultiplied between
    the stops; positions (0..1, ascending) default to even spacing. This layer renders
    kClamp (every other tile mode draws as kClamp). */
class SkGradientShader
{
public:
    enum Flags
    {
        kInterpolateColorsInPremul_Flag = 1 << 0
    };

    /** From pts[0] (colour 0) to pts[1] (last colour). Null for fewer than 2 colours. */
    static sk_sp<SkShader> MakeLinear (const SkPoint pts[2], const SkColor colors[], const SkScalar pos[], int count,
                                       SkTileMode mode, uint32_t flags = 0, const SkMatrix* localMatrix = nullptr);
    /** From the centre (colour 0) out to radius (last colour). Null for fewer than 2
        colours or a radius not above 0. */
    static sk_sp<SkShader> MakeRadial (const SkPoint& center, SkScalar radius, const SkColor colors[], const SkScalar pos[],
                                       int count, SkTileMode mode, uint32_t flags = 0, const SkMatrix* localMatrix = nullptr);
};

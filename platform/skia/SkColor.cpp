/*
 * Premultiplies 8-bit colours in integer arithmetic, cutting each channel to its low byte first.
 */
#include "platform/skia/SkColor.h"

namespace
{
    // Rounded a × c / 255.
    constexpr U8CPU mulDiv255 (U8CPU a, U8CPU c)
    {
        // For a = 128 and c = 255, prod is 32768 and the result 128.
        const U8CPU prod = a * c + 128;
        return (prod + (prod >> 8)) >> 8;
    }
}

SkPMColor SkPreMultiplyARGB (U8CPU a, U8CPU r, U8CPU g, U8CPU b)
{
    a &= 0xffu;
    return SkColorSetARGB (a, mulDiv255 (a, r & 0xffu), mulDiv255 (a, g & 0xffu), mulDiv255 (a, b & 0xffu));
}

SkPMColor SkPreMultiplyColor (SkColor c)
{
    return SkPreMultiplyARGB (SkColorGetA (c), SkColorGetR (c), SkColorGetG (c), SkColorGetB (c));
}

#pragma once

/** Porter-Duff and separable blend modes; the layer implements the Porter-Duff
    set plus kPlus, kModulate and kScreen. */
enum class SkBlendMode
{
    kClear,
    kSrc,
    kDst,
    kSrcOver,
    kDstOver,
    kSrcIn,
    kDstIn,
    kSrcOut,
    kDstOut,
    kSrcATop,
    kDstATop,
    kXor,
    kPlus,
    kModulate,
    kScreen
};

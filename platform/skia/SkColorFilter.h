#pragma once

#include "platform/skia/SkColor.h"
#include "platform/skia/SkRefCnt.h"

/** Maps each source colour (unpremultiplied) to another before blending. */
class SkColorFilter : public SkRefCnt
{
public:
    /** A filter that runs inner first, then this one. */
    sk_sp<SkColorFilter> makeComposed (sk_sp<SkColorFilter> inner) const;

    SkColor filterColor (SkColor c) const;
    SkColor4f filterColor4f (const SkColor4f& c) const;

    /** Filters n unpremultiplied RGBA float quadruples in place. */
    virtual void filterSpan (float* rgba, int n) const = 0;
};

/** Factories of colour filters. */
struct SkColorFilters
{
    /** 4 × 5 row-major matrix on unpremultiplied RGBA in 0..1; the fifth column
        is a constant added in the same units. Results are clamped to 0..1. */
    static sk_sp<SkColorFilter> Matrix (const float rowMajor[20]);
    /** outer(inner(c)). */
    static sk_sp<SkColorFilter> Compose (sk_sp<SkColorFilter> outer, sk_sp<SkColorFilter> inner);
};

/** Per-channel 256-entry lookup tables on unpremultiplied bytes. */
struct SkTableColorFilter
{
    /** The same table for alpha, red, green and blue. */
    static sk_sp<SkColorFilter> Make (const uint8_t table[256]);
    /** A table per channel; a null table leaves that channel unchanged. */
    static sk_sp<SkColorFilter> MakeARGB (const uint8_t tableA[256], const uint8_t tableR[256],
                                          const uint8_t tableG[256], const uint8_t tableB[256]);
};

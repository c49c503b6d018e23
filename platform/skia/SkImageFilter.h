#pragma once

#include "platform/skia/SkColor.h"
#include "platform/skia/SkMatrix.h"
#include "platform/skia/SkRefCnt.h"
#include "platform/skia/SkTileMode.h"

#include <optional>

/** Filters the pixels of a layer (saveLayer, or a draw made through one). */
class SkImageFilter : public SkRefCnt
{
public:
    /** How far (device pixels) the filter can move content outward, for the given matrix. */
    virtual SkIRect outsetFor (const SkMatrix& ctm) const = 0;

    /** Filters premultiplied BGRA pixels in place. width × height pixels, rowBytes
        apart; content is the device rectangle the unfiltered content covers,
        relative to the pixel block (clamped edges extend from it). */
    virtual void filterPixels (uint8_t* pixels, int width, int height, size_t rowBytes,
                               const SkIRect& content, const SkMatrix& ctm) const = 0;
};

/** Factories of image filters. */
struct SkImageFilters
{
    /** Optional crop rectangle, in local coordinates; ignored by this layer's filters
        except that it is kept. */
    struct CropRect
    {
        CropRect() = default;
        CropRect (std::nullptr_t) {}
        CropRect (const SkRect& r) : rect (r) {}
        CropRect (const SkRect* r) { if (r != nullptr) rect = *r; }
        std::optional<SkRect> rect;
    };

    /** Gaussian blur; sigmas in local units, scaled by the canvas matrix. Null input
        means the layer itself. */
    static sk_sp<SkImageFilter> Blur (SkScalar sigmaX, SkScalar sigmaY, SkTileMode tileMode,
                                      sk_sp<SkImageFilter> input, const CropRect& cropRect = {});
    static sk_sp<SkImageFilter> Blur (SkScalar sigmaX, SkScalar sigmaY, sk_sp<SkImageFilter> input,
                                      const CropRect& cropRect = {})
    {
        return Blur (sigmaX, sigmaY, SkTileMode::kDecal, std::move (input), cropRect);
    }
    /** The content over its blurred, offset, tinted shadow. */
    static sk_sp<SkImageFilter> DropShadow (SkScalar dx, SkScalar dy, SkScalar sigmaX, SkScalar sigmaY,
                                            SkColor color, sk_sp<SkImageFilter> input, const CropRect& cropRect = {});
    /** Only the shadow. */
    static sk_sp<SkImageFilter> DropShadowOnly (SkScalar dx, SkScalar dy, SkScalar sigmaX, SkScalar sigmaY,
                                                SkColor color, sk_sp<SkImageFilter> input, const CropRect& cropRect = {});
};

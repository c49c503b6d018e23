#pragma once

#include "platform/skia/SkBlendMode.h"
#include "platform/skia/SkColor.h"
#include "platform/skia/SkImage.h"
#include "platform/skia/SkImageInfo.h"
#include "platform/skia/SkMatrix.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkPath.h"
#include "platform/skia/SkRRect.h"
#include "platform/skia/SkRect.h"
#include "platform/skia/SkSamplingOptions.h"

#include <memory>

class GrRecordingContext;
class SkFont;
class SkSurface;
class SkTextBlob;

namespace skdevice { class Device; }

/** Draws onto a surface: a stack of matrix and clip states (some of them layers),
    and the drawing calls. Raster surfaces render through JUCE's software renderer,
    GPU surfaces through JUCE's OpenGL renderer; both give the same pixels within
    anti-aliasing rounding. A canvas belongs to its surface and is used on one thread
    at a time (for a GPU surface, the thread with its GL context current). */
class SkCanvas
{
public:
    enum PointMode
    {
        kPoints_PointMode,
        kLines_PointMode,
        kPolygon_PointMode
    };

    enum SrcRectConstraint
    {
        kStrict_SrcRectConstraint,
        kFast_SrcRectConstraint
    };

    struct SaveLayerRec
    {
        SaveLayerRec() = default;
        SaveLayerRec (const SkRect* bounds, const SkPaint* paint) : fBounds (bounds), fPaint (paint) {}
        const SkRect* fBounds = nullptr;
        const SkPaint* fPaint = nullptr;
    };

    explicit SkCanvas (skdevice::Device& device, SkSurface* owner = nullptr);
    ~SkCanvas();

    SkCanvas (const SkCanvas&) = delete;
    SkCanvas& operator= (const SkCanvas&) = delete;

    SkImageInfo imageInfo() const;
    SkISize getBaseLayerSize() const;
    SkSurface* getSurface() const { return surface; }
    /** Non-null for a canvas on a GPU surface. */
    GrRecordingContext* recordingContext() const;
    /** Copies base-layer pixels (after finishing pending GPU work) into dst. */
    bool readPixels (const SkImageInfo& dstInfo, void* dstPixels, size_t dstRowBytes, int srcX, int srcY);
    /** Finishes pending GPU drawing; a raster canvas has none. */
    void flush();

    //==============================================================================
    /** Pushes the matrix and clip; returns the save count before the call. */
    int save();
    /** Like save, but later drawing goes to an offscreen layer composited at restore
        with the paint's alpha, colour filter, image filter and blend mode. */
    int saveLayer (const SkRect* bounds, const SkPaint* paint);
    int saveLayer (const SkRect& bounds, const SkPaint* paint) { return saveLayer (&bounds, paint); }
    int saveLayer (const SaveLayerRec& rec) { return saveLayer (rec.fBounds, rec.fPaint); }
    int saveLayerAlpha (const SkRect* bounds, U8CPU alpha);
    int saveLayerAlphaf (const SkRect* bounds, float alpha);
    /** Pops one state; does nothing when only the initial state is left. */
    void restore();
    /** 1 for the initial state. */
    int getSaveCount() const;
    /** Restores until the save count is saveCount (at least 1). */
    void restoreToCount (int saveCount);

    //==============================================================================
    void translate (SkScalar dx, SkScalar dy);
    void scale (SkScalar sx, SkScalar sy);
    void rotate (SkScalar degrees);
    void rotate (SkScalar degrees, SkScalar px, SkScalar py);
    void skew (SkScalar sx, SkScalar sy);
    void concat (const SkMatrix& matrix);
    void concat (const SkM44& matrix) { concat (matrix.asM33()); }
    void setMatrix (const SkMatrix& matrix);
    void setMatrix (const SkM44& matrix) { setMatrix (matrix.asM33()); }
    void resetMatrix();
    SkMatrix getTotalMatrix() const;
    SkM44 getLocalToDevice() const { return SkM44 (getTotalMatrix()); }
    SkMatrix getLocalToDeviceAs3x3() const { return getTotalMatrix(); }

    //==============================================================================
    void clipRect (const SkRect& rect, SkClipOp op, bool doAntiAlias);
    void clipRect (const SkRect& rect, SkClipOp op) { clipRect (rect, op, false); }
    void clipRect (const SkRect& rect, bool doAntiAlias = false) { clipRect (rect, SkClipOp::kIntersect, doAntiAlias); }
    /** The same as clipRect. */
    void ruveRect (const SkRect& rect, SkClipOp op, bool doAntiAlias) { clipRect (rect, op, doAntiAlias); }
    void ruveRect (const SkRect& rect, bool doAntiAlias = false) { clipRect (rect, SkClipOp::kIntersect, doAntiAlias); }
    void clipRRect (const SkRRect& rrect, SkClipOp op, bool doAntiAlias);
    void clipRRect (const SkRRect& rrect, bool doAntiAlias = false) { clipRRect (rrect, SkClipOp::kIntersect, doAntiAlias); }
    void clipPath (const SkPath& path, SkClipOp op, bool doAntiAlias);
    void clipPath (const SkPath& path, bool doAntiAlias = false) { clipPath (path, SkClipOp::kIntersect, doAntiAlias); }
    /** Device pixels that may still be drawn (empty when the clip is empty). */
    SkIRect getDeviceClipBounds() const;
    SkRect getLocalClipBounds() const;
    bool isClipEmpty() const;
    bool isClipRect() const;

    //==============================================================================
    /** Fills the clip with colour; kSrc replaces the pixels, kClear clears them. */
    void drawColor (SkColor color, SkBlendMode mode = SkBlendMode::kSrcOver);
    void drawColor (const SkColor4f& color, SkBlendMode mode = SkBlendMode::kSrcOver);
    /** drawColor with kSrc. */
    void clear (SkColor color) { drawColor (color, SkBlendMode::kSrc); }
    void clear (const SkColor4f& color) { drawColor (color, SkBlendMode::kSrc); }
    void drawPaint (const SkPaint& paint);
    void drawRect (const SkRect& rect, const SkPaint& paint);
    void drawIRect (const SkIRect& rect, const SkPaint& paint) { drawRect (SkRect::Make (rect), paint); }
    void drawRRect (const SkRRect& rrect, const SkPaint& paint);
    void drawRoundRect (const SkRect& rect, SkScalar rx, SkScalar ry, const SkPaint& paint);
    void drawOval (const SkRect& oval, const SkPaint& paint);
    void drawCircle (SkScalar cx, SkScalar cy, SkScalar radius, const SkPaint& paint);
    void drawCircle (SkPoint center, SkScalar radius, const SkPaint& paint) { drawCircle (center.fX, center.fY, radius, paint); }
    /** An arc of the oval from startAngle over sweepAngle (degrees, clockwise); with
        useCenter a wedge through the centre. A sweep of 360° or more draws the oval. */
    void drawArc (const SkRect& oval, SkScalar startAngle, SkScalar sweepAngle, bool useCenter, const SkPaint& paint);
    void drawPath (const SkPath& path, const SkPaint& paint);
    void drawLine (SkScalar x0, SkScalar y0, SkScalar x1, SkScalar y1, const SkPaint& paint);
    void drawLine (SkPoint p0, SkPoint p1, const SkPaint& paint) { drawLine (p0.fX, p0.fY, p1.fX, p1.fY, paint); }
    void drawPoint (SkScalar x, SkScalar y, const SkPaint& paint);
    void drawPoint (SkPoint p, const SkPaint& paint) { drawPoint (p.fX, p.fY, paint); }
    /** Points as dots (squares, or discs with round caps) of the stroke width, pairs as
        lines, or one polyline; always stroked. */
    void drawPoints (PointMode mode, size_t count, const SkPoint pts[], const SkPaint& paint);

    void drawImage (const SkImage* image, SkScalar left, SkScalar top, const SkSamplingOptions& sampling = {}, const SkPaint* paint = nullptr);
    void drawImage (const sk_sp<SkImage>& image, SkScalar left, SkScalar top, const SkSamplingOptions& sampling = {}, const SkPaint* paint = nullptr)
    {
        drawImage (image.get(), left, top, sampling, paint);
    }
    void drawImageRect (const SkImage* image, const SkRect& src, const SkRect& dst, const SkSamplingOptions& sampling,
                        const SkPaint* paint, SrcRectConstraint constraint);
    void drawImageRect (const sk_sp<SkImage>& image, const SkRect& src, const SkRect& dst, const SkSamplingOptions& sampling,
                        const SkPaint* paint, SrcRectConstraint constraint)
    {
        drawImageRect (image.get(), src, dst, sampling, paint, constraint);
    }
    void drawImageRect (const SkImage* image, const SkRect& dst, const SkSamplingOptions& sampling, const SkPaint* paint = nullptr);
    void drawImageRect (const sk_sp<SkImage>& image, const SkRect& dst, const SkSamplingOptions& sampling, const SkPaint* paint = nullptr)
    {
        drawImageRect (image.get(), dst, sampling, paint);
    }

    /** Glyph outlines of the blob at (x, y), filled (or stroked) with paint. */
    void drawTextBlob (const SkTextBlob* blob, SkScalar x, SkScalar y, const SkPaint& paint);
    void drawTextBlob (const sk_sp<SkTextBlob>& blob, SkScalar x, SkScalar y, const SkPaint& paint)
    {
        drawTextBlob (blob.get(), x, y, paint);
    }
    /** Unshaped text with the font's glyphs and advances, baseline origin at (x, y). */
    void drawSimpleText (const void* text, size_t byteLength, SkTextEncoding encoding, SkScalar x, SkScalar y,
                         const SkFont& font, const SkPaint& paint);
    void drawString (const char* text, SkScalar x, SkScalar y, const SkFont& font, const SkPaint& paint);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    SkSurface* surface = nullptr;
};

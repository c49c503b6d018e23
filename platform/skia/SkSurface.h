#pragma once

#include "platform/skia/GrTypes.h"
#include "platform/skia/SkImage.h"
#include "platform/skia/SkImageInfo.h"
#include "platform/skia/SkRefCnt.h"
#include "platform/skia/SkSamplingOptions.h"
#include "platform/skia/SkSurfaceProps.h"

#include <memory>

class GrBackendTexture;
class GrRecordingContext;
class SkCanvas;
class SkPaint;

namespace skdevice { class Device; }

/** Pixels a canvas draws into: raster memory (premultiplied RGBA or BGRA 8888) or a
    GL render target on a GrDirectContext. */
class SkSurface : public SkRefCnt
{
public:
    /** Draws into the caller's pixels (which must outlive the surface). Null for an
        unsupported layout, an empty size or rows shorter than width × 4. */
    static sk_sp<SkSurface> MakeRasterDirect (const SkImageInfo& info, void* pixels, size_t rowBytes,
                                              const SkSurfaceProps* props = nullptr);
    /** Owns zeroed pixels. */
    static sk_sp<SkSurface> MakeRaster (const SkImageInfo& info, size_t rowBytes = 0, const SkSurfaceProps* props = nullptr);
    static sk_sp<SkSurface> MakeRasterN32Premul (int width, int height, const SkSurfaceProps* props = nullptr)
    {
        return MakeRaster (SkImageInfo::MakeN32Premul (width, height), 0, props);
    }

    /** A new GL render target (texture and framebuffer) on context; sampleCount above 1
        asks for a multisampled buffer resolved on flush. Null when the context is null,
        the size is empty or the buffers cannot be made (for example too many samples):
        callers retry with 0 samples. */
    static sk_sp<SkSurface> MakeRenderTarget (GrRecordingContext* context, SkBudgeted budgeted, const SkImageInfo& info,
                                              int sampleCount, GrSurfaceOrigin origin, const SkSurfaceProps* props,
                                              bool shouldCreateWithMips = false);
    static sk_sp<SkSurface> MakeRenderTarget (GrRecordingContext* context, SkBudgeted budgeted, const SkImageInfo& info)
    {
        return MakeRenderTarget (context, budgeted, info, 0, kBottomLeft_GrSurfaceOrigin, nullptr);
    }
    /** Draws into an existing GL texture (not owned). kTopLeft_GrSurfaceOrigin stores the
        top row first, as an uploaded raster image. */
    static sk_sp<SkSurface> MakeFromBackendTexture (GrRecordingContext* context, const GrBackendTexture& texture,
                                                    GrSurfaceOrigin origin, int sampleCount, SkColorType colorType,
                                                    sk_sp<SkColorSpace> colorSpace, const SkSurfaceProps* props);

    ~SkSurface() override;

    int width() const;
    int height() const;
    SkImageInfo imageInfo() const;
    SkCanvas* getCanvas();
    GrRecordingContext* recordingContext() const;
    /** Samples per pixel of the buffer drawn into (1 for raster surfaces). */
    int sampleCount() const;

    /** A copy of the current pixels. */
    sk_sp<SkImage> makeImageSnapshot();
    /** Draws the current pixels into canvas at (x, y). */
    void draw (SkCanvas* canvas, SkScalar x, SkScalar y, const SkSamplingOptions& sampling, const SkPaint* paint);
    void draw (SkCanvas* canvas, SkScalar x, SkScalar y, const SkPaint* paint = nullptr) { draw (canvas, x, y, {}, paint); }
    bool readPixels (const SkImageInfo& dstInfo, void* dstPixels, size_t dstRowBytes, int srcX, int srcY);
    /** Completes pending GPU drawing (the texture then holds it). */
    void flushAndSubmit();

    /** For the layer's own use: the device behind the canvas. */
    skdevice::Device& device() const { return *dev; }

private:
    explicit SkSurface (std::unique_ptr<skdevice::Device> device);
    friend struct SkSurfaceFactory;

    std::unique_ptr<skdevice::Device> dev;
    std::unique_ptr<SkCanvas> canvas;
};

/** Made by the device sources of the layer. */
struct SkSurfaceFactory
{
    static sk_sp<SkSurface> make (std::unique_ptr<skdevice::Device> device);
};

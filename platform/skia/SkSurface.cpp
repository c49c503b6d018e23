/*
 * Creates surfaces over a drawing device and forwards size, format, image and flush requests to
 * it. The raster factories check the layout, build a device and pass it to SkSurfaceFactory::make.
 * The surface then owns both the device and a canvas that refers to it, and pixel reads go through
 * that canvas.
 */
#include "platform/skia/SkSurface.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkDevice.h"

namespace
{
    // Just two colour types pass, which is why the factories can describe the format to the device
    // with a single RGBA-or-not flag.
    bool isRasterLayout (const SkImageInfo& info)
    {
        return (info.colorType() == kRGBA_8888_SkColorType || info.colorType() == kBGRA_8888_SkColorType)
               && info.alphaType() == kPremul_SkAlphaType && ! info.isEmpty();
    }
}

// Null passes through, so a caller can hand over the result of a failed device creation without
// testing it first.
sk_sp<SkSurface> SkSurfaceFactory::make (std::unique_ptr<skdevice::Device> device)
{
    if (device == nullptr)
        return nullptr;
    return sk_sp<SkSurface> (new SkSurface (std::move (device)));
}

SkSurface::SkSurface (std::unique_ptr<skdevice::Device> device) : dev (std::move (device))
{
    canvas = std::make_unique<SkCanvas> (*dev, this);
}

SkSurface::~SkSurface()
{
    // The canvas was given the device by reference, so it must go while the device still exists.
    canvas.reset();
    dev.reset();
}

sk_sp<SkSurface> SkSurface::MakeRasterDirect (const SkImageInfo& info, void* pixels, size_t rowBytes, const SkSurfaceProps*)
{
    // Rows may be padded but not short: at a width of 100, 400 bytes is the least accepted.
    if (! isRasterLayout (info) || pixels == nullptr || rowBytes < info.minRowBytes())
        return nullptr;
    return SkSurfaceFactory::make (std::make_unique<skdevice::RasterDevice> (info.width(), info.height(), pixels, rowBytes,
                                                                             info.colorType() == kRGBA_8888_SkColorType));
}

// The row size and properties are ignored; only the dimensions and channel order reach the device.
sk_sp<SkSurface> SkSurface::MakeRaster (const SkImageInfo& info, size_t, const SkSurfaceProps*)
{
    if (! isRasterLayout (info))
        return nullptr;
    return SkSurfaceFactory::make (std::make_unique<skdevice::RasterDevice> (info.width(), info.height(),
                                                                             info.colorType() == kRGBA_8888_SkColorType));
}

int SkSurface::width() const { return dev->width; }
int SkSurface::height() const { return dev->height; }
SkImageInfo SkSurface::imageInfo() const { return SkImageInfo::Make (dev->width, dev->height, dev->colorType(), kPremul_SkAlphaType); }
SkCanvas* SkSurface::getCanvas() { return canvas.get(); }
GrRecordingContext* SkSurface::recordingContext() const { return dev->recordingContext(); }
int SkSurface::sampleCount() const { return dev->sampleCount(); }
void SkSurface::flushAndSubmit() { dev->finish(); }

sk_sp<SkImage> SkSurface::makeImageSnapshot()
{
    return SkImage::MakeFromJuceImage (dev->snapshot());
}

void SkSurface::draw (SkCanvas* target, SkScalar x, SkScalar y, const SkSamplingOptions& sampling, const SkPaint* paint)
{
    if (target == nullptr)
        return;
    // Drawing into its own canvas needs a copy; elsewhere the pixels are read in place.
    auto image = target == canvas.get() ? makeImageSnapshot() : SkImage::MakeFromJuceImage (dev->imageForDrawing());
    target->drawImage (image, x, y, sampling, paint);
}

bool SkSurface::readPixels (const SkImageInfo& dstInfo, void* dstPixels, size_t dstRowBytes, int srcX, int srcY)
{
    return canvas->readPixels (dstInfo, dstPixels, dstRowBytes, srcX, srcY);
}

/*
 * Runs a drawing callback on a Skia canvas that writes straight into the pixels of a temporary
 * JUCE image, then paints that image into the graphics context. The context's physical scale sets
 * both the image size and the canvas scale, so the callback works in layout units.
 */
#include "framework/drawing/XQVCanvasImage.h"

#include "framework/core/ScaledImage.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <cmath>

namespace juce
{
float physicalScaleOf (Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

Rectangle<int> canvasImageSize (Rectangle<float> area, float scale) noexcept
{
    // Rounds up to whole units before scaling and again after it: 10.2 units at scale 1.5 become
    // 11, then 16.5, then 17 pixels.
    const auto side = [scale] (float units) { return (int) std::ceil ((float) (int) std::ceil (units) * scale); };
    return { 0, 0, side (area.getWidth()), side (area.getHeight()) };
}

void makeCanvasImage (Graphics& g, Rectangle<float> area, std::function<void (SkCanvas*)> draw)
{
    // Taken by value and dropped on every return path, drawn or not.
    const auto callable = std::move (draw);

    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const float s = physicalScaleOf (g);
    const auto size = canvasImageSize (area, s);
    if (size.isEmpty())
        return;

    Image image (Image::ARGB, size.getWidth(), size.getHeight(), true, NativeImageType());
    {
        // The inner scope ends the surface first and the pixel access after it, before the image
        // is announced as changed and drawn.
        Image::BitmapData data (image, Image::BitmapData::readWrite);
        // Native ARGB images are premultiplied B, G, R, A bytes in memory.
        const auto info = SkImageInfo::Make (image.getWidth(), image.getHeight(), kBGRA_8888_SkColorType, kPremul_SkAlphaType);
        auto surface = SkSurface::MakeRasterDirect (info, data.data, (size_t) data.lineStride);
        if (surface == nullptr || surface->getCanvas() == nullptr)
            return;

        auto* canvas = surface->getCanvas();
        canvas->scale (s, s);
        if (! callable)
            throw std::bad_function_call();
        callable (canvas);
    }

    image.getPixelData()->sendDataChangeMessage();
    g.setImageResamplingQuality (Graphics::lowResamplingQuality);
    ::ScaledImage { s, image }.drawAt (area.getPosition(), g);
}
}

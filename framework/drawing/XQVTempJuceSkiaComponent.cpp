/*
 * Paints canvas content through a cached image that JUCE then draws. A paint first rebuilds image
 * and surface if size or scale changed, then clears, lets the subclass draw, and hands the image
 * to the Graphics. The surface writes straight into the image's pixels, so the two are replaced
 * together.
 */
#include "framework/drawing/XQVTempJuceSkiaComponent.h"

#include "framework/core/ScaledImage.h"
#include "framework/drawing/XQVCanvasImage.h"
#include "platform/skia/SkCanvas.h"

#include <cmath>

namespace juce
{
void XQVTempJuceSkiaComponent::paint (Graphics& g)
{
    const Point<int> size { getWidth(), getHeight() };
    const float s = physicalScaleOf (g);

    if (size != lastSize || ! image.isValid() || s != scale)
    {
        lastSize = size;
        if (size.x == 0 || size.y == 0)
        {
            scale = 1.0f;
            surface.reset();
            image = {};
            return;
        }

        // The surface points into the old image's pixels, so it goes before that image is
        // replaced.
        surface.reset();
        // Rounded up so that a partly covered last pixel is kept: 101 units at 1.5 need 151.5, so
        // 152 pixels. The pixels start uncleared, as each paint clears them.
        image = Image (Image::ARGB, (int) std::ceil ((float) size.x * s), (int) std::ceil ((float) size.y * s), false, NativeImageType());
        scale = s;

        // The bitmap data only lends the pointer; the native image keeps its pixels
        // in place for its whole life, so the surface may keep drawing into them.
        const Image::BitmapData data (image, Image::BitmapData::readWrite);
        const auto info = SkImageInfo::Make (image.getWidth(), image.getHeight(), kBGRA_8888_SkColorType, kPremul_SkAlphaType);
        surface = SkSurface::MakeRasterDirect (info, data.data, (size_t) data.lineStride);
        if (surface == nullptr || surface->getCanvas() == nullptr)
            return;
        // Set outside the save in each paint, so it lasts as long as the surface.
        surface->getCanvas()->scale (s, s);
    }

    if (surface == nullptr || surface->getCanvas() == nullptr)
        return;

    auto* canvas = surface->getCanvas();
    const int saved = canvas->save();
    // kSrc overwrites; blending a transparent colour would leave the previous frame in place.
    canvas->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
    drawOnCanvas (canvas);
    // The canvas wrote behind JUCE's back, so anything caching this image must be told before it
    // is drawn.
    image.getPixelData()->sendDataChangeMessage();
    g.setImageResamplingQuality (Graphics::lowResamplingQuality);
    ::ScaledImage { scale, image }.drawAt (Point<float>(), g);
    canvas->restoreToCount (saved);
}

void XQVTempJuceSkiaComponent::mouseDown (const MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown (e);
}

void XQVTempJuceSkiaComponent::enablementChanged()
{
    auto* parent = getParentComponent();
    const bool enabled = isEnabled() && (parent == nullptr || parent->isEnabled());
    setInterceptsMouseClicks (enabled, enabled);
    // Emitted last, so listeners find the click interception already updated.
    enablementSignal.emit();
}
}

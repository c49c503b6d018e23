#include "framework/drawing/SkiaCanvasWithBackingTexture.h"

#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVTexture.h"
#include "platform/skia/GrBackendSurface.h"
#include "platform/skia/SkCanvas.h"

#include <chrono>
#include <cmath>

using namespace juce::gl;

SkiaCanvasWithBackingTexture::SkiaCanvasWithBackingTexture (bool gpu) : useGpu (gpu) {}

SkiaCanvasWithBackingTexture::~SkiaCanvasWithBackingTexture()
{
    grContext.reset();
    pixels = CVNArray<uint8_t>();
    if (texture != nullptr)
        texture->retired.exchange (true);
    texture.reset();
    surface.reset();
}

bool SkiaCanvasWithBackingTexture::isValid() const
{
    if (texture == nullptr || surface == nullptr || surface->getCanvas() == nullptr)
        return false;
    return useGpu ? grContext != nullptr : pixelBytes != 0;
}

void SkiaCanvasWithBackingTexture::release()
{
    surface.reset();
    if (texture != nullptr)
    {
        texture->release();
        texture->retired.exchange (true);
        texture.reset();
    }
    if (useGpu)
        grContext.reset();
    else
    {
        pixels = CVNArray<uint8_t>();
        pixelBytes = 0;
    }
}

void SkiaCanvasWithBackingTexture::rebuild (XQVGPUContext* gpuContext, const sk_sp<GrDirectContext>& gr, juce::Rectangle<float> rect)
{
    if (gpuContext == nullptr)
    {
        surface.reset();
        return;
    }

    release();
    if (useGpu)
        grContext = gr;

    const float s = gpuContext->drawScale();
    const float x = rect.getX() * s, y = rect.getY() * s, w = rect.getWidth() * s, h = rect.getHeight() * s;
    pixelX = std::floor (x);
    pixelY = std::floor (y);
    const float fx = x - pixelX, fy = y - pixelY;

    const int width = (int) std::ceil (x + w - pixelX), height = (int) std::ceil (y + h - pixelY);
    if (width <= 0 || height <= 0)
        return;

    texture = std::make_shared<XQVTexture> (width, height);
    texture->x = pixelX;
    texture->y = pixelY;
    gpuContext->track (texture);

    if (useGpu)
    {
        if (grContext == nullptr)
            return;
        const GrGLTextureInfo info { GL_TEXTURE_2D, texture->name, GL_RGBA8 };
        const GrBackendTexture backend (width, height, GrMipmapped::kNo, info);
        surface = SkSurface::MakeFromBackendTexture (grContext.get(), backend, kTopLeft_GrSurfaceOrigin, 1, kRGBA_8888_SkColorType,
                                                     nullptr, nullptr);
    }
    else
    {
        pixelBytes = (uint32_t) width * (uint32_t) height * 4u;
        pixels = CVNArray<uint8_t> (pixelBytes);
        const auto imageInfo = SkImageInfo::Make (width, height, kRGBA_8888_SkColorType, kPremul_SkAlphaType);
        surface = SkSurface::MakeRasterDirect (imageInfo, pixels.data(), (size_t) width * 4u);
    }

    if (isValid())
    {
        auto* c = surface->getCanvas();
        c->translate (fx, fy);
        c->scale (s, s);
    }
}

void SkiaCanvasWithBackingTexture::renderLayer (CVNSketch& layer, bool redrawAll)
{
    if (! isValid())
        return;

    if (layer.averageDrawMs >= throttleMs)
    {
        layer.averageDrawMs *= layer.drawTimeWeight;
        return;
    }

    auto* c = surface->getCanvas();
    // Restored also when the layer throws, so the next render starts from the base matrix.
    struct Restore
    {
        SkCanvas* canvas;
        int count;
        ~Restore() { canvas->restoreToCount (count); }
    };

    c->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
    const auto start = std::chrono::steady_clock::now();
    if (useGpu)
        grContext->resetContext (kAll_GrBackendState);
    const Restore restore { c, c->save() };
    layer.draw (c, redrawAll);
    c->flush();
    if (! useGpu)
        texture->upload (pixels.data(), pixelX, pixelY);
    const auto elapsed = (float) ((double) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count() * 1e-6);
    layer.averageDrawMs = (layer.averageDrawMs - elapsed) * layer.drawTimeWeight + elapsed;
    layer.needsFullRedraw = false;
    layer.dirty = false;
}

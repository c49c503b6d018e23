/*
 * Gives a layer a Skia surface of its own, which draws either straight into a GL texture or into a
 * pixel array in memory. A rebuild sets placement, storage and base matrix; renderLayer then draws
 * into the surface, uploads the pixels if there is a texture for them, and records what changed.
 * contentVersion and the damage area tell a compositor what to redo, and composeOnto copies the
 * surface to another canvas. Rendering and composing do nothing until a rebuild has left the
 * object valid.
 */
#include "framework/drawing/SkiaCanvasWithBackingTexture.h"

#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVTexture.h"
#include "platform/skia/GrBackendSurface.h"
#include "platform/skia/SkCanvas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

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

// Software-only surfaces need no texture. Beyond the surface, GPU mode needs its context and
// raster mode a non-empty pixel array.
bool SkiaCanvasWithBackingTexture::isValid() const
{
    if ((texture == nullptr && ! softwareOnly) || surface == nullptr || surface->getCanvas() == nullptr)
        return false;
    return useGpu ? grContext != nullptr : pixelBytes != 0;
}

void SkiaCanvasWithBackingTexture::release()
{
    // The surface goes first because it refers to the texture or pixel memory freed below without
    // owning it.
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

namespace
{
    /** The smallest rectangle holding every pixel in which a and b (width × height, 4 bytes
        a pixel, rows packed) differ; empty when they are alike. */
    juce::Rectangle<int> changedPixels (const uint8_t* a, const uint8_t* b, int width, int height)
    {
        const auto row = (size_t) width * 4u;
        // Equal rows are trimmed from top and bottom first, so columns are scanned only in the
        // rows between. If only pixel (2, 5) differs, top is 5 and bottom 6, and the result is (2,
        // 5) with size 1 × 1.
        int top = 0, bottom = height;
        while (top < bottom && std::memcmp (a + (size_t) top * row, b + (size_t) top * row, row) == 0)
            ++top;
        while (bottom > top && std::memcmp (a + (size_t) (bottom - 1) * row, b + (size_t) (bottom - 1) * row, row) == 0)
            --bottom;
        if (top == bottom)
            return {};
        int left = width, right = 0;
        for (int y = top; y < bottom; ++y)
        {
            const auto* p = reinterpret_cast<const uint32_t*> (a + (size_t) y * row);
            const auto* q = reinterpret_cast<const uint32_t*> (b + (size_t) y * row);
            int x = 0;
            // Each scan stops at the bound found so far, as only a difference outside it can widen
            // the result.
            while (x < left && p[x] == q[x])
                ++x;
            left = std::min (left, x);
            int r = width;
            while (r > right && p[r - 1] == q[r - 1])
                --r;
            right = std::max (right, r);
        }
        return { left, top, std::max (0, right - left), bottom - top };
    }

    /** Where rect lands at scale s in whole pixels: its origin, size and the fraction of a
        pixel the drawing is moved by. */
    struct PixelPlacement
    {
        float x = 0, y = 0, fractionX = 0, fractionY = 0;
        int width = 0, height = 0;
    };

    // x 10 and width 5 at scale 1.25 span 12.5 to 18.75: origin 12, fraction 0.5, width 7. floor
    // keeps the fraction from going negative for negative positions as well.
    PixelPlacement placementOf (juce::Rectangle<float> rect, float s)
    {
        const float x = rect.getX() * s, y = rect.getY() * s, w = rect.getWidth() * s, h = rect.getHeight() * s;
        PixelPlacement p;
        p.x = std::floor (x);
        p.y = std::floor (y);
        p.fractionX = x - p.x;
        p.fractionY = y - p.y;
        p.width = (int) std::ceil (x + w - p.x);
        p.height = (int) std::ceil (y + h - p.y);
        return p;
    }
}

void SkiaCanvasWithBackingTexture::rebuild (XQVGPUContext* gpuContext, const sk_sp<GrDirectContext>& gr, juce::Rectangle<float> rect)
{
    // Without a context only the surface is dropped; that alone makes isValid false.
    if (gpuContext == nullptr)
    {
        surface.reset();
        return;
    }

    release();
    softwareOnly = false;
    if (useGpu)
        grContext = gr;

    const float s = gpuContext->drawScale();
    const auto place = placementOf (rect, s);
    pixelX = place.x;
    pixelY = place.y;
    const float fx = place.fractionX, fy = place.fractionY;
    const int width = place.width, height = place.height;
    ++contentVersion;
    pixelWidth = std::max (0, width);
    pixelHeight = std::max (0, height);
    // Comes after the new position and size are set, because pixelArea reads them.
    addDamage (pixelArea());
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
        // Skia wraps the existing texture rather than making its own, so what it draws needs no
        // upload.
        const GrGLTextureInfo info { GL_TEXTURE_2D, texture->name, GL_RGBA8 };
        const GrBackendTexture backend (width, height, GrMipmapped::kNo, info);
        surface = SkSurface::MakeFromBackendTexture (grContext.get(), backend, kTopLeft_GrSurfaceOrigin, 1, kRGBA_8888_SkColorType,
                                                     nullptr, nullptr);
    }
    else
    {
        pixelBytes = (uint32_t) width * (uint32_t) height * 4u;
        pixels = CVNArray<uint8_t> (pixelBytes);
        // Makes the first render upload even if it changes no pixel.
        uploadPending = true;
        const auto imageInfo = SkImageInfo::Make (width, height, kRGBA_8888_SkColorType, kPremul_SkAlphaType);
        surface = SkSurface::MakeRasterDirect (imageInfo, pixels.data(), (size_t) width * 4u);
    }

    if (isValid())
    {
        auto* c = surface->getCanvas();
        // Translating before scaling keeps the fraction in device pixels, so the layer's (0, 0)
        // falls on the exact, unrounded corner of rect.
        c->translate (fx, fy);
        c->scale (s, s);
    }
}

void SkiaCanvasWithBackingTexture::rebuildSoftware (float s, juce::Rectangle<float> rect)
{
    surface.reset();
    texture.reset();
    pixels = CVNArray<uint8_t>();
    pixelBytes = 0;
    softwareOnly = true;
    // Written as a negation so that a NaN scale is refused too. The surface is already gone, so
    // the object stays invalid.
    if (useGpu || ! (s > 0.0f))
        return;

    const auto place = placementOf (rect, s);
    pixelX = place.x;
    pixelY = place.y;
    ++contentVersion;
    pixelWidth = std::max (0, place.width);
    pixelHeight = std::max (0, place.height);
    addDamage (pixelArea());
    if (place.width <= 0 || place.height <= 0)
        return;
    pixelBytes = (uint32_t) place.width * (uint32_t) place.height * 4u;
    pixels = CVNArray<uint8_t> (pixelBytes);
    // Never uploaded: in the order the raster frame holds, so composing it converts nothing.
    const auto imageInfo = SkImageInfo::Make (place.width, place.height, kBGRA_8888_SkColorType, kPremul_SkAlphaType);
    surface = SkSurface::MakeRasterDirect (imageInfo, pixels.data(), (size_t) place.width * 4u);
    if (surface != nullptr && surface->getCanvas() != nullptr)
    {
        auto* c = surface->getCanvas();
        c->translate (place.fractionX, place.fractionY);
        c->scale (s, s);
    }
}

// Hands over the collected area with the version it counts from, then starts a new span at the
// current version.
SkiaCanvasWithBackingTexture::Damage SkiaCanvasWithBackingTexture::takeDamage() noexcept
{
    const Damage taken { damage, damageSince };
    damage = {};
    damageSince = contentVersion;
    return taken;
}

juce::Rectangle<int> SkiaCanvasWithBackingTexture::pixelArea() const noexcept
{
    return { (int) pixelX, (int) pixelY, pixelWidth, pixelHeight };
}

void SkiaCanvasWithBackingTexture::composeOnto (SkCanvas* target, float shiftX)
{
    if (target == nullptr || ! isValid())
        return;
    target->save();
    // pixelX and pixelY are already device pixels, so the target's own matrix must not apply to
    // them.
    target->resetMatrix();
    const auto x = pixelX + shiftX;
    // A whole-pixel position copies pixels unfiltered; a fractional one, such as 12 shifted by
    // 0.5, needs linear filtering. The vertical position is whole by construction.
    const auto sampling = x == std::floor (x) ? SkSamplingOptions() : SkSamplingOptions (SkFilterMode::kLinear);
    surface->draw (target, x, pixelY, sampling, nullptr);
    target->restore();
}

void SkiaCanvasWithBackingTexture::renderLayer (CVNSketch& layer, bool redrawAll)
{
    if (! isValid())
        return;

    // A slow layer is skipped while its average decays. With a limit of 10 and a weight of 0.5, an
    // average of 30 skips two calls (15, then 7.5) and the third draws. The dirty flags stay set
    // meanwhile.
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

    const bool raster = ! useGpu && pixelBytes != 0;
    if (raster)
    {
        if (previousPixels.size() != pixelBytes)
            previousPixels = CVNArray<uint8_t> (pixelBytes);
        // Has to precede the clear below, which wipes the frame this render is compared with.
        std::memcpy (previousPixels.data(), pixels.data(), pixelBytes);
    }

    // kSrc overwrites with transparency; ordinary blending of a transparent colour would leave the
    // old pixels.
    c->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
    const auto start = std::chrono::steady_clock::now();
    // Other code may have changed GL state since Skia last drew, so Skia must drop its assumptions
    // about it.
    if (useGpu)
        grContext->resetContext (kAll_GrBackendState);
    const Restore restore { c, c->save() };
    layer.draw (c, redrawAll);
    c->flush();
    if (raster)
    {
        // A render that changed no pixel leaves the layer as it was composed.
        const auto changed = changedPixels (previousPixels.data(), pixels.data(), pixelWidth, pixelHeight);
        if (! changed.isEmpty())
        {
            ++contentVersion;
            // The changed area is relative to this surface; the shift puts it in the same
            // coordinates as pixelArea.
            addDamage (changed.translated ((int) pixelX, (int) pixelY));
        }
        // A new texture holds nothing until its first upload.
        if (texture != nullptr && (! changed.isEmpty() || uploadPending))
            texture->upload (pixels.data(), pixelX, pixelY);
        uploadPending = false;
    }
    else
    {
        // GPU pixels are not compared, so each render counts as a change of the whole area.
        ++contentVersion;
        addDamage (pixelArea());
    }
    const auto elapsed = (float) ((double) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count() * 1e-6);
    // A running average: at weight 0.9, an average of 10 and a draw of 20 give 11. In raster mode
    // the time includes the comparison and any upload.
    layer.averageDrawMs = (layer.averageDrawMs - elapsed) * layer.drawTimeWeight + elapsed;
    // Reached only after a completed draw; a skipped or throwing one leaves both flags as they
    // were.
    layer.needsFullRedraw = false;
    layer.dirty = false;
}

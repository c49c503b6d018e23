#pragma once

#include "dsp/library/CVNArray.h"

#include "platform/skia/GrDirectContext.h"
#include "platform/skia/SkRefCnt.h"
#include "platform/skia/SkSurface.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>

class CVNSketch;
class SkCanvas;
class XQVGPUContext;
struct XQVTexture;

/** The texture of one sketch layer and the surface that draws into it: a GPU surface on
    the texture itself, or a raster surface whose pixels are uploaded after each render.
    The sketch composites the texture every frame. GL render thread. */
class SkiaCanvasWithBackingTexture
{
public:
    explicit SkiaCanvasWithBackingTexture (bool useGpu);
    ~SkiaCanvasWithBackingTexture();

    bool isValid() const;
    /** Drops the surface, the texture (its GL name deleted) and the pixels. */
    void release();
    /** Makes the texture and surface for rect (editor units) at the GPU context's
        drawing scale; without a GPU context it only lets go of what it held. */
    void rebuild (XQVGPUContext* gpuContext, const sk_sp<GrDirectContext>& grContext, juce::Rectangle<float> rect);
    /** For drawing without OpenGL (any thread that owns the sketch): raster pixels for rect
        at scale pixels per editor unit and no texture. Only for a canvas made without GPU. */
    void rebuildSoftware (float scale, juce::Rectangle<float> rect);
    /** Draws the pixels at their place in target's device pixels (the software path),
        moved right by shiftX pixels (sampled linearly when that is not whole). */
    void composeOnto (SkCanvas* target, float shiftX = 0.0f);
    /** Draws the layer into the texture, unless the layer's average drawing time has
        reached the throttle, in which case the texture keeps its content this frame. */
    void renderLayer (CVNSketch& layer, bool redrawAll);

    /** A layer that took this long (ms, smoothed) on average skips frames until the
        average decays below it: 1/240 s. */
    static constexpr float throttleMs = 4.1666665f;

    /** Device pixels the canvas covers at its place (empty before a rebuild). */
    juce::Rectangle<int> pixelArea() const noexcept;

    const bool useGpu;
    /** Made by rebuildSoftware: valid without a texture. */
    bool softwareOnly = false;
    float pixelX = 0, pixelY = 0;
    int pixelWidth = 0, pixelHeight = 0;
    /** Goes up with every render and rebuild: a frame composed by regions tells by it
        whether the layer's pixels are the ones it composed last. */
    uint64_t contentVersion = 0;
    /** The sketch frame (its own count) in which the layer was last looked at for rendering. */
    uint64_t renderedFrame = 0;

    /** The device pixels that changed since the last take, and the content version they
        changed from. A raster canvas knows them by comparing its pixels before and after
        a render (a render that changed none leaves the version as it was, and uploads
        nothing); a GPU surface reports all of its pixels. */
    struct Damage
    {
        juce::Rectangle<int> area;
        uint64_t since = 0;
    };
    Damage takeDamage() noexcept;
    sk_sp<SkSurface> surface;
    std::shared_ptr<XQVTexture> texture;
    uint32_t pixelBytes = 0;
    CVNArray<uint8_t> pixels;
    sk_sp<GrDirectContext> grContext;

private:
    void addDamage (juce::Rectangle<int> area) noexcept { damage = damage.isEmpty() ? area : damage.getUnion (area); }

    juce::Rectangle<int> damage;
    uint64_t damageSince = 0;
    bool uploadPending = false;
    /** The raster pixels before the render, to tell what it changed. */
    CVNArray<uint8_t> previousPixels;

    JUCE_DECLARE_NON_COPYABLE (SkiaCanvasWithBackingTexture)
};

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

    const bool useGpu;
    /** Made by rebuildSoftware: valid without a texture. */
    bool softwareOnly = false;
    float pixelX = 0, pixelY = 0;
    sk_sp<SkSurface> surface;
    std::shared_ptr<XQVTexture> texture;
    uint32_t pixelBytes = 0;
    CVNArray<uint8_t> pixels;
    sk_sp<GrDirectContext> grContext;

private:
    JUCE_DECLARE_NON_COPYABLE (SkiaCanvasWithBackingTexture)
};

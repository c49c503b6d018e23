#pragma once

#include "framework/drawing/XQVSkiaComponent.h"

class SkCanvas;

namespace juce
{
/** Draws a render list straight onto a raster canvas in framebuffer pixels,
    without textures: each node's painter at its snapshot position × scale,
    clipped to its visible part, a node before its children, translucent
    subtrees through one layer so they fade as one. For hosts without GPU
    drawing, and the reference the texture compositor is held to. Takes the
    snapshots into the scaffolds first; run it on the thread that would render. */
void drawRenderListOnCanvas (SkCanvas* canvas, const std::vector<XQVSkiaComponent::RenderItem>& list, float scale);
}

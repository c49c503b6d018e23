#pragma once

#include "framework/drawing/XQVTexture.h"

#include <memory>

/** A framebuffer with a colour texture, or (framebuffer 0, not owned) the window. */
struct XQVRenderTarget : XQVGPUReleasable
{
    /** The window's framebuffer, for pushing before drawing into it. */
    XQVRenderTarget() = default;

    /** A new framebuffer of our own; create() gives it its colour texture. GL thread. */
    XQVRenderTarget (float x, float y, float width, float height);

    /** (Re)makes the colour texture at the current size; nothing for framebuffer 0. */
    void create();

    void release() override;

    GLuint framebuffer = 0;
    bool ownsFramebuffer = false;
    float x = 0, y = 0;
    float width = 0, height = 0;
    std::shared_ptr<XQVTexture> colourTexture;
};

#pragma once

#include "framework/drawing/XQVGPUReleasable.h"

#include <juce_opengl/juce_opengl.h>

/** A GL RGBA texture and where it is drawn. Made on the GL thread with a context current. */
struct XQVTexture : XQVGPUReleasable
{
    /** Makes the texture (contents undefined until uploaded or rendered into). */
    XQVTexture (int width, int height);

    void release() override;

    /** Replaces the whole texture with width × height RGBA 8-bit pixels, rows top-down,
        and places it at (x, y) in framebuffer pixels. */
    void upload (const void* pixels, float x, float y);

    GLuint name = 0;
    float srcX = 0, srcY = 0;
    int width = 0, height = 0;
    float drawWidth = 0, drawHeight = 0;
    float x = 0, y = 0;
    bool flipped = false;
    float alpha = 1.0f;
};

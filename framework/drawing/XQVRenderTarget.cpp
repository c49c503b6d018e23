/*
 * Owns a framebuffer and the texture it draws into. The constructor makes the framebuffer alone,
 * so create must run before anything can be drawn into it, and again after a size change.
 */
#include "framework/drawing/XQVRenderTarget.h"
#include "framework/drawing/XQVGLBindingSaver.h"

using namespace juce::gl;

XQVRenderTarget::XQVRenderTarget (float px, float py, float w, float h) : ownsFramebuffer (true), x (px), y (py), width (w), height (h)
{
    glGenFramebuffers (1, &framebuffer);
}

void XQVRenderTarget::create()
{
    if (framebuffer == 0)
        return;
    const XQVGLBindingSaver saver { GL_FRAMEBUFFER_BINDING };
    if (colourTexture != nullptr)
    {
        colourTexture->release();
        colourTexture.reset();
    }
    // The size is cut to whole pixels: a width of 100.7 gives a texture 100 wide.
    colourTexture = std::make_shared<XQVTexture> ((int) width, (int) height);
    colourTexture->x = x;
    colourTexture->y = y;
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture->name, 0);
    // Framebuffer rows are stored bottom-up.
    colourTexture->flipped = true;
}

void XQVRenderTarget::release()
{
    if (ownsFramebuffer && framebuffer != 0)
    {
        glDeleteFramebuffers (1, &framebuffer);
        // Zero marks it as gone, so a second release deletes nothing and a later create returns at
        // once.
        framebuffer = 0;
    }
    if (colourTexture != nullptr)
    {
        colourTexture->release();
        colourTexture.reset();
    }
}

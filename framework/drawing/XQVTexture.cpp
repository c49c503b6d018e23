/*
 * Creates, fills and deletes a GL texture whose size is fixed at construction. The constructor
 * reserves the storage, uploads overwrite it in place, and release frees it; all three need the GL
 * context current.
 */
#include "framework/drawing/XQVTexture.h"
#include "framework/drawing/XQVGLBindingSaver.h"

using namespace juce::gl;

XQVTexture::XQVTexture (int w, int h) : width (w), height (h), drawWidth ((float) w), drawHeight ((float) h)
{
    const XQVGLBindingSaver saver { GL_TEXTURE_BINDING_2D };
    glGenTextures (1, &name);
    glBindTexture (GL_TEXTURE_2D, name);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter expects mipmaps; with only level 0 present, the texture would
    // be incomplete and not sample properly.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void XQVTexture::release()
{
    if (name != 0)
    {
        glDeleteTextures (1, &name);
        // Makes a second release do nothing.
        name = 0;
    }
}

void XQVTexture::upload (const void* pixels, float newX, float newY)
{
    const XQVGLBindingSaver saver { GL_TEXTURE_BINDING_2D };
    glBindTexture (GL_TEXTURE_2D, name);
    // RGBA rows are multiples of 4 bytes (width 3 gives 12), so tightly packed pixels need no
    // padding.
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    x = newX;
    y = newY;
}

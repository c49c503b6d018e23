#pragma once

#include <juce_opengl/juce_opengl.h>

namespace juce
{
/** The editor's OpenGL context: JUCE's context with the texture copy the sliding
    advanced pages need, which draws a texture shifted by a fraction of its size.

    Everything of JUCE's context (renderer, associated objects, shader availability)
    works as there. The copy runs on the GL render thread with the context current. */
class XQVOpenGLContext : public OpenGLContext
{
public:
    /** Name under which the copy keeps its shader program among the context's
        associated objects. */
    static constexpr const char* overlayOffsetShaderName = "juceGLComponentOverlayOffsetShader";

    /** Draws the texture bound to unit 0 over targetArea of the bound framebuffer
        (contextWidth × contextHeight pixels, y downwards), with premultiplied blending.
        anchorPosAndTextureSize is where the whole texture would lie; the texture is read
        bottom-up (a framebuffer's texture) and sampled at (u - offsetX, (1 - v) + offsetY)
        for (u, v), 0..1 from that rectangle's top-left corner. Nothing for an empty
        context; a shader that cannot be built draws nothing. */
    void copyTextureOffset (const Rectangle<int>& targetArea, const Rectangle<int>& anchorPosAndTextureSize, int contextWidth,
                            int contextHeight, float offsetX, float offsetY)
    {
        copyTextureOffset (*this, targetArea, anchorPosAndTextureSize, contextWidth, contextHeight, offsetX, offsetY);
    }

    /** The same with any JUCE context (its shader is kept among that context's objects). */
    static void copyTextureOffset (OpenGLContext& context, const Rectangle<int>& targetArea, const Rectangle<int>& anchorPosAndTextureSize,
                                   int contextWidth, int contextHeight, float offsetX, float offsetY);
};
}

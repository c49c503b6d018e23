#pragma once

#include "framework/drawing/Shader.h"
#include "framework/drawing/XQVTexture.h"

#include <memory>

/** Draws a texture as one quad into the current render target with the framework's
    textured-quad shader; the caller enables blending with (GL_ONE, GL_ONE_MINUS_SRC_ALPHA)
    for premultiplied colour. GL thread. */
class SingleQuadRender
{
public:
    SingleQuadRender();

    void draw (const XQVTexture& texture);

    /** The shader sources, one line per statement. */
    static const char* vertexSource();
    static const char* fragmentSource();

    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint elementBuffer = 0;
    int viewportWidth = 0, viewportHeight = 0;
    std::shared_ptr<Shader> shader;
    float frameScale = 1.0f;
    float originX = 0, originY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (SingleQuadRender)
};

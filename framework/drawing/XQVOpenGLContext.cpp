/*
 * Draws a textured rectangle through a small shader that shifts the texture lookup.
 * copyTextureOffset() sets up blending, gets the program from offsetShaderOf() and draws one strip
 * of four vertices. The program is built on first use and stored with the context, so later calls
 * find it there, even when the build failed. The depth test is put back at the end, while blending
 * stays enabled with the function set here.
 */
#include "framework/drawing/XQVOpenGLContext.h"

using namespace juce::gl;

namespace juce
{
namespace
{
    /** The program of the offset copy, built and linked once per context. */
    struct OverlayOffsetShader final : ReferenceCountedObject
    {
        // The vertex shader turns pixels into clip coordinates: on an 800 by 600 screen (0, 0)
        // becomes (-1, 1) and (800, 600) becomes (1, -1). texturePos is the position as a fraction
        // of textureBounds, with v flipped before the offset is added. A failed step skips the
        // ones after it.
        explicit OverlayOffsetShader (OpenGLContext& context) : program (context)
        {
            // Written in the legacy form and translated to the context's GLSL.
            const bool built = program.addVertexShader (OpenGLHelpers::translateVertexShaderToV3 (
                                   "attribute " JUCE_HIGHP " vec2 position;"
                                   "uniform " JUCE_HIGHP " vec2 screenSize;"
                                   "uniform " JUCE_HIGHP " float textureBounds[4];"
                                   "uniform " JUCE_HIGHP " vec2 vOffset;"
                                   "varying " JUCE_HIGHP " vec2 texturePos;"
                                   "void main()"
                                   "{"
                                   JUCE_HIGHP " vec2 scaled = position / (0.5 * screenSize.xy);"
                                   "gl_Position = vec4 (scaled.x - 1.0, 1.0 - scaled.y, 0, 1.0);"
                                   "texturePos = (position - vec2 (textureBounds[0], textureBounds[1])) / vec2 (textureBounds[2], textureBounds[3]);"
                                   "texturePos = vec2 (texturePos.x - vOffset.x, (1.0 - texturePos.y) + vOffset.y);"
                                   "}"))
                               && program.addFragmentShader (OpenGLHelpers::translateFragmentShaderToV3 (
                                   "uniform sampler2D imageTexture;"
                                   "varying " JUCE_HIGHP " vec2 texturePos;"
                                   "void main()"
                                   "{"
                                   "gl_FragColor = texture2D (imageTexture, texturePos);"
                                   "}"))
                               && program.link();
            // The object is kept with linked false, so drawing is skipped and the build is not
            // repeated for this context.
            if (! built)
                return;
            linked = true;
            // Locations exist only once the program is linked, so they cannot be queried earlier.
            position = glGetAttribLocation (program.getProgramID(), "position");
            screenSize = glGetUniformLocation (program.getProgramID(), "screenSize");
            imageTexture = glGetUniformLocation (program.getProgramID(), "imageTexture");
            textureBounds = glGetUniformLocation (program.getProgramID(), "textureBounds");
            vOffset = glGetUniformLocation (program.getProgramID(), "vOffset");
        }

        OpenGLShaderProgram program;
        bool linked = false;
        GLint position = -1, screenSize = -1, imageTexture = -1, textureBounds = -1, vOffset = -1;
    };

    OverlayOffsetShader& offsetShaderOf (OpenGLContext& context)
    {
        // An object of another type under this name also gives null and is then replaced.
        auto* shader = dynamic_cast<OverlayOffsetShader*> (context.getAssociatedObject (XQVOpenGLContext::overlayOffsetShaderName));
        if (shader == nullptr)
        {
            shader = new OverlayOffsetShader (context);
            // The context holds the object by reference count, so it is not deleted here.
            context.setAssociatedObject (XQVOpenGLContext::overlayOffsetShaderName, shader);
        }
        return *shader;
    }
}

void XQVOpenGLContext::copyTextureOffset (OpenGLContext& context, const Rectangle<int>& targetArea, const Rectangle<int>& anchor,
                                          int contextWidth, int contextHeight, float offsetX, float offsetY)
{
    // The vertex shader divides by the screen size. Leaving here also comes before any GL state is
    // touched.
    if (contextWidth <= 0 || contextHeight <= 0)
        return;

    // Premultiplied colours already contain their alpha; a source factor of GL_SRC_ALPHA would
    // apply it twice and darken translucent pixels.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable (GL_BLEND);
    GLboolean depthWasOn = GL_FALSE;
    // The quad lies at z = 0 and could be rejected by a depth test that the caller left on.
    glGetBooleanv (GL_DEPTH_TEST, &depthWasOn);
    if (depthWasOn)
        glDisable (GL_DEPTH_TEST);

    if (context.areShadersAvailable())
    {
        const auto left = (GLshort) targetArea.getX(), top = (GLshort) targetArea.getY();
        const auto right = (GLshort) targetArea.getRight(), bottom = (GLshort) targetArea.getBottom();
        // Strip order: the first three corners form one triangle and the last three the other.
        const GLshort vertices[] = { left, bottom, right, bottom, left, top, right, top };

        auto& shader = offsetShaderOf (context);
        // GL ignores a uniform location of -1, but an attribute of -1 would turn into a huge index
        // below.
        if (shader.linked && shader.position >= 0)
        {
            // The uniform calls act on the program in use, so this comes first.
            shader.program.use();
            const GLfloat bounds[] = { (float) anchor.getX(), (float) anchor.getY(), (float) anchor.getWidth(), (float) anchor.getHeight() };
            glUniform1fv (shader.textureBounds, 4, bounds);
            glUniform1i (shader.imageTexture, 0);
            glUniform2f (shader.screenSize, (float) contextWidth, (float) contextHeight);
            // Positive offsets move the picture right and down: with an anchor 400 px wide, an
            // offsetX of 0.25 shifts it by 100 px.
            glUniform2f (shader.vOffset, offsetX, offsetY);

            GLuint vertexBuffer = 0;
            glGenBuffers (1, &vertexBuffer);
            glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
            glBufferData (GL_ARRAY_BUFFER, sizeof (vertices), vertices, GL_STATIC_DRAW);
            const auto index = (GLuint) shader.position;
            // The stride of 4 bytes is two shorts, left unnormalised so that they stay pixel
            // values. The null pointer means offset 0 in the bound buffer, so the buffer must be
            // bound before this call.
            glVertexAttribPointer (index, 2, GL_SHORT, GL_FALSE, 4, nullptr);
            glEnableVertexAttribArray (index);
            glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
            glBindBuffer (GL_ARRAY_BUFFER, 0);
            glUseProgram (0);
            // Disabled before the buffer goes, so later draws do not read an array without
            // storage.
            glDisableVertexAttribArray (index);
            glDeleteBuffers (1, &vertexBuffer);
        }
    }

    if (depthWasOn)
        glEnable (GL_DEPTH_TEST);
}
}

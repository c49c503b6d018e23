/*
 * Draws one textured quad from a fixed vertex array and a shader fed by five uniforms. The
 * constructor uploads the corners and records the uniform locations in the order draw sends them.
 * For each texture, draw turns its top-down position into GL's bottom-up coordinates and issues
 * two triangles. The viewport size must be set before drawing, since the shader divides by it.
 */
#include "framework/drawing/SingleQuadRender.h"

#include "framework/drawing/XQVGLBindingSaver.h"

#include <algorithm>

using namespace juce::gl;

namespace
{
    // Quad corners span x 0..1 and y 0..-1 so Loc places the top-left corner.
    constexpr GLfloat positions[12] { 0, 0, 0, 1, -1, 0, 0, -1, 0, 1, 0, 0 };
    // v grows as the quad's y falls, so v 0 lies along the top edge unless the texture is flipped.
    constexpr GLfloat texcoords[8] { 0, 0, 1, 1, 0, 1, 1, 0 };
    // Both triangles share the diagonal from corner 0 (top left) to corner 1 (bottom right).
    constexpr GLuint indices[6] { 0, 1, 2, 0, 3, 1 };
}

// With Loc (10, 90, 20, 20) in a 100 × 100 viewport, the top-left corner lands at (-0.8, 0.8) and
// the bottom-right at (-0.4, 0.4). TextureScale.z of 1 turns v into 1 − v; 0 leaves it alone.
const char* SingleQuadRender::vertexSource()
{
    return "#version 330 core\n"
           "in vec3 position;\n"
           "in vec2 texcoord_in;\n"
           "out vec2 texcoord_from_vshader;\n"
           "uniform vec4 Loc;\n"
           "uniform vec2 ViewportSize;\n"
           "uniform vec2 TextureOffset;\n"
           "uniform vec3 TextureScale;\n"
           "void main()\n"
           "{\n"
           "vec2 tc = vec2(texcoord_in.x,  texcoord_in.y + TextureScale.z - 2.0 * texcoord_in.y * TextureScale.z);\n"
           "texcoord_from_vshader = (tc + TextureOffset) * TextureScale.xy;\n"
           "vec2 scaledPos = ((Loc.xy + (Loc.zw * position.xy)) / ViewportSize) * 2.0 - 1.0;\n"
           "gl_Position =  vec4(scaledPos.x, scaledPos.y, position.z, 1.0);\n"
           "}\n";
}

// All four channels are scaled by ExtraAlpha, which keeps premultiplied colour consistent.
// texSampler is not set from here, so it stays at its default, unit 0, which draw binds.
const char* SingleQuadRender::fragmentSource()
{
    return "#version 330 core\n"
           "in vec2 texcoord_from_vshader;\n"
           "out vec4 outColor;\n"
           "uniform sampler2D texSampler;\n"
           "uniform float ExtraAlpha;\n"
           "void main()\n"
           "{\n"
           "outColor = texture(texSampler, texcoord_from_vshader);\n"
           "outColor *= ExtraAlpha;\n"
           "}\n";
}

SingleQuadRender::SingleQuadRender()
{
    const XQVGLBindingSaver saver { GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING };
    shader = std::make_shared<Shader> (vertexSource(), fragmentSource());
    // This order must match the sequence of glUniform calls in draw, which takes the locations by
    // position.
    const char* names[5] { "Loc", "ViewportSize", "TextureOffset", "TextureScale", "ExtraAlpha" };
    for (int i = 0; i < 5; ++i)
        shader->uniforms[i] = shader->uniformLocation (names[i]);

    glGenBuffers (1, &elementBuffer);
    glGenBuffers (1, &vertexBuffer);
    glGenVertexArrays (1, &vertexArray);
    glBindVertexArray (vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    // 48 bytes of positions (12 floats) followed by 32 of texture coordinates (8 floats), hence
    // the attribute offsets 0 and 48.
    glBufferData (GL_ARRAY_BUFFER, 80, nullptr, GL_STATIC_DRAW);
    glBufferSubData (GL_ARRAY_BUFFER, 0, 48, positions);
    glBufferSubData (GL_ARRAY_BUFFER, 48, 32, texcoords);
    // The index buffer binding is stored in the vertex array, so vertexArray has to be bound at
    // this point.
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, 24, indices, GL_STATIC_DRAW);

    const GLint position = glGetAttribLocation (shader->program, "position");
    if (position >= 0)
    {
        glVertexAttribPointer ((GLuint) position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray ((GLuint) position);
        const GLint texcoord = glGetAttribLocation (shader->program, "texcoord_in");
        if (texcoord >= 0)
        {
            glVertexAttribPointer ((GLuint) texcoord, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*> ((size_t) 48));
            glEnableVertexAttribArray ((GLuint) texcoord);
        }
    }
}

// Leaves its program, texture unit 0 and the texture bound; only the vertex array is put back.
void SingleQuadRender::draw (const XQVTexture& texture)
{
    glUseProgram (shader->program);
    shader->nextUniform = 0;
    const auto next = [this] { return shader->uniforms[shader->nextUniform++]; };

    // At viewport height 600 and origin 0, a texture at y 50 has its top edge at GL y 550.
    glUniform4f (next(), texture.x - originX, (float) viewportHeight - (texture.y - originY), texture.drawWidth, texture.drawHeight);
    glUniform2f (next(), (float) viewportWidth, (float) viewportHeight);
    // Source offsets become fractions of the texture: srcX 64 in a width of 256 gives 0.25.
    glUniform2f (next(), texture.srcX / (float) texture.width, texture.srcY / (float) texture.height);
    glUniform3f (next(), 1.0f, 1.0f, texture.flipped ? 1.0f : 0.0f);
    glUniform1f (next(), texture.alpha);

    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, texture.name);
    // The array bound before goes back: left bound, ours would take the buffer bindings
    // of whatever draws next (JUCE's renderer keeps its index buffer in the frame's array).
    GLint previous = 0;
    glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray (vertexArray);
    glDrawElements (GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray ((GLuint) std::max (previous, 0));
}

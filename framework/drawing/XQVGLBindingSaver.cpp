/*
 * Records the current values of chosen GL binding points and binds them again later, through a
 * direct restore() or through the destructor while active is set. A restore keeps the saved
 * values; the next save() clears them.
 */
#include "framework/drawing/XQVGLBindingSaver.h"

#include <algorithm>

using namespace juce::gl;

XQVGLBindingSaver::XQVGLBindingSaver (std::vector<GLenum> bindings) : active (true)
{
    save (bindings);
}

XQVGLBindingSaver::~XQVGLBindingSaver()
{
    if (active)
        restore();
}

void XQVGLBindingSaver::save (const std::vector<GLenum>& bindings)
{
    saved.clear();
    for (auto binding : bindings)
    {
        // Stays 0 if GL rejects the enum, because a failed query writes nothing.
        GLint value = 0;
        glGetIntegerv (binding, &value);
        saved[binding] = value;
    }
}

void XQVGLBindingSaver::restore()
{
    // The map runs in ascending enum order, so a vertex array is bound before the
    // element-buffer binding that belongs to it.
    for (const auto& [binding, stored] : saved)
    {
        // GL reports names as signed integers but binds unsigned ones; a negative value is taken
        // as name 0.
        const auto value = (GLuint) std::max (stored, 0);
        switch (binding)
        {
            case GL_TEXTURE_BINDING_2D:              glBindTexture (GL_TEXTURE_2D, value); break;
            case GL_VERTEX_ARRAY_BINDING:            glBindVertexArray (value); break;
            case GL_ARRAY_BUFFER_BINDING:            glBindBuffer (GL_ARRAY_BUFFER, value); break;
            case GL_ELEMENT_ARRAY_BUFFER_BINDING:    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, value); break;
            case GL_FRAMEBUFFER_BINDING:             glBindFramebuffer (GL_FRAMEBUFFER, value); break;
            default: break;
        }
    }
}

#pragma once

#include <juce_opengl/juce_opengl.h>

#include <initializer_list>
#include <map>
#include <vector>

/** Scope guard that puts GL bindings back: saves the listed binding enums and, when
    destroyed (also by an exception), restores the texture, vertex-array, array-buffer,
    element-buffer and framebuffer bindings among them, in ascending enum order. GL thread. */
class XQVGLBindingSaver
{
public:
    XQVGLBindingSaver() = default;
    explicit XQVGLBindingSaver (std::vector<GLenum> bindings);
    XQVGLBindingSaver (std::initializer_list<GLenum> bindings) : XQVGLBindingSaver (std::vector<GLenum> (bindings)) {}
    ~XQVGLBindingSaver();

    /** Forgets what was saved and saves the current values of the listed enums. */
    void save (const std::vector<GLenum>& bindings);
    void restore();

    bool active = false;
    std::map<GLenum, GLint> saved;

private:
    JUCE_DECLARE_NON_COPYABLE (XQVGLBindingSaver)
};

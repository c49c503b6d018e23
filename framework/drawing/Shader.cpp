/*
 * Compiles two sources, links them into one program and caches uniform locations by name, so
 * repeated lookups skip the GL query.
 */
#include "framework/drawing/Shader.h"

using namespace juce::gl;

namespace
{
    GLuint compile (GLenum kind, const std::string& source)
    {
        const GLuint shader = glCreateShader (kind);
        const GLchar* text = source.c_str();
        glShaderSource (shader, 1, &text, nullptr);
        glCompileShader (shader);
        GLint status = GL_FALSE;
        glGetShaderiv (shader, GL_COMPILE_STATUS, &status);
        return shader;
    }
}

Shader::Shader (std::string vertexSource, std::string fragmentSource)
{
    const GLuint vertex = compile (GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compile (GL_FRAGMENT_SHADER, fragmentSource);
    program = glCreateProgram();
    glAttachShader (program, vertex);
    glAttachShader (program, fragment);
    glLinkProgram (program);
    GLint status = GL_FALSE;
    glGetProgramiv (program, GL_LINK_STATUS, &status);
    // Attached shaders are only marked for deletion here; GL keeps them until the program lets go
    // of them.
    glDeleteShader (vertex);
    glDeleteShader (fragment);
}

GLint Shader::uniformLocation (const char* name)
{
    // Found entries include −1, so an absent uniform is queried once too. Relinking the program
    // would make cached locations stale.
    if (auto found = locationCache.find (name); found != locationCache.end())
        return found->second;
    const GLint location = glGetUniformLocation (program, name);
    locationCache.emplace (name, location);
    return location;
}

#pragma once

#include <juce_opengl/juce_opengl.h>

#include <string>
#include <unordered_map>

/** A linked GL program from a vertex and a fragment source. Compile and link errors are
    not reported: a failed program draws nothing. GL thread. */
class Shader
{
public:
    Shader (std::string vertexSource, std::string fragmentSource);

    /** The location of a uniform, looked up once and cached (−1 is cached too). */
    GLint uniformLocation (const char* name);

    GLuint program = 0;
    int nextUniform = 0;
    GLint uniforms[16] {};

private:
    std::unordered_map<std::string, GLint> locationCache;

    JUCE_DECLARE_NON_COPYABLE (Shader)
};

/*
 * Compiles a vertex and a fragment shader, links them into one program and remembers its uniform
 * locations. The constructor goes through every step even after a failure, gathering the messages
 * in log and the outcome in three flags, so callers must check isUsable before drawing. All calls
 * that reach GL need the context current.
 */
#include "Shader.h"

#include "KDJGLCalls.h"

#include <vector>

namespace juce
{
using namespace juce::gl;

namespace
{
std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        KDJGL::call(glGetProgramiv, object, GL_INFO_LOG_LENGTH, &length);
    else
        KDJGL::call(glGetShaderiv, object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero, so a length of 1 is an empty log.
    if (length <= 1)
        return {};
    std::vector<GLchar> text(static_cast<size_t>(length) + 1, 0);
    if (isProgram)
        KDJGL::call(glGetProgramInfoLog, object, length, nullptr, text.data());
    else
        KDJGL::call(glGetShaderInfoLog, object, length, nullptr, text.data());
    return std::string(text.data());
}

GLuint compile(GLenum kind, const char* source, bool& compiled, std::string& log, const char* what)
{
    const auto shader = KDJGL::call(glCreateShader, kind);
    KDJGL::call(glShaderSource, shader, 1, &source, nullptr);
    KDJGL::call(glCompileShader, shader);
    GLint status = GL_FALSE;
    KDJGL::call(glGetShaderiv, shader, GL_COMPILE_STATUS, &status);
    compiled = status == GL_TRUE;
    if (!compiled)
        log += std::string(what) + " shader did not compile: " + infoLog(shader, false) + "\n";
    // Returned even when compilation failed, so the caller always has the name to delete.
    return shader;
}
} // namespace

Shader::Shader(const char* vertexSource, const char* fragmentSource)
{
    const auto vertex = compile(GL_VERTEX_SHADER, vertexSource, vertexCompiled, log, "vertex");
    const auto fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, fragmentCompiled, log, "fragment");
    program = KDJGL::call(glCreateProgram);
    KDJGL::call(glAttachShader, program, vertex);
    KDJGL::call(glAttachShader, program, fragment);
    KDJGL::call(glLinkProgram, program);
    GLint status = GL_FALSE;
    KDJGL::call(glGetProgramiv, program, GL_LINK_STATUS, &status);
    linked = status == GL_TRUE;
    if (!linked)
        log += "program did not link: " + infoLog(program, true) + "\n";
    // Shaders still attached are only marked for deletion; GL frees them when the program goes.
    KDJGL::call(glDeleteShader, vertex);
    KDJGL::call(glDeleteShader, fragment);
}

std::int32_t Shader::getUniformLocation(const char* name)
{
    if (const auto found = cache.find(name); found != cache.end())
        return found->second;
    // A location of -1 is cached too, and GL silently ignores uniform values sent to it.
    const auto location = static_cast<std::int32_t>(KDJGL::call(glGetUniformLocation, program, name));
    cache.emplace(name, location);
    return location;
}

void Shader::release()
{
    if (program != 0)
    {
        KDJGL::call(glDeleteProgram, program);
        // Zero makes a second release do nothing and tells SingleQuadRender to stop drawing.
        program = 0;
    }
}
} // namespace juce

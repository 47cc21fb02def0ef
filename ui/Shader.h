#pragma once

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace juce
{
// One GL program with its uniform locations. The program is deleted only by the GPU context's releaseAll,
// on the render thread; destroying the object makes no GL call.
class Shader
{
public:
    // Compiles both sources and links them (the render thread, context current). Failures are kept, not
    // thrown: the context reports them and draws nothing.
    Shader(const char* vertexSource, const char* fragmentSource);
    ~Shader() = default;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // The location of a uniform, asked of GL once per name; a name the program lacks is kept as -1.
    std::int32_t getUniformLocation(const char* name);
    // The uniform stored at the cursor, then the cursor moves on.
    std::int32_t nextUniform() { return uniforms[uniformCursor++ % uniforms.size()]; }
    bool isUsable() const { return vertexCompiled && fragmentCompiled && linked; }
    void release();

    GLuint program = 0;
    std::uint32_t uniformCursor = 0;
    // "Loc", "ViewportSize", "TextureOffset", "TextureScale", "ExtraAlpha".
    std::array<std::int32_t, 5> uniforms {-1, -1, -1, -1, -1};
    std::unordered_map<std::string, std::int32_t> cache;

    bool vertexCompiled = false;
    bool fragmentCompiled = false;
    bool linked = false;
    // The compiler's and linker's messages, for the diagnostics report.
    std::string log;
};
} // namespace juce

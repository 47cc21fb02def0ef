#pragma once

#include "KDJTexture.h"
#include "Shader.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cstdint>
#include <memory>

namespace juce
{
// Draws one texture as a quad into the current render target. One program, one vertex array and one index
// buffer serve every draw; a draw changes five uniforms and one texture binding.
class SingleQuadRender
{
public:
    static constexpr const char* vertexShaderSource =
        "\n"
        "        #version 330 core\n"
        "        in vec3 position;\n"
        "        in vec2 texcoord_in;\n"
        "        out vec2 texcoord_from_vshader;\n"
        "\n"
        "        uniform vec4 Loc;\n"
        "        uniform vec2 ViewportSize;\n"
        "        uniform vec2 TextureOffset;\n"
        "        uniform vec3 TextureScale;\n"
        "\n"
        "        void main()\n"
        "        {\n"
        "            vec2 tc = vec2(texcoord_in.x,  texcoord_in.y + TextureScale.z - 2.0 * texcoord_in.y * TextureScale.z);\n"
        "            \n"
        "            texcoord_from_vshader = (tc + TextureOffset) * TextureScale.xy;\n"
        "\n"
        "            vec2 scaledPos = ((Loc.xy + (Loc.zw * position.xy)) / ViewportSize) * 2.0 - 1.0;\n"
        "\n"
        "            gl_Position =  vec4(scaledPos.x, scaledPos.y, position.z, 1.0);\n"
        "        }\n"
        "        ";

    static constexpr const char* fragmentShaderSource =
        "\n"
        "        #version 330 core\n"
        "        in vec2 texcoord_from_vshader;\n"
        "        out vec4 outColor;\n"
        "\n"
        "        uniform sampler2D texSampler;\n"
        "        uniform float ExtraAlpha;\n"
        "        void main()\n"
        "        {\n"
        "            outColor = texture(texSampler, texcoord_from_vshader);\n"
        "            outColor *= ExtraAlpha;\n"
        "            //outColor.a *= ExtraAlpha; // use this for unpremul alpha\n"
        "            //outColor.a = 1.0; // set with wireframe viewing\n"
        "        }\n"
        "        ";

    // Positions (x, y, z) of the four corners, then their texture coordinates (u, v): 80 bytes. The quad
    // spans (0, 0) to (1, -1), so its top-left corner sits at the uniform location.
    static constexpr std::array<float, 20> vertexData {
        0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    static constexpr std::array<std::uint32_t, 6> indexData {0, 1, 2, 0, 3, 1};

    // Builds the program and the buffers (render thread, context current); the caller's bindings are kept.
    SingleQuadRender();
    // No GL call: the GPU context's releaseAll deletes the names.
    ~SingleQuadRender() = default;
    SingleQuadRender(const SingleQuadRender&) = delete;
    SingleQuadRender& operator=(const SingleQuadRender&) = delete;

    // Draws the texture at its position relative to the current target's origin, with its opacity.
    void drawTexture(const KDJTexture& texture);
    // Deletes the vertex array, the vertex buffer and the index buffer.
    void releaseBuffers();

    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    // Size and position of the current render target.
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    std::shared_ptr<Shader> shader;
    Point<float> origin;
    // Whether the program has the "position" attribute: without it nothing can be drawn.
    bool positionFound = false;
};
} // namespace juce

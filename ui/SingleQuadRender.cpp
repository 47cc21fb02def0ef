/*
 * Draws a KDJTexture as one quad of two indexed triangles. The constructor builds the shader,
 * uploads the fixed vertices and indices and records their layout in a vertex array, so
 * drawTexture has only to set five uniforms, bind the texture and draw. The uniforms are sent by
 * position through the shader's cursor, which ties the order of calls in drawTexture to the list
 * of names in the constructor. Everything here needs the GL context current.
 */
#include "SingleQuadRender.h"

#include "KDJGLCalls.h"
#include "KDJGLStateGuard.h"

namespace juce
{
using namespace juce::gl;

namespace
{
// Four corners of three floats, 48 bytes, followed in the same buffer by four texture coordinates
// of two floats, 32 bytes.
constexpr GLsizeiptr positionBytes = 12 * sizeof(float);
constexpr GLsizeiptr coordinateBytes = 8 * sizeof(float);
} // namespace

SingleQuadRender::SingleQuadRender()
{
    KDJGLStateGuard guard({GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING});

    shader = std::make_shared<Shader>(vertexShaderSource, fragmentShaderSource);
    // The order must match the nextUniform calls in drawTexture; swapping two names would send
    // values to the wrong uniforms.
    const char* const names[] = {"Loc", "ViewportSize", "TextureOffset", "TextureScale", "ExtraAlpha"};
    for (size_t i = 0; i < shader->uniforms.size(); ++i)
        shader->uniforms[i] = shader->getUniformLocation(names[i]);

    KDJGL::call(glGenBuffers, 1, &indexBuffer);
    KDJGL::call(glGenBuffers, 1, &vertexBuffer);
    KDJGL::call(glGenVertexArrays, 1, &vertexArray);
    // Bound before the index buffer and the attributes are set, because the vertex array records
    // both.
    KDJGL::call(glBindVertexArray, vertexArray);
    KDJGL::call(glBindBuffer, GL_ARRAY_BUFFER, vertexBuffer);
    KDJGL::call(glBufferData, GL_ARRAY_BUFFER, positionBytes + coordinateBytes, nullptr, GL_STATIC_DRAW);
    KDJGL::call(glBufferSubData, GL_ARRAY_BUFFER, 0, positionBytes, vertexData.data());
    KDJGL::call(glBufferSubData, GL_ARRAY_BUFFER, positionBytes, coordinateBytes, vertexData.data() + 12);
    KDJGL::call(glBindBuffer, GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    KDJGL::call(glBufferData, GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(std::uint32_t) * indexData.size()),
                indexData.data(), GL_STATIC_DRAW);

    const auto position = KDJGL::call(glGetAttribLocation, shader->program, "position");
    positionFound = position >= 0;
    if (positionFound)
    {
        KDJGL::call(glVertexAttribPointer, static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        KDJGL::call(glEnableVertexAttribArray, static_cast<GLuint>(position));
        const auto coordinates = KDJGL::call(glGetAttribLocation, shader->program, "texcoord_in");
        if (coordinates >= 0)
        {
            // With a buffer bound, the last argument is a byte offset: coordinates start at 48,
            // after the positions.
            KDJGL::call(glVertexAttribPointer, static_cast<GLuint>(coordinates), 2, GL_FLOAT, GL_FALSE, 0,
                        reinterpret_cast<const void*>(positionBytes));
            KDJGL::call(glEnableVertexAttribArray, static_cast<GLuint>(coordinates));
        }
    }
}

void SingleQuadRender::drawTexture(const KDJTexture& texture)
{
    // A released texture would sample as opaque black, and a broken program draws garbage: draw nothing.
    if (texture.textureName == 0 || shader == nullptr || !shader->isUsable() || shader->program == 0 || !positionFound
        || vertexArray == 0)
        return;

    KDJGL::call(glUseProgram, shader->program);
    // Each draw must start at the first uniform, also if an earlier one stopped midway.
    shader->uniformCursor = 0;
    const auto viewportW = static_cast<float>(viewportWidth);
    const auto viewportH = static_cast<float>(viewportHeight);
    // Turns y, counted down from the top, into a height above the bottom edge: position 10 with
    // origin 0 in a viewport 600 high gives 590.
    KDJGL::call(glUniform4f, shader->nextUniform(), texture.position.x - origin.x,
                origin.y - texture.position.y + viewportH, texture.drawWidth, texture.drawHeight);
    KDJGL::call(glUniform2f, shader->nextUniform(), viewportW, viewportH);
    // Pixels become a fraction of the texture: an offset of 32 in a width of 256 gives 0.125. A
    // zero size gives 0 instead of a division by zero.
    KDJGL::call(glUniform2f, shader->nextUniform(),
                texture.width != 0 ? texture.sourceOffset.x / static_cast<float>(texture.width) : 0.0f,
                texture.height != 0 ? texture.sourceOffset.y / static_cast<float>(texture.height) : 0.0f);
    KDJGL::call(glUniform3f, shader->nextUniform(), 1.0f, 1.0f, texture.flipped ? 1.0f : 0.0f);
    KDJGL::call(glUniform1f, shader->nextUniform(), texture.alpha);

    KDJGL::call(glActiveTexture, GL_TEXTURE0);
    KDJGL::call(glBindTexture, GL_TEXTURE_2D, texture.textureName);

    // Only the vertex array binding is put back; the program, the active unit and the texture
    // binding stay as set here.
    GLint previousArray = 0;
    KDJGL::call(glGetIntegerv, GL_VERTEX_ARRAY_BINDING, &previousArray);
    KDJGL::call(glBindVertexArray, vertexArray);
    KDJGL::call(glDrawElements, GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    KDJGL::call(glBindVertexArray, static_cast<GLuint>(previousArray));
}

// Leaves the shader alone. The zeroed vertexArray makes later drawTexture calls return early, and
// a second release finds nothing to delete.
void SingleQuadRender::releaseBuffers()
{
    if (vertexArray != 0)
    {
        KDJGL::call(glDeleteVertexArrays, 1, &vertexArray);
        vertexArray = 0;
    }
    if (vertexBuffer != 0)
    {
        KDJGL::call(glDeleteBuffers, 1, &vertexBuffer);
        vertexBuffer = 0;
    }
    if (indexBuffer != 0)
    {
        KDJGL::call(glDeleteBuffers, 1, &indexBuffer);
        indexBuffer = 0;
    }
}
} // namespace juce

/*
 * Runs the GPU drawing objects in a real OpenGL context and checks buffer contents, pixels read
 * back, resource lifetime and restored bindings. Test bodies go through onGL(), which runs them on
 * the GL thread and fails if they leave a GL error. In the drawing tests a target is pushed,
 * cleared, drawn into and popped, and its pixels are then compared with the uploaded ones. GL
 * objects are released explicitly while the context is current, and KDJGL::callCount shows where
 * no GL call may happen. The last test starts this program again as a child process to get an
 * OpenGL 2.1 context.
 */
#include "GLFixture.h"
#include "KDJGPUContext.h"
#include "KDJSkiaComponent.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>

// POSIX leaves this declaration to the program. The last test copies the list into its child's
// environment.
extern char** environ;

namespace
{
namespace gpu_objects_gl_test
{
using namespace juce;
using namespace juce::gl;

using GPUObjects = uitest::GLTest;

// Same 0xAARRGGBB layout as readPixels() returns, so uploaded and read-back words compare
// directly. All four are opaque, which makes their premultiplied and plain forms equal.
constexpr std::uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;

// Rows top first: red green / blue white.
const std::uint32_t quadrants[] = {red, green, blue, white};

TEST_F(GPUObjects, ShaderTextsAndQuadBuffersAreExact)
{
    // The exact lengths pin the shader texts: adding or dropping even one character fails here, so
    // a deliberate change has to update these numbers too.
    EXPECT_EQ(std::strlen(SingleQuadRender::vertexShaderSource), 679u);
    EXPECT_EQ(std::strlen(SingleQuadRender::fragmentShaderSource), 450u);
    onGL([] {
        KDJGPUContext gpu;
        ASSERT_TRUE(gpu.isUsable()) << gpu.getFailureReason();
        auto& quad = *gpu.quadRenderer;
        // GL answers -1 for a uniform that is absent or that the linker has dropped as unused, so
        // this also shows that the shaders really use each one.
        for (const auto location : quad.shader->uniforms)
            EXPECT_GE(location, 0);

        // The element buffer binding belongs to the vertex array, so the quad's own array is bound
        // before its index buffer is. The caller's array is put back at the end.
        GLint previous = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
        glBindVertexArray(quad.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer);
        GLint size = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        // Twenty 4-byte floats make 80 bytes, five floats for each of the four vertices that the
        // indices name. Six 32-bit indices make the 24 bytes checked below.
        EXPECT_EQ(size, 80);
        float vertices[20] = {};
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, 80, vertices);
        const float expectedVertices[20] = {0, 0, 0, 1, -1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0};
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(vertices[i], expectedVertices[i]) << i;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad.indexBuffer);
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, 24);
        std::uint32_t indices[6] = {};
        glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 24, indices);
        // Two triangles that share the edge between vertices 0 and 1.
        const std::uint32_t expectedIndices[6] = {0, 1, 2, 0, 3, 1};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(indices[i], expectedIndices[i]) << i;
        // The array buffer binding is global state and has to be cleared by hand. The index buffer
        // is left bound on purpose: unbinding it here would detach it from the quad's vertex
        // array.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(static_cast<GLuint>(previous));
        gpu.releaseAll();
    });
}

TEST_F(GPUObjects, TexturesLandRelativeToTheTargetAndUpright)
{
    struct Case
    {
        const char* name;
        Point<float> targetPosition;
        Point<float> texturePosition;
        bool throughTargetTexture; // draw via a render target's (flipped) colour texture
        Point<int> expectedAt;       // top-left of the texture in the read-back target
    };
    // The expected place is the texture's position minus the target's: (3, 4) - (2, 1) = (1, 3),
    // and (7, 9) - (5, 6) = (2, 3).
    const Case cases[] = {
        {"uploaded, into the frame", {0, 0}, {3, 4}, false, {3, 4}},
        {"uploaded, into a target at (2, 1)", {2, 1}, {3, 4}, false, {1, 3}},
        {"uploaded, into a target at (5, 6)", {5, 6}, {7, 9}, false, {2, 3}},
        {"a target's texture drawn into the frame", {0, 0}, {6, 5}, true, {6, 5}},
    };
    onGL([&] {
        KDJGPUContext gpu;
        ASSERT_TRUE(gpu.isUsable()) << gpu.getFailureReason();
        uitest::premultipliedBlending();
        auto frame = uitest::makeFrameTarget(16, 16);
        KDJTexture source(2, 2);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::shared_ptr<KDJRenderTarget> target = frame;
            // The frame is the outermost target in each case, and other targets nest inside it.
            // Clearing has to follow the push, because glClear acts on the target bound at that
            // moment; it also removes the pixels of the case before.
            gpu.pushRenderTarget(frame.get());
            uitest::clearTarget();
            if (c.throughTargetTexture)
            {
                // Render into a 4 × 4 target first, then draw its texture where the case asks.
                auto offscreen = KDJRenderTarget::create({10, 10}, 4, 4);
                offscreen->attachTexture();
                gpu.pushRenderTarget(offscreen.get());
                uitest::clearTarget();
                // The target sits at (10, 10) too, so the 2 x 2 source lands in its top-left
                // corner and the rest of the 4 x 4 stays transparent.
                source.upload(quadrants, 10, 10);
                gpu.quadRenderer->drawTexture(source);
                gpu.popRenderTarget();
                // Moving the texture changes only where it is drawn next, not its contents. Red
                // must still come out on top, which shows that the bottom-up row order of a
                // rendered texture is compensated.
                offscreen->texture->position = c.texturePosition;
                gpu.quadRenderer->drawTexture(*offscreen->texture);
                offscreen->release();
            }
            else if (c.targetPosition != Point<float>())
            {
                target = KDJRenderTarget::create(c.targetPosition, 16, 16);
                target->attachTexture();
                gpu.pushRenderTarget(target.get());
                uitest::clearTarget();
                source.upload(quadrants, c.texturePosition.x, c.texturePosition.y);
                gpu.quadRenderer->drawTexture(source);
                gpu.popRenderTarget();
            }
            else
            {
                source.upload(quadrants, c.texturePosition.x, c.texturePosition.y);
                gpu.quadRenderer->drawTexture(source);
            }
            gpu.popRenderTarget();

            const auto pixels = uitest::readPixels(*target);
            // Both possible targets are 16 pixels wide, so one row stride serves for either.
            const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * 16 + x)]; };
            const auto x = c.expectedAt.x;
            const auto y = c.expectedAt.y;
            EXPECT_EQ(at(x, y), red);
            EXPECT_EQ(at(x + 1, y), green);
            EXPECT_EQ(at(x, y + 1), blue);
            EXPECT_EQ(at(x + 1, y + 1), white);
            // The neighbours to the left, right and below must stay clear, which catches a
            // stretched or blurred quad. The smallest expected x is 1, so x - 1 stays inside the
            // picture.
            EXPECT_EQ(at(x - 1, y), 0u);
            EXPECT_EQ(at(x + 2, y + 1), 0u);
            EXPECT_EQ(at(x, y + 2), 0u);
            // The frame is shared by all cases and released after the loop, so only a target made
            // for this case goes here.
            if (target != frame)
                target->release();
        }
        source.release();
        frame->release();
        gpu.releaseAll();
    });
}

TEST_F(GPUObjects, TextureOpacityScalesEveryPremultipliedChannel)
{
    onGL([] {
        KDJGPUContext gpu;
        uitest::premultipliedBlending();
        auto frame = uitest::makeFrameTarget(4, 4);
        KDJTexture source(2, 2);
        source.upload(quadrants, 1, 1);
        source.alpha = 0.5f;
        gpu.pushRenderTarget(frame.get());
        uitest::clearTarget();
        gpu.quadRenderer->drawTexture(source);
        gpu.popRenderTarget();
        // The source starts at (1, 1), so its white pixel lies at (2, 2), index 10 of the 4 x 4
        // frame. Half of 255 is 127.5, hence 128 give or take 1 in each channel; scaling alpha
        // alone would leave the colours at 255.
        const auto halfWhite = uitest::readPixels(*frame)[2 * 4 + 2];
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(static_cast<int>((halfWhite >> shift) & 0xFF), 128, 1) << shift;
        source.release();
        frame->release();
        gpu.releaseAll();
    });
}

TEST_F(GPUObjects, FlaggedResourcesGoAtTheOutermostPopOnly)
{
    onGL([] {
        KDJGPUContext gpu;
        // These local references keep the objects alive after the context has dropped them, so
        // their cleared names can still be inspected.
        auto flagged = std::make_shared<KDJTexture>(4, 4);
        auto kept = std::make_shared<KDJTexture>(4, 4);
        auto flaggedTarget = KDJRenderTarget::create({}, 4, 4);
        flaggedTarget->attachTexture();
        gpu.registerResource(flagged);
        gpu.registerResource(kept);
        gpu.registerResource(flaggedTarget);
        KDJRenderTarget frame(0, false, {}, 4, 4);
        KDJRenderTarget inner(0, false, {}, 2, 2);

        gpu.pushRenderTarget(&frame);
        // A request only sets a flag. The inner pop below must leave the names intact, so a
        // texture flagged in mid-frame can still be drawn until the outermost target is popped.
        flagged->requestRelease();
        flaggedTarget->requestRelease();
        gpu.pushRenderTarget(&inner);
        gpu.popRenderTarget();
        EXPECT_NE(flagged->textureName, 0u);
        EXPECT_EQ(gpu.resources.size(), 3u);
        gpu.popRenderTarget();
        EXPECT_EQ(flagged->textureName, 0u);
        EXPECT_EQ(flaggedTarget->framebuffer, 0u);
        EXPECT_EQ(flaggedTarget->texture, nullptr);
        // Stops here on a wrong count, because the next line indexes the list.
        ASSERT_EQ(gpu.resources.size(), 1u);
        EXPECT_EQ(gpu.resources[0], kept);
        EXPECT_NE(kept->textureName, 0u);

        // A pop too many is ignored.
        const auto calls = KDJGL::callCount;
        gpu.popRenderTarget();
        EXPECT_EQ(KDJGL::callCount, calls);
        EXPECT_EQ(gpu.resources.size(), 1u);
        gpu.releaseAll();
    });
}

TEST_F(GPUObjects, AfterReleaseAllNothingTouchesGLAgain)
{
    onGL([] {
        auto gpu = std::make_unique<KDJGPUContext>();
        ASSERT_TRUE(gpu->isUsable());
        auto texture = std::make_shared<KDJTexture>(4, 4);
        auto target = KDJRenderTarget::create({}, 4, 4);
        target->attachTexture();
        gpu->registerResource(texture);
        gpu->registerResource(target);
        // A second owner of the same texture and target, to show that its destruction does not
        // delete them again.
        auto scaffold = std::make_shared<KDJSkiaComponent::Scaffold>();
        scaffold->texture = texture;
        scaffold->renderTarget = target;
        // Copied first, because the name is still needed after releaseAll() to ask GL about it.
        const auto program = gpu->quadRenderer->shader->program;

        gpu->releaseAll();
        // GL keeps a deleted program alive while it is current, so this also requires that it is
        // no longer in use.
        EXPECT_EQ(glIsProgram(program), GL_FALSE);
        EXPECT_EQ(texture->textureName, 0u);
        EXPECT_FALSE(gpu->isUsable());

        // From here on objects are destroyed and a target is pushed and popped, all without a
        // single counted GL call. This lets owners drop their references late, when the context
        // may be gone.
        const auto calls = KDJGL::callCount;
        scaffold.reset();
        texture.reset();
        target.reset();
        KDJRenderTarget frame(0, false, {}, 4, 4);
        gpu->pushRenderTarget(&frame);
        gpu->popRenderTarget();
        gpu.reset();
        EXPECT_EQ(KDJGL::callCount, calls);
    });
}

TEST_F(GPUObjects, SmallRulesOfTheObjects)
{
    onGL([] {
        KDJGPUContext gpu;
        auto& shader = *gpu.quadRenderer->shader;

        // The traces in this body share one scope, so a failure in a later part prints the earlier
        // messages too; the one set last names the part that failed.
        SCOPED_TRACE("a uniform the program lacks is cached as -1 and asked for once");
        EXPECT_EQ(shader.getUniformLocation("NoSuchUniform"), -1);
        // The first lookup may call GL, so counting starts after it. The second has to be answered
        // from the cache even though the stored value is -1.
        auto calls = KDJGL::callCount;
        EXPECT_EQ(shader.getUniformLocation("NoSuchUniform"), -1);
        EXPECT_EQ(KDJGL::callCount, calls);
        EXPECT_EQ(shader.cache.at("NoSuchUniform"), -1);

        SCOPED_TRACE("attachTexture without a frame buffer does nothing");
        KDJRenderTarget defaultFrame(0, false, {}, 8, 8);
        calls = KDJGL::callCount;
        defaultFrame.attachTexture();
        EXPECT_EQ(defaultFrame.texture, nullptr);
        EXPECT_EQ(KDJGL::callCount, calls);

        SCOPED_TRACE("making and filling objects keeps the caller's bindings");
        // Nonzero names are bound on purpose: code that merely reset the bindings to 0 would pass
        // if 0 had been bound before.
        GLuint mine = 0;
        glGenTextures(1, &mine);
        glBindTexture(GL_TEXTURE_2D, mine);
        GLuint myArray = 0;
        glGenVertexArrays(1, &myArray);
        glBindVertexArray(myArray);
        KDJTexture texture(2, 2);
        texture.upload(quadrants, 0, 0);
        auto target = KDJRenderTarget::create({}, 2, 2);
        target->attachTexture();
        SingleQuadRender second;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), mine);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), myArray);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);

        glBindVertexArray(0);
        glDeleteVertexArrays(1, &myArray);
        glDeleteTextures(1, &mine);
        // This renderer was made here and not by the context, so releaseAll() does not reach it,
        // and its buffers and shader are released separately.
        second.releaseBuffers();
        second.shader->release();
        texture.release();
        target->release();
        gpu.releaseAll();
    });
}

// A machine that offers only OpenGL 2.1: the framework falls back to a legacy context when the 3.2 core
// request fails, and the GPU context must say it cannot draw rather than draw nothing. Mesa reads its
// version override once per process, so the case runs in a child process of its own.
constexpr const char* legacyOverride = "MESA_GL_VERSION_OVERRIDE";

// The environment variable tells the two roles of this test apart. Without it the process only
// starts a child and opens no window; with it the normal fixture sets up the context.
class LegacyContext : public uitest::GLTest
{
protected:
    void SetUp() override
    {
        if (std::getenv(legacyOverride) != nullptr)
            uitest::GLTest::SetUp();
    }
    void TearDown() override
    {
        // The window exists only if SetUp() opened one, so the parent process has nothing to
        // detach.
        if (window != nullptr)
            uitest::GLTest::TearDown();
    }
};

TEST_F(LegacyContext, A21ContextIsNotUsable)
{
    if (std::getenv(legacyOverride) == nullptr)
    {
        // The overrides go ahead of the inherited entries, so a lookup that scans from the front
        // finds them before an older value of the same name.
        std::vector<std::string> environment {std::string(legacyOverride) + "=2.1", "MESA_GLSL_VERSION_OVERRIDE=120"};
        for (char** e = environ; *e != nullptr; ++e)
            environment.emplace_back(*e);
        // These pointers refer into the strings of the vector above, so they are collected only
        // once it is complete; a later append could move the strings and leave them dangling.
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = File::getSpecialLocation(File::currentExecutableFile).getFullPathName().toStdString();
        // Limits the child to this one test. The child finds the variable set and takes the other
        // branch, so it does not start a child in turn.
        std::string filter = "--gtest_filter=LegacyContext.A21ContextIsNotUsable";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child = 0;
        // posix_spawn returns an error number directly, with 0 for success, and takes a full path
        // without searching PATH.
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The exit status has a meaning only after a normal exit, so a child killed by a signal
        // fails here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the 2.1 case failed in its own process (output above)";
        // The parent has attached no context, so it must not reach the onGL() call below.
        return;
    }
    onGL([] {
        const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // rfind with position 0 matches only at the start, so "2.1 Mesa" passes and "3.2.1" does
        // not. It makes sure the override took effect before anything is concluded from the
        // result.
        ASSERT_EQ(version.rfind("2.1", 0), 0u) << "not a 2.1 context: " << version;
        KDJGPUContext gpu;
        EXPECT_FALSE(gpu.isUsable());
        EXPECT_NE(gpu.getFailureReason().find("3.2"), std::string::npos) << gpu.getFailureReason();
        // An unusable context has no renderer, so callers must check isUsable() before drawing;
        // releaseAll() has to cope with this state as well.
        EXPECT_EQ(gpu.quadRenderer, nullptr);
        gpu.releaseAll();
    });
}
} // namespace gpu_objects_gl_test
} // namespace

#pragma once

#include "KDJGLCalls.h"
#include "KDJRenderTarget.h"

#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace uitest
{
// A window with an OpenGL 3.2 core context whose component painting is off; test bodies run on its GL
// thread. Without a usable display the test fails: these tests never skip.
class GLWindow : public juce::Component, public juce::OpenGLRenderer
{
public:
    void newOpenGLContextCreated() override { created = true; }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    std::atomic<bool> created {false};
};

class GLTest : public ::testing::Test
{
protected:
    void SetUp() override { openContext(juce::OpenGLContext::openGL3_2); }

    void TearDown() override
    {
        context.detach();
        window.reset();
    }

    void openContext(juce::OpenGLContext::OpenGLVersion version)
    {
        window = std::make_unique<GLWindow>();
        window->setSize(64, 64);
        window->addToDesktop(0);
        window->setVisible(true);
        context.setOpenGLVersionRequired(version);
        context.setComponentPaintingEnabled(false);
        context.setContinuousRepainting(false);
        context.setRenderer(window.get());
        context.attachTo(*window);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (!window->created && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        ASSERT_TRUE(window->created) << "no OpenGL context could be made: these tests need a display (xvfb-run)";
    }

    // Runs body on the GL thread and requires that it leaves no GL error behind.
    void onGL(const std::function<void()>& body)
    {
        GLenum error = juce::gl::GL_NO_ERROR;
        context.executeOnGLThread(
            [&](juce::OpenGLContext&) {
                while (juce::gl::glGetError() != juce::gl::GL_NO_ERROR)
                {
                }
                body();
                error = juce::gl::glGetError();
            },
            true);
        EXPECT_EQ(error, juce::gl::GL_NO_ERROR) << "GL error 0x" << std::hex << error;
    }

    juce::OpenGLContext context;
    std::unique_ptr<GLWindow> window;
};

// A frame buffer to draw a frame into, read back afterwards (GL thread).
inline std::shared_ptr<juce::KDJRenderTarget> makeFrameTarget(int width, int height)
{
    auto target = juce::KDJRenderTarget::create({0.0f, 0.0f}, static_cast<float>(width), static_cast<float>(height));
    target->attachTexture();
    return target;
}

// The target's pixels as premultiplied 0xAARRGGBB words, top row first (GL thread).
inline std::vector<std::uint32_t> readPixels(const juce::KDJRenderTarget& target)
{
    using namespace juce::gl;
    const auto width = static_cast<int>(target.width);
    const auto height = static_cast<int>(target.height);
    std::vector<std::uint32_t> bottomUp(static_cast<size_t>(width * height));
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    std::vector<std::uint32_t> topDown(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + (height - 1 - y) * width, width, topDown.begin() + y * width);
    return topDown;
}

inline void clearTarget()
{
    juce::gl::glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    juce::gl::glClear(juce::gl::GL_COLOR_BUFFER_BIT);
}

inline void premultipliedBlending()
{
    juce::gl::glEnable(juce::gl::GL_BLEND);
    juce::gl::glBlendFunc(juce::gl::GL_ONE, juce::gl::GL_ONE_MINUS_SRC_ALPHA);
}
} // namespace uitest

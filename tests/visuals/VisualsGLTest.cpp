/*
 * Draws sketches through QRVSketchCompositor into a GL frame buffer and checks the pixels read
 * back, against a software image, against another GL frame or at single points. A GL frame goes
 * through prepare, prepareChild for each sketch and then render, and this has to happen inside
 * onGL, where the context is current. GPU resources are released there as well, before the context
 * goes. The compositor's clock is stopped and the sketches advance only by explicit ticks, so
 * repeated frames show the same state.
 */
#include "GLDriverPin.h"
#include "GLFixture.h"
#include "QRVLEDMeter.h"
#include "QRVLevelIndicator.h"
#include "QRVLevelMeter.h"
#include "QRVSketchCompositor.h"
#include "VisualsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

// The framework's GLX attachment never frees the visual list it asks Xlib for (with what the driver hangs
// on it); every attach leaks it, whatever the visuals do.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // The leak checker looks this function up by name, hence the C linkage and default visibility.
    // It takes one pattern per line and ignores leaks with a match in their call stack.
    return "leak:XGetVisualInfo\n";
}

namespace
{
namespace visuals_gl_test
{
using Children = std::vector<std::shared_ptr<QRVSketch>>;

// Seconds per tick at 60 frames a second.
constexpr float frame = 1.0f / 60.0f;

// The compositor skips a child whose drawing looked slow; on a loaded machine a preempted drawing would, and
// the frames compared here would differ. With the clock stopped every frame draws every child.
double stoppedClock()
{
    return 0.0;
}

// Something of everything the product shows, mid-flight: bars of both orientations, inverted and not, the
// arc, the LED, the indicator with its blurred shadow, translucent layers under a dimmed sketch, two
// sketches on the same section, the dark style on some.
Children makeVisual()
{
    auto dry = std::make_shared<QRVLevelMeter>(3, QRVLevelMeter::ColorPreset::neutral);
    dry->target = -6.0f;
    dry->over = 0.4f;
    auto wet = std::make_shared<QRVLevelMeter>(4, QRVLevelMeter::ColorPreset::parameter);
    wet->target = 3.0f;
    wet->dark = true;
    auto predelay = std::make_shared<QRVLevelMeter>(1, QRVLevelMeter::ColorPreset::section);
    predelay->orientation = 2;
    predelay->rawValue = true;
    predelay->target = 0.6f;
    auto level = std::make_shared<QRVLevelMeter>(6, QRVLevelMeter::ColorPreset::neutral);
    level->orientation = 1;
    level->inverted = 1;
    level->target = 30.0f;
    auto range = std::make_shared<QRVLevelMeter>(7, QRVLevelMeter::ColorPreset::neutral);
    range->target = 40.0f;
    range->dark = true;
    KDSketchAudioParams audio;
    audio.dspSampleRate = 48000.0;
    auto indicator = std::make_shared<QRVLevelIndicator>(5, audio, 35.0f);
    indicator->vertical = false;
    indicator->markerSide = 3;
    auto led = std::make_shared<QRVLEDMeter>(8);
    led->target = -12.0f;
    auto probe = std::make_shared<visualstest::ProbeSketch>(0);
    // The colours are 0xAARRGGBB, so 0x80 is about half opaque. The two fills are on different
    // layers and overlap, which makes the blending between layers visible.
    probe->fill(0, 0x80336699u, gfx::Rect {10, 5, 120, 40}, true);
    // Relative to the section, 60.25 times 1.5 is 90.375 and 10.5 times 1.5 is 15.75, so the
    // corner falls between pixels and both paths have to draw partly covered edges.
    probe->fill(1, 0xC0FF8000u, gfx::Rect {60.25f, 10.5f, 200, 30}, true);
    probe->setDimmed(true);

    Children children {probe, dry, wet, indicator, level, range, predelay, led};
    // Twenty ticks of 1/60 make a third of a second, enough to get the animations going. Every
    // call builds new sketches and takes the same steps, so two calls give equal visuals that can
    // be compared.
    for (int i = 0; i < 20; ++i)
        for (const auto& child : children)
            child->tick(frame);
    return children;
}

constexpr float scale = 1.5f;
// Truncated to whole pixels. The software image and the GL frame buffer share this size, so an
// index means the same pixel in both.
const int frameWidth = static_cast<int>(kEditorWidth * scale);
const int frameHeight = static_cast<int>(kEditorHeight * scale);

// The frame as the editor's paint shows it without GL, as premultiplied 0xAARRGGBB words.
std::vector<std::uint32_t> softwareFrame(const Children& children)
{
    QRVSketchCompositor compositor {stoppedClock};
    EXPECT_TRUE(compositor.prepare({nullptr, scale, 1.0f}, true, children));
    // Zero seconds pass, so the sketches keep the state that makeVisual left them in.
    for (const auto& child : children)
        compositor.prepareChild(*child, 0.0f);
    compositor.render(children, true);
    juce::Image image(juce::Image::ARGB, frameWidth, frameHeight, true, juce::SoftwareImageType());
    {
        // The graphics object has to be gone before the pixels are read, so that its drawing is
        // finished; the block sees to that.
        juce::Graphics g(image);
        compositor.paintSoftware(g, children);
    }
    std::vector<std::uint32_t> pixels;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < frameHeight; ++y)
    {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data.getLinePointer(y));
        // Copied row by row, since a line in the image may take more bytes than its pixels need.
        pixels.insert(pixels.end(), row, row + frameWidth);
    }
    return pixels;
}

class VisualsGL : public uitest::GLTest
{
protected:
    void SetUp() override
    {
        uitest::GLTest::SetUp();
        visualstest::keepTheGLDriverLoaded();
    }

    // One GL frame of the children into a frame buffer of the frame's size, read back (GL thread).
    std::vector<std::uint32_t> glFrame(QRVSketchCompositor& compositor, const Children& children, float s = scale)
    {
        // The compositor belongs to the caller, who can draw more frames with it and must release
        // it on the GL thread. At a smaller s the buffer keeps its size and the visual fills only
        // its upper left part.
        EXPECT_TRUE(compositor.prepare({&context, s, 1.0f}, true, children));
        for (const auto& child : children)
            compositor.prepareChild(*child, 0.0f);
        const auto target = uitest::makeFrameTarget(frameWidth, frameHeight);
        juce::gl::glBindFramebuffer(juce::gl::GL_FRAMEBUFFER, target->framebuffer);
        juce::gl::glViewport(0, 0, frameWidth, frameHeight);
        uitest::clearTarget();
        // The target is unbound before rendering, so the compositor must find it through the
        // QRVFrameTarget and not through a binding left over from here.
        juce::gl::glBindFramebuffer(juce::gl::GL_FRAMEBUFFER, 0);
        compositor.render(children, true, QRVFrameTarget {target->framebuffer, frameWidth, frameHeight});
        auto pixels = uitest::readPixels(*target);
        target->release();
        return pixels;
    }
};

void expectSamePixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    int painted = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Counts the pixels whose alpha is not zero.
        painted += (a[i] >> 24) != 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int da = static_cast<int>((a[i] >> shift) & 0xFF);
            const int db = static_cast<int>((b[i] >> shift) & 0xFF);
            // One step per channel is allowed for rounding. The count goes up only after the first
            // condition holds, and it counts channels, not pixels: 0xFF102030 against 0xFF102232
            // adds two. The first five are reported, the rest only counted.
            if (std::abs(da - db) > 1 && differing++ < 5)
                ADD_FAILURE() << what << ": pixel " << i % static_cast<size_t>(frameWidth) << ", "
                              << i / static_cast<size_t>(frameWidth) << " is 0x" << std::hex << a[i] << " and 0x" << b[i];
        }
    }
    EXPECT_EQ(differing, 0) << what;
    // Two empty frames would be equal as well, so the comparison also asks for enough painted
    // pixels.
    EXPECT_GT(painted, 10000) << what << ": the visual must show something";
}

TEST_F(VisualsGL, TheSameFrameWithAndWithoutGL)
{
    const auto software = softwareFrame(makeVisual());
    // A second set of equal sketches, so the GL frame cannot reuse anything drawn for the software
    // one.
    const auto children = makeVisual();
    std::vector<std::uint32_t> gl;
    QRVSketchCompositor compositor {stoppedClock};
    onGL([&] {
        gl = glFrame(compositor, children);
        compositor.releaseGPU(children);
    });
    expectSamePixels(gl, software, "GL against software");
}

TEST_F(VisualsGL, DrawsAgainAfterTheContextWasClosedAndMadeAnew)
{
    const auto children = makeVisual();
    QRVSketchCompositor compositor {stoppedClock};
    std::vector<std::uint32_t> before;
    onGL([&] {
        before = glFrame(compositor, children);
        compositor.releaseGPU(children);
    });
    EXPECT_EQ(compositor.gpuContext, nullptr);
    // The target objects outlive the release but no longer have a complete GPU side.
    for (const auto& child : children)
        EXPECT_FALSE(child->canvasTarget->isComplete(true));

    // The context is detached while its window still exists; only then can the window go and a new
    // pair be opened.
    context.detach();
    window.reset();
    openContext(juce::OpenGLContext::openGL3_2);
    std::vector<std::uint32_t> after;
    onGL([&] {
        after = glFrame(compositor, children);
        // The textures must have been made again in the new context, as names from the old one
        // mean nothing there.
        for (const auto& child : children)
            EXPECT_NE(child->canvasTarget->texture->textureName, 0u);
        compositor.releaseGPU(children);
    });
    expectSamePixels(after, before, "after the new context");
}

TEST_F(VisualsGL, AContextThatIsNotCurrentStopsTheFrame)
{
    // The test thread is not the GL thread: nothing may be made or drawn from here.
    const auto children = makeVisual();
    QRVSketchCompositor compositor {stoppedClock};
    // Taken before prepare, so that a single counted GL call made on this thread would show.
    const auto calls = juce::KDJGL::callCount;
    EXPECT_FALSE(compositor.prepare({&context, scale, 1.0f}, true, children));
    EXPECT_EQ(compositor.gpuContext, nullptr);
    // A compositor that has not prepared a frame has scale 0, so the refused call must not have
    // stored 1.5.
    EXPECT_EQ(compositor.scale, 0.0f);
    EXPECT_EQ(juce::KDJGL::callCount, calls);
}

TEST_F(VisualsGL, ThrowingChildIsNeverBlittedAndLeavesTheBindingsAlone)
{
    auto good = std::make_shared<visualstest::ProbeSketch>(3);
    good->fill(0, 0xFFFF0000u);
    auto bad = std::make_shared<visualstest::ProbeSketch>(4);
    // The first layer draws blue and the second one throws, so a half-finished drawing exists that
    // must not reach the frame.
    bad->fill(0, 0xFF0000FFu);
    bad->setLayerDrawFunction(1, [](gfx::Canvas*) { throw std::runtime_error("draw failed"); });
    // The failing sketch comes first, so the good one is drawn only if the frame goes on after the
    // failure.
    const Children children {bad, good};
    QRVSketchCompositor compositor {stoppedClock};
    onGL([&] {
        GLint texture = 0;
        GLint vertexArray = 0;
        juce::gl::glGetIntegerv(juce::gl::GL_TEXTURE_BINDING_2D, &texture);
        juce::gl::glGetIntegerv(juce::gl::GL_VERTEX_ARRAY_BINDING, &vertexArray);
        const auto pixels = glFrame(compositor, children, 1.0f);
        GLint textureAfter = 0;
        GLint vertexArrayAfter = 0;
        juce::gl::glGetIntegerv(juce::gl::GL_TEXTURE_BINDING_2D, &textureAfter);
        juce::gl::glGetIntegerv(juce::gl::GL_VERTEX_ARRAY_BINDING, &vertexArrayAfter);
        EXPECT_EQ(textureAfter, texture);
        EXPECT_EQ(vertexArrayAfter, vertexArray);
        // At scale 1 layout units are pixels, so this is 520, 100 in the good sketch's section.
        // The next check, at 600, 100, lies in the failing one's and must be fully transparent,
        // not blue.
        EXPECT_EQ(pixels[static_cast<size_t>(100 * frameWidth + 520)], 0xFFFF0000u);
        EXPECT_EQ(pixels[static_cast<size_t>(100 * frameWidth + 600)], 0u);
        compositor.releaseGPU(children);
    });
    // The failure is noted under the section's number and outlasts the release.
    EXPECT_EQ(compositor.failedChildren, std::set<int> {4});
}

TEST_F(VisualsGL, AnIdleFrameStillBlendsOverTheFrame)
{
    // The dry section's target is transparent but for a red square: over an opaque frame, its clear
    // texels must leave the frame as it is, even when the frame comes with blending switched off.
    auto sketch = std::make_shared<visualstest::ProbeSketch>(3);
    sketch->fill(0, 0xFFFF0000u, gfx::Rect {0, 0, 10, 10});
    QRVSketchCompositor compositor {stoppedClock};
    onGL([&] {
        // This frame only gets the sketch drawn, so that the next one finds nothing to redraw; its
        // pixels are not needed.
        glFrame(compositor, {sketch}, 1.0f);
        const auto target = uitest::makeFrameTarget(frameWidth, frameHeight);
        juce::gl::glBindFramebuffer(juce::gl::GL_FRAMEBUFFER, target->framebuffer);
        juce::gl::glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        juce::gl::glClear(juce::gl::GL_COLOR_BUFFER_BIT);
        juce::gl::glBindFramebuffer(juce::gl::GL_FRAMEBUFFER, 0);
        // The compositor has to switch blending on itself. A clear texel then gives 0 plus white
        // times (1 - 0), which is white; without blending it would write 0 over the frame.
        juce::gl::glDisable(juce::gl::GL_BLEND);
        // Makes sure the frame below really is idle; if the sketch were drawn again, the test
        // would prove nothing about that case.
        ASSERT_FALSE(sketch->needsDrawing(false));
        compositor.render({sketch}, false, QRVFrameTarget {target->framebuffer, frameWidth, frameHeight});
        const auto pixels = uitest::readPixels(*target);
        // The point 515, 40 lies in the red square; 560, 100 lies in the same section but outside
        // the square, where the white must show through.
        EXPECT_EQ(pixels[static_cast<size_t>(40 * frameWidth + 515)], 0xFFFF0000u);
        EXPECT_EQ(pixels[static_cast<size_t>(100 * frameWidth + 560)], 0xFFFFFFFFu);
        target->release();
        compositor.releaseGPU({sketch});
    });
}

TEST_F(VisualsGL, TexturesCoverTheSectionOnWholePixels)
{
    // Wet Gain at 587, 36 (75 x 170): ceil(x s + w s - floor(x s)) by floor(y s) likewise.
    const struct
    {
        // At 1.5 the left edge is 880.5, which starts the texture at 880. The right edge is 880.5
        // + 112.5 = 993, so the width is 113, one more than the 112 that truncating 112.5 would
        // give. Vertically 54 and 255 are whole already.
        float scale;
        float x, y;
        int width, height;
    } cases[] = {{1.0f, 587, 36, 75, 170}, {1.5f, 880, 54, 113, 255}, {2.0f, 1174, 72, 150, 340}};
    auto sketch = std::make_shared<visualstest::ProbeSketch>(4);
    sketch->fill(0, 0xFFFF0000u);
    QRVSketchCompositor compositor {stoppedClock};
    onGL([&] {
        for (const auto& c : cases)
        {
            ASSERT_TRUE(compositor.prepare({&context, c.scale, 1.0f}, true, {sketch}));
            compositor.prepareChild(*sketch, 0.0f);
            // Fetched anew in each case, since the same sketch needs a texture of another size at
            // every scale.
            const auto& texture = *sketch->canvasTarget->texture;
            EXPECT_EQ(texture.width, c.width) << c.scale;
            EXPECT_EQ(texture.height, c.height) << c.scale;
            EXPECT_EQ(texture.position, juce::Point<float>(c.x, c.y)) << c.scale;
            compositor.render({sketch}, false);
        }
        compositor.releaseGPU({sketch});
    });
}
} // namespace visuals_gl_test
} // namespace

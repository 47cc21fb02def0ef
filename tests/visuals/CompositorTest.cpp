#include "QRVSketchCompositor.h"
#include "VisualsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

using visualstest::ProbeSketch;

namespace
{
namespace compositor_test
{
constexpr gfx::Color red = 0xFFFF0000u;
constexpr gfx::Color blue = 0xFF0000FFu;

using Children = std::vector<std::shared_ptr<QRVSketch>>;

// The software path of one frame: prepare, prepare and tick every child, render.
struct SoftwareFrames
{
    explicit SoftwareFrames(float scale = 1.0f) : context {nullptr, scale, 1.0f} {}

    void frame(const Children& children, bool rebuild = false, bool refreshAll = false)
    {
        ASSERT_TRUE(compositor.prepare(context, rebuild || first, children));
        first = false;
        for (const auto& child : children)
            compositor.prepareChild(*child, 1.0f / 60.0f);
        compositor.render(children, refreshAll);
    }

    // The editor's paint: every child's image at its origin into an image of the whole frame.
    juce::Image paint(const Children& children, int width = 866, int height = 396)
    {
        juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        compositor.paintSoftware(g, children);
        return image;
    }

    double now = 0.0;
    QRVSketchCompositor compositor {[this] { return now; }};
    QRVRenderContext context;
    bool first = true;
};

// The area is exactly this one rectangle.
bool isJust(const juce::RectangleList<int>& area, juce::Rectangle<int> r)
{
    return area.getBounds() == r && area.containsRectangle(r);
}

std::uint8_t alphaAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha();
}

TEST(Compositor, TargetsCoverTheSectionOnWholePixels)
{
    // Dry Gain at 512, 36 (75 x 170) and Wet Gain at 587, 36: at 1.5 the second starts half a pixel in, and
    // its target is one pixel wider than the section's 112.5 so that the far edge is not cut.
    const struct
    {
        int section;
        float scale;
        int x, y, width, height;
        float offsetX;
    } cases[] = {
        {3, 1.0f, 512, 36, 75, 170, 0.0f},   {4, 1.0f, 587, 36, 75, 170, 0.0f},
        {3, 1.5f, 768, 54, 113, 255, 0.0f},  {4, 1.5f, 880, 54, 113, 255, 0.5f},
        {4, 2.0f, 1174, 72, 150, 340, 0.0f}, {1, 1.5f, 27, 225, 231, 101, 0.0f},
    };
    for (const auto& c : cases)
    {
        auto sketch = std::make_shared<ProbeSketch>(c.section);
        sketch->fill(0, red, gfx::Rect {0, 0, 1, 1000}, true);
        SoftwareFrames frames(c.scale);
        frames.frame({sketch});
        const auto& target = *sketch->canvasTarget;
        ASSERT_TRUE(target.isComplete(false)) << c.section << " at " << c.scale;
        EXPECT_EQ(target.pixelBounds(), juce::Rectangle<int>(c.x, c.y, c.width, c.height))
            << c.section << " at " << c.scale;
        EXPECT_EQ(target.image.getWidth(), c.width);
        // The sketch's unit 0..1 lands offset by the sub-pixel part of the section's position.
        const auto firstColumn = target.image.getPixelAt(0, 10).getAlpha();
        EXPECT_NEAR(firstColumn, 255.0f * (1.0f - c.offsetX), 1.0f) << c.section << " at " << c.scale;
    }
}

TEST(Compositor, SoftwareFramesRedrawOnlyWhatChanged)
{
    auto dry = std::make_shared<ProbeSketch>(3);
    auto wet = std::make_shared<ProbeSketch>(4);
    const auto dryCalls = dry->fill(0, red);
    const auto wetCalls = wet->fill(0, blue);
    const Children children {dry, wet};
    SoftwareFrames frames;

    frames.frame(children);
    EXPECT_TRUE(isJust(frames.compositor.redrawnArea, {512, 36, 150, 170}));
    auto image = frames.paint(children);
    EXPECT_EQ(image.getPixelAt(520, 100).getARGB(), red);
    EXPECT_EQ(image.getPixelAt(600, 100).getARGB(), blue);
    EXPECT_EQ(alphaAt(image, 500, 100), 0);

    // Nothing changed: nothing is drawn, and the paint still shows both.
    frames.frame(children);
    EXPECT_TRUE(frames.compositor.redrawnArea.isEmpty());
    EXPECT_EQ(*dryCalls, 1);
    EXPECT_EQ(*wetCalls, 1);
    image = frames.paint(children);
    EXPECT_EQ(image.getPixelAt(600, 100).getARGB(), blue);

    // One layer changed: only its sketch is redrawn.
    wet->layers[0].state = 1;
    frames.frame(children);
    EXPECT_TRUE(isJust(frames.compositor.redrawnArea, {587, 36, 75, 170}));

    EXPECT_EQ(*dryCalls, 1);
    EXPECT_EQ(*wetCalls, 2);

    // Sketches far apart: only their own pixels are reported, not what lies between them.
    auto range = std::make_shared<ProbeSketch>(7);
    range->fill(0, red);
    dry->layers[0].state = 1;
    frames.frame({dry, wet, range});
    const auto& area = frames.compositor.redrawnArea;
    EXPECT_TRUE(area.containsRectangle({512, 36, 75, 170}));
    EXPECT_TRUE(area.containsRectangle({798, 96, 68, 156}));
    EXPECT_FALSE(area.containsPoint(700, 100));
    EXPECT_FALSE(area.containsPoint(600, 100));

    // A layer that asks to be redrawn is forced even in a lazy sketch.
    auto lazy = std::make_shared<ProbeSketch>(5, true);
    const auto lazyCalls = lazy->fill(0, red);
    bool ask = false;
    lazy->layers[0].needsRedraw = [&] { return ask; };
    frames.frame({lazy});
    lazy->layers[0].state = 1;
    frames.frame({lazy});
    EXPECT_EQ(*lazyCalls, 1);
    ask = true;
    frames.frame({lazy});
    EXPECT_EQ(*lazyCalls, 2);
}

TEST(Compositor, ThrowingChildIsNeverShownAndTheOthersGoOn)
{
    struct Case
    {
        const char* name;
        std::function<void(ProbeSketch&)> breakIt;
    };
    const Case cases[] = {
        {"drawing throws", [](ProbeSketch& s) {
             s.setLayerDrawFunction(1, [](gfx::Canvas* c) {
                 c->save();
                 c->scale(3.0f, 3.0f);
                 throw std::runtime_error("draw failed");
             });
         }},
        {"drawing runs out of memory", [](ProbeSketch& s) {
             s.setLayerDrawFunction(1, [](gfx::Canvas*) { throw std::bad_alloc(); });
         }},
        {"tick throws", [](ProbeSketch& s) { s.throwInTick = true; }},
        {"compositing throws inside the dimming layer", [](ProbeSketch& s) {
             s.setDimmed(true);
             s.layers[0].composite = [](gfx::Canvas*, QRVSketch::CanvasDrawFunction&) {
                 throw std::runtime_error("composite failed");
             };
         }},
        {"a redraw poll throws", [](ProbeSketch& s) {
             s.layers[0].needsRedraw = []() -> bool { throw std::logic_error("poll failed"); };
         }},
    };
    for (const auto& c : cases)
    {
        auto good = std::make_shared<ProbeSketch>(3);
        auto bad = std::make_shared<ProbeSketch>(4);
        good->fill(0, red);
        bad->fill(0, blue);
        c.breakIt(*bad);
        const Children children {bad, good};
        SoftwareFrames frames;
        EXPECT_NO_THROW(frames.frame(children)) << c.name;
        EXPECT_EQ(frames.compositor.failedChildren, std::set<int> {4}) << c.name;
        EXPECT_TRUE(isJust(frames.compositor.redrawnArea, {512, 36, 75, 170}))
            << c.name;
        const auto image = frames.paint(children);
        EXPECT_EQ(image.getPixelAt(520, 100).getARGB(), red) << c.name;
        EXPECT_EQ(alphaAt(image, 600, 100), 0) << c.name;

        // It stays out, and its target's canvas is back at its own transform and save count.
        const int ticks = bad->ticks;
        frames.frame(children);
        EXPECT_EQ(bad->ticks, ticks) << c.name;
        EXPECT_FALSE(frames.compositor.isShown(*bad)) << c.name;
        if (bad->canvasTarget != nullptr && bad->canvasTarget->surface != nullptr)
        {
            const auto& canvas = bad->canvasTarget->surface->canvas();
            EXPECT_EQ(canvas.saveCount(), 1) << c.name;
            EXPECT_EQ(canvas.localToDevice(), gfx::Affine::translation(0.0f, 0.0f)) << c.name;
        }
    }
}

TEST(Compositor, SlowChildWaitsUntilItsEstimateDecays)
{
    // Every drawing takes 10 ms on the injected clock; the estimate keeps 0.7356422 of its distance to each
    // new time and decays by the same factor in each skipped frame, so the child is drawn in frames
    // 1, 2, 4, 6, ... once its estimate has reached a quarter of a 60 Hz frame.
    SoftwareFrames frames;
    auto slow = std::make_shared<ProbeSketch>(3);
    auto fast = std::make_shared<ProbeSketch>(4);
    const auto calls = slow->fill(0, red);
    const auto fastCalls = fast->fill(0, blue);
    slow->setLayerDrawFunction(1, [&frames](gfx::Canvas*) { frames.now += 10.0; });
    const Children children {slow, fast};

    const bool expected[] = {true, true, false, true, false, true};
    const float estimates[] = {2.643578f, 4.588306f, 3.375351f, 5.126629f, 3.771364f, 5.417953f};
    for (int i = 0; i < 6; ++i)
    {
        slow->forceRedraw = true;
        fast->forceRedraw = true;
        const int before = *calls;
        frames.frame(children);
        EXPECT_EQ(*calls > before, expected[i]) << "frame " << i + 1;
        EXPECT_NEAR(slow->renderTimeMs, estimates[i], 1e-4f) << "frame " << i + 1;
        // A skipped child keeps its last image and its forced flag.
        EXPECT_EQ(slow->forceRedraw, !expected[i]) << "frame " << i + 1;
    }
    EXPECT_EQ(*fastCalls, 6) << "the others are drawn every frame";
    EXPECT_EQ(frames.paint(children).getPixelAt(520, 100).getARGB(), red);
}

TEST(Compositor, NewScaleReleasesAndRebuildsEveryTarget)
{
    auto sketch = std::make_shared<ProbeSketch>(3);
    const auto calls = sketch->fill(0, red);
    const Children children {sketch};
    SoftwareFrames frames;
    frames.frame(children);
    ASSERT_NE(sketch->layers[0].surface, nullptr);
    EXPECT_EQ(sketch->layers[0].surface->width(), 75);

    // The same scale again: nothing is remade.
    frames.frame(children, true);
    EXPECT_EQ(*calls, 1);

    frames.context.sizeScale = 2.0f;
    frames.frame(children, true);
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(sketch->canvasTarget->pixelBounds(), juce::Rectangle<int>(1024, 72, 150, 340));
    EXPECT_EQ(sketch->layers[0].surface->width(), 150);
    EXPECT_EQ(frames.paint(children, 1732, 792).getPixelAt(1173, 411).getARGB(), red);
}

TEST(Compositor, DimmedChildIsRedrawnWhenItsDimmingChanges)
{
    auto sketch = std::make_shared<ProbeSketch>(3);
    sketch->fill(0, red);
    const Children children {sketch};
    SoftwareFrames frames;
    frames.frame(children);
    sketch->setDimmed(true);
    frames.frame(children);
    EXPECT_FALSE(sketch->dimChanged);
    EXPECT_NEAR(alphaAt(frames.paint(children), 520, 100), 102, 1);
}

} // namespace compositor_test
} // namespace

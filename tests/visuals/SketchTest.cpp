/*
 * Checks how a sketch caches, repaints and composites its layers, along with its dimming, hit
 * testing and colour blending. Most tests fill layers with flat colours through ProbeSketch, draw
 * the sketch onto a small surface and then read back pixels, paint counters and layer states.
 * Across these tests a layer state of 0 is clean, 1 is dirty and 2 forces a repaint even on a lazy
 * sketch. A paint leaves the layer at 0, so tests that need another state set it after the first
 * drawing.
 */
#include "VisualsTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using visualstest::ProbeSketch;

namespace
{
namespace sketch_test
{
constexpr gfx::Color white = 0xFFFFFFFFu;
constexpr gfx::Color red = 0xFFFF0000u;

TEST(Sketch, ConstructionLooksUpItsSection)
{
    // Caught by hand because the message is compared as well, down to its double space; a lookup
    // that throws the same type with other wording fails.
    try
    {
        ProbeSketch missing(99);
        FAIL() << "a sketch without a section was built";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "map::at:  key not found");
    }

    // Of the product's sections only the sidebar lies inside the sidebar strip.
    for (int id = 0; id <= 8; ++id)
        EXPECT_EQ(ProbeSketch(id).inSidebarStrip, id == 2) << "section " << id;
}

TEST(Sketch, DrawFunctionOnABareSketchMakesTheLayersBelowIt)
{
    ProbeSketch sketch(1); // no metering layers
    // Filling layer 2 of a sketch without layers must create 0 and 1 too. The returned pointer
    // counts how often the fill's draw function has run.
    const auto calls = sketch.fill(2, red);
    ASSERT_EQ(sketch.layers.size(), 3u);
    EXPECT_EQ(sketch.layers[2].state, 2);
    EXPECT_FALSE(sketch.layers[0].drawFunction);
    EXPECT_FALSE(sketch.layers[1].drawFunction);

    // Layers without a function are never painted, not even when everything is forced.
    sketch.forceRedraw = true;
    // A value that a paint would reset to 0, so finding it still at 2 after the drawing shows that
    // the layer was skipped.
    sketch.layers[0].state = 2;
    const auto surface = visualstest::drawOnce(sketch);
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(sketch.layers[2].state, 0);
    EXPECT_EQ(sketch.layers[0].state, 2);
    EXPECT_EQ(sketch.layers[0].surface, nullptr);
    EXPECT_EQ(sketch.layers[1].surface, nullptr);
    ASSERT_NE(sketch.layers[2].surface, nullptr);
    EXPECT_EQ(surface->pixel(5, 5), red);

    // Clean again: the next drawing composites the cache without painting.
    sketch.forceRedraw = false;
    EXPECT_FALSE(sketch.needsDrawing(false));
    EXPECT_EQ(visualstest::drawOnce(sketch)->pixel(5, 5), red);
    EXPECT_EQ(*calls, 1);
}

TEST(Sketch, LayerCountKeepsTheLayersBelowIt)
{
    ProbeSketch sketch(3); // metering layers
    sketch.fill(0, red);
    sketch.fill(2, white);
    // Both values differ from what the fills left behind, so the checks after the shrink can tell
    // what was kept and what was set again.
    sketch.layers[0].state = 1;
    sketch.layers[0].meteringDependent = false;
    sketch.setLayerCount(1);
    ASSERT_EQ(sketch.layers.size(), 1u);
    EXPECT_EQ(sketch.layers[0].state, 1);
    EXPECT_TRUE(sketch.layers[0].drawFunction);
    // The count also puts every layer back on the section's metering flag.
    EXPECT_TRUE(sketch.layers[0].meteringDependent);
    // Growing back does not revive the old layer 2: its draw function went when the count fell to
    // 1.
    sketch.setLayerCount(3);
    ASSERT_EQ(sketch.layers.size(), 3u);
    EXPECT_FALSE(sketch.layers[2].drawFunction);
    EXPECT_TRUE(sketch.layers[2].meteringDependent);
}

// Which layers a drawing repaints and which it composites.
TEST(Sketch, RepaintAndCompositeFollowStateRefreshAndMetering)
{
    struct Case
    {
        const char* name;
        bool lazy;
        int state;
        bool refreshAll;
        bool metering;
        bool force;
        bool repainted;
        bool composited;
    };
    // For example, the lazy dirty layer without a full refresh keeps its paint count at 1 and its
    // state at 1, yet its pixel is red because the cache from the first drawing is still
    // composited.
    const Case cases[] = {
        {"clean", false, 0, false, true, false, false, true},
        {"dirty", false, 1, false, true, false, true, true},
        {"lazy dirty waits for a full refresh", true, 1, false, true, false, false, true},
        {"lazy dirty in a full refresh", true, 1, true, true, false, true, true},
        {"lazy forced", true, 2, false, true, false, true, true},
        {"clean but forced", false, 0, false, true, true, true, true},
        {"metering off: dirty layer waits", false, 1, false, false, false, false, false},
        {"metering off: forced layer is painted but not shown", false, 2, false, false, true, true, false},
    };
    for (const auto& c : cases)
    {
        ProbeSketch sketch(3, c.lazy); // section 3 has metering layers
        const auto calls = sketch.fill(0, red);
        // A first drawing fills the cache, so that a layer left alone still has something to show.
        visualstest::drawOnce(sketch);
        ASSERT_EQ(*calls, 1) << c.name;

        // Set only now, because the first drawing has just brought the state back to 0.
        sketch.layers[0].state = c.state;
        sketch.metering = c.metering;
        sketch.forceRedraw = c.force;
        const auto surface = visualstest::drawOnce(sketch, 1.0f, c.refreshAll);
        // The first drawing accounts for one call, so a count of 2 means exactly one more paint.
        EXPECT_EQ(*calls == 2, c.repainted) << c.name;
        EXPECT_EQ(surface->pixel(3, 3) == red, c.composited) << c.name;
        // A layer that was passed over must keep its state, or the repaint it still waits for
        // would be lost.
        if (!c.repainted)
        {
            EXPECT_EQ(sketch.layers[0].state, c.state) << c.name;
        }
    }
}

TEST(Sketch, MeteringLayerComesBackWithMetering)
{
    ProbeSketch sketch(3);
    // The two fills cover separate columns, x 0 to 10 and x 20 to 30, so one pixel from each tells
    // which layer was shown.
    const auto meter = sketch.fill(1, red, gfx::Rect {0, 0, 10, 10});
    const auto plain = sketch.fill(0, white, gfx::Rect {20, 0, 30, 10});
    // Section 3 makes its layers depend on metering; clearing the flag here leaves layer 1 as the
    // only one held back.
    sketch.layers[0].meteringDependent = false;
    sketch.metering = false;
    auto surface = visualstest::drawOnce(sketch);
    EXPECT_EQ(*meter, 0);
    EXPECT_EQ(*plain, 1);
    EXPECT_EQ(surface->pixel(5, 5), 0u);
    EXPECT_EQ(surface->pixel(25, 5), white);
    // The layer is still due after a drawing that skipped it, and this is what makes needsDrawing
    // true once metering returns.
    EXPECT_EQ(sketch.layers[1].state, 2);

    sketch.metering = true;
    EXPECT_TRUE(sketch.needsDrawing(false));
    surface = visualstest::drawOnce(sketch);
    EXPECT_EQ(*meter, 1);
    // Still 1: the plain layer comes from its cache while only the meter is painted.
    EXPECT_EQ(*plain, 1);
    EXPECT_EQ(surface->pixel(5, 5), red);
    EXPECT_EQ(surface->pixel(25, 5), white);
}

TEST(Sketch, DimmedSketchCompositesThroughOneLayerAtAlpha102)
{
    ProbeSketch sketch(1);
    // The fills overlap from x 10 to 20, so the sampled columns 5, 15 and 25 show white alone, red
    // over white and red alone.
    sketch.fill(0, white, gfx::Rect {0, 0, 20, 20});
    sketch.fill(1, red, gfx::Rect {10, 0, 30, 20});
    sketch.setDimmed(true);
    EXPECT_TRUE(sketch.effectiveDimmed);
    EXPECT_TRUE(sketch.dimChanged);
    const auto surface = visualstest::drawOnce(sketch);
    // 102 of 255 is an opacity of 0.4. Were each layer dimmed on its own, the overlap would reach
    // 102 + 0.6 * 102, about 163, and fail here.
    for (const auto& [x, y] : {std::pair {5, 5}, std::pair {15, 5}, std::pair {25, 5}})
        EXPECT_NEAR(surface->alphaAt(x, y), 102, 1) << x << ", " << y;
    // One layer for the whole sketch: the overlap is red at 102, not red over white each at 102.
    const auto overlap = surface->pixel(15, 5);
    EXPECT_NEAR(gfx::redOf(overlap), 102, 1);
    EXPECT_EQ(gfx::greenOf(overlap), 0);

    // Asking again changes nothing; undimming is a change.
    sketch.dimChanged = false;
    sketch.setDimmed(true);
    EXPECT_FALSE(sketch.dimChanged);
    sketch.setDimmed(false);
    EXPECT_TRUE(sketch.dimChanged);
    EXPECT_FALSE(sketch.effectiveDimmed);
    EXPECT_EQ(visualstest::drawOnce(sketch)->alphaAt(5, 5), 255);

    // Dimmed by its dependencies already: its own request changes what it is, not how it looks.
    sketch.dimChanged = false;
    // Both flags are written directly to set up a sketch that its dependencies dim. As long as
    // dependencyDimmed holds, withdrawing the sketch's own request leaves effectiveDimmed true.
    sketch.dependencyDimmed = true;
    sketch.effectiveDimmed = true;
    sketch.setDimmed(true);
    EXPECT_FALSE(sketch.dimChanged);
    sketch.setDimmed(false);
    EXPECT_FALSE(sketch.dimChanged);
    EXPECT_TRUE(sketch.effectiveDimmed);
}

TEST(Sketch, HitTestIncludesBothEnds)
{
    ProbeSketch sketch(3); // 75 x 170
    // The points sit exactly on the edges or a hundredth beyond: 75 and 170 still hit, 75.01 and
    // 170.01 do not.
    const struct
    {
        float x, y;
        bool hit;
    } cases[] = {{75.0f, 170.0f, true}, {0.0f, 0.0f, true},    {-0.01f, 0.0f, false},
                 {75.01f, 10.0f, false}, {10.0f, 170.01f, false}, {37.5f, 85.0f, true}};
    for (const auto& c : cases)
        EXPECT_EQ(sketch.hitTest({c.x, c.y}), c.hit) << c.x << ", " << c.y;
}

TEST(Sketch, BlendColoursGoesTheShortWayRoundTheHueCircle)
{
    // The expected values follow from blending hue, saturation and lightness. White to red at 0.5
    // keeps red's hue and gives saturation 0.5 and lightness 0.75, hence 0.75 + 0.125 = 0.875 for
    // red and 0.75 - 0.125 = 0.625 for the others. A plain average of red and green would be a
    // dark yellow of 0.5, not the full yellow expected here. Alpha is blended linearly.
    const struct
    {
        const char* name;
        gfx::Color4f a, b;
        float t;
        gfx::Color4f expected;
    } cases[] = {
        {"red to blue passes magenta", {1, 0, 0, 1}, {0, 0, 1, 1}, 0.5f, {1, 0, 1, 1}},
        {"white takes red's hue", {1, 1, 1, 1}, {1, 0, 0, 1}, 0.5f, {0.875f, 0.625f, 0.625f, 1}},
        {"blue to red passes magenta too", {0, 0, 1, 0}, {1, 0, 0, 1}, 0.5f, {1, 0, 1, 0.5f}},
        {"t = 0 is the first", {0.2f, 0.4f, 0.6f, 0.5f}, {1, 0, 0, 1}, 0.0f, {0.2f, 0.4f, 0.6f, 0.5f}},
        {"t = 1 is the second", {0.2f, 0.4f, 0.6f, 0.5f}, {1, 0.5f, 0, 1}, 1.0f, {1, 0.5f, 0, 1}},
        {"greys stay grey", {0, 0, 0, 1}, {1, 1, 1, 1}, 0.25f, {0.25f, 0.25f, 0.25f, 1}},
        {"red to green passes yellow", {1, 0, 0, 1}, {0, 1, 0, 1}, 0.5f, {1, 1, 0, 1}},
    };
    for (const auto& c : cases)
    {
        const auto got = QRVSketch::blendColours(c.a, c.b, c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1e-5f) << c.name;
        EXPECT_NEAR(got.g, c.expected.g, 1e-5f) << c.name;
        EXPECT_NEAR(got.b, c.expected.b, 1e-5f) << c.name;
        EXPECT_NEAR(got.a, c.expected.a, 1e-5f) << c.name;
    }
}

TEST(Sketch, LayersPaintInSectionUnitsAndCompositePixelForPixel)
{
    // A canvas at scale 2 with a quarter-pixel offset, as a target of a section at a fractional position.
    ProbeSketch sketch(1);
    const auto calls = sketch.fill(0, red, gfx::Rect {2, 1, 4, 3});
    auto surface = gfx::Surface::make(40, 20);
    auto& canvas = surface->canvas();
    // Translating before scaling keeps the offset at half a device pixel: x maps to 2x + 0.5, so 2
    // becomes 4.5 and 4 becomes 8.5.
    canvas.translate(0.5f, 0.0f);
    canvas.scale(2.0f, 2.0f);
    sketch.render(&canvas, false);
    // Units 2..4 map to pixels 4.5..8.5.
    EXPECT_EQ(surface->pixel(6, 3), red);
    // Pixels 3 and 9 lie wholly outside that span. Pixels 4 and 8 are only half covered, so their
    // exact value is left to the comparison with the cached drawing below.
    EXPECT_EQ(surface->alphaAt(3, 3), 0);
    EXPECT_EQ(surface->alphaAt(9, 3), 0);

    // From the cache: the same pixels without painting, even while the canvas has a layer open.
    auto again = gfx::Surface::make(40, 20);
    // The same size and matrix as in the first drawing, so the cached pixels must land exactly
    // where they were.
    again->canvas().setMatrix(canvas.localToDevice());
    again->canvas().saveLayer(1.0f);
    sketch.render(&again->canvas(), false);
    again->canvas().restore();
    EXPECT_EQ(*calls, 1);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(again->pixel(x, 3), surface->pixel(x, 3)) << x;
}

TEST(Sketch, LayerSurfaceFollowsTheCanvasSize)
{
    ProbeSketch sketch(1);
    // The fill is larger than both canvases, so any missing red comes from the layer's surface and
    // not from the fill.
    sketch.fill(0, red, gfx::Rect {0, 0, 100, 100});
    auto small = gfx::Surface::make(20, 10);
    sketch.render(&small->canvas(), false);
    ASSERT_NE(sketch.layers[0].surface, nullptr);
    EXPECT_EQ(sketch.layers[0].surface->width(), 20);

    // A larger canvas with the layer clean: the cache is remade and painted, never shown cropped.
    auto large = gfx::Surface::make(30, 12);
    sketch.render(&large->canvas(), false);
    EXPECT_EQ(sketch.layers[0].surface->width(), 30);
    EXPECT_EQ(sketch.layers[0].surface->height(), 12);
    // This pixel lies outside the first surface of 20 x 10, so it is red only if the layer was
    // painted again at the new size.
    EXPECT_EQ(large->pixel(25, 11), red);
}

TEST(Sketch, WithoutACanvasDueLayersAreCalledWithNone)
{
    ProbeSketch sketch(1);
    // A marker that is never dereferenced: finding null afterwards proves that the draw function
    // was handed null, not that the variable was left as it started.
    gfx::Canvas* received = reinterpret_cast<gfx::Canvas*>(1);
    int calls = 0;
    sketch.setLayerDrawFunction(0, [&](gfx::Canvas* canvas) {
        received = canvas;
        ++calls;
    });
    sketch.render(nullptr, false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, nullptr);
    // The call counts as a paint and cleans the layer, although no surface was made for it.
    EXPECT_EQ(sketch.layers[0].state, 0);
    EXPECT_EQ(sketch.layers[0].surface, nullptr);
}

TEST(Sketch, HiddenLayersAreNotShownAndHidingForcesARedraw)
{
    ProbeSketch sketch(1);
    sketch.fill(0, red);
    visualstest::drawOnce(sketch);
    sketch.setLayersHidden(true);
    EXPECT_TRUE(sketch.forceRedraw);
    EXPECT_EQ(visualstest::drawOnce(sketch)->alphaAt(3, 3), 0);
    sketch.setLayersHidden(false);
    EXPECT_EQ(visualstest::drawOnce(sketch)->pixel(3, 3), red);
}

TEST(Sketch, ReleaseResourcesDropsTheCachesButKeepsTheStates)
{
    ProbeSketch sketch(1);
    const auto calls = sketch.fill(0, red);
    sketch.fill(1, white, gfx::Rect {0, 0, 1, 1});
    visualstest::drawOnce(sketch);
    // Gives the layers different states, 0 and 1, so the checks below show that releasing resets
    // neither of them.
    sketch.layers[1].state = 1;
    sketch.canvasTarget = std::make_shared<CanvasWithBackingTexture>();
    sketch.canvasTarget->build(sketch.section->bounds, 1.0f, nullptr);
    // The target has to be complete first, or the check after the release would prove nothing.
    ASSERT_TRUE(sketch.canvasTarget->isComplete(false));

    sketch.releaseResources();
    EXPECT_FALSE(sketch.canvasTarget->isComplete(false));
    EXPECT_EQ(sketch.layers[0].surface, nullptr);
    EXPECT_EQ(sketch.layers[1].surface, nullptr);
    EXPECT_EQ(sketch.layers[0].state, 0);
    EXPECT_EQ(sketch.layers[1].state, 1);
    // Whoever gives it a new target forces it, and every layer comes back.
    sketch.forceRedraw = true;
    EXPECT_EQ(visualstest::drawOnce(sketch)->pixel(3, 3), red);
    // One paint from the first drawing and one from the forced one, although the layer's state was
    // 0: with its surface gone it had to be painted again.
    EXPECT_EQ(*calls, 2);
}

TEST(Sketch, LayerWithAnEffectOfItsOwnCompositesThroughItsPaint)
{
    ProbeSketch sketch(1);
    sketch.fill(0, white);
    // The fill itself is opaque white, so the 51 read back can only come from the paint used when
    // the layer is composited.
    sketch.layers[0].paint.setAlpha8(51);
    sketch.layers[0].usePaint = true;
    EXPECT_NEAR(visualstest::drawOnce(sketch)->alphaAt(3, 3), 51, 1);
}
} // namespace sketch_test
} // namespace

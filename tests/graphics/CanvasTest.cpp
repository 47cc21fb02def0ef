/*
 * Draws into small in-memory surfaces through their canvas, then reads single pixels back and
 * compares them with colours or alphas worked out by hand. A surface starts out transparent, so a
 * probe that reads 0 means nothing was drawn there. Where a result must match exactly, shapes are
 * drawn without anti-aliasing or probed away from their edges; blended results are allowed a small
 * tolerance. Matrix, clip and layer state lives on the canvas's save stack, so the tests that
 * change it also check what a restore brings back.
 */
#include "gfx/Canvas.h"
#include "gfx/Surface.h"
#include "gfx/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <functional>
#include <string>

namespace
{
namespace canvas_test
{

using namespace gfx;

// Colours are packed as 0xAARRGGBB.
constexpr Color red = 0xFFFF0000, blue = 0xFF0000FF, white = 0xFFFFFFFF;

std::unique_ptr<Surface> surface(int w = 16, int h = 16) { return Surface::make(w, h); }

TEST(Surface, WrapsCallerMemoryInBgraOrder) {
    std::vector<uint32_t> mem(4 * 3, 0xDEADBEEF);
    // A row of 4 pixels takes 16 bytes, so a stride of 20 is refused.
    EXPECT_EQ(Surface::wrap(mem.data(), 4, 3, 20), nullptr) << "stride must be width × 4";
    // The stride agrees with the width here (0 × 4 = 0), so it is the empty size that is refused.
    EXPECT_EQ(Surface::wrap(mem.data(), 0, 3, 0), nullptr);
    auto s = Surface::wrap(mem.data(), 4, 3, 16);
    ASSERT_NE(s, nullptr);
    s->canvas().clear(0xFFFF8000);
    EXPECT_EQ(s->pixel(3, 2), 0xFFFF8000u);
    unsigned char bytes[4];
    // Element 5 is pixel (1, 1), as 1 × 4 + 1 = 5. Copying it out byte by byte shows the order in
    // memory, which the packed value alone does not.
    std::memcpy(bytes, &mem[5], 4);
    EXPECT_EQ(bytes[0], 0x00); // B
    EXPECT_EQ(bytes[1], 0x80); // G
    EXPECT_EQ(bytes[2], 0xFF); // R
    EXPECT_EQ(bytes[3], 0xFF); // A
}

TEST(Canvas, SourceModeClearGivesZeros) {
    auto s = surface();
    s->canvas().drawColor(red);
    // Blended over the red, a transparent colour would change nothing; src mode replaces the
    // pixels, alpha included.
    s->canvas().drawColor(0x00000000, BlendMode::src);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(s->pixel(x, y), 0u) << x << "," << y;
}

TEST(Canvas, LayerAlphaIsRoundedToEightBits) {
    // The layer is filled with opaque white, so the alpha left behind is the layer's own: 0.925 ×
    // 255 = 235.9, which rounds to 236.
    const struct { float alpha; int expected; } cases[] = {{0.5f, 128}, {0.4f, 102}, {0.925f, 236}, {1.0f, 255}, {0.0f, 0}};
    for (const auto& c : cases) {
        auto s = surface(4, 4);
        s->canvas().saveLayer(c.alpha);
        s->canvas().drawColor(white);
        s->canvas().restore();
        EXPECT_NEAR(int(s->alphaAt(1, 1)), c.expected, 1) << "alpha " << c.alpha;
    }
}

TEST(Canvas, RestoreToCountUnwindsNestedLayers) {
    auto s = surface(4, 4);
    Canvas& c = s->canvas();
    EXPECT_EQ(c.saveCount(), 1);
    // save() returns the count from before it saved, so restoring to that number undoes this save
    // too.
    const int base = c.save();
    EXPECT_EQ(base, 1);
    c.translate(5, 5);
    c.saveLayer(0.5f);
    c.save();
    c.saveLayer(0.5f);
    EXPECT_EQ(c.saveCount(), 5);
    c.resetMatrix();
    c.drawColor(white);
    c.restoreToCount(base);
    EXPECT_EQ(c.saveCount(), 1);
    EXPECT_TRUE(c.localToDevice().isIdentity());
    // Each layer halves what is inside it: 255 × 0.5 × 0.5 = 63.75, about 64.
    EXPECT_NEAR(int(s->alphaAt(0, 0)), 64, 1) << "both layers composited";
    c.restore(); // nothing left to restore: harmless
    c.restoreToCount(-3);
    EXPECT_EQ(c.saveCount(), 1);
}

TEST(Canvas, ClearModeRoundRectAndClipOut) {
    const RoundRect rr{{4, 4, 12, 12}, 2, 2};
    {
        auto s = surface();
        s->canvas().drawColor(red);
        Paint p(0xFF000000);
        // Clear mode erases whatever the paint's colour is; blended normally, this paint would
        // leave opaque black.
        p.blend = BlendMode::clear;
        s->canvas().drawRoundRect(rr, p);
        EXPECT_EQ(s->pixel(8, 8), 0u);
        EXPECT_EQ(s->pixel(1, 1), red);
    }
    {
        auto s = surface();
        Canvas& c = s->canvas();
        c.drawColor(blue);
        c.save();
        c.clipRoundRect(rr, ClipOp::difference, true);
        c.drawColor(red);
        c.restore();
        EXPECT_EQ(s->pixel(8, 8), blue) << "the rounded rectangle is untouched";
        EXPECT_EQ(s->pixel(1, 1), red);
        EXPECT_EQ(s->pixel(14, 8), red);
    }
}

TEST(Canvas, ShapesTransformsAndClipsProbe) {
    struct Case {
        const char* name;
        std::function<void(Canvas&)> draw;
        int x, y;
        uint32_t expected;
    };
    const Paint fill(red, false);
    Paint thick(red, false);
    thick.stroke(2.0f);
    // Pixels are judged by their centres: the rectangle ending at 6 leaves out pixel 6, whose
    // centre is 6.5. The quarter turn takes (x, y) to (-y, x), so that rectangle lands on x 2 to
    // 4, y 2 to 6. The hairline lies at 1.0625 × 8 = 8.5, the centre of row 8; had its width been
    // scaled by 8 as well, it would reach row 10.
    const Case cases[] = {
        {"rect inside", [&](Canvas& c) { c.drawRect({2, 2, 6, 6}, fill); }, 3, 3, red},
        {"rect outside", [&](Canvas& c) { c.drawRect({2, 2, 6, 6}, fill); }, 6, 6, 0},
        {"circle centre", [&](Canvas& c) { c.drawCircle(8, 8, 4, fill); }, 8, 8, red},
        {"circle corner of its box", [&](Canvas& c) { c.drawCircle(8, 8, 4, fill); }, 4, 4, 0},
        {"translated", [&](Canvas& c) { c.translate(8, 0); c.drawRect({0, 0, 2, 2}, fill); }, 9, 1, red},
        {"scaled", [&](Canvas& c) { c.scale(4, 4); c.drawRect({1, 1, 2, 2}, fill); }, 7, 7, red},
        {"rotated quarter turn", [&](Canvas& c) { c.rotate(90); c.drawRect({2, -4, 6, -2}, fill); }, 3, 3, red},
        {"concat", [&](Canvas& c) { c.concat(Affine::fromRows(1, 0, 10, 0, 1, 10)); c.drawRect({0, 0, 1, 1}, fill); }, 10, 10, red},
        {"clip rect", [&](Canvas& c) { c.clipRect({0, 0, 4, 16}); c.drawColor(red); }, 5, 5, 0},
        {"clip path", [&](Canvas& c) { c.clipPath(Path().addCircle(8, 8, 3)); c.drawColor(red); }, 8, 8, red},
        {"stroke centre empty", [&](Canvas& c) { c.drawRect({2, 2, 14, 14}, thick); }, 8, 8, 0},
        {"stroke on edge", [&](Canvas& c) { c.drawRect({2, 2, 14, 14}, thick); }, 2, 8, red},
        {"line", [&](Canvas& c) { c.drawLine(0, 8, 16, 8, thick); }, 5, 7, red},
        {"hairline under scale", [&](Canvas& c) { c.scale(8, 8); Paint h(red, false); h.stroke(0); c.drawLine(0, 1.0625f, 2, 1.0625f, h); }, 4, 8, red},
        {"hairline stays thin", [&](Canvas& c) { c.scale(8, 8); Paint h(red, false); h.stroke(0); c.drawLine(0, 1.0625f, 2, 1.0625f, h); }, 4, 10, 0},
    };
    for (const Case& k : cases) {
        // A new surface for each case keeps one case's matrix and clip out of the next.
        auto s = surface();
        k.draw(s->canvas());
        EXPECT_EQ(s->pixel(k.x, k.y), k.expected) << k.name;
    }
}

TEST(Canvas, AntiAliasingIsPerPaint) {
    for (bool aa : {false, true}) {
        auto s = surface();
        Paint p(white, aa);
        // The left edge cuts column 2 in half, so anti-aliased coverage is about 128.
        s->canvas().drawRect({2.5f, 2, 6, 6}, p);
        const int a = s->alphaAt(2, 3);
        if (aa) {
            EXPECT_NEAR(a, 128, 2);
        } else {
            // The edge runs exactly through the pixel's centre, so either side may win, but no
            // value in between.
            EXPECT_TRUE(a == 0 || a == 255) << a;
        }
    }
}

TEST(Canvas, MiterLimitIsOurs) {
    // A 20° spike: its miter ratio 1/sin(10°) ≈ 5.8 is bevelled under our limit of 4, mitered under 6.
    for (float limit : {4.0f, 6.0f}) {
        auto s = surface(64, 32);
        Paint p(white, false);
        p.stroke(4.0f);
        p.miterLimit = limit;
        Path spike;
        spike.moveTo(2, 10).lineTo(40, 16.7f).lineTo(2, 23.4f);
        s->canvas().drawPath(spike, p);
        // The mitered tip reaches about 2 × 5.8 = 11.5 past x = 40, while a bevel ends just after
        // 40; x = 44 tells them apart.
        const bool tipDrawn = s->alphaAt(44, 16) != 0;
        EXPECT_EQ(tipDrawn, limit > 5.0f) << "limit " << limit;
    }
}

TEST(Canvas, DrawsOtherSurfacesNearestAndBilinear) {
    auto src = Surface::make(2, 1);
    uint32_t* px = src->pixels();
    px[0] = 0xFF000000;
    px[1] = 0xFFFFFFFF;
    // The pixels were written directly rather than through the canvas, so the surface is told
    // before it is drawn from.
    src->notifyPixelsChanged();
    struct { Sampling sampling; int x; int lo; int hi; } cases[] = {
        {Sampling::nearest, 1, 0, 0}, {Sampling::nearest, 6, 255, 255},
        {Sampling::bilinear, 0, 0, 0}, {Sampling::bilinear, 7, 255, 255}, {Sampling::bilinear, 4, 150, 170}};
    // Each source pixel becomes 4 wide. Bilinear at x = 4 samples 4.5 / 4 = 1.125, which is 0.625
    // of the way between the centres 0.5 and 1.5: 0.625 × 255 ≈ 159.
    for (const auto& c : cases) {
        auto s = surface(8, 1);
        s->canvas().scale(4, 1);
        s->canvas().drawSurface(*src, 0, 0, c.sampling);
        const int red8 = int((s->pixel(c.x, 0) >> 16) & 0xFF);
        EXPECT_GE(red8, c.lo) << "x " << c.x;
        EXPECT_LE(red8, c.hi) << "x " << c.x;
        EXPECT_EQ(s->alphaAt(c.x, 0), 255);
    }
}

TEST(Canvas, DegenerateInputDrawsNothingAndLeavesTheCanvasWorking) {
    auto s = surface();
    Canvas& c = s->canvas();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    c.save();
    c.scale(0, 0);
    c.drawRect({0, 0, 16, 16}, Paint(red));
    c.drawText("x", 0, 0, Font(), Paint(red));
    c.clipRect({0, 0, 4, 4}, ClipOp::difference);
    c.restore();
    c.save();
    c.setMatrix(Affine::fromRows(nan, 0, 0, 0, 1, 0));
    c.drawCircle(8, 8, 4, Paint(red));
    c.restore();
    Paint odd(red);
    odd.stroke(-3);
    odd.miterLimit = nan;
    c.drawLine(0, 14.5f, 16, 14.5f, odd);
    EXPECT_EQ(s->pixel(8, 14), red) << "a negative width strokes a hairline";
    c.drawPath(Path().moveTo(nan, 0).lineTo(4, nan).lineTo(8, 8).close(), Paint(red));
    // Still transparent, so neither the circle under the NaN matrix nor the NaN path left a mark
    // here.
    EXPECT_EQ(s->pixel(8, 8), 0u);

    c.drawRect({2, 2, 6, 6}, Paint(blue));
    EXPECT_EQ(s->pixel(3, 3), blue) << "still drawing afterwards";

    c.save();
    c.scale(0, 1);
    c.clipRect({0, 0, 16, 16});
    // The clip was fixed under the squashed matrix, so resetting the matrix does not widen it
    // again.
    c.resetMatrix();
    c.drawColor(red);
    c.restore();
    EXPECT_EQ(s->pixel(12, 12), 0u) << "a squashed clip leaves nothing to draw in";
}

TEST(Canvas, MatrixStateFollowsSaveAndRestore) {
    auto s = surface();
    Canvas& c = s->canvas();
    c.translate(3, 4);
    c.save();
    c.scale(2, 2);
    // The scale applies before the earlier translation, so the offset stays (3, 4) instead of
    // becoming (6, 8).
    EXPECT_EQ(c.localToDevice(), Affine::fromRows(2, 0, 3, 0, 2, 4));
    c.setMatrix(Affine::translation(1, 1));
    // setMatrix replaces the matrix; combined with the old one, the origin would land on (5, 6).
    EXPECT_EQ(c.localToDevice().map({0, 0}), (Point{1, 1}));
    c.restore();
    EXPECT_EQ(c.localToDevice(), Affine::translation(3, 4));
    c.resetMatrix();
    EXPECT_TRUE(c.localToDevice().isIdentity());
}
} // namespace canvas_test
} // namespace

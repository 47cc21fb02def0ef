/*
 * Applies dashes, jitter, blur, drop shadows and shadings, and compares the outcome with values
 * worked out by hand. Some tests run an effect straight on a Path or a float buffer and measure
 * the result; the others draw through a Canvas into a small Surface and read premultiplied ARGB
 * pixels back. A pixel is sampled at its centre, so pixel 8 stands for x = 8.5, and many expected
 * numbers rest on that half. The tests share small helpers but no state.
 */
#include "gfx/Canvas.h"
#include "gfx/PathWalker.h"
#include "gfx/Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
namespace effects_test
{

using namespace gfx;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A contour starts with a move verb, so on dashed output this counts the dashes. The comparison
// adds 0 or 1.
int countContours(const Path& p) {
    int n = 0;
    for (PathVerb v : p.verbs()) n += v == PathVerb::move;
    return n;
}

TEST(Dash, Validation) {
    const struct Case {
        const char* name;
        std::vector<float> intervals;
        float phase;
        bool valid;
        // The phase comes back inside one period. With 4 on and 3 off, 10 becomes 10 - 7 = 3 and
        // -8 becomes -8 + 14 = 6. Rows that must be rejected do not use this value.
        float expectedPhase;
    } cases[] = {
        {"on off", {4, 3}, 0, true, 0},
        {"two pairs", {4, 3, 1, 2}, 1, true, 1},
        {"single interval", {4}, 0, false, 0},
        {"odd count", {4, 3, 2}, 0, false, 0},
        {"negative interval", {4, -1}, 0, false, 0},
        {"all zero", {0, 0}, 0, false, 0},
        {"zero gap", {4, 0}, 0, true, 0},
        {"NaN interval", {nan, 3}, 0, false, 0},
        {"infinite interval", {inf, 3}, 0, false, 0},
        {"NaN phase", {4, 3}, nan, false, 0},
        {"phase beyond pattern", {4, 3}, 10, true, 3},
        {"phase of whole periods", {4, 3}, 14, true, 0},
        {"negative phase", {4, 3}, -1, true, 6},
        {"negative whole period", {4, 3}, -7, true, 0},
        {"negative beyond pattern", {4, 3}, -8, true, 6},
    };
    for (const Case& c : cases) {
        const auto d = DashPattern::make(c.intervals, c.phase);
        ASSERT_EQ(d.has_value(), c.valid) << c.name;
        if (d) {
            EXPECT_NEAR(d->phase(), c.expectedPhase, 1e-5) << c.name;
        }
    }
}

TEST(Dash, FittedToTheOutline) {
    // The lengths act as a ratio here: 100 / 7 is about 14.3, which rounds to 14 whole periods of
    // about 7.143 each.
    const auto d = DashPattern::fitted(100, 4, 3, 0);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->period(), 100.0 / 14, 1e-4);
    EXPECT_NEAR(d->intervals()[0] / d->intervals()[1], 4.0 / 3.0, 1e-5);
    EXPECT_EQ(countContours(d->apply(Path().moveTo(0, 0).lineTo(100, 0))), 14);

    // A phase of a whole period (90 frames of 1/90 each way) looks the same as no phase.
    const auto wrapped = DashPattern::fitted(100, 4, 3, -1.0f);
    ASSERT_TRUE(wrapped);
    // The phase given to fitted counts periods; -1 taken as a length would wrap to about 6.14 and
    // fail. Rounding can leave the result just above 0 or just below the period, which look the
    // same, so both pass.
    const float p = wrapped->phase();
    EXPECT_TRUE(p < 1e-3f || std::fabs(p - wrapped->period()) < 1e-3f) << p;

    // 3 / 7 is about 0.43 and rounds to no period, while 3.6 / 7 is about 0.51 and rounds to one.
    EXPECT_FALSE(DashPattern::fitted(3, 4, 3, 0)) << "no whole period fits";
    EXPECT_FALSE(DashPattern::fitted(0, 4, 3, 0));
    EXPECT_TRUE(DashPattern::fitted(3.6f, 4, 3, 0)) << "half a period rounds up to one";
}

TEST(Dash, ClosedContoursJoinTheDashThroughTheirStart) {
    // Perimeter 40, dashes 6 on 4 off from 3 into the pattern: on 0–3, 7–13, 17–23, 27–33 and 37–40, where the
    // last and the first are one dash round the corner.
    const auto d = DashPattern::make(std::vector<float>{6, 4}, 3);
    ASSERT_TRUE(d);
    const Path dashed = d->apply(Path().addRect({0, 0, 10, 10}));
    EXPECT_EQ(countContours(dashed), 4);
    // The walker measures one contour at a time, so the lengths arrive in output order. The joined
    // dash comes last, as it starts at 37 and runs on through the corner.
    PathWalker w(dashed);
    std::vector<float> lengths;
    for (; w.hasContour(); w.nextContour()) lengths.push_back(w.length());
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_NEAR(lengths.back(), 6.0f, 1e-4) << "3 before the start and 3 after it";
    const Path open = d->apply(Path().moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).lineTo(0, 10).lineTo(0, 0));
    EXPECT_EQ(countContours(open), 5) << "an open outline that happens to end at its start is not joined";
}

TEST(Dash, StrokesAreDashedFillsAreWhole) {
    auto s = Surface::make(32, 16);
    Paint stroke(0xFFFFFFFF, false);
    stroke.stroke(2);
    stroke.outlineEffect = std::make_shared<OutlineEffect>(*DashPattern::make(std::vector<float>{4, 4}, 0));
    // A stroke 2 wide around y = 3 covers rows 2 and 3. The pattern repeats every 8, so pixels 1
    // and 3 lie in the dash from 0 to 4, 5 and 7 in the gap up to 8, 9 in the next dash and 13 in
    // the next gap.
    s->canvas().drawLine(0, 3, 32, 3, stroke);
    const struct { int x; bool on; } probes[] = {{1, true}, {3, true}, {5, false}, {7, false}, {9, true}, {13, false}};
    for (const auto& pr : probes) EXPECT_EQ(s->alphaAt(pr.x, 3) != 0, pr.on) << "x " << pr.x;

    Paint fill(0xFFFFFFFF, false);
    // The fill shares the stroke's effect object, and its row must still be solid from end to end.
    fill.outlineEffect = stroke.outlineEffect;
    s->canvas().drawRect({0, 8, 32, 16}, fill);
    for (int x = 0; x < 32; ++x) ASSERT_EQ(s->alphaAt(x, 12), 255) << "x " << x;
}

TEST(Jitter, DeterministicAndBounded) {
    // Pieces about 5 long, moved by at most 2, with seed 0. A line of 200 makes about 40 pieces,
    // hence the check for more than 30 points.
    const Jitter j{5.0f, 2.0f, 0};
    const Path line = Path().moveTo(0, 0).lineTo(200, 0);
    const Path a = j.apply(line), b = j.apply(line);
    ASSERT_EQ(a.points(), b.points());
    ASSERT_GT(a.points().size(), 30u);
    // An untouched line would also keep within the bound, so the largest offset is kept to show
    // that points moved.
    float most = 0;
    for (const Point& p : a.points()) {
        EXPECT_LE(std::fabs(p.y), 2.0f);
        most = std::max(most, std::fabs(p.y));
    }
    EXPECT_GT(most, 0.5f) << "it does move the outline";
    EXPECT_NE(Jitter({5.0f, 2.0f, 1}).apply(line).points(), a.points()) << "the seed matters";

    const Path circle = j.apply(Path().addCircle(0, 0, 40));
    // The circle is centred on the origin, so a point's length is its distance from the centre.
    // The extra 1e-3 allows for float rounding.
    for (const Point& p : circle.points()) EXPECT_LE(std::fabs(p.length() - 40.0f), 2.0f + 1e-3f);
    EXPECT_EQ(circle.verbs().back(), PathVerb::close);

    // Two pieces' length is enough to break up an outline, three for a filled shape.
    const Path twelve = Path().moveTo(0, 0).lineTo(12, 0);
    // 12 is more than two pieces (10) and less than three (15), so the flag for a filled shape
    // decides whether the line is split.
    EXPECT_EQ(j.apply(twelve, true).points(), (std::vector<Point>{{0, 0}, {12, 0}})) << "kept";
    EXPECT_GT(j.apply(twelve, false).points().size(), 2u) << "broken up";
}

// Total coverage in alpha levels: a solid 10 by 10 square gives 25500. Blurring keeps the sum as
// long as nothing leaves the surface.
float sumAlpha(const Surface& s) {
    double sum = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) sum += s.alphaAt(x, y);
    return float(sum);
}

TEST(Blur, SigmaFromRadius) {
    // Positive rows follow radius * 0.57735 + 0.5, so 6 gives 3.4641 + 0.5 = 3.9641. At 0 and
    // below the result is 0, not 0.5.
    const struct { float radius, sigma; } cases[] = {{2, 1.6547f}, {6, 3.9641f}, {0.5f, 0.788675f}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_NEAR(blurSigmaForRadius(c.radius), c.sigma, 1e-4) << c.radius;
}

TEST(Blur, ImpulseSpreadsWithTheGivenSigma) {
    // An impulse blurred keeps its total and spreads with variance sigma² along each axis.
    const struct { float sx, sy; } cases[] = {{0.6f, 0.6f}, {1.5f, 3.0f}, {2.0f, 2.0f}, {4.0f, 4.0f}, {7.3f, 2.5f}};
    for (const auto& c : cases) {
        // The odd size puts the impulse in the exact middle, 48 pixels from the border. That is
        // over 6 sigma even for 7.3, so practically nothing is lost at the edge.
        const int n = 97, mid = 48;
        std::vector<float> buf(size_t(n) * n, 0.0f);
        buf[size_t(mid) * n + mid] = 1000.0f;
        gaussianBlur(buf.data(), n, n, n, c.sx, c.sy);
        double total = 0, vx = 0, vy = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double v = buf[size_t(y) * n + x];
                total += v;
                // Second moments about the impulse; divided by the total they give the variance.
                // Unequal sigmas such as 1.5 and 3 reveal swapped axes.
                vx += v * (x - mid) * (x - mid);
                vy += v * (y - mid) * (y - mid);
            }
        EXPECT_NEAR(total, 1000.0, 0.05) << c.sx << " " << c.sy;
        EXPECT_NEAR(std::sqrt(vx / total), c.sx, 0.03 * c.sx + 0.02) << c.sx;
        EXPECT_NEAR(std::sqrt(vy / total), c.sy, 0.03 * c.sy + 0.02) << c.sy;
        EXPECT_NEAR(buf[size_t(mid) * n + mid - 1], buf[size_t(mid) * n + mid + 1], 1e-3) << "symmetric";
    }
}

TEST(Blur, KeepsCoverageAndFollowsTheTransform) {
    Paint p(0xFFFFFFFF, true);
    p.blur = Blur{3.0f, true};
    auto s = Surface::make(64, 64);
    s->canvas().drawRect({27, 27, 37, 37}, p);
    EXPECT_NEAR(sumAlpha(*s), 100.0f * 255.0f, 100.0f * 255.0f * 0.01f);
    EXPECT_LT(s->alphaAt(32, 32), 255) << "blurred";
    EXPECT_GT(s->alphaAt(24, 32), 0) << "spread beyond the edge";

    // Width of the 10 % to 90 % ramp across a blurred edge, at scale 1 and 2.
    auto rampWidth = [&](float scale) {
        auto t = Surface::make(128, 4);
        t->canvas().scale(scale, scale);
        Paint q(0xFFFFFFFF, true);
        q.blur = Blur{4.0f, true};
        // Dividing by the scale keeps the left edge at device x = 64, and the other edges are too
        // far away to matter in row 1.
        t->canvas().drawRect({64.0f / scale, -20, 200, 20}, q);
        int lo = -1, hi = -1;
        for (int x = 0; x < 128; ++x) {
            // 26 and 230 are 10 % and 90 % of 255, rounded up. -1 means not reached yet, so the
            // first pixel at each level is kept.
            if (lo < 0 && t->alphaAt(x, 1) >= 26) lo = x;
            if (hi < 0 && t->alphaAt(x, 1) >= 230) hi = x;
        }
        return float(hi - lo);
    };
    // A sigma of 4 gives a ramp of about 2.56 * 4 = 10 pixels, and twice that at scale 2. Counting
    // whole pixels needs the loose tolerance.
    const float w1 = rampWidth(1), w2 = rampWidth(2);
    EXPECT_NEAR(w2 / w1, 2.0f, 0.2f) << w1 << " " << w2;

    Paint noTransform = p;
    noTransform.blur = Blur{4.0f, false};
    auto a = Surface::make(128, 4), b = Surface::make(128, 4);
    a->canvas().drawRect({64, -20, 200, 20}, noTransform);
    b->canvas().scale(2, 2);
    // At scale 2 this is the same device area as in the line for a, and pixel 60 lies in the ramp,
    // where a doubled sigma would show.
    b->canvas().drawRect({32, -10, 100, 10}, noTransform);
    EXPECT_EQ(a->alphaAt(60, 1), b->alphaAt(60, 1)) << "a pixel sigma ignores the transform";
}

TEST(Blur, ZeroSigmaDrawsPlain) {
    Paint plain(0xFFFFFFFF, true), zero = plain;
    zero.blur = Blur{0.0f, true};
    auto a = Surface::make(16, 16), b = Surface::make(16, 16);
    a->canvas().drawCircle(8, 8, 5, plain);
    b->canvas().drawCircle(8, 8, 5, zero);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(a->pixel(x, y), b->pixel(x, y));
}

TEST(Blur, DropShadowLeavesTheInteriorUnchanged) {
    auto s = Surface::make(48, 48);
    Canvas& c = s->canvas();
    c.saveLayer(1.0f, DropShadow{0, 0, blurSigmaForRadius(3), blurSigmaForRadius(3), 0x80000000});
    c.drawRect({12, 12, 36, 36}, Paint(0xFF20A040, false));
    c.restore();
    // The content is opaque, so the shadow beneath must not tint it, even in the corner pixel.
    EXPECT_EQ(s->pixel(24, 24), 0xFF20A040u);
    EXPECT_EQ(s->pixel(12, 12), 0xFF20A040u);
    EXPECT_GT(s->alphaAt(10, 24), 0) << "shadow outside";
    EXPECT_GT(s->alphaAt(10, 24), s->alphaAt(7, 24)) << "fading outwards";
    EXPECT_EQ(s->alphaAt(0, 0), 0);

    auto moved = Surface::make(48, 48);
    moved->canvas().saveLayer(0.5f, DropShadow{4, 0, 1, 1, 0xFF000000});
    moved->canvas().drawRect({12, 12, 36, 36}, Paint(0xFFFFFFFF, false));
    moved->canvas().restore();
    EXPECT_GT(moved->alphaAt(38, 24), 0) << "offset to the right";
    EXPECT_EQ(moved->alphaAt(9, 24), 0) << "nothing on the left";
    // White over an opaque shadow is 255, halved once to 128. Halving the two separately before
    // combining them would give about 191.
    EXPECT_NEAR(int(moved->alphaAt(24, 24)), 128, 1) << "layer alpha applies to content and shadow";
}

TEST(Blur, BoundedLayersMatchUnboundedOnes) {
    for (bool shadow : {false, true}) {
        auto a = Surface::make(64, 64), b = Surface::make(64, 64);
        const std::optional<DropShadow> ds =
            shadow ? std::optional<DropShadow>(DropShadow{2, 2, 2, 2, 0xFF000000}) : std::nullopt;
        a->canvas().saveLayer(0.5f, ds);
        // The bounds describe the content and do not clip the shadow, which covers 22 to 42 and
        // fades beyond, so it reaches pixel 43.
        b->canvas().saveLayer(0.5f, ds, Rect{20, 20, 40, 40});
        for (Surface* s : {a.get(), b.get()}) {
            s->canvas().drawRect({20, 20, 40, 40}, Paint(0xFFFFFFFF));
            s->canvas().restore();
        }
        int worst = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) worst = std::max(worst, std::abs(int(a->alphaAt(x, y)) - int(b->alphaAt(x, y))));
        EXPECT_LE(worst, 1) << (shadow ? "with shadow" : "plain");
        if (shadow) {
            EXPECT_GT(b->alphaAt(43, 43), 0) << "the shadow spreads past the bounds";
        } else {
            EXPECT_EQ(b->alphaAt(43, 43), 0);
        }
    }
}

TEST(Shading, LinearGradientEndsClampAndMidpoint) {
    auto s = Surface::make(16, 1);
    Paint p;
    p.shading = Shading::linearGradient(Point{4, 0}, Point{12, 0}, Color{0xFFFF0000}, Color{0x000000FF});
    s->canvas().drawRect({0, 0, 16, 1}, p);
    EXPECT_EQ(s->pixel(0, 0), 0xFFFF0000u) << "clamped before the first stop";
    EXPECT_EQ(s->pixel(3, 0), 0xFFFF0000u);
    EXPECT_EQ(s->pixel(15, 0), 0u) << "clamped after the last stop";
    // At x = 8 the unpremultiplied mean is (r 0.5, b 0.5, a 0.5): premultiplied r = b = 64, a = 128.
    const uint32_t mid = s->pixel(7, 0) , mid2 = s->pixel(8, 0);
    // Pixels 7 and 8 have centres at 7.5 and 8.5, so their mean stands for x = 8. Interpolating
    // premultiplied colours would give r = 128 and b = 0 instead.
    const int a = (int(mid >> 24) + int(mid2 >> 24)) / 2;
    const int r = (int((mid >> 16) & 0xFF) + int((mid2 >> 16) & 0xFF)) / 2;
    const int b = (int(mid & 0xFF) + int(mid2 & 0xFF)) / 2;
    EXPECT_NEAR(a, 128, 3);
    EXPECT_NEAR(r, 64, 3);
    EXPECT_NEAR(b, 64, 3);

    Paint half = p;
    half.color.a = 0.5f;
    auto h = Surface::make(16, 1);
    h->canvas().drawRect({0, 0, 16, 1}, half);
    EXPECT_NEAR(int(h->alphaAt(0, 0)), 128, 1) << "the paint's alpha scales the gradient";
}

TEST(Shading, BilinearClampedBitmap) {
    const Color px[2] = {0xFF000000, 0xFFFFFFFF};
    Paint p;
    // At this scale the two pixels cover 0 to 16, so 16 to 24 lies beyond the image.
    p.shading = Shading::image(Image::fromColors(px, 2, 1), Sampling::bilinear, Affine::scaling(8, 1));
    auto s = Surface::make(24, 1);
    s->canvas().drawRect({0, 0, 24, 1}, p);
    auto red = [&](int x) { return int((s->pixel(x, 0) >> 16) & 0xFF); };
    EXPECT_EQ(red(0), 0) << "clamped to the first pixel";
    EXPECT_EQ(red(3), 0);
    EXPECT_EQ(red(23), 255) << "clamped to the last pixel beyond the image";
    // Pixel centres at local x 4 and 12; device pixel 8 samples x = 8.5, 56 % of the way.
    EXPECT_NEAR(red(8), 143, 2) << "between the two pixel centres";
    for (int x = 1; x < 24; ++x) EXPECT_GE(red(x), red(x - 1)) << "monotonic at " << x;
}

TEST(Shading, PixelFunctionSeesLocalCoordinates) {
    Paint p;
    // The two axes go to different channels, so swapping them would show: 2.75 / 8 gives 88 in
    // red, 4.75 / 8 gives 151 in green.
    p.shading = Shading::function([](float x, float y) {
        return Color4f{x / 8.0f, y / 8.0f, 0.0f, 1.0f};
    });
    auto s = Surface::make(16, 16);
    s->canvas().scale(2, 2);
    s->canvas().drawRect({0, 0, 8, 8}, p);
    // Device pixel (5, 9) has its centre at local (2.75, 4.75).
    const uint32_t v = s->pixel(5, 9);
    EXPECT_NEAR(int((v >> 16) & 0xFF), int(std::lround(2.75 / 8 * 255)), 1);
    EXPECT_NEAR(int((v >> 8) & 0xFF), int(std::lround(4.75 / 8 * 255)), 1);
    EXPECT_EQ(s->pixel(0, 0) >> 24, 255u);
}

TEST(Shading, GateHistoryAsAPixelFunction) {
    // A time axis image maps each column to a history position; the history holds the gate value per point.
    // The function looks both up with linear filtering and returns a premultiplied colour.
    const int w = 64;
    std::vector<Color> axis(w), history(480);
    for (int x = 0; x < w; ++x) axis[size_t(x)] = argb(255, uint8_t(x * 255 / (w - 1)), 0, 0);
    for (int i = 0; i < 480; ++i) history[size_t(i)] = i < 240 ? 0xFFFFFFFF : 0xFF000000;
    const Image axisImage = Image::fromColors(axis.data(), w, 1), historyImage = Image::fromColors(history.data(), 480, 1);
    const float c = 0.9f;
    Paint p(0xFFE6E6E6, true);
    p.color.a = 0.4f;
    // The function holds the two images by reference, so the paint must not be drawn with after
    // they are gone.
    p.shading = Shading::function(
        [&](float x, float y) {
            (void)y;
            const float pos = axisImage.sample(x, 0.5f, Sampling::bilinear).r * 480.0f;
            const float g = historyImage.sample(pos, 0.5f, Sampling::bilinear).r;
            return Color4f{c * g, c * g, c * g, g};
        },
        true);
    auto s = Surface::make(w, 8);
    s->canvas().drawRect({0, 0, float(w), 8}, p);
    // Left columns read the open gate (g = 1): 0.4 × (0.9, 0.9, 0.9, 1); right columns the closed one.
    EXPECT_NEAR(int(s->alphaAt(2, 4)), 102, 1);
    // 0.9 * 0.4 * 255 is 92. The paint's own grey takes no part; multiplied in, it would bring
    // this down to about 83.
    EXPECT_NEAR(int((s->pixel(2, 4) >> 16) & 0xFF), 92, 1);
    EXPECT_EQ(s->pixel(w - 2, 4), 0u);

    // Position 240 is the border between points 239 and 240, whose centres are at 239.5 and 240.5,
    // so both count half. Nearest sampling at 239.9 still falls in point 239.
    const Color4f mid = historyImage.sample(240.0f, 0.5f, Sampling::bilinear);
    EXPECT_NEAR(mid.r, 0.5f, 1e-6) << "halfway between the last open and the first closed point";
    EXPECT_EQ(historyImage.sample(-5.0f, 0.5f, Sampling::bilinear).r, 1.0f) << "clamped";
    EXPECT_EQ(historyImage.sample(239.9f, 0.5f, Sampling::nearest).r, 1.0f);
}
} // namespace effects_test
} // namespace

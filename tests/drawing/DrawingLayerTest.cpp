/*
 * Follows drawing elements from JSON through the reader into a layer, and from there to pixels,
 * with small surfaces probed at chosen points. The reader tests settle which elements are kept and
 * how their numbers are converted; the layer tests settle variants, hiding, opacity, path effects
 * and shadows. The painter and component tests add the state on top: it is staged, published and
 * taken up at the next paint, which rebuilds just the layers the change concerns. The last test
 * checks that hand-over on its own.
 */
#include "KDDrawingData.h"
#include "KDJLayoutComponent.h"
#include "KDJLayoutPainter.h"
#include "QRVDataMover.h"
#include "TestDrawing.h"

#include "gfx/Canvas.h"
#include "gfx/Surface.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>
#include <variant>

namespace
{
namespace drawing_layer_test
{
using nlohmann::json;
using testdrawing::alpha;
using testdrawing::rectElement;

// The "f" kind takes one colour, written as alpha, red, green, blue from the top byte down.
const json solidRed = {{"fill", {"f", 0xFFFF0000u}}};

KDDrawingLayer read(const json& node, const char* variant = "default", const std::set<unsigned>& hidden = {})
{
    return KDDrawingData::fromJSON(node, variant, hidden);
}

// Pixels the layer does not touch stay 0, which is what the tests for hidden elements and clips
// rely on.
std::unique_ptr<gfx::Surface> drawn(const KDDrawingLayer& layer, int size = 20)
{
    auto s = gfx::Surface::make(size, size);
    layer.draw(s->canvas());
    return s;
}

TEST(DrawingReader, LeavesMalformedElementsOutWhole)
{
    // Both helpers start from an element the reader accepts, so a case differs from a good one in
    // the part its name tells. The second builds the points and verbs by hand, since the rectangle
    // helper would supply valid ones.
    auto with = [](json style, json extra = {}) { return rectElement(0, 0, 4, 4, std::move(style), std::move(extra)); };
    auto withPoints = [](json points, json verbs) {
        return json({{"default", solidRed}, {"sk_pts", std::move(points)}, {"sk_verbs", std::move(verbs)}});
    };
    struct Case
    {
        const char* name;
        json element;
        bool kept;
    };
    // A refused element disappears completely instead of losing the bad part: the stroke of width
    // 1e300, far above the largest float, takes its element with it.
    const Case cases[] = {
        {"a good element", with(solidRed), true},
        {"a colour given as text", with({{"fill", {"f", "red"}}}), false},
        {"a negative colour", with({{"fill", {"f", -1}}}), false},
        {"a fill without its colour", with({{"fill", {"f"}}}), false},
        {"a gradient with one stop", with({{"fill", {"g", {{0xFF000000u, {0, 0}}}}}}), false},
        {"a stroke without a width", with({{"stroke", {0xFF000000u}}}), false},
        {"a dash without a phase", with({{"stroke", {0xFF000000u, 1}}, {"dash", {{2, 2}}}}), false},
        {"a shadow without a clip", with({{"shadow", {2, 0.5, 0xFF000000u}}}), false},
        {"a point with one number", withPoints({{0, 0}, {1}}, {0, 1}), false},
        {"points that are not a list", withPoints("0 0", {0}), false},
        {"a verb that is not a number", withPoints({{0, 0}}, {"M"}), false},
        {"a verb above 255", withPoints({{0, 0}}, {256}), false},
        {"a shake with one number", with(solidRed, {{"shake", {3}}}), false},
        {"an empty blur", with(solidRed, {{"blur", json::array()}}), false},
        {"bounds with three numbers", with(solidRed, {{"bounds", {0, 0, 4}}}), false},
        {"a number beyond float's range", with({{"stroke", {0xFF000000u, 1e300}}}), false},
        {"parameters given as text", with(solidRed, {{"hideIfParametersVisible", {"3"}}}), false},
        {"no default style", json({{"dark", solidRed}}), false},
        {"a default that is not a style", json({{"default", 5}}), false},
        {"an element that is not an object", json(7), false},
        // Kept, drawing nothing: outside the format's errors the reader does not police.
        {"an unknown fill kind", with({{"fill", {"x", 1}}}), true},
        {"verbs that do not fit the points", withPoints({{0, 0}}, {0, 1}), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KDDrawingLayer layer;
        // Bad input is an ordinary outcome for the reader, so it must leave an element out without
        // throwing.
        ASSERT_NO_THROW(layer = read(json::array({c.element})));
        EXPECT_EQ(layer.elements.size(), c.kept ? 1u : 0u);
    }
    // Finds a case by its name, so cases can be added or moved without breaking the checks below;
    // a misspelt name throws.
    auto named = [&](std::string_view name) {
        for (const auto& c : cases)
            if (c.name == name)
                return read(json::array({c.element})).elements.at(0);
        throw std::logic_error("no such case");
    };
    // Two verbs against a single point cannot form a path. The element stays in the layer with an
    // empty one.
    EXPECT_TRUE(named("verbs that do not fit the points").path.isEmpty());
    EXPECT_EQ(named("an unknown fill kind").fillColour, 0u);
}

TEST(DrawingReader, TakesArraysInOrderObjectsInKeyOrderAndNothingElse)
{
    const json a = rectElement(0, 0, 1, 1, solidRed);
    const json b = rectElement(5, 0, 1, 1, solidRed);
    EXPECT_EQ(read(json::array({a, b})).elements[1].bounds.x, 5.0f);
    // The JSON library sorts object keys, so "1" comes before "2" although it is written second,
    // and the rectangle at x = 5 comes first.
    const auto fromObject = read(json({{"2", a}, {"1", b}}));
    ASSERT_EQ(fromObject.elements.size(), 2u);
    EXPECT_EQ(fromObject.elements[0].bounds.x, 5.0f);
    EXPECT_TRUE(read(nullptr).empty());
    EXPECT_TRUE(read("bg").empty());
    EXPECT_EQ(read(json::array({a}), "default").opacity, 1.0f);
}

TEST(DrawingReader, ShadowsTakeAWholeRadiusAndTheirOpacityAsAlpha)
{
    struct Case
    {
        double radius, opacity;
        int wantRadius;
        unsigned wantAlpha;
    };
    // The radius is cut to a whole number, 4.99 to 4, not rounded. The opacity is held between 0
    // and 1 and scaled to 255 with rounding: 0.5 gives 127.5 and so 128, 0.2 gives 51, 1.7 gives
    // 255 and -0.3 gives 0.
    const Case cases[] = {{1.5, 0.5, 1, 128}, {4.99, 1.0, 4, 255}, {2, 1.7, 2, 255}, {2, -0.3, 2, 0}, {0, 0.2, 0, 51}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.radius);
        const auto layer = read(json::array({rectElement(
            2, 2, 8, 8, {{"fill", {"f", 0xFFFF0000u}}, {"shadow", {c.radius, c.opacity, {1.9, 1, 30.7, 30}, 0x00123456u}}})}));
        const auto& e = layer.elements.at(0);
        // A radius of 0 still counts as a shadow, as the last case shows.
        ASSERT_TRUE(e.shadow.isValid());
        EXPECT_EQ(e.shadow.value.radius, c.wantRadius);
        // The colour in the JSON has alpha 0, so the alpha seen here comes from the opacity alone:
        // 0.5 turns 0x00123456 into 0x80123456.
        EXPECT_EQ(e.shadow.value.colour, (c.wantAlpha << 24) | 0x123456u);
        EXPECT_EQ(e.fillColour, 0u) << "a shadow element draws only its shadow";
        // The clip is cut to whole numbers like the radius, 1.9 to 1 and 30.7 to 30, and its third
        // number is a width, not a right edge.
        EXPECT_EQ(e.shadowClip.x, 1);
        EXPECT_EQ(e.shadowClip.width, 30);
    }
}

// The drawing rules, each shown by a probe of one pixel.
TEST(DrawingLayer, DrawsByTheRules)
{
    const json redDefaultBlueDark = rectElement(0, 0, 20, 20, solidRed, {{"dark", {{"fill", {"f", 0xFF0000FFu}}}}});
    // Despite the key's name, the element is drawn when parameter 3 is in the hidden set and left
    // out when it is not.
    const json hiddenWith3 = rectElement(0, 0, 20, 20, solidRed, {{"hideIfParametersVisible", {3}}});
    // Both stops have the same green, so the expected pixel does not depend on where along the
    // gradient it lies.
    const json gradient = rectElement(0, 0, 20, 20, {{"fill", {"g", {{0xFF00FF00u, {0, 0}}, {0xFF00FF00u, {20, 0}}}}}});
    struct Case
    {
        const char* name;
        json element;
        const char* variant;
        std::set<unsigned> hidden;
        float opacity;
        std::uint32_t want; // premultiplied pixel at (10, 10)
    };
    // Half opacity on white gives 0x80 in all four channels because the pixel is premultiplied. An
    // opacity of 3 acts as 1 and must not overflow a channel.
    const Case cases[] = {
        {"the dark variant", redDefaultBlueDark, "dark", {}, 1.0f, 0xFF0000FF},
        {"no dark variant: the default", rectElement(0, 0, 20, 20, solidRed), "dark", {}, 1.0f, 0xFFFF0000},
        {"hidden [3] with nothing hidden", hiddenWith3, "default", {}, 1.0f, 0},
        {"hidden [3] with {3, 5}", hiddenWith3, "default", {3, 5}, 1.0f, 0xFFFF0000},
        {"hidden [3] with {5}", hiddenWith3, "default", {5}, 1.0f, 0},
        {"a gradient at its stops' full opacity", gradient, "default", {}, 1.0f, 0xFF00FF00},
        {"layer opacity 0.5", rectElement(0, 0, 20, 20, {{"fill", {"f", 0xFFFFFFFFu}}}), "default", {}, 0.5f, 0x80808080},
        {"layer opacity above 1", rectElement(0, 0, 20, 20, solidRed), "default", {}, 3.0f, 0xFFFF0000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto layer = read(json::array({c.element}), c.variant, c.hidden);
        // The reader leaves a layer at opacity 1, so the case's value is set after reading.
        layer.opacity = c.opacity;
        EXPECT_EQ(drawn(layer)->pixel(10, 10), c.want);
    }
}

TEST(DrawingLayer, AShakeWinsOverADash)
{
    const auto layer = read(json::array({rectElement(
        2, 2, 10, 10, {{"stroke", {0xFF000000u, 1}}, {"dash", {{2, 2}, 0}}}, {{"shake", {3, 1}}})}));
    const auto& effect = layer.elements.at(0).pathEffect;
    ASSERT_NE(effect, nullptr);
    // Must stop the test here, since std::get throws when the variant holds the other effect.
    ASSERT_TRUE(std::holds_alternative<gfx::Jitter>(*effect));
    EXPECT_EQ(std::get<gfx::Jitter>(*effect).segmentLength, 3.0f);
    const auto dashed = read(json::array({rectElement(2, 2, 10, 10, {{"stroke", {0xFF000000u, 1}}, {"dash", {{2, 2}, 0}}})}));
    EXPECT_TRUE(std::holds_alternative<gfx::DashPattern>(*dashed.elements.at(0).pathEffect));
    // A dash pattern needs pairs of on and off lengths. With one length there is no effect, yet
    // the element is kept, unlike one whose dash lacks its phase.
    const auto rejected = read(json::array({rectElement(2, 2, 10, 10, {{"stroke", {0xFF000000u, 1}}, {"dash", {{2}, 0}}})}));
    EXPECT_EQ(rejected.elements.at(0).pathEffect, nullptr) << "an odd pattern leaves the element undashed";
}

TEST(DrawingLayer, AShadowIsClippedAndItsStrokeIsNot)
{
    // A square from 6 to 14 casts its shadow into the clip x < 10 only; its stroke runs along x = 14.
    const auto layer = read(json::array({rectElement(
        6, 6, 8, 8, {{"fill", {"f", 0xFFFF0000u}}, {"shadow", {8, 1.0, {0, 0, 10, 20}, 0xFF000000u}},
                     {"stroke", {0xFF00FF00u, 2}}})}));
    const auto s = drawn(layer);
    // The probe lies two pixels left of the square, within reach of the blur and inside the clip.
    EXPECT_GT(alpha(*s, 4, 10), 0) << "shadow inside the clip";
    // Three pixels right of the square the blur would reach as well, so the clip is what keeps
    // this pixel empty.
    EXPECT_EQ(alpha(*s, 17, 10), 0) << "no shadow beyond the clip";
    // A stroke of width 2 centred on x = 14 covers 13 to 15, so this pixel is fully green although
    // the clip ends at 10.
    EXPECT_EQ(s->pixel(14, 10), 0xFF00FF00u) << "the stroke is drawn beyond the clip";
    EXPECT_EQ(testdrawing::red(*s, 8, 10), 0) << "the fill is dropped: a shadow element draws only its shadow";
}

TEST(DrawingLayer, AShadowRadiusOfOneAndAHalfActsAsOne)
{
    auto shadowOf = [](double radius) {
        return drawn(read(json::array({rectElement(6, 6, 8, 8, {{"shadow", {radius, 1.0, {0, 0, 20, 20}, 0xFF000000u}}})})));
    };
    const auto oneAndAHalf = shadowOf(1.5), one = shadowOf(1), two = shadowOf(2);
    // Being equal to radius 1 proves little unless radius 2 looks different, so both are compared
    // over the whole surface.
    bool sameAsOne = true, sameAsTwo = true;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            sameAsOne = sameAsOne && oneAndAHalf->pixel(x, y) == one->pixel(x, y);
            sameAsTwo = sameAsTwo && oneAndAHalf->pixel(x, y) == two->pixel(x, y);
        }
    EXPECT_TRUE(sameAsOne);
    EXPECT_FALSE(sameAsTwo);
}

TEST(LayoutPainter, RebuildsOnlyWhatAChangeOfStateConcerns)
{
    const json el = rectElement(0, 0, 4, 4, solidRed);
    auto drawing = std::make_shared<KDDrawingJSON>(json({{"bg", {el}}, {"clump-labels", {{"en", {el}}, {"ko", {el}}}}}));
    // Language 1 makes the painter look for an overlay; this locator finds none, so the counts do
    // not depend on files on the machine.
    KDDrawingJSON::setOverlayLocator([] { return std::optional<std::filesystem::path>(); });
    KDJLayoutPainter painter(0, 0, false, std::make_shared<KDDrawingData>(drawing));
    auto surface = gfx::Surface::make(4, 4);
    auto paintWith = [&](int language, int theme, std::set<unsigned> hidden) {
        painter.staging() = {language, theme, std::move(hidden)};
        painter.publish();
        painter.paint(surface->canvas());
        // The counts run from the painter's construction and are never reset, so each expectation
        // below builds on the one before it.
        return std::pair {painter.backgroundBuilds(), painter.labelBuilds()};
    };
    EXPECT_EQ(paintWith(0, 0, {}), std::pair(1, 1));
    EXPECT_EQ(paintWith(0, 0, {}), std::pair(1, 1)) << "nothing changed";
    // The background has no text that depends on the language, so its count stays at 1 while the
    // labels are read again.
    EXPECT_EQ(paintWith(1, 0, {}), std::pair(1, 2)) << "the language alone: the labels only";
    EXPECT_EQ(paintWith(1, 1, {}), std::pair(2, 3)) << "the theme: both";
    EXPECT_EQ(paintWith(1, 1, {7}), std::pair(3, 4)) << "the hidden set: both";
    // The locator is static and would otherwise stay in place for later tests.
    KDDrawingJSON::setOverlayLocator(nullptr);
}

TEST(LayoutPainter, ThemeTwoReadsTheDefaultVariant)
{
    const json el = rectElement(0, 0, 4, 4, solidRed, {{"dark", {{"fill", {"f", 0xFF0000FFu}}}}});
    auto drawing = std::make_shared<KDDrawingJSON>(json({{"bg-adv", {el}}}));
    // Theme 1 alone picks the "dark" variant; 0 and 2 both give the red default, though the
    // element has a dark style.
    for (const auto& [theme, want] : {std::pair {2, 0xFFFF0000u}, {1, 0xFF0000FFu}, {0, 0xFFFF0000u}})
    {
        KDJLayoutPainter painter(0, theme, true, std::make_shared<KDDrawingData>(drawing));
        auto surface = gfx::Surface::make(4, 4);
        // Nothing was published, so this first paint uses the theme given to the constructor.
        painter.paint(surface->canvas());
        EXPECT_EQ(surface->pixel(2, 2), want) << "theme " << theme;
    }
}

TEST(LayoutComponent, PaintsTheEmbeddedArtworkAndTakesNoClicks)
{
    // JUCE components need the framework running, so this has to be created before the components
    // and outlive them.
    const juce::ScopedJuceInitialiser_GUI framework;
    for (const auto& [theme, grey] : {std::pair {0, 0.95f}, {1, 0.22f}})
    {
        juce::KDJLayoutComponent advanced(0, theme, true);
        // Both start as true, so the checks pass only if the call writes false to them.
        bool self = true, children = true;
        advanced.getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self);
        EXPECT_FALSE(children);
        auto surface = gfx::Surface::make(866, 396);
        advanced.paint(&surface->canvas());
        // The advanced pane's free panel above its first group, in the theme's grey.
        EXPECT_NEAR(float(testdrawing::green(*surface, 560, 12)) / 255.0f, grey, 0.05f) << "theme " << theme;
        EXPECT_EQ(advanced.layers().backgroundBuilds(), 1);
        // Publishes a state equal to the one already drawn. A publish by itself must not cause a
        // rebuild; a difference in the state does.
        advanced.staging().language = 0;
        advanced.publish();
        advanced.paint(&surface->canvas());
        EXPECT_EQ(advanced.layers().backgroundBuilds(), 1) << "the same state reads nothing again";
    }
}

TEST(DataMover, HandsOverTheNewestState)
{
    QRVDataMover<KDJLayoutData> mover;
    EXPECT_EQ(mover.consume(), KDJLayoutData {}) << "before the first publish";
    mover.staging.language = 3;
    mover.publish();
    // Language 3 is published but overwritten before anyone consumes it, so it is never seen: the
    // consumer gets the newest state, not a queue of them.
    mover.staging.language = 4;
    mover.staging.hiddenParameters = {2};
    mover.publish();
    EXPECT_EQ(mover.consume(), (KDJLayoutData {4, 0, {2}}));
    // Without a new publish the last state is returned again instead of a default one, so a caller
    // can consume at every paint.
    EXPECT_EQ(mover.consume(), (KDJLayoutData {4, 0, {2}})) << "taken again without a publish";
}
} // namespace drawing_layer_test
} // namespace

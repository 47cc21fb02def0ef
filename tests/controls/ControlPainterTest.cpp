// What the painter draws, probed on gfx surfaces: the data of a control's first frame, dimming, covering,
// hover markers, the lock hatch, the tap flash, the caret, the labels' language and the fader.

#include "ControlTestSupport.h"
#include "SliderTestSupport.h"
#include "ValueCurves.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

using juce::KDJControl;
using juce::KDJSlider;
using slidertest::makeSlider;
using slidertest::settle;

namespace
{
namespace control_painter_test
{
struct Rgba
{
    int r = 0, g = 0, b = 0, a = 0;
};

// The colour a pixel stands for: its premultiplied channels divided by its alpha.
Rgba unpremultiplied(std::uint32_t word)
{
    const int a = static_cast<int>(word >> 24);
    if (a == 0)
        return {};
    const auto channel = [a](std::uint32_t v) { return static_cast<int>(std::lround(static_cast<double>(v & 0xFF) * 255.0 / a)); };
    return {channel(word >> 16), channel(word >> 8), channel(word), a};
}

std::unique_ptr<gfx::Surface> render(KDJControl& control)
{
    auto surface = gfx::Surface::make(control.getWidth() + 20, control.getHeight() + 20);
    control.getPainter()->paint(&surface->canvas());
    return surface;
}

struct SliderBench
{
    explicit SliderBench(unsigned index, int theme = 0, bool hoverMarkers = true)
        : parameter(std::make_unique<KDJAudioParameter>(index, parameterDefinitions[index].defaultValue)),
          slider(makeSlider(parameter.get(), index))
    {
        slider->setTopLeftPosition(0, 0);
        slider->setDisplayOptions({0, theme}, hoverMarkers);
        slidertest::syncScaffold(*slider);
        settle(*slider);
    }

    // A point on the handle body, off its value text: across the handle from its centre.
    gfx::Point offTextPoint(float across = 7.0f) const
    {
        const auto r = slider->getHandleRect();
        return slider->handleTransform(r.x, r.width, r.height, static_cast<float>(slider->getHeight()), true)
            .map({r.x + r.width / 2.0f, r.y + r.height / 2.0f + across});
    }

    std::uint32_t pixelAt(const gfx::Surface& s, gfx::Point p) const
    {
        return s.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    std::unique_ptr<KDJAudioParameter> parameter;
    std::unique_ptr<KDJSlider> slider;
};

int countPixels(const gfx::Surface& s, bool (*match)(const Rgba&))
{
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            n += match(unpremultiplied(s.pixel(x, y))) ? 1 : 0;
    return n;
}

bool sameSurfaces(const gfx::Surface& a, const gfx::Surface& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// The value text's colour on a filled handle; the light panels around the handle are near white too, so tests
// compare counts with and without the text.
bool isTextInk(const Rgba& c)
{
    return c.a > 200 && c.r > 235 && c.g > 235 && c.b > 235;
}

TEST(ControlPainter, AControlCreatedHiddenHasDataOnItsFirstFrame)
{
    KDJAudioParameter parameter(16, 25.0f);
    KDJSlider slider(&parameter, 16, KDJSlider::standAlone, 40);
    slider.setVisible(false);
    slider.setBounds(0, 0, 450, 60);

    auto surface = gfx::Surface::make(450, 60);
    slider.getPainter()->paint(&surface->canvas());
    bool isNew = false;
    EXPECT_EQ(slider.getPainter()->take(isNew).data.value, parameter.getValue());
    // The handle sits at 25 %: its centre at x 110 + 62.5 on the value area's middle line (y 30).
    const auto r = slider.getHandleRect();
    EXPECT_FLOAT_EQ(r.x + r.width / 2.0f, 172.5f);
    const auto offText = slider.handleTransform(r.x, r.width, r.height, 60.0f, true).map({172.5f, r.y + r.height / 2.0f + 7.0f});
    const auto body = unpremultiplied(surface->pixel(static_cast<int>(offText.x), static_cast<int>(offText.y)));
    EXPECT_EQ(body.a, 255);
    EXPECT_EQ(body.r, 45);
    EXPECT_EQ(body.g, 143);
    EXPECT_EQ(body.b, 173);
}

TEST(ControlPainter, InactiveDimsToFortyPercentExceptARangesHandles)
{
    for (unsigned index : {16u, 7u})
    {
        SliderBench bench(index);
        const auto active = render(*bench.slider);
        bench.slider->inactiveFlags[0].store(true);
        bench.slider->updateInactiveState();
        settle(*bench.slider);
        const auto inactive = render(*bench.slider);

        const auto before = unpremultiplied(bench.pixelAt(*active, bench.offTextPoint()));
        const auto after = unpremultiplied(bench.pixelAt(*inactive, bench.offTextPoint()));
        ASSERT_EQ(before.a, 255) << "row " << index;
        // A range's handles are dimmed by the range, which holds them.
        const int expected = index == 16 ? 102 : 255;
        EXPECT_NEAR(after.a, expected, 1) << "row " << index;
        EXPECT_NEAR(after.r, before.r, 2) << "row " << index;
    }
}

TEST(ControlPainter, ACoveredControlsValueTextIsInvisible)
{
    SliderBench bench(16);
    const auto shown = countPixels(*render(*bench.slider), isTextInk);
    bench.slider->setCovered(true);
    settle(*bench.slider);
    const auto covered = countPixels(*render(*bench.slider), isTextInk);
    EXPECT_GT(shown, covered + 20);
    bench.slider->setCovered(false);
    settle(*bench.slider);
    EXPECT_EQ(countPixels(*render(*bench.slider), isTextInk), shown);
}

TEST(ControlPainter, HoverMarkersShowOnlyWhileTheyAreOn)
{
    for (bool markers : {false, true})
    {
        SliderBench bench(5, 0, markers);
        const auto before = render(*bench.slider);
        bench.slider->mouseEnter(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f,
                                                  0.0f, 0.0f, 0.0f, bench.slider.get(), bench.slider.get(), juce::Time(),
                                                  {}, juce::Time(), 1, false));
        settle(*bench.slider);
        const auto after = render(*bench.slider);
        EXPECT_EQ(sameSurfaces(*before, *after), !markers) << "markers " << markers;
        if (markers)
        {
            // The top-left bracket's corner, at the marker area's corner (1.5, 2), in the row's colour.
            const auto corner = unpremultiplied(after->pixel(1, 2));
            EXPECT_GT(corner.a, 60);
            EXPECT_NEAR(corner.b, 173, 12);
        }
    }
}

// The hatch goes under the artwork; a pixel left of every cell shows it alone.
TEST(ControlPainter, LockHatchIsWhiteOnLightColoursAndGreyOnOthers)
{
    struct Case
    {
        unsigned index;
        int x, y;       // fully on a corner's leg
        int channel;    // the hatch's colour before its alpha
    };
    const Case cases[] = {{32, 1, 2, 255}, {16, 1, 5, 128}};
    for (const auto& c : cases)
    {
        controltest::Bench bench(c.index);
        auto& control = *bench.control;
        const auto& b = parameterDefinitions[c.index].bounds;
        control.setBounds(0, 0, static_cast<int>(b.width), static_cast<int>(b.height));
        control.setDisplayOptions({0, 0}, true);
        control.setLocked(true);
        settle(control);
        const auto pixel = unpremultiplied(render(control)->pixel(c.x, c.y));
        EXPECT_EQ(pixel.a, 0x73) << "row " << c.index;
        EXPECT_NEAR(pixel.r, c.channel, 3) << "row " << c.index;
        EXPECT_NEAR(pixel.g, c.channel, 3) << "row " << c.index;

        control.setLocked(false);
        settle(control);
        EXPECT_EQ(render(control)->pixel(c.x, c.y), 0u) << "row " << c.index;
    }
}

TEST(ControlPainter, ATapFlashesToHalfAQuarterOfTheWayThrough)
{
    SliderBench bench(2);
    auto& tap = bench.slider->getPainter()->layer(KDJControl::tapLayer);
    const auto rest = unpremultiplied(bench.pixelAt(*render(*bench.slider), bench.offTextPoint()));
    ASSERT_EQ(rest.a, 255);

    tap.start();
    tap.progress.store(0.25f);
    const auto flashed = unpremultiplied(bench.pixelAt(*render(*bench.slider), bench.offTextPoint()));
    EXPECT_NEAR(flashed.a, 128, 1);
    EXPECT_NEAR(flashed.g, rest.g, 2);

    settle(*bench.slider);
    EXPECT_FALSE(tap.running.load());
    EXPECT_EQ(unpremultiplied(bench.pixelAt(*render(*bench.slider), bench.offTextPoint())).a, 255);
}

TEST(ControlPainter, TheCaretShowsOnTheFirstBuildAfterEachKeystroke)
{
    SliderBench bench(16);
    auto& slider = *bench.slider;
    const auto caretAlpha = [&slider] {
        const auto& runs = slider.getPainter()->stagedText->primary.runs;
        EXPECT_FALSE(runs.empty());
        EXPECT_EQ(runs.back().getText(), "|");
        return runs.back().getStyle().colour >> 24;
    };

    slider.typeCharacter('4');
    slider.tick(true);
    EXPECT_GT(caretAlpha(), 0u);
    // While typing every frame builds the text again; the caret blinks once in 66 builds.
    int hidden = 0;
    for (int build = 0; build < 40; ++build)
    {
        slider.tick(true);
        hidden += caretAlpha() == 0 ? 1 : 0;
    }
    EXPECT_GT(hidden, 0);
    EXPECT_EQ(caretAlpha(), 0u);
    slider.typeCharacter('2');
    slider.tick(true);
    EXPECT_GT(caretAlpha(), 0u);
    EXPECT_EQ(slider.getPainter()->stagedText->primary.runs.front().getText(), "42");
}

TEST(ControlPainter, ALanguageSwitchReadsTheLabelsOnceOnTheNextFrame)
{
    SliderBench bench(1);
    auto& painter = *bench.slider->getPainter();
    auto surface = gfx::Surface::make(200, 80);
    const auto frame = [&] { painter.paint(&surface->canvas()); };

    frame();
    const int start = painter.labelBuilds();
    EXPECT_FALSE(painter.labelArtwork().empty());
    frame();
    EXPECT_EQ(painter.labelBuilds(), start);

    bench.slider->setDisplayOptions({4, 0}, true); // French
    EXPECT_EQ(painter.labelBuilds(), start);
    frame();
    frame();
    EXPECT_EQ(painter.labelBuilds(), start + 1);

    bench.slider->setDisplayOptions({0, 0}, true);
    frame();
    frame();
    EXPECT_EQ(painter.labelBuilds(), start + 2);
    EXPECT_FALSE(painter.labelArtwork().empty());

    // A theme is another look of the same labels: read again as well.
    bench.slider->setDisplayOptions({0, 1}, true);
    frame();
    EXPECT_EQ(painter.labelBuilds(), start + 3);
}

TEST(ControlPainter, AFaderDrawsNoShadowAndNoBody)
{
    // Around the handle of a filled slider its shadow shows and on it its body; a fader has neither.
    struct Case
    {
        unsigned index;
        bool body;
    };
    for (const Case c : {Case {17, false}, Case {13, true}})
    {
        SliderBench bench(c.index);
        const auto surface = render(*bench.slider);
        const auto r = bench.slider->getHandleRect();
        const auto place = bench.slider->handleTransform(r.x, r.width, r.height, static_cast<float>(bench.slider->getHeight()), true);
        // Left of the text and clear of the fader's line; just above the handle's top edge.
        const auto onBody = place.map({r.x + 5.0f, r.y + 3.0f});
        const auto aboveTop = place.map({r.x + r.width / 2.0f, r.y - 3.0f});
        EXPECT_EQ(unpremultiplied(bench.pixelAt(*surface, onBody)).a == 255, c.body) << "row " << c.index;
        EXPECT_EQ(unpremultiplied(bench.pixelAt(*surface, aboveTop)).a > 0, c.body) << "row " << c.index;
    }
}

TEST(ControlPainter, ValueTextColours)
{
    struct Case
    {
        unsigned index;
        int controlKind, style, dark;
        bool covered;
        std::uint32_t colour;
    };
    // Rows 1 (blue set A) and 17 (set B: a lighter blue in the dark theme).
    const Case cases[] = {
        {1, 0, 0, 0, false, 0xF2FFFFFFu},  {1, 0, 1, 0, false, 0xFF2D8FADu}, {17, 0, 11, 1, false, 0xFF68BED8u},
        {17, 0, 11, 0, true, 0x002D8FADu}, {17, 6, 9, 0, false, 0xFF2D8FADu}, {17, 6, 1, 1, false, 0xFF68BED8u},
        {17, 6, 11, 0, false, 0xFF2D8FADu}, {17, 6, 0, 0, false, 0xF2FFFFFFu}, {17, 7, 1, 0, true, 0x00FFFFFFu},
    };
    for (const auto& c : cases)
    {
        auto row = parameterDefinitions[c.index];
        row.controlKind = c.controlKind;
        row.controlStyle = c.style;
        EXPECT_EQ(KDJControl::pickColour(row, c.dark, c.covered), c.colour)
            << "row " << c.index << " kind " << c.controlKind << " style " << c.style;
    }
}

TEST(ControlPainter, AFadersLineNeverStandsBeforeItsValue)
{
    // A line just left of "12.0dB" reads as a minus sign: whatever the gain, nothing is drawn between the value
    // area's left and the text on the text's middle row, and the line runs on to the right of the text.
    for (const float gain : {12.0f, 9.0f, 0.0f, -12.0f, -96.0f})
    {
        SCOPED_TRACE(testing::Message() << gain << " dB");
        SliderBench bench(17);
        bench.parameter->setValue(valueToNormalised(17, gain));
        bench.slider->setDisplayedValue(bench.parameter->getValue());
        settle(*bench.slider);
        const auto surface = render(*bench.slider);
        const auto r = bench.slider->getHandleRect();
        const auto place = bench.slider->handleTransform(r.x, r.width, r.height, static_cast<float>(bench.slider->getHeight()), true);
        const auto badge = bench.slider->valueBadgeBounds();
        const auto text = bench.slider->getValueTextBounds();
        // In the control's coordinates, as the badge's bounds are.
        const auto start = place.map({r.x, r.y + r.height / 2.0f - 0.5f});
        const auto inkAt = [&](float x) { return unpremultiplied(bench.pixelAt(*surface, {x, start.y})).a > 64; };
        for (float x = start.x; x < badge.left - 1.0f; x += 1.0f)
            EXPECT_FALSE(inkAt(x)) << "ink before the value at " << x;
        const auto placed = KDJSlider::placeFaderText(bench.slider->getGeometry(), r, text.width());
        const float shift = start.x - r.x;
        EXPECT_GE(placed.lineStart - placed.textRight, 3.0f) << "a gap between the value and its line";
        for (float x = placed.lineStart + 1.0f; x < placed.lineEnd - 1.0f; x += 1.0f)
            EXPECT_TRUE(inkAt(x + shift)) << "the line after the value at " << x;
        EXPECT_NEAR(badge.right, placed.lineEnd + shift, 0.01f);
    }
}
} // namespace control_painter_test
} // namespace

// The slider's geometry without a display: where the handle goes, how it is placed and hit, and the focus
// ring it hands on.

#include "SliderTestSupport.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

using juce::KDJSlider;
using slidertest::makeSlider;

namespace
{
namespace slider_test
{
struct Fixture
{
    explicit Fixture(unsigned index, float real)
        : parameter(std::make_unique<KDJAudioParameter>(index, real)), slider(makeSlider(parameter.get(), index))
    {
        slider->tick(true);
    }

    std::unique_ptr<KDJAudioParameter> parameter;
    std::unique_ptr<KDJSlider> slider;
};

TEST(Slider, OptionsFollowTheRow)
{
    struct Case
    {
        unsigned index;
        int entryKind;
        bool tapTempo;
    };
    const Case cases[] = {{1, juce::numberEntry, false},  {2, juce::numberEntry, true},
                          {3, juce::fractionEntry, false}, {7, juce::numberOrNoteName, false},
                          {13, juce::numberEntry, true},   {17, juce::numberEntry, false}};
    for (const auto& c : cases)
    {
        Fixture f(c.index, parameterDefinitions[c.index].defaultValue);
        const auto& o = f.slider->getOptions();
        EXPECT_EQ(o.entryKind, c.entryKind) << "row " << c.index;
        EXPECT_TRUE(o.gestureOnDrag) << "row " << c.index;
        EXPECT_EQ(o.tapTempo, c.tapTempo) << "row " << c.index;
        EXPECT_EQ(o.ignoreKeyRepeats, c.tapTempo) << "row " << c.index;
        EXPECT_FALSE(o.tapTempoClick) << "row " << c.index;
        EXPECT_FALSE(o.wrap || o.invertWheel) << "row " << c.index;
    }
}

TEST(Slider, HandlePlacement)
{
    struct Case
    {
        const char* name;
        unsigned index;
        float normalised;
        bool reversed;
        KDJSlider::HandleRect expected;
    };
    // Mix: horizontal, value area x 110, width 250, handle 40 x 20. Lofi Analog: vertical, area y 18,
    // height 91, handle 40 x 20. Filter Range Low: a range's low handle, area x 25, width 170.
    const Case cases[] = {
        {"horizontal at half", 16, 0.5f, false, {215.0f, -10.0f, 40.0f, 20.0f}},
        {"horizontal at the start", 16, 0.0f, false, {90.0f, -10.0f, 40.0f, 20.0f}},
        {"horizontal mirrored", 16, 0.2f, true, {290.0f, -10.0f, 40.0f, 20.0f}},
        {"vertical at a quarter", 10, 0.25f, false, {-20.0f, 0.75f * 91.0f + 18.0f - 10.0f, 40.0f, 20.0f}},
        {"vertical mirroring is the drag's only", 10, 0.25f, true, {-20.0f, 0.75f * 91.0f + 18.0f - 10.0f, 40.0f, 20.0f}},
        {"range handle", 7, 1.0f, false, {172.0f, -10.0f, 46.0f, 20.0f}},
    };
    for (const auto& c : cases)
    {
        auto row = parameterDefinitions[c.index];
        row.reversed = c.reversed;
        KDJAudioParameter parameter(c.index, normalisedToValue(c.index, c.normalised));
        const auto mode = row.upperPartner >= 0 ? KDJSlider::lowHandle : KDJSlider::standAlone;
        KDJSlider slider(&parameter, c.index, mode, row.sliderSize, row);
        slider.tick(true);
        const auto r = slider.getHandleRect();
        EXPECT_NEAR(r.x, c.expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, 1e-3f) << c.name;
        EXPECT_EQ(r.width, c.expected.width) << c.name;
        EXPECT_EQ(r.height, c.expected.height) << c.name;
    }
}

TEST(Slider, HandleTransforms)
{
    KDJSlider::Geometry g;
    g.valueArea = {25.0f, 0.0f, 122.0f, 56.0f};
    g.cornerRadius = 4.0f;
    const float x = 40.0f, w = 40.0f, h = 20.0f, height = 35.0f;
    const gfx::Point centre {x + w / 2.0f, 0.0f};
    const float radians = 44.0f * std::numbers::pi_v<float> / 180.0f;

    struct Case
    {
        const char* name;
        KDJSlider::HandleMode mode;
        int style;
        bool horizontal;
        bool shift;
        gfx::Point from, to;
    };
    const Case cases[] = {
        // Slanted about the handle's centre, which goes onto the value area's middle line.
        {"slanted centre", KDJSlider::standAlone, 0, true, true, centre, {60.0f, 28.0f}},
        {"slanted end", KDJSlider::standAlone, 0, true, true, {centre.x + 10.0f, 0.0f},
         {60.0f + 10.0f * std::cos(radians), 28.0f - 10.0f * std::sin(radians)}},
        {"square handles stand straight", KDJSlider::standAlone, 10, true, true, {centre.x + 10.0f, 0.0f}, {70.0f, 28.0f}},
        {"fader", KDJSlider::standAlone, 11, false, true, {0.0f, 5.0f}, {20.0f, 5.0f}},
        {"vertical", KDJSlider::standAlone, 0, false, true, {0.0f, 5.0f}, {86.0f, 5.0f}},
        // The low handle stands above the band, the high one below; the shift leans them inwards.
        {"low handle", KDJSlider::lowHandle, 0, true, false, {0.0f, 0.0f}, {0.0f, height - 5.5f - 5.0f - 5.0f}},
        {"high handle", KDJSlider::highHandle, 0, true, false, {0.0f, 0.0f}, {0.0f, 5.5f + 5.0f + 5.0f}},
        {"low handle shifted", KDJSlider::lowHandle, 0, true, true, {0.0f, 0.0f},
         {w * ((25.0f + 61.0f - 60.0f) / 61.0f) * 0.5f * 0.33f, height - 15.5f}},
        {"square high handle", KDJSlider::highHandle, 10, true, false, {0.0f, 0.0f}, {0.0f, 10.5f + h / 12.0f}},
    };
    for (const auto& c : cases)
    {
        g.mode = c.mode;
        g.style = c.style;
        g.horizontal = c.horizontal;
        const auto mapped = KDJSlider::handleTransform(g, x, w, h, height, c.shift).map(c.from);
        EXPECT_NEAR(mapped.x, c.to.x, 1e-3f) << c.name;
        EXPECT_NEAR(mapped.y, c.to.y, 1e-3f) << c.name;
    }
}

// The band of 11 around a range's centre line belongs to the range; the rest of each half to its handle.
TEST(Slider, RangeHandlesLeaveTheBandAroundTheCentreLine)
{
    Fixture low(7, 100.0f);
    Fixture high(8, 2900.0f);
    ASSERT_EQ(low.slider->getBounds(), juce::Rectangle<int>(230, 36, 220, 35));
    ASSERT_EQ(high.slider->getBounds(), juce::Rectangle<int>(230, 71, 220, 35));
    struct Case
    {
        int y; // in the range's coordinates; the centre line is at 35
        bool low, high;
    };
    const Case cases[] = {{0, true, false},   {29, true, false},  {30, false, false}, {35, false, false},
                          {40, false, false}, {41, false, true}, {69, false, true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(low.slider->hitTest(100, c.y), c.low) << "y " << c.y;
        EXPECT_EQ(high.slider->hitTest(100, c.y - 35), c.high) << "y " << c.y;
    }
    EXPECT_FALSE(low.slider->hitTest(220, 10));
    EXPECT_TRUE(low.slider->hitTest(219, 10));

    // Stand-alone sliders are hit all over.
    Fixture mix(16, 50.0f);
    EXPECT_TRUE(mix.slider->hitTest(0, 0));
    EXPECT_TRUE(mix.slider->hitTest(449, 59));
}

TEST(Slider, TheValueAreaIsTheHandleAsDrawn)
{
    Fixture mix(16, 50.0f); // handle centre (235, 30), slanted up to the right
    const float c = std::cos(44.0f * std::numbers::pi_v<float> / 180.0f);
    const float s = std::sin(44.0f * std::numbers::pi_v<float> / 180.0f);
    struct Case
    {
        const char* name;
        float along, across; // from the centre, along the handle's length and across it
        bool inside;
    };
    const Case cases[] = {{"centre", 0, 0, true},        {"near an end", 17, 0, true}, {"past an end", 23, 0, false},
                          {"near a side", 0, 8.5f, true}, {"past a side", 0, 12, false}};
    for (const auto& k : cases)
    {
        const juce::Point<float> p {235.0f + k.along * c + k.across * s, 30.0f - k.along * s + k.across * c};
        EXPECT_EQ(mix.slider->isInValueArea(p), k.inside) << k.name;
    }
    // The unslanted handle's corner lies outside the slanted one.
    EXPECT_FALSE(mix.slider->isInValueArea({215.5f, 20.5f}));
}

TEST(Slider, FocusRingFollowsTheHandle)
{
    struct Case
    {
        unsigned index;
        std::int32_t shape;
        float lift;
        float outset;
        std::uint32_t colour;
    };
    // A fader's ring is two lines above and below, in its value text's colour.
    const Case cases[] = {{16, juce::KDJFocusRing::roundedRectangle, 0.0f, 3.0f, 0xFF2D8FADu},
                          {17, juce::KDJFocusRing::linesAboveAndBelow, 1.0f, 1.0f, 0xFF2D8FADu},
                          {7, juce::KDJFocusRing::roundedRectangle, 0.0f, 2.5f, 0xFF2D8FADu}};
    for (const auto& c : cases)
    {
        Fixture f(c.index, parameterDefinitions[c.index].defaultValue);
        f.slider->setDisplayOptions({0, 0}, true);
        f.slider->tick(true);
        const auto& ring = f.slider->getFocusRingData();
        ASSERT_NE(ring, nullptr);
        const auto r = f.slider->getHandleRect();
        EXPECT_TRUE(ring->visible) << "row " << c.index;
        EXPECT_EQ(ring->id, static_cast<std::int32_t>(c.index));
        EXPECT_EQ(ring->shape, c.shape) << "row " << c.index;
        EXPECT_EQ(ring->x, r.x) << "row " << c.index;
        EXPECT_EQ(ring->y, r.y - c.lift) << "row " << c.index;
        EXPECT_EQ(ring->width, r.width) << "row " << c.index;
        EXPECT_EQ(ring->extension, c.outset) << "row " << c.index;
        EXPECT_EQ(ring->colour.toColor(), c.colour) << "row " << c.index;
        const auto t = f.slider->handleTransform(r.x, r.width, r.height, static_cast<float>(f.slider->getHeight()), true);
        EXPECT_EQ(ring->transform, juce::AffineTransform(t.sx, t.kx, t.tx, t.ky, t.sy, t.ty)) << "row " << c.index;
    }
}

TEST(Slider, EveryPlacementIsAnnounced)
{
    Fixture mix(16, 50.0f);
    struct Listener : KDJSignals::Trackable
    {
        void moved() { ++count; }
        int count = 0;
    } listener;
    mix.slider->handleMoved.connect(&Listener::moved, &listener);
    mix.slider->setDisplayedValue(0.8f);
    mix.slider->tick(true);
    EXPECT_EQ(listener.count, 1);
    EXPECT_FLOAT_EQ(mix.slider->getHandleRect().x, 0.8f * 250.0f + 110.0f - 20.0f);
    EXPECT_FLOAT_EQ(mix.slider->handleCentre().x, 0.8f * 250.0f + 110.0f);
    EXPECT_FLOAT_EQ(mix.slider->handleCentre().y, 284.0f + 30.0f);
}

// A value area of no length gives nothing to drag along: the drag sets nothing.
TEST(Slider, ADragAlongNoLengthSetsNothing)
{
    auto row = parameterDefinitions[16];
    row.activeArea.width = 0.0f;
    KDJAudioParameter parameter(16, 30.0f);
    KDJSlider slider(&parameter, 16, KDJSlider::standAlone, 40, row);
    EXPECT_TRUE(std::isnan(slider.setValueFromDrag(1, parameter.getValue(), {10.0f, 0.0f})));
    EXPECT_TRUE(std::isnan(slider.setValueFromDrag(1, std::numeric_limits<float>::quiet_NaN(), {10.0f, 0.0f})));
    EXPECT_EQ(parameter.getRealValue(), 30.0f);

    Fixture mix(16, 30.0f);
    EXPECT_TRUE(std::isnan(mix.slider->setValueFromDrag(1, std::numeric_limits<float>::quiet_NaN(), {10.0f, 0.0f})));
    EXPECT_FLOAT_EQ(mix.slider->setValueFromDrag(1, 0.3f, {25.0f, 0.0f}), 0.4f);
    EXPECT_FLOAT_EQ(mix.parameter->getRealValue(), 40.0f);
    // Past either end the value stops at the end.
    EXPECT_EQ(mix.slider->setValueFromDrag(1, 0.3f, {-1000.0f, 0.0f}), 0.0f);
    EXPECT_EQ(mix.slider->setValueFromDrag(1, 0.3f, {1000.0f, 0.0f}), 1.0f);
}

// Style 10 (no row of this product has it): a square handle that shows its value only while asked to or
// while something is typed into it, and grows round the text then.
TEST(Slider, ASquareHandleShowsItsValueOnlyWhenAsked)
{
    auto row = parameterDefinitions[16];
    row.controlStyle = 10;
    KDJAudioParameter parameter(16, 50.0f);
    KDJSlider slider(&parameter, 16, KDJSlider::standAlone, 16, row);
    slider.setBounds(0, 284, 450, 60);
    slider.tick(true);
    auto& painter = *slider.getControlPainter();
    EXPECT_EQ(slider.getTooltip(), juce::String());
    EXPECT_EQ(slider.storedText, "Master Mix: 50 %");
    EXPECT_FALSE(painter.drawValueText.load());
    EXPECT_EQ(slider.getHandleRect().width, 16.0f);
    EXPECT_EQ(slider.getHandleRect().height, 16.0f);

    // Typing pins the text; the handle takes the text's size.
    slider.typeCharacter('7');
    slider.tick(true);
    EXPECT_TRUE(slider.isValueTextPinned());
    EXPECT_TRUE(painter.drawValueText.load());
    const auto text = slider.getValueTextBounds();
    EXPECT_FLOAT_EQ(slider.getHandleRect().width, std::max(4.0f + 2.0f, 6.0f) + text.width());
    EXPECT_FLOAT_EQ(slider.getHandleRect().height, std::max(text.height() + 6.0f, 19.0f));

    // Losing the focus ends the typing and hides it again.
    slider.focusLost(juce::Component::focusChangedDirectly);
    slider.tick(true);
    EXPECT_FALSE(slider.isValueTextPinned());
    EXPECT_FALSE(painter.drawValueText.load());
    EXPECT_EQ(slider.getHandleRect().width, 16.0f);
    EXPECT_EQ(parameter.getRealValue(), 50.0f);
}
} // namespace slider_test
} // namespace

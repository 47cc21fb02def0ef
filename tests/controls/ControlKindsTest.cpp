// The range, the number box, the toggle, the sketch-drawn control and the choice without a display: what
// their painters draw, where they are hit, and what their menus and labels hold.

#include "ControlPicturesSupport.h"
#include "ValueCurves.h"
#include "getValueLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using juce::KDJControl;

namespace
{
namespace control_kinds_test
{
// A pixel as straight (not premultiplied) ARGB bytes.
struct Pixel
{
    int a = 0, r = 0, g = 0, b = 0;
};

Pixel pixelAt(const gfx::Surface& surface, int x, int y)
{
    // Surfaces hold premultiplied words.
    const gfx::Color c = surface.pixel(x, y);
    const int a = gfx::alphaOf(c);
    const auto straight = [a](int v) { return a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a); };
    return {a, straight(gfx::redOf(c)), straight(gfx::greenOf(c)), straight(gfx::blueOf(c))};
}

// Source over destination, both straight, as the painters composite.
Pixel over(Pixel src, Pixel dst)
{
    const float sa = static_cast<float>(src.a) / 255.0f;
    const float da = static_cast<float>(dst.a) / 255.0f;
    const float a = sa + da * (1.0f - sa);
    const auto channel = [&](int s, int d) {
        return a > 0.0f ? static_cast<int>(std::lround((static_cast<float>(s) * sa + static_cast<float>(d) * da * (1.0f - sa)) / a)) : 0;
    };
    return {static_cast<int>(std::lround(a * 255.0f)), channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b)};
}

void expectNear(Pixel actual, Pixel expected, int tolerance, const char* what)
{
    EXPECT_NEAR(actual.a, expected.a, tolerance) << what << ": alpha";
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what << ": red";
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what << ": green";
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what << ": blue";
}

std::unique_ptr<gfx::Surface> artworkOnly(const KDJControl::Painter& painter, int width, int height)
{
    auto surface = gfx::Surface::make(width, height);
    painter.backgroundArtwork().draw(surface->canvas());
    painter.labelArtwork().draw(surface->canvas());
    return surface;
}

struct RangeBench
{
    RangeBench(float low, float high)
        : lowParameter(std::make_unique<KDJAudioParameter>(7u, low)),
          highParameter(std::make_unique<KDJAudioParameter>(8u, high)),
          range(std::make_unique<juce::KDJRangeControl>(lowParameter.get(), 7u, highParameter.get(), 8u))
    {
        const auto& b = parameterDefinitions[7].bounds;
        range->setBounds(static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.width), static_cast<int>(b.height));
        pictures::setDisplayOptions(*range, 0);
        pictures::settle(*range);
    }

    std::unique_ptr<KDJAudioParameter> lowParameter;
    std::unique_ptr<KDJAudioParameter> highParameter;
    std::unique_ptr<juce::KDJRangeControl> range;
};

// The bar of a range is ringed while it has a width; equal or crossed values leave no bar to ring.
TEST(RangeControl, TheRingFollowsTheBar)
{
    struct Case
    {
        float low, high;
        bool ringed;
    };
    for (const auto& c : {Case {100, 2900, true}, Case {1000, 1000, false}, Case {3000, 1000, false}})
    {
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
        RangeBench bench(c.low, c.high);
        const auto lowCentre = bench.range->getLowHandle().handleCentre();
        const auto highCentre = bench.range->getHighHandle().handleCentre();
        const auto& ring = bench.range->getFocusRingData();
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->visible, c.ringed);
        if (!c.ringed)
            continue;
        // In the band around the centre line, from one handle's centre to the other's.
        EXPECT_FLOAT_EQ(ring->x, lowCentre.x);
        EXPECT_FLOAT_EQ(ring->width, highCentre.x - lowCentre.x);
        EXPECT_FLOAT_EQ(ring->y, 35.0f - 5.5f);
        EXPECT_FLOAT_EQ(ring->height, 11.0f);
    }
}

// The bar is white moved 127/256 of the way to the row's opaque colour, at alpha 0x40, over the range's cell.
TEST(RangeControl, TheBarFillMixesWhiteTowardsTheRowColour)
{
    RangeBench bench(100.0f, 2900.0f);
    auto& range = *bench.range;
    auto surface = gfx::Surface::make(range.getWidth(), range.getHeight());
    range.getRangePainter()->paint(&surface->canvas());
    const auto cell = artworkOnly(*range.getLowHandle().getPainter(), range.getWidth(), range.getHeight());

    const int x = static_cast<int>((range.getLowHandle().handleCentre().x + range.getHighHandle().handleCentre().x) / 2.0f);
    const int y = 31; // inside the bar, clear of its edges and of the track below the centre line
    const auto& c = parameterDefinitions[7].colour;
    const auto mixed = [](float channel) { return 255 - (255 - static_cast<int>(std::lround(channel * 255.0f))) * 127 / 256; };
    const Pixel bar {0x40, mixed(c.red), mixed(c.green), mixed(c.blue)};
    expectNear(pixelAt(*surface, x, y), over(bar, pixelAt(*cell, x, y)), 2, "bar");
}

// The range dims with its low handle, to 40 % when inactive, and the handles with it.
TEST(RangeControl, TheRangeDimsAsAWhole)
{
    RangeBench bench(100.0f, 2900.0f);
    EXPECT_FLOAT_EQ(bench.range->getAlpha(), 1.0f);
    for (auto* handle : {&bench.range->getLowHandle(), &bench.range->getHighHandle()})
    {
        handle->inactiveFlags[0].store(true);
        handle->updateInactiveState();
    }
    pictures::settle(*bench.range);
    EXPECT_NEAR(bench.range->getAlpha(), 0.4f, 0.003f);
}

// The marker at the fill's edge is a circle of radius 2 in the middle of the range and 4 at either end; the
// text-only look draws no fill and no marker. Painted without a value text, so nothing hides the marker.
TEST(NumberControl, TheMarkerGrowsTowardsTheEndsAndTheTextOnlyLookHasNone)
{
    struct Case
    {
        unsigned index;
        float level;
        bool marked;   // the point 3 pixels right of the fill's edge is on the marker
    };
    const Case cases[] = {{21, 0.5f, false}, {21, 0.0f, true}, {21, 1.0f, true}, {32, 1.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.index << " at " << c.level);
        KDJAudioParameter parameter(c.index, normalisedToValue(c.index, c.level));
        juce::KDJNumberControl box(&parameter, c.index);
        pictures::setDisplayOptions(box, 0);
        pictures::settle(box);
        auto& painter = *box.getControlPainter();
        painter.stagedText = nullptr;
        painter.publish();

        auto surface = gfx::Surface::make(box.getWidth() > 0 ? box.getWidth() : 80, 80);
        painter.paint(&surface->canvas());
        const auto cell = artworkOnly(painter, surface->width(), surface->height());
        const auto& a = parameterDefinitions[c.index].activeArea;

        if (c.index == 32)
        {
            // Nothing but the cell anywhere in the value area.
            for (int y = static_cast<int>(a.y); y < static_cast<int>(a.y + a.height); ++y)
                for (int x = static_cast<int>(a.x); x < static_cast<int>(a.x + a.width); ++x)
                    ASSERT_EQ(surface->pixel(x, y), cell->pixel(x, y)) << x << ", " << y;
            continue;
        }
        // 3 pixels from the edge, on the centre line: inside a circle of radius 4, outside one of radius 2.
        const float edge = a.x + c.level * a.width;
        const int x = static_cast<int>(c.level < 1.0f ? edge + 2.5f : edge - 3.5f);
        const int y = static_cast<int>(a.y + a.height / 2.0f);
        const auto shown = pixelAt(*surface, x, y);
        const auto under = pixelAt(*cell, x, y);
        const int difference = std::abs(shown.r - under.r) + std::abs(shown.g - under.g) + std::abs(shown.b - under.b);
        if (c.marked)
            EXPECT_GT(difference, 120) << "the marker";
        else
            EXPECT_LT(difference, 12) << "no marker";
    }
}

// A switch without both its places, or a selector without a place for every value, draws no switch and moves
// nowhere with the arrows: it neither guesses nor throws on the render thread.
TEST(Toggle, TooFewPlacesDrawAndMoveNothing)
{
    KDJAudioParameter lofi(9u, 1.0f);
    juce::KDJToggle lonely(&lofi, 9u, {parameterDefinitions[9].valueAreas.front()});
    lonely.setBounds(230, 106, 132, 36);
    pictures::settle(lonely);
    auto surface = gfx::Surface::make(132, 36);
    auto& painter = *lonely.getControlPainter();
    KDJControl::Painter::Data data;
    data.value = 1.0f;
    EXPECT_NO_THROW(painter.paintControl(&surface->canvas(), data));
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 132; ++x)
            ASSERT_EQ(gfx::alphaOf(surface->pixel(x, y)), 0) << x << ", " << y;

    KDJAudioParameter mode(6u, 1.0f);
    auto areas = parameterDefinitions[6].valueAreas;
    areas.resize(2);
    juce::KDJToggle shortOfPlaces(&mode, 6u, areas);
    const juce::KDJKeyHandler::HeldKey down {juce::KeyPress(juce::KeyPress::downKey), 0, 0, false, &shortOfPlaces};
    EXPECT_NO_THROW(shortOfPlaces.stepWithArrowKey(down));
    EXPECT_FLOAT_EQ(mode.getRealValue(), 1.0f);
    shortOfPlaces.keyUpForOwner(down);
    EXPECT_EQ(mode.openGestureCount(1), 0);
}

// A sketch-drawn control draws and takes nothing until its visual places it; hidden, the pointer goes
// through it while it is untouchable when hidden.
TEST(SketchControl, NothingUntilPlacedAndNothingWhileHidden)
{
    auto row = parameterDefinitions[2];
    row.controlKind = kControlSketch;
    KDJAudioParameter predelay(2u, 15.0f);
    juce::Component host;
    juce::KDJSketchControl sketch(&predelay, 2u, &host, row);
    sketch.setBounds(0, 0, 120, 60);
    pictures::setDisplayOptions(sketch, 0);
    pictures::settle(sketch);
    auto& painter = *sketch.getControlPainter();

    const auto drawn = [&] {
        auto surface = gfx::Surface::make(120, 60);
        bool isNew = false;
        painter.paintControl(&surface->canvas(), painter.take(isNew).data);
        int opaque = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x)
                opaque += gfx::alphaOf(surface->pixel(x, y)) != 0 ? 1 : 0;
        return opaque;
    };
    const auto hits = [&] {
        int count = 0;
        for (int y = 0; y < 60; y += 5)
            for (int x = 0; x < 120; x += 5)
                count += sketch.hitTest(x, y) ? 1 : 0;
        return count;
    };

    EXPECT_EQ(drawn(), 0);
    EXPECT_EQ(hits(), 0);

    painter.drawnBox.store({30.0f, 10.0f, 50.0f, 34.0f});
    painter.hitBox.store({30.0f, 10.0f, 50.0f, 34.0f});
    painter.cornerRadius.store(4.0f);
    EXPECT_GT(drawn(), 0) << "the value text in its box";
    EXPECT_TRUE(sketch.hitTest(55, 27));
    EXPECT_FALSE(sketch.hitTest(30, 10)) << "the rounded corner";
    EXPECT_FALSE(sketch.hitTest(20, 27));

    painter.hidden.store(true);
    EXPECT_EQ(drawn(), 0);
    EXPECT_EQ(hits(), 0);
    sketch.hiddenMeansUntouchable = false;
    EXPECT_TRUE(sketch.hitTest(55, 27));
}

TEST(SketchControl, TheTooltipMayCarryTheValue)
{
    auto row = parameterDefinitions[2];
    row.controlKind = kControlSketch;
    KDJAudioParameter predelay(2u, 15.0f);
    juce::KDJSketchControl sketch(&predelay, 2u, nullptr, row);
    sketch.tick(true);
    EXPECT_EQ(sketch.storedText, "Verb Predelay");
    sketch.valueInTooltip = true;
    sketch.tick(true);
    EXPECT_EQ(sketch.storedText, "Verb Predelay: 15 ms");
}

// The menu holds every choice the parameter offers, in value order with ids from 1, the current one ticked;
// a choice the parameter refuses is greyed, a disabled one left out. Rows with drawn labels show them.
TEST(IndexedControl, TheMenuOfChoices)
{
    struct Case
    {
        const char* name;
        unsigned index;
        float current;
        std::vector<bool> disabled;
        std::vector<float> refused;
        std::vector<int> ids;
        std::vector<juce::String> texts;
        bool drawn;
    };
    const Case cases[] = {
        {"drawn labels", 27, 1, {}, {}, {1, 2, 3}, {"Transient", "Classic", "Dynamic"}, true},
        {"plain texts", 0, 0, {}, {}, {1, 2}, {"Off", "On"}, false},
        {"a disabled choice left out", 28, 3, {false, true, false, false, false}, {}, {1, 3, 4, 5},
         {"Wet", "Dry", "Dry + Wet", "Dry + Wet Pre"}, true},
        {"a refused choice greyed", 28, 0, {}, {2.0f}, {1, 2, 3, 4, 5}, {"Wet", "Wet Pre", "Dry", "Dry + Wet", "Dry + Wet Pre"}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto row = parameterDefinitions[c.index];
        if (!c.disabled.empty())
            row.disabledChoices = c.disabled;
        KDJAudioParameter parameter(c.index, c.current);
        parameter.setExcludedValues(c.refused);
        juce::KDJIndexedControl choice(&parameter, c.index, row);
        choice.setDisplayOptions({0, 0}, true);

        std::vector<int> ids;
        std::vector<juce::String> texts;
        const auto menu = choice.buildChoiceMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            ids.push_back(item.itemID);
            texts.push_back(item.text);
            EXPECT_EQ(item.isTicked, static_cast<float>(item.itemID - 1) == c.current) << item.itemID;
            const bool refused = std::find(c.refused.begin(), c.refused.end(), static_cast<float>(item.itemID - 1)) != c.refused.end();
            EXPECT_EQ(item.isEnabled, !refused) << item.itemID;
            EXPECT_EQ(item.customComponent != nullptr, c.drawn) << item.itemID;
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(texts, c.texts);

        const auto options = choice.buildChoiceMenuOptions();
        EXPECT_EQ(options.getInitiallySelectedItemId(), static_cast<int>(c.current) + 1);
        EXPECT_EQ(options.getMinimumWidth(), static_cast<int>(row.activeArea.width));
        EXPECT_EQ(options.getStandardItemHeight(), 22);
        EXPECT_EQ(options.getMaximumNumColumns(), 1);
    }
}

// A value's label in a language the resource has no label for is the English one; a value without a label
// has none.
TEST(IndexedControl, ValueLabelsFallBackToEnglish)
{
    const auto drawing = KDDrawingJSON::getInstance();
    const auto english = juce::getValueLabel(*drawing, 27u, 0, KDJLanguage::English, 0);
    ASSERT_FALSE(english.empty());
    const auto french = juce::getValueLabel(*drawing, 27u, 0, KDJLanguage::French, 0);
    ASSERT_EQ(french.elements.size(), english.elements.size());
    EXPECT_EQ(juce::labelBounds(french), juce::labelBounds(english));
    EXPECT_TRUE(juce::getValueLabel(*drawing, 27u, 7, KDJLanguage::English, 0).empty());
    EXPECT_TRUE(juce::getValueLabel(*drawing, 5u, 0, KDJLanguage::English, 0).empty());
    EXPECT_TRUE(juce::getValueLabel(*drawing, 27u, 0, 99, 0).elements.size() == english.elements.size())
        << "an unknown language reads English";
}
} // namespace control_kinds_test
} // namespace

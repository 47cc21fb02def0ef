// The toggles driven through a real window's peer. Needs a display (xvfb-run).

#include "ControlWindowFixture.h"

#include <vector>

using controltest::ControlWindow;
using controltest::GestureRecorder;
using juce::KeyPress;

namespace
{
namespace toggle_window_test
{
using Toggle = ControlWindow;

// The centre of a toggle's position, in the window.
juce::Point<float> centreOf(const juce::KDJToggle& toggle, int position)
{
    const auto& p = toggle.getGeometry().positions.at(static_cast<std::size_t>(position));
    return ControlWindow::at(toggle, p.x + p.width / 2.0f, p.y + p.height / 2.0f);
}

// Verb Mode's four places laid out from left to right instead of from the top down.
std::vector<KDRect> acrossPositions()
{
    return {{182, 93, 38, 36}, {222, 93, 38, 36}, {262, 93, 38, 36}, {302, 93, 38, 36}};
}

// A click on the chosen place of Lofi On/Off flips it when the click is let go; the click that gives the
// switch the focus only focuses it.
TEST_F(Toggle, AClickOnTheChosenPlaceFlipsOnReleaseButNotWhenItFocuses)
{
    setReal(9, 1.0f);
    auto& lofi = addToggle(9);
    editor->grabKeyboardFocus();
    const auto on = centreOf(lofi, 1);

    click(on);
    EXPECT_TRUE(lofi.hasKeyboardFocus(false));
    EXPECT_FLOAT_EQ(parameter(9).getRealValue(), 1.0f) << "the focusing click";

    nowMs += 1000;
    press(on);
    EXPECT_FLOAT_EQ(parameter(9).getRealValue(), 1.0f) << "the press";
    release(on);
    EXPECT_FLOAT_EQ(parameter(9).getRealValue(), 0.0f) << "the release";
}

// A press on the other place sets the value at once; its release, before the editor showed the new value,
// must not flip it back. A press outside every place flips a switch and leaves a selector as it is.
TEST_F(Toggle, APressThatChangedTheValueIsNotFlippedBackOnRelease)
{
    struct Case
    {
        const char* name;
        unsigned index;
        float start;
        juce::Point<float> pressAt; // in the control
        float expected;
    };
    const Case cases[] = {
        {"the other place of a switch", 9, 1.0f, {121.5f, 25.0f}, 0.0f},
        {"outside the places of a switch", 9, 1.0f, {30.0f, 18.0f}, 0.0f},
        {"the other place of a two-valued selector", 26, 0.0f, {90.0f, 18.0f}, 1.0f},
        {"outside the places of a selector", 6, 2.0f, {29.0f, 190.0f}, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nowMs += 10'000;
        setReal(c.index, c.start);
        auto& toggle = addToggle(c.index);
        focus(toggle);
        nowMs += 1000;
        GestureRecorder host(parameter(c.index));
        const auto p = ControlWindow::at(toggle, c.pressAt.x, c.pressAt.y);
        press(p);
        release(p);
        EXPECT_FLOAT_EQ(parameter(c.index).getRealValue(), c.expected);
        EXPECT_EQ(host.values.size(), c.expected != c.start ? 1u : 0u);
        EXPECT_EQ(host.begins, 1);
        EXPECT_EQ(host.ends, 1);
        components.clear();
    }
}

TEST_F(Toggle, DraggingAcrossThePlacesSelectsEachInTurn)
{
    setReal(6, 0.0f);
    auto& mode = addToggle(6);
    GestureRecorder host(parameter(6));
    press(centreOf(mode, 0));
    for (int position = 1; position < 4; ++position)
    {
        moveTo(centreOf(mode, position) + juce::Point<float>(0.0f, -5.0f));
        moveTo(centreOf(mode, position));
        showValues();
        EXPECT_FLOAT_EQ(parameter(6).getRealValue(), static_cast<float>(position));
    }
    release(centreOf(mode, 3));
    ASSERT_EQ(host.values.size(), 3u) << "each place once";
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
}

// Arrows follow the screen: to the neighbouring place that lies the way the arrow points, nowhere past the
// last place. Along an axis with no neighbour off the line, up and right step up.
TEST_F(Toggle, ArrowsMoveByScreenDirection)
{
    struct Case
    {
        const char* name;
        bool across;
        float start;
        int key;
        float expected;
    };
    const Case cases[] = {
        {"right to the next", true, 0, KeyPress::rightKey, 1},
        {"right at the last", true, 3, KeyPress::rightKey, 3},
        {"left to the previous", true, 2, KeyPress::leftKey, 1},
        {"up across the row steps up", true, 1, KeyPress::upKey, 2},
        {"down across the row steps down", true, 1, KeyPress::downKey, 0},
        {"down the column to the next", false, 1, KeyPress::downKey, 2},
        {"up the column to the previous", false, 1, KeyPress::upKey, 0},
        {"up at the top", false, 0, KeyPress::upKey, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nowMs += 10'000;
        setReal(6, c.start);
        auto& mode = add(std::make_unique<juce::KDJToggle>(processor->parameters[6], 6u,
                                                           c.across ? acrossPositions() : parameterDefinitions[6].valueAreas),
                         6);
        focus(mode);
        GestureRecorder host(parameter(6));
        EXPECT_TRUE(tapKey(KeyPress(c.key)));
        EXPECT_FLOAT_EQ(parameter(6).getRealValue(), c.expected);
        EXPECT_EQ(host.begins, 1) << "a keyboard gesture also when nothing moves";
        EXPECT_EQ(host.ends, 1);
        components.clear();
    }
}

// Return and every arrow advance a two-valued toggle, around past the last value.
TEST_F(Toggle, ReturnAndArrowsAdvanceATwoValuedToggle)
{
    setReal(12, 0.0f);
    auto& gate = addToggle(12);
    focus(gate);
    GestureRecorder host(parameter(12));
    EXPECT_TRUE(tapKey(KeyPress(KeyPress::returnKey)));
    EXPECT_FLOAT_EQ(parameter(12).getRealValue(), 1.0f);
    EXPECT_TRUE(tapKey(KeyPress(KeyPress::leftKey)));
    EXPECT_FLOAT_EQ(parameter(12).getRealValue(), 0.0f);
    EXPECT_EQ(host.begins, 2);
    EXPECT_EQ(host.ends, 2);
}

TEST_F(Toggle, TheTooltipNamesTheValueUnderThePointer)
{
    auto& mode = addToggle(6);
    mode.tooltipsEnabled = true;
    hover(centreOf(mode, 0));
    EXPECT_EQ(mode.getTooltip(), "Verb Mode: Quick, resonant");
    hover(centreOf(mode, 3));
    EXPECT_EQ(mode.getTooltip(), "Verb Mode: A larger cavern");
    // Off the value area the tip goes.
    hover(ControlWindow::at(mode, 2.0f, 195.0f));
    EXPECT_TRUE(mode.getTooltip().isEmpty());
}
} // namespace toggle_window_test
} // namespace

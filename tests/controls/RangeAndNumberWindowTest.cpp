// The range and the number boxes driven through a real window's peer. Needs a display (xvfb-run).

#include "ControlWindowFixture.h"

#include <cmath>

using controltest::ControlWindow;
using controltest::GestureRecorder;
using juce::KeyPress;

namespace
{
namespace range_and_number_window_test
{
using Range = ControlWindow;
using NumberBox = ControlWindow;

// A point on the range's centre line, in the band that belongs to the range itself.
juce::Point<float> onBand(const juce::KDJRangeControl& range, float x)
{
    return ControlWindow::at(range, x, range.splitLine());
}

// A press on the band takes both handles: the drag moves both values by the same share of the value area,
// from where each was, as one undo step.
TEST_F(Range, ABandDragMovesBothHandlesAsOneUndoStep)
{
    setReal(7, 100.0f);
    setReal(8, 2900.0f);
    auto& range = addRange();
    GestureRecorder lowHost(parameter(7));
    GestureRecorder highHost(parameter(8));
    const float low = parameter(7).getValue();
    const float high = parameter(8).getValue();

    const auto start = onBand(range, 120.0f);
    press(start);
    EXPECT_EQ(parameter(7).getValue(), low) << "a press on the band moves nothing";
    EXPECT_EQ(parameter(8).getValue(), high);
    moveTo(start + juce::Point<float>(17.0f, 0.0f));
    moveTo(start + juce::Point<float>(34.0f, 0.0f));
    release(start + juce::Point<float>(34.0f, 0.0f));
    showValues();

    // 34 of the value area's 170 pixels, on each parameter's grid (1 Hz at 100 Hz, 10 Hz above 1 kHz).
    EXPECT_NEAR(parameter(7).getValue(), low + 0.2f, 0.001f);
    EXPECT_NEAR(parameter(8).getValue(), high + 0.2f, 0.001f);
    EXPECT_EQ(lowHost.begins, 1);
    EXPECT_EQ(lowHost.ends, 1);
    EXPECT_EQ(highHost.begins, 1);
    EXPECT_EQ(highHost.ends, 1);
    EXPECT_EQ(undoSteps(), 1u);
    processor->undoManager.undo();
    EXPECT_FLOAT_EQ(parameter(7).getRealValue(), 100.0f);
    EXPECT_FLOAT_EQ(parameter(8).getRealValue(), 2900.0f);
}

// Arrows on the range step both parameters by one step each; a parameter at its end stays there while the
// other moves. One keyboard gesture per parameter lasts while the key is down.
TEST_F(Range, ArrowsMoveBothHandles)
{
    struct Case
    {
        const char* name;
        float low, high;
        int key;
        float lowAfter, highAfter;
    };
    const Case cases[] = {
        {"right raises both", 100, 2900, KeyPress::rightKey, 101, 2910},
        {"left lowers both", 100, 2900, KeyPress::leftKey, 99, 2890},
        {"the high end stays", 1000, 12000, KeyPress::rightKey, 1010, 12000},
        {"the low end stays", 20, 2900, KeyPress::leftKey, 20, 2890},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nowMs += 10'000;
        setReal(7, c.low);
        setReal(8, c.high);
        auto& range = addRange();
        click(onBand(range, 5.0f));
        ASSERT_TRUE(range.hasKeyboardFocus(false));
        GestureRecorder lowHost(parameter(7));
        GestureRecorder highHost(parameter(8));

        EXPECT_TRUE(pressKey(KeyPress(c.key)));
        EXPECT_FLOAT_EQ(parameter(7).getRealValue(), c.lowAfter);
        EXPECT_FLOAT_EQ(parameter(8).getRealValue(), c.highAfter);
        // Ticks while the key is held keep the gestures open.
        showValues();
        EXPECT_EQ(parameter(7).openGestureCount(1), 1);
        EXPECT_EQ(parameter(8).openGestureCount(1), 1);
        releaseKey(c.key);
        EXPECT_EQ(parameter(7).openGestureCount(1), 0);
        EXPECT_EQ(parameter(8).openGestureCount(1), 0);
        EXPECT_EQ(lowHost.begins, 1);
        EXPECT_EQ(highHost.ends, 1);
        components.clear();
    }
}

TEST_F(Range, ADisabledHandleMakesTheRangeIgnoreThePointer)
{
    setReal(7, 100.0f);
    setReal(8, 2900.0f);
    auto& range = addRange();
    parameter(8).setEnabled(false);
    range.getHighHandle().refreshEnablement();

    // The band, the low half and the high half: every press goes past the range to the editor.
    for (const float y : {range.splitLine(), 10.0f, 60.0f})
    {
        SCOPED_TRACE(y);
        editor->pressesFrom.clear();
        click(ControlWindow::at(range, 60.0f, y));
        ASSERT_EQ(editor->pressesFrom.size(), 1u);
        EXPECT_EQ(editor->pressesFrom.front(), editor.get());
    }
    EXPECT_FLOAT_EQ(parameter(7).getRealValue(), 100.0f);

    parameter(8).setEnabled(true);
    range.getHighHandle().refreshEnablement();
    editor->pressesFrom.clear();
    click(onBand(range, 60.0f));
    EXPECT_TRUE(editor->pressesFrom.empty());
}

TEST_F(Range, TabLeadsFromTheRangeIntoItsHandles)
{
    struct Case
    {
        int modifiers;
        bool toLow;
    };
    for (const auto& c : {Case {0, true}, Case {juce::ModifierKeys::shiftModifier, false}})
    {
        SCOPED_TRACE(c.toLow ? "tab" : "shift tab");
        auto& range = addRange();
        click(onBand(range, 60.0f));
        ASSERT_TRUE(range.hasKeyboardFocus(false));
        EXPECT_TRUE(tapKey(KeyPress(KeyPress::tabKey, c.modifiers, 0)));
        juce::Component& expected = c.toLow ? static_cast<juce::Component&>(range.getLowHandle()) : range.getHighHandle();
        EXPECT_TRUE(expected.hasKeyboardFocus(false));
        components.clear();
    }
}

// The input gain's box is 36 x 15 pixels: the whole range of 60 dB still takes 124 pixels of travel, up from
// wherever the press was, without a jump.
TEST_F(NumberBox, ASmallBoxTakesTheLeastDragLength)
{
    struct Case
    {
        float up;
        float expected;
    };
    for (const auto& c : {Case {31.0f, -15.0f}, Case {62.0f, 0.0f}, Case {124.0f, 30.0f}, Case {180.0f, 30.0f}})
    {
        SCOPED_TRACE(c.up);
        nowMs += 10'000;
        setReal(32, -30.0f);
        auto& box = addNumberBox(32);
        const auto grip = ControlWindow::at(box, 20.0f, 12.0f);
        press(grip);
        EXPECT_FLOAT_EQ(parameter(32).getRealValue(), -30.0f);
        moveTo(grip + juce::Point<float>(0.0f, -c.up / 2.0f));
        moveTo(grip + juce::Point<float>(0.0f, -c.up));
        release(grip + juce::Point<float>(0.0f, -c.up));
        EXPECT_NEAR(parameter(32).getRealValue(), c.expected, 0.051f);
        components.clear();
    }
}

// With Ctrl a box moves in whole fine steps, and a pixel of travel is no step at all.
TEST_F(NumberBox, CtrlDragsInWholeFineSteps)
{
    struct Case
    {
        float up;
        float expected;
    };
    // A fine step of the gain (0.1 dB) is a fifth of a pixel of the 124: a step for every three pixels.
    for (const auto& c : {Case {1.0f, 0.0f}, Case {4.0f, 0.1f}, Case {10.0f, 0.3f}, Case {-10.0f, -0.3f}})
    {
        SCOPED_TRACE(c.up);
        nowMs += 10'000;
        setReal(32, 0.0f);
        auto& box = addNumberBox(32);
        const auto grip = ControlWindow::at(box, 20.0f, 12.0f);
        press(grip, ctrl);
        // Past the framework's drag threshold first, then back to the travel under test.
        moveTo(grip + juce::Point<float>(8.0f, 0.0f), ctrl);
        moveTo(grip + juce::Point<float>(0.0f, -c.up), ctrl);
        release(grip + juce::Point<float>(0.0f, -c.up), ctrl);
        EXPECT_NEAR(parameter(32).getRealValue(), c.expected, 1e-4f);
        components.clear();
    }
}
} // namespace range_and_number_window_test
} // namespace

// The choice controls and the sketch-drawn control driven through a real window's peer; menus are read from
// the built menu and answered as the menu would. Needs a display (xvfb-run).

#include "ControlWindowFixture.h"

#include <vector>

using controltest::ControlWindow;
using controltest::GestureRecorder;
using juce::KeyPress;

namespace
{
namespace choice_and_sketch_window_test
{
using Choice = ControlWindow;
using Sketch = ControlWindow;

struct MenuItem
{
    int id;
    bool ticked;
    bool enabled;
};

std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back({item.itemID, item.isTicked, item.isEnabled});
    }
    return items;
}

// Where a sketch's host hears the pointer.
class RecordingHost final : public juce::Component
{
public:
    void mouseDown(const juce::MouseEvent& event) override { record("down", event); }
    void mouseDrag(const juce::MouseEvent& event) override { record("drag", event); }
    void mouseUp(const juce::MouseEvent& event) override { record("up", event); }

    void record(const char* what, const juce::MouseEvent& event)
    {
        events.push_back(what);
        positions.push_back(event.position);
        relativeToHost = relativeToHost && event.eventComponent == this;
    }

    std::vector<juce::String> events;
    std::vector<juce::Point<float>> positions;
    bool relativeToHost = true;
};

// Master On/Off toggles on a click anywhere in its value area and on Return; the arrows run down the list
// of choices and wrap.
TEST_F(Choice, ATwoValuedChoiceTogglesEveryWay)
{
    setReal(0, 1.0f);
    auto& master = addChoice(0);
    GestureRecorder host(parameter(0));
    // Left half, right half: each click toggles.
    for (const float x : {10.0f, 40.0f, 26.0f})
    {
        const float before = parameter(0).getRealValue();
        click(ControlWindow::at(master, x, 26.0f));
        EXPECT_FLOAT_EQ(parameter(0).getRealValue(), 1.0f - before) << "click at " << x;
    }
    EXPECT_EQ(host.begins, 3);
    EXPECT_EQ(host.ends, 3);

    focus(master);
    struct Step
    {
        int key;
        float from, to;
    };
    for (const auto& s : {Step {KeyPress::returnKey, 0, 1}, Step {KeyPress::upKey, 1, 0}, Step {KeyPress::downKey, 0, 1}})
    {
        setReal(0, s.from);
        EXPECT_TRUE(tapKey(KeyPress(s.key)));
        EXPECT_FLOAT_EQ(parameter(0).getRealValue(), s.to) << "key " << s.key;
    }
    EXPECT_EQ(parameter(0).openGestureCount(1), 0);
}

// Gate Detection: value area x 15, width 72, in a control 102 wide. The outer zones step, the middle opens
// the menu with the current choice ticked and selected.
TEST_F(Choice, ClicksStepInTheZonesAndOpenTheMenuBetween)
{
    struct Case
    {
        float x;
        float expected; // -1: the menu opens
    };
    const Case cases[] = {{75, 2}, {100, 2}, {26.9f, 0}, {2, 0}, {27, -1}, {50, -1}, {74.5f, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        nowMs += 10'000;
        setReal(27, 1.0f);
        auto& detection = addChoice(27);
        GestureRecorder host(parameter(27));
        click(ControlWindow::at(detection, c.x, 30.0f));
        if (c.expected >= 0.0f)
        {
            EXPECT_FLOAT_EQ(parameter(27).getRealValue(), c.expected);
            EXPECT_EQ(detection.getOpenMenus(), 0);
            EXPECT_EQ(host.begins, 1);
            EXPECT_EQ(host.ends, 1);
        }
        else
        {
            EXPECT_FLOAT_EQ(parameter(27).getRealValue(), 1.0f);
            EXPECT_EQ(detection.getOpenMenus(), 1);
            const auto items = itemsOf(detection.buildChoiceMenu());
            ASSERT_EQ(items.size(), 3u);
            for (std::size_t i = 0; i < items.size(); ++i)
            {
                EXPECT_EQ(items[i].id, static_cast<int>(i) + 1);
                EXPECT_EQ(items[i].ticked, i == 1);
            }
            EXPECT_EQ(detection.buildChoiceMenuOptions().getInitiallySelectedItemId(), 2);
            EXPECT_EQ(host.begins, 0) << "opening the menu is no change";
        }
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
        components.clear();
    }
}

// A second click that closes the menu within 500 ms of the first resets the value, as a double click does;
// not in double-click key entry, nor later.
TEST_F(Choice, ASecondClickThatClosesTheMenuSoonResets)
{
    struct Case
    {
        const char* name;
        int keyEntryMode;
        int afterMs;
        float expected;
    };
    const Case cases[] = {
        {"soon", 0, 300, 0.0f},
        {"in double-click mode", 1, 300, 2.0f},
        {"too late", 0, 600, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nowMs += 10'000;
        setReal(27, 2.0f);
        auto& detection = addChoice(27);
        detection.keyEntryMode = c.keyEntryMode;
        click(ControlWindow::at(detection, 50.0f, 30.0f));
        ASSERT_EQ(detection.getOpenMenus(), 1);
        nowMs += c.afterMs;
        detection.choiceMenuFinished(0);
        EXPECT_FLOAT_EQ(parameter(27).getRealValue(), c.expected);
        EXPECT_EQ(detection.getOpenMenus(), 0);
        EXPECT_EQ(parameter(27).openGestureCount(0), 0);
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
        components.clear();
    }
}

// Picking the ticked item sets the same value again, inside one gesture; a menu open tells the editor.
TEST_F(Choice, PickingAChoiceIsOneGesture)
{
    setReal(27, 1.0f);
    auto& detection = addChoice(27);
    std::vector<bool> menuOpen;
    struct Listener : KDJSignals::Trackable
    {
        std::vector<bool>* seen = nullptr;
        void changed(bool open) { seen->push_back(open); }
    } listener;
    listener.seen = &menuOpen;
    detection.menuOpenChanged.connect(&Listener::changed, &listener);
    GestureRecorder host(parameter(27));

    click(ControlWindow::at(detection, 50.0f, 30.0f));
    nowMs += 2000;
    detection.choiceMenuFinished(2);
    EXPECT_FLOAT_EQ(parameter(27).getRealValue(), 1.0f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.values.size(), 1u);
    EXPECT_EQ(menuOpen, (std::vector<bool> {true, false}));
}

// A change from the host while the menu is open puts up a menu with the new value ticked. The menu it
// replaced is dismissed, and its dismissal must not reset the value, however soon after the click it comes.
TEST_F(Choice, AHostChangeReplacesTheOpenMenuWithoutAReset)
{
    setReal(27, 2.0f);
    auto& detection = addChoice(27);
    click(ControlWindow::at(detection, 50.0f, 30.0f));
    ASSERT_EQ(detection.getOpenMenus(), 1);

    nowMs += 100;
    setReal(27, 1.0f);
    EXPECT_EQ(detection.getOpenMenus(), 2);
    // The replaced menu's answer arrives.
    pump(100);
    EXPECT_EQ(detection.getOpenMenus(), 1);
    EXPECT_FLOAT_EQ(parameter(27).getRealValue(), 1.0f);
    const auto items = itemsOf(detection.buildChoiceMenu());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[1].ticked);
    EXPECT_FALSE(items[2].ticked);

    detection.choiceMenuFinished(3);
    EXPECT_FLOAT_EQ(parameter(27).getRealValue(), 2.0f);
    EXPECT_EQ(detection.getOpenMenus(), 0);
}

// Over the value area the tip is the value's long name; elsewhere the control's text is the parameter's name,
// and no tip shows.
TEST_F(Choice, TheTooltipFollowsThePointer)
{
    setReal(27, 1.0f);
    auto& detection = addChoice(27);
    detection.tooltipsEnabled = true;
    hover(ControlWindow::at(detection, 50.0f, 25.0f));
    EXPECT_EQ(detection.getTooltip(), "Gate Detection: Traditional level-based detection algorithm");
    hover(ControlWindow::at(detection, 50.0f, 50.0f));
    EXPECT_TRUE(detection.getTooltip().isEmpty());
    EXPECT_EQ(detection.storedText, "Gate Detection");
    hover(ControlWindow::at(detection, 50.0f, 25.0f));
    setReal(27, 2.0f);
    EXPECT_EQ(detection.getTooltip(), "Gate Detection: Smoothest; follows dynamics of the sidechain source");
}

// In double-click key entry a single press leaves the focus with the editor and a double press takes it;
// in single-click entry the first press does. Every event goes on to the host, in the host's coordinates.
TEST_F(Sketch, PressesFocusByTheKeyEntryModeAndReachTheHost)
{
    struct Case
    {
        int keyEntryMode;
        int clicks;
        bool focused;
    };
    const Case cases[] = {{1, 1, false}, {1, 2, true}, {0, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.keyEntryMode << ", clicks " << c.clicks);
        nowMs += 10'000;
        auto host = std::make_unique<RecordingHost>();
        host->setBounds(0, 36, 230, 48);
        auto& hostRef = *host;
        editor->addAndMakeVisible(hostRef);
        auto row = parameterDefinitions[2];
        row.controlKind = kControlSketch;
        auto& sketch = add(std::make_unique<juce::KDJSketchControl>(processor->parameters[2], 2u, &hostRef, row), 2);
        sketch.setBounds(0, 36, 230, 48);
        sketch.keyEntryMode = c.keyEntryMode;
        sketch.getControlPainter()->hitBox.store({40.0f, 8.0f, 40.0f, 30.0f});
        editor->grabKeyboardFocus();

        const auto p = ControlWindow::at(sketch, 60.0f, 20.0f);
        for (int i = 0; i < c.clicks; ++i)
        {
            press(p);
            moveTo(p + juce::Point<float>(6.0f, 0.0f));
            release(p + juce::Point<float>(6.0f, 0.0f));
            nowMs += 100;
        }
        EXPECT_EQ(sketch.hasKeyboardFocus(false), c.focused);
        EXPECT_EQ(editor->hasKeyboardFocus(false), !c.focused);
        ASSERT_EQ(hostRef.events.size(), static_cast<std::size_t>(3 * c.clicks));
        EXPECT_EQ(hostRef.events.front(), "down");
        EXPECT_EQ(hostRef.positions.front(), juce::Point<float>(60.0f, 20.0f));
        EXPECT_TRUE(hostRef.relativeToHost);
        components.clear();
        editor->removeChildComponent(&hostRef);
        host.reset();
    }
}
} // namespace choice_and_sketch_window_test
} // namespace

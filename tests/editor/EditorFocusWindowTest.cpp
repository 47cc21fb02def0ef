// The editor in a real window on the virtual display, where controls take the focus and repaint only while
// they show: the focus order, what closing the pane or the window does to the focus and an open menu, and
// the picture drawn without OpenGL, and when it is drawn.
#include "EditorTestSupport.h"
#include "KDJAudioParameter.h"
#include "KDProductTables.h"

#include "WindowTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>

using editortest::EditorUnderTest;

namespace
{
namespace editor_focus_window_test
{
using windowtest::pumpUntil;

juce::Component* controlAt(const KDJAudioProcessorEditor& editor, int position)
{
    return editor.controls.at(static_cast<std::size_t>(parameterDisplayOrder.at(static_cast<std::size_t>(position))))
        .get();
}

// The display position of a control, -1 for anything else (none included).
int positionOf(const KDJAudioProcessorEditor& editor, const juce::Component* component)
{
    for (int position = 0; position < static_cast<int>(parameterDisplayOrder.size()); ++position)
        if (component != nullptr && controlAt(editor, position) == component)
            return position;
    return -1;
}

// The editor on the desktop with the keyboard focus, as a person works in it.
struct ShownEditor
{
    // gpuAcceleration 0 draws in software from the first tick, as the pictures below need.
    explicit ShownEditor(bool paneOpen, int gpuAcceleration = 1)
        : t(editortest::Preferences {.alwaysOpenAdvancedPane = paneOpen ? 1 : 0, .gpuAcceleration = gpuAcceleration})
    {
        auto& e = *t.editor;
        e.setTopLeftPosition(0, 0);
        e.addToDesktop(0);
        e.setVisible(true);
        pumpUntil(
            [&e] {
                e.grabKeyboardFocus();
                return e.hasKeyboardFocus(false);
            },
            30000);
    }

    EditorUnderTest t;
};

TEST(EditorFocusOrder, TabAndShiftTabFollowTheDisplayOrder)
{
    // Positions 17 to 33 are the advanced pane's; Verb Predelay Note (position 3) hides while the pre-delay
    // counts time, as it does by default.
    struct Case
    {
        const char* name;
        bool openWhenMade;
        bool openNow;
        int from; // a display position, or -1 for the editor itself
        int direction;
        int expected; // a display position, or -1 for none
    };
    const Case cases[] = {
        {"Tab from the last control goes to the first", true, true, 33, 1, 0},
        {"Shift-Tab from the first goes to the last", true, true, 0, -1, 33},
        {"a traverser made while open visits the pane", true, true, 16, 1, 17},
        {"with the pane closed Tab skips it and wraps", false, false, 16, 1, 0},
        {"with the pane closed Shift-Tab skips it", false, false, 0, -1, 16},
        {"a traverser made while closed skips the pane opened since", false, true, 16, 1, 0},
        {"a hidden control is passed over", false, false, 2, 1, 4},
        {"from no control Tab starts at the first", false, false, -1, 1, 0},
        {"from no control Shift-Tab starts at the last, in the closed pane: none", false, false, -1, -1, -1},
        {"from no control Shift-Tab starts at the last", true, true, -1, -1, 33},
    };
    for (const auto& c : cases)
    {
        ShownEditor shown(c.openWhenMade);
        auto& e = *shown.t.editor;
        ASSERT_EQ(e.isAdvancedPaneOpen(), c.openWhenMade) << c.name;
        const auto traverser = e.createKeyboardFocusTraverser();
        if (c.openNow != c.openWhenMade)
            e.setAdvancedPaneOpen(c.openNow, false);
        auto* from = c.from < 0 ? static_cast<juce::Component*>(&e) : controlAt(e, c.from);
        auto* next = c.direction > 0 ? traverser->getNextComponent(from) : traverser->getPreviousComponent(from);
        EXPECT_EQ(positionOf(e, next), c.expected) << c.name;
        EXPECT_EQ(traverser->getDefaultComponent(&e), &e) << c.name;
    }
}

TEST(EditorFocusOrder, UnderAModalNoControlTakesTheFocus)
{
    ShownEditor shown(true);
    auto& e = *shown.t.editor;
    for (const auto& control : e.controls)
        control->setCovered(true);
    const auto traverser = e.createKeyboardFocusTraverser();
    // Every position refuses: the search ends after one round with none.
    EXPECT_EQ(traverser->getNextComponent(controlAt(e, 5)), nullptr);
    EXPECT_EQ(traverser->getPreviousComponent(controlAt(e, 5)), nullptr);
    EXPECT_EQ(traverser->getNextComponent(&e), nullptr);
    EXPECT_TRUE(traverser->getAllComponents(&e).empty());

    e.controls[7]->setCovered(false);
    EXPECT_EQ(traverser->getNextComponent(controlAt(e, 20)), e.controls[7].get());
}

TEST(EditorFocusOrder, ClosingThePaneTakesTheFocusFromItsControl)
{
    ShownEditor shown(true);
    auto& e = *shown.t.editor;
    constexpr unsigned dryGain = 17;
    e.controls[dryGain]->grabKeyboardFocus();
    ASSERT_TRUE(e.controls[dryGain]->hasKeyboardFocus(false));

    e.setAdvancedPaneOpen(false, false);
    EXPECT_TRUE(e.hasKeyboardFocus(false));

    // A control outside the pane keeps the focus when the pane closes.
    e.setAdvancedPaneOpen(true, false);
    e.controls[5]->grabKeyboardFocus();
    e.setAdvancedPaneOpen(false, false);
    EXPECT_TRUE(e.controls[5]->hasKeyboardFocus(false));
}

TEST(EditorWindow, ClosingWithAMenuOpenDismissesTheMenuFirst)
{
    auto shown = std::make_unique<ShownEditor>(false);
    auto& e = *shown->t.editor;
    bool finished = false;
    juce::PopupMenu menu;
    menu.addItem(1, "One");
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(e.controls[5].get()),
                       [&finished](int) { finished = true; });
    auto& modals = *juce::ModalComponentManager::getInstance();
    pumpUntil([&modals] { return modals.getNumModalComponents() > 0; }, 30000);
    ASSERT_EQ(modals.getNumModalComponents(), 1);

    // Not a moment later: the menu is no longer modal when the window is gone.
    shown.reset();
    EXPECT_EQ(modals.getNumModalComponents(), 0);
    pumpUntil([&finished] { return finished; }, 30000);
    EXPECT_TRUE(finished);
}
// Without OpenGL the window is drawn in software from the timer's snapshot (controls repaint only while they
// show): a value the timer polled shows in the next picture, the theme reaches the artwork, and the picture
// follows the window's scale.
TEST(EditorWindow, TheSoftwarePictureFollowsValuesThemeAndScale)
{
    ShownEditor shown(false, 0);
    auto& t = shown.t;
    auto& e = *t.editor;
    const auto picture = [&e] {
        e.timerCallback();
        return e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f);
    };
    // How many pixels of an area differ between two pictures of one size.
    const auto differing = [](const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area) {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return count;
    };
    const juce::Rectangle<int> decay {0, 84, 172, 66};
    const juce::Rectangle<int> mix {0, 284, 450, 60};

    const auto before = picture();
    ASSERT_EQ(before.getBounds(), juce::Rectangle<int>(0, 0, 512, 396));
    EXPECT_EQ(differing(before, picture(), before.getBounds()), 0) << "an idle tick changes nothing";

    t.processor->parameters[1]->setValueNotifyingHost(0.9f);
    const auto moved = picture();
    EXPECT_GT(differing(before, moved, decay), 50) << "the Decay slider shows its new value";
    EXPECT_EQ(differing(before, moved, mix), 0) << "and nothing else moved";

    e.setDarkMode(1);
    const auto dark = picture();
    EXPECT_GT(differing(moved, dark, mix), mix.getWidth() * mix.getHeight() / 2) << "the artwork is dark";
    e.setDarkMode(0);
    EXPECT_EQ(differing(moved, picture(), before.getBounds()), 0) << "and light again as it was";

    EXPECT_TRUE(e.applyWindowSize(false, 2.0f));
    const auto doubled = picture();
    ASSERT_EQ(doubled.getBounds(), juce::Rectangle<int>(0, 0, 1024, 792));
    // A flat point of the mix panel keeps its colour at twice the size.
    EXPECT_EQ(doubled.getPixelAt(2 * 30, 2 * 320), moved.getPixelAt(30, 320));
}
// An untouched window draws nothing again; a value that changes is drawn. A plain child spanning the window
// is painted whenever the window is.
TEST(EditorWindow, AnIdleWindowIsNotDrawnAgain)
{
    ShownEditor shown(false, 0);
    auto& e = *shown.t.editor;
    struct Probe final : juce::Component
    {
        void paint(juce::Graphics&) override { ++paints; }
        int paints = 0;
    };
    // Ticks of a timer at the editor's rate: a loaded machine delivers fewer of them in a second, so spans
    // are counted in ticks the message loop ran rather than in wall-clock time.
    struct Ticks final : juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    };
    Probe probe;
    probe.setInterceptsMouseClicks(false, false);
    probe.setBounds(e.getLocalBounds());
    e.addAndMakeVisible(probe);
    Ticks ticks;
    ticks.startTimer(KDJAudioProcessorEditor::timerPeriodMs);
    // Settled: drawn once, then ten ticks without drawing (the window's first frames and focus come first).
    int quietFrom = 0, paintsSeen = -1;
    pumpUntil(
        [&] {
            if (probe.paints != paintsSeen)
            {
                paintsSeen = probe.paints;
                quietFrom = ticks.count;
            }
            return paintsSeen > 0 && ticks.count - quietFrom >= 10;
        },
        60000);
    ASSERT_GT(probe.paints, 0) << "the window was never drawn";

    probe.paints = 0;
    const int from = ticks.count;
    pumpUntil([&] { return ticks.count - from >= 30; }, 60000);
    EXPECT_GE(ticks.count - from, 30);
    EXPECT_EQ(probe.paints, 0) << "thirty ticks of an idle window";

    shown.t.processor->parameters[1]->setValueNotifyingHost(0.9f);
    pumpUntil([&probe] { return probe.paints > 0; }, 30000);
    EXPECT_GT(probe.paints, 0);
    e.removeChildComponent(&probe);
}
} // namespace editor_focus_window_test
} // namespace

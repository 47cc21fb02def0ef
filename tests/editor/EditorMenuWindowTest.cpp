// Menus and focus of the editor in real windows on the virtual display: a click on a menu's title keeps the
// menu open and chooses nothing; "Double-Click" keyboard focus takes the focus ring off a control at once.

#include "EditorTestSupport.h"
#include "KDJLookAndFeel.h"
#include "KDJPopupMenuHeader.h"

#include "WindowTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <vector>

namespace uitest
{
// Moves the window system's own pointer to a point in screen coordinates and reports whether that
// worked, which the sub-menu test asserts before it waits for the sub-menu.
bool movePointerTo(int x, int y);
}

namespace
{
namespace editor_menu_window_test
{
using windowtest::clickAt;
using windowtest::findOnDesktop;
using windowtest::pumpFor;
using windowtest::pumpUntil;

// Gives the component a window of its own and asks for the focus again at each poll, since a
// window system may grant activation late or refuse it at first. The wait is bounded and its
// outcome is not returned, so a caller that depends on the foreground has to check for it.
void bringToFront(juce::Component& window)
{
    // Style flags of 0 ask for a bare window without a title bar, so the bounds the caller has set
    // are those of the window.
    window.addToDesktop(0);
    window.setVisible(true);
    pumpUntil(
        [&window] {
            window.grabKeyboardFocus();
            return juce::Process::isForegroundProcess();
        },
        30000);
}

TEST(EditorMenuWindow, AClickOnATitleNeitherClosesNorChooses)
{
    juce::Component window;
    window.setBounds(40, 40, 200, 120);
    window.setWantsKeyboardFocus(true);
    bringToFront(window);
    // JUCE closes its menus when the application loses the focus, which would look just like the
    // failure this case is after.
    ASSERT_TRUE(juce::Process::isForegroundProcess());

    juce::PopupMenu menu;
    KDJPopupMenu::addHeader(menu, "Plugin Settings");
    menu.addItem(1, "Copy as URL to Clipboard");
    bool finished = false;
    // Neither the 0 of a dismissal nor the item's id 1, so the last check passes only when the
    // callback has written the result.
    int chosen = -2;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&window), [&](int result) {
        chosen = result;
        finished = true;
    });
    KDJPopupMenu::Header* header = nullptr;
    pumpUntil([&] { return (header = findOnDesktop<KDJPopupMenu::Header>()) != nullptr; }, 30000);
    ASSERT_NE(header, nullptr);
    EXPECT_GT(header->getHeight(), 0);

    clickAt(*header, header->getLocalBounds().getCentre().toFloat());
    // A menu delivers its result through the message loop. Reading finished straight after the
    // click would pass even if the click had chosen something.
    pumpFor(300);
    EXPECT_FALSE(finished);
    EXPECT_NE(findOnDesktop<KDJPopupMenu::Header>(), nullptr);

    // Dismissing delivers 0 to the callback. The wait lets that happen while finished and chosen,
    // which the callback holds by reference, still exist.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil([&] { return finished; }, 30000);
    EXPECT_EQ(chosen, 0);
}

TEST(EditorMenuWindow, DoubleClickFocusTakesTheRingOffAtOnce)
{
    editortest::EditorUnderTest t;
    auto& e = *t.editor;
    e.setTopLeftPosition(40, 40);
    bringToFront(e);
    auto& control = *e.controls[1];
    pumpUntil(
        [&] {
            control.grabKeyboardFocus();
            return control.hasKeyboardFocus(false);
        },
        30000);
    ASSERT_TRUE(control.hasKeyboardFocus(false));
    // The tick is made by hand, so the ring is read after a known update and not whenever the
    // timer happens to fire.
    e.timerCallback();
    ASSERT_NE(e.focusRingOverlay->getCurrentData(), nullptr);

    // popupItemId(12, 1) is 92, the "Double-Click" entry of the Keyboard Focus menu. The focus is
    // checked before the next tick, because the action itself has to drop it.
    KDJAudioProcessorEditor::popupMenuResult(KDJAudioProcessorEditor::popupItemId(12, 1), &e, {});
    EXPECT_FALSE(control.hasKeyboardFocus(false));
    e.timerCallback();
    EXPECT_EQ(e.focusRingOverlay->getCurrentData(), nullptr);
    // A click no longer focuses a control.
    clickAt(control, control.getLocalBounds().getCentre().toFloat());
    pumpFor(50);
    EXPECT_FALSE(control.hasKeyboardFocus(false));
}

TEST(EditorMenuWindow, ASubMenuLowOnTheDisplayOpensLevelWithItsRow)
{
    juce::KDJLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // A window at the display's foot, as a window's preferences menu opens from its bottom bar.
    juce::Component window;
    // The window's bottom edge lies 20 above the foot of the display (-140 + 120), which leaves no
    // room for a menu of seven rows below it.
    window.setBounds(display.getX() + 40, display.getBottom() - 140, 200, 120);
    window.setWantsKeyboardFocus(true);
    bringToFront(window);

    juce::PopupMenu choices;
    for (const char* text : {"Off", "On", "Auto"})
        choices.addItem(text, [] {});
    juce::PopupMenu menu;
    menu.addItem("Advanced Pane", [] {});
    menu.addItem("Control Granularity", [] {});
    menu.addSubMenu("Dark Mode", choices);
    for (const char* text : {"Enable Metering", "Enable Scroll Input", "Enable Tooltips", "GPU Acceleration"})
        menu.addItem(text, [] {});
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&window));

    // Finds the open menus by the name JUCE gives their windows. The pointers hold only while
    // those menus are open, so the list is built afresh for each check.
    const auto menuWindows = [] {
        std::vector<juce::Component*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent(i)->getName() == "menu" && desktop.getComponent(i)->isVisible())
                found.push_back(desktop.getComponent(i));
        return found;
    };
    pumpUntil([&] { return menuWindows().size() == 1; }, 3000);
    ASSERT_EQ(menuWindows().size(), 1u);
    auto* parent = menuWindows().front();
    juce::Component* row = nullptr;
    // The row is recognised by the title it gives to accessibility, as JUCE keeps the class of its
    // menu rows private.
    for (auto* child : parent->getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == "Dark Mode")
            row = child;
    ASSERT_NE(row, nullptr);
    ASSERT_GT(row->getScreenBounds().getCentreY(), display.getCentreY()) << "the row is in the display's lower half";

    // The pointer comes to rest on the row: the menu follows the window system's pointer, so it is moved there.
    const auto onRow = row->getScreenBounds().getCentre();
    ASSERT_TRUE(uitest::movePointerTo(onRow.x, onRow.y));
    pumpUntil([&] { return menuWindows().size() == 2; }, 3000);
    ASSERT_EQ(menuWindows().size(), 2u);
    // The order of windows on the desktop is not relied on: the sub-menu is whichever of the two
    // is not the parent.
    auto* sub = menuWindows()[0] == parent ? menuWindows()[1] : menuWindows()[0];
    // The first row of a sub-menu starts one border below its window's top. With a border of 4 and
    // a row at y 700, the window belongs at 696, give or take 1.
    const int border = lookAndFeel.getPopupMenuBorderSizeWithOptions(juce::PopupMenu::Options());
    EXPECT_NEAR(sub->getScreenY(), row->getScreenY() - border, 1)
        << "sub-menu at " << sub->getScreenBounds().toString() << ", row at " << row->getScreenBounds().toString();

    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil([&] { return menuWindows().empty(); }, 3000);
    // The default look and feel is a local of this case, so it is withdrawn before that local
    // dies, and after the menus that draw with it have closed.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
} // namespace editor_menu_window_test
} // namespace

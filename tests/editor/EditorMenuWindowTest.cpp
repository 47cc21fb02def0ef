// Menus and focus of the editor in real windows on the virtual display: a click on a menu's title keeps the
// menu open and chooses nothing; "Double-Click" keyboard focus takes the focus ring off a control at once.

#include "EditorTestSupport.h"
#include "KDJPopupMenuHeader.h"

#include "WindowTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>

namespace
{
using windowtest::clickAt;
using windowtest::findOnDesktop;
using windowtest::pumpFor;
using windowtest::pumpUntil;

void bringToFront(juce::Component& window)
{
    window.addToDesktop(0);
    window.setVisible(true);
    pumpUntil(
        [&window] {
            window.grabKeyboardFocus();
            return juce::Process::isForegroundProcess();
        },
        30000);
}
} // namespace

TEST(EditorMenuWindow, AClickOnATitleNeitherClosesNorChooses)
{
    juce::Component window;
    window.setBounds(40, 40, 200, 120);
    window.setWantsKeyboardFocus(true);
    bringToFront(window);
    ASSERT_TRUE(juce::Process::isForegroundProcess());

    juce::PopupMenu menu;
    KDJPopupMenu::addHeader(menu, "Plugin Settings");
    menu.addItem(1, "Copy as URL to Clipboard");
    bool finished = false;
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
    pumpFor(300);
    EXPECT_FALSE(finished);
    EXPECT_NE(findOnDesktop<KDJPopupMenu::Header>(), nullptr);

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
    e.timerCallback();
    ASSERT_NE(e.focusRingOverlay->getCurrentData(), nullptr);

    KDJAudioProcessorEditor::popupMenuResult(KDJAudioProcessorEditor::popupItemId(12, 1), &e, {});
    EXPECT_FALSE(control.hasKeyboardFocus(false));
    e.timerCallback();
    EXPECT_EQ(e.focusRingOverlay->getCurrentData(), nullptr);
    // A click no longer focuses a control.
    clickAt(control, control.getLocalBounds().getCentre().toFloat());
    pumpFor(50);
    EXPECT_FALSE(control.hasKeyboardFocus(false));
}

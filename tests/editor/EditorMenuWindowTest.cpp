// Menus and focus of the editor in real windows on the virtual display: a click on a menu's title keeps the
// menu open and chooses nothing; "Double-Click" keyboard focus takes the focus ring off a control at once.

#include "EditorTestSupport.h"
#include "KDJPopupMenuHeader.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>

namespace
{
using Clock = std::chrono::steady_clock;

void pumpUntil(const std::function<bool()>& done, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && Clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

template <typename T>
T* findOnDesktop()
{
    std::function<T*(juce::Component&)> search = [&search](juce::Component& c) -> T* {
        if (auto* found = dynamic_cast<T*>(&c))
            return found;
        for (auto* child : c.getChildren())
            if (auto* found = search(*child))
                return found;
        return nullptr;
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = search(*desktop.getComponent(i)))
            return found;
    return nullptr;
}

void clickAt(juce::Component& component, juce::Point<float> point)
{
    auto* window = component.getTopLevelComponent();
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto inWindow = window->getLocalPoint(&component, point);
    const auto send = [&](juce::ModifierKeys modifiers) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inWindow, modifiers,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };
    send({});
    pumpFor(50);
    send(juce::ModifierKeys::leftButtonModifier);
    send({});
}

void bringToFront(juce::Component& window)
{
    window.addToDesktop(0);
    window.setVisible(true);
    pumpUntil(
        [&window] {
            window.grabKeyboardFocus();
            return juce::Process::isForegroundProcess();
        },
        3000);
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
    pumpUntil([&] { return (header = findOnDesktop<KDJPopupMenu::Header>()) != nullptr; }, 3000);
    ASSERT_NE(header, nullptr);
    EXPECT_GT(header->getHeight(), 0);

    clickAt(*header, header->getLocalBounds().getCentre().toFloat());
    pumpFor(300);
    EXPECT_FALSE(finished);
    EXPECT_NE(findOnDesktop<KDJPopupMenu::Header>(), nullptr);

    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil([&] { return finished; }, 3000);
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
        3000);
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

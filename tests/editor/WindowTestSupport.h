#pragma once

// What the editor's window tests share: pumping the message loop, finding a component on the desktop and
// clicking through a window's peer as the window system delivers a click.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>

namespace windowtest
{
inline void pumpUntil(const std::function<bool()>& done, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

inline void pumpFor(int ms)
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

// A press and release of the left button at a point of the component, through its window's peer.
inline void clickAt(juce::Component& component, juce::Point<float> point)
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
} // namespace windowtest

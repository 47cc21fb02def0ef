#pragma once

#include "KDJLookAndFeelWrapper.h"
#include "UiTestSupport.h"

#include <gfx/Surface.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace presetsuitest
{
// Makes the shared look and feel, in the theme (0 light, 1 dark), the one every Scaffold made afterwards
// shares, for as long as the returned holder lives.
inline std::shared_ptr<juce::KDJLookAndFeelWrapper> installTheme(int theme)
{
    auto lookAndFeel = std::make_shared<juce::KDJLookAndFeelWrapper>();
    lookAndFeel->lookAndFeel.setTheme(theme);
    juce::KDJLookAndFeelWrapper::processHolder().instance = lookAndFeel;
    return lookAndFeel;
}

// A mouse event on component at position (its own coordinates); a drag carries where it was pressed.
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                juce::Point<float> downAt = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now,
                            dragged ? downAt : position, now, 1, dragged);
}

inline juce::MouseWheelDetails wheel(float deltaX, float deltaY)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

// What the software path draws of root's drawn children at a scale, on a transparent surface.
inline std::unique_ptr<gfx::Surface> paintTree(juce::Component& root, float scale = 1.0f)
{
    auto surface = gfx::Surface::make(static_cast<int>(static_cast<float>(root.getWidth()) * scale),
                                      static_cast<int>(static_cast<float>(root.getHeight()) * scale));
    const auto snapshot = uitest::takeSnapshot(root);
    uitest::renderSoftware(snapshot, scale);
    uitest::compositeSoftware(snapshot, surface->canvas());
    return surface;
}

// Unpremultiplies a stored word to 0xAARRGGBB.
inline std::uint32_t unpremultiplied(std::uint32_t word)
{
    const auto a = word >> 24;
    if (a == 0)
        return 0;
    const auto channel = [a](std::uint32_t c) { return std::min(255u, (c * 255u + a / 2) / a); };
    return a << 24 | channel((word >> 16) & 0xFF) << 16 | channel((word >> 8) & 0xFF) << 8 | channel(word & 0xFF);
}

// Whether two colours differ by at most tolerance in every channel.
inline bool near(std::uint32_t a, std::uint32_t b, int tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}
} // namespace presetsuitest

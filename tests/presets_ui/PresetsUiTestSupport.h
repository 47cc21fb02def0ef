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
// The colours the browser reads, light (0) and dark (1).
inline std::vector<juce::KDJColorPalette::Entry> themeColours(int theme)
{
    const bool dark = theme == 1;
    return {
        {0x1000400, dark ? 0xFFA6A6A6u : 0xFF737373u},
        {0x1000401, dark ? 0x26FFFFFFu : 0x26000000u},
        {0x3000001, 0xFF2D8FADu},
        {0x3000005, dark ? 0xD9FFFFFFu : 0xD9000000u},
        {0x3000007, dark ? 0x8C42D3FFu : 0x8C99E7FFu},
        {0x3000008, dark ? 0xFF393939u : 0xFFF2F2F2u},
    };
}

// Makes a look and feel with the theme's colours the one every Scaffold made afterwards shares, for as
// long as the returned holder lives.
inline std::shared_ptr<juce::KDJLookAndFeelWrapper> installTheme(int theme)
{
    auto lookAndFeel = std::make_shared<juce::KDJLookAndFeelWrapper>(themeColours(theme));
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

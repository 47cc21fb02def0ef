#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

// Small pieces the controls' units share, each taken into a unit's own namespace by a using-declaration.
namespace juce
{
namespace KDJControlSupport
{
// The granularity the value steps call fine.
inline constexpr int fine = 0;

inline constexpr std::uint32_t white = 0xFFFFFFFFu;

// Names in the table are Latin-1.
inline String fromLatin1(const char* text)
{
    String result;
    if (text == nullptr)
        return result;
    for (auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        result += static_cast<juce_wchar>(*p);
    return result;
}

inline std::uint8_t channelByte(float channel)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

inline bool isArrowKey(int code)
{
    return code == KeyPress::upKey || code == KeyPress::downKey || code == KeyPress::leftKey
        || code == KeyPress::rightKey;
}

// What a control without drawing data reads.
inline const nlohmann::json& noDocument()
{
    static const nlohmann::json null;
    return null;
}
} // namespace KDJControlSupport
} // namespace juce

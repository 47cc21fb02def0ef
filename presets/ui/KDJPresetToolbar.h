#pragma once

#include "KDJComponent.h"
#include "KDJPresetController.h"

#include <cstdint>
#include <memory>

namespace juce
{
// The preset browser's title bar: "Presets" on a bar across the top 24 px, casting a soft shadow over the
// list in the 24 px below it. The bar's buttons belong to the panel; the bar takes no clicks, so a press on
// its shadow reaches the list underneath.
class KDJPresetToolbar : public KDJComponent
{
public:
    class Painter;

    static constexpr int barHeight = 24;
    static constexpr const char* title = "Presets";
    static constexpr std::int32_t textColourId = 0x3000005;
    static constexpr std::int32_t barColourId = 0x3000009;
    static constexpr std::uint32_t shadowColour = 0xBF000000u;
    static constexpr float shadowRadius = 5.0f;
    static constexpr float shadowInset = 2.0f;
    static constexpr float titleSize = 15.0f;

    explicit KDJPresetToolbar(const std::shared_ptr<KDJPresetController>& controller);
    ~KDJPresetToolbar() override;

    void resized() override {}

    std::shared_ptr<KDJPresetController> controller;
    std::shared_ptr<Painter> painter;
};

class KDJPresetToolbar::Painter : public KDJSkiaComponent::PainterBase
{
public:
    // Render thread; never throws.
    void paint(gfx::Canvas* canvas) override;
};
} // namespace juce

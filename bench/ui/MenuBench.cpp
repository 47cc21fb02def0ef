// Menus and tooltips of the shared look and feel: measuring and painting a 20-item menu as the framework's
// menu window does it (each item measured, then painted through its own graphics context), with an empty
// text cache and again with the cache filled by the first pass; and a tooltip, measured and drawn, and shown
// in a real window where there is a display.
#include "KDJLookAndFeel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace juce;

namespace
{
constexpr const char* menuTexts[20] = {
    "Undo",          "Redo",           "Copy as URL",   "Paste Settings",   "Reset to Default",
    "MIDI Learn",    "Clear MIDI Map", "Lock Parameter", "Unlock All",      "Compare A/B",
    "Copy A to B",   "Copy B to A",    "Language",      "Preferences",      "Show Advanced Pane",
    "Dark Mode",     "Window Size",    "Reset Meters",  "Diagnostics",      "Orvalume 3 Manual",
};

// With withDisabled, item 2 is disabled: its text is drawn in another colour than it is measured in, which
// takes a 21st cache entry.
std::vector<PopupMenu::Item> makeItems(bool withDisabled)
{
    std::vector<PopupMenu::Item> items;
    PopupMenu sizes;
    sizes.addItem(100, "100 %");
    sizes.addItem(101, "150 %");
    for (int i = 0; i < 20; ++i)
    {
        PopupMenu::Item item(menuTexts[i]);
        item.itemID = i + 1;
        item.isTicked = i == 7 || i == 15;
        item.isEnabled = !(withDisabled && i == 1);
        if (i == 16)
            item.subMenu = std::make_unique<PopupMenu>(sizes);
        items.push_back(std::move(item));
    }
    return items;
}

// One pass of the menu window: measure every item, then paint every item into the window's image.
void measureAndPaint(KDJLookAndFeel& lookAndFeel, const std::vector<PopupMenu::Item>& items, Image& image,
                     float scale)
{
    const PopupMenu::Options options;
    std::vector<int> heights;
    int width = 0;
    for (const auto& item : items)
    {
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSizeWithOptions(item.text, item.isSeparator, 24, w, h, options);
        width = std::max(width, w);
        heights.push_back(h);
    }
    Graphics g(image);
    g.addTransform(AffineTransform::scale(scale));
    int y = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        Graphics::ScopedSaveState state(g);
        g.setOrigin(0, y);
        g.reduceClipRegion(0, 0, width, heights[i]);
        lookAndFeel.drawPopupMenuItemWithOptions(g, {0, 0, width, heights[i]}, i == 4, items[i], options);
        y += heights[i];
    }
}

Image menuImage(float scale)
{
    return Image(Image::ARGB, int(320 * scale), int(20 * 24 * scale), true, SoftwareImageType());
}

// First pass: every text laid out, as when a menu opens for the first time.
void BM_MenuFirstPass(benchmark::State& state)
{
    const auto scale = float(state.range(0));
    const auto items = makeItems(state.range(1) != 0);
    auto image = menuImage(scale);
    std::uint64_t layouts = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto lookAndFeel = std::make_unique<KDJLookAndFeel>();
        state.ResumeTiming();
        measureAndPaint(*lookAndFeel, items, image, scale);
        layouts += lookAndFeel->menuTexts.getMisses();
        state.PauseTiming();
        lookAndFeel.reset();
        state.ResumeTiming();
    }
    state.counters["layouts"] = benchmark::Counter(double(layouts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MenuFirstPass)
    ->ArgNames({"scale", "disabled"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// Second pass: measuring and painting find every text in the cache.
void BM_MenuSecondPass(benchmark::State& state)
{
    const auto scale = float(state.range(0));
    const auto items = makeItems(state.range(1) != 0);
    auto image = menuImage(scale);
    KDJLookAndFeel lookAndFeel;
    measureAndPaint(lookAndFeel, items, image, scale);
    const auto missesBefore = lookAndFeel.menuTexts.getMisses();
    for (auto _ : state)
        measureAndPaint(lookAndFeel, items, image, scale);
    state.counters["layouts"] = benchmark::Counter(double(lookAndFeel.menuTexts.getMisses() - missesBefore),
                                                   benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MenuSecondPass)
    ->ArgNames({"scale", "disabled"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

const String tooltipTexts[2] = {"Decay: how long the reverb tail rings on",
                                "Pre-delay: the time before the reverb starts"};

// A tooltip as the tooltip window asks for it: its bounds, then its drawing. "new text" alternates between
// two texts, so with room for two entries in the cache every call lays out again.
void BM_Tooltip(benchmark::State& state)
{
    const auto scale = float(state.range(0));
    const bool newText = state.range(1) != 0;
    KDJLookAndFeel lookAndFeel;
    lookAndFeel.scalePercent.store(int(scale * 100));
    Image image(Image::ARGB, int(400 * scale), int(40 * scale), true, SoftwareImageType());
    size_t n = 0;
    for (auto _ : state)
    {
        const auto& text = tooltipTexts[newText ? (n++ % 2) : 0];
        const auto bounds = lookAndFeel.getTooltipBounds(text, {100, 100}, {0, 0, 1280, 1024});
        Graphics g(image);
        g.addTransform(AffineTransform::scale(scale));
        lookAndFeel.drawTooltip(g, text, bounds.getWidth(), bounds.getHeight());
    }
}
BENCHMARK(BM_Tooltip)
    ->ArgNames({"scale", "new_text"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

// Showing a tooltip window: bounds, a new desktop window, its painting pushed to the screen, and hiding it
// again. Needs a display (xvfb-run).
void BM_ShowTooltipWindow(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    auto lookAndFeel = std::make_unique<KDJLookAndFeel>();
    LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
    {
        TooltipWindow tooltip(nullptr, 700);
        size_t n = 0;
        for (auto _ : state)
        {
            tooltip.displayTip({200, 200}, tooltipTexts[n++ % 2]);
            if (auto* peer = tooltip.getPeer())
                peer->performAnyPendingRepaintsNow();
            tooltip.hideTip();
        }
    }
    LookAndFeel::setDefaultLookAndFeel(nullptr);
}
BENCHMARK(BM_ShowTooltipWindow)->Unit(benchmark::kMicrosecond);
} // namespace

// The panels' costs: the editor's timer ticks the task buttons, the main toolbar, the banner and the heads-up
// row every 16 ms, and at rest that tick must answer false at next to no cost; when all are dirty, the render
// thread paints every button of the three panels and the row (one frame, 100 % and 200 %). Needs no display.
#include "KDJBannerToolbar.h"
#include "KDJHUDControl.h"
#include "KDJMainToolbar.h"
#include "KDJTaskButtons.h"
#include "KDProductTables.h"

#include <benchmark/benchmark.h>
#include <gfx/Canvas.h>
#include <gfx/Surface.h>

#include <memory>
#include <vector>

using namespace juce;

namespace
{
void place(Component& c, const KDRect& r)
{
    c.setBounds(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height));
}

struct Panels
{
    Component root;
    KDJTaskButtons tasks;
    KDJMainToolbar main {0};
    KDJBannerToolbar banner;
    KDJHUDControl hud {hudTable};
    std::vector<KDJComponent*> panels {&tasks, &main, &banner, &hud};
    // Every drawn component with its place in the window.
    std::vector<std::pair<KDJSkiaComponent*, Point<int>>> drawn;
    std::unique_ptr<gfx::Surface> surface;

    explicit Panels(float scale)
    {
        root.setSize(512, 396);
        for (auto* panel : panels)
            root.addAndMakeVisible(panel);
        place(tasks, editorAreas.sidebar);
        place(main, editorAreas.mainToolbar);
        place(banner, editorAreas.banner);
        place(hud, hudTable.bounds);
        main.presetNameChanged("Cathedral Shimmer", false);
        main.modifiedChanged(false);
        banner.updateZoomButtons(100, 100, 2000, 512);
        hud.setLanguage(0);
        hud.parameterChanged(26, 0.0f);

        drawn.emplace_back(&hud, hud.getPosition());
        for (auto* panel : panels)
            for (auto* child : panel->getChildren())
                if (auto* component = dynamic_cast<KDJSkiaComponent*>(child))
                    drawn.emplace_back(component, child->getBounds().getPosition() + panel->getPosition());
        for (auto& [component, at] : drawn)
            component->getScaffold()->bounds = component->getBounds();

        surface = gfx::Surface::make(static_cast<int>(512 * scale), static_cast<int>(396 * scale));
        surface->canvas().scale(scale, scale);
        // At rest: every layer the constructors started has run and been announced.
        for (int frame = 0; frame < 30; ++frame)
        {
            tick();
            paint();
        }
    }

    bool tick()
    {
        bool any = false;
        for (auto* panel : panels)
            any = panel->tick(false) || any;
        return any;
    }

    void paint()
    {
        auto& canvas = surface->canvas();
        for (auto& [component, at] : drawn)
        {
            canvas.save();
            canvas.translate(static_cast<float>(at.x), static_cast<float>(at.y));
            component->getScaffold()->getPainter()->paint(&canvas);
            canvas.restore();
        }
    }
};

void PanelsTickIdle(benchmark::State& state)
{
    Panels panels(1.0f);
    bool answered = false;
    for (auto _ : state)
    {
        answered = panels.tick() || answered;
        benchmark::DoNotOptimize(answered);
    }
    if (answered)
        state.SkipWithError("an idle panel asked to be repainted");
    state.counters["buttons"] = static_cast<double>(panels.drawn.size() - 1);
}
BENCHMARK(PanelsTickIdle);

void PanelsFrame(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    Panels panels(scale);
    for (auto _ : state)
    {
        panels.paint();
        benchmark::DoNotOptimize(panels.surface->pixel(0, 0));
    }
    state.counters["buttons"] = static_cast<double>(panels.drawn.size() - 1);
}
BENCHMARK(PanelsFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
} // namespace

// The editor's timer ticks every control every 16 ms. At rest a tick must cost next to nothing: 34 controls
// of the product on show in a window, ticked with nothing changed ("idle"), and forced to publish their state
// ("forced", what every tick costs while a control animates).
#include "KDJAudioProcessor.h"
#include "KDJControl.h"
#include "KDJControlPainter.h"

#include <benchmark/benchmark.h>
#include <gfx/Surface.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace uibench
{
void prepareXlibLikeAHost();
}

using namespace juce;

namespace
{
struct Window
{
    KDJAudioProcessor processor;
    Component root;
    std::vector<std::unique_ptr<KDJBlankControl>> controls;

    Window()
    {
        root.setSize(866, 396);
        for (unsigned i = 0; i < kNumParameters; ++i)
        {
            auto& control = *controls.emplace_back(std::make_unique<KDJBlankControl>(processor.parameters[i], i, KDJControl::Options {}));
            const auto& b = parameterDefinitions[i].bounds;
            control.setBounds(Rectangle<float>(b.x, b.y, b.width, b.height).toNearestInt());
            root.addAndMakeVisible(control);
        }
        root.addToDesktop(0);
        root.setVisible(true);
        // At rest: every layer the constructors started has run and been announced.
        auto surface = gfx::Surface::make(8, 8);
        for (int frame = 0; frame < 30; ++frame)
            for (auto& c : controls)
            {
                c->tick(false);
                c->getPainter()->paint(&surface->canvas());
            }
    }
};

Window* window = nullptr;

void tickAll(benchmark::State& state, bool force)
{
    if (window == nullptr || !window->controls.front()->isShowing())
    {
        state.SkipWithError("the controls need a display: run under xvfb-run");
        return;
    }
    int repaints = 0;
    for (auto _ : state)
        for (auto& c : window->controls)
            repaints += c->tick(force) ? 1 : 0;
    benchmark::DoNotOptimize(repaints);
    const auto calls = static_cast<double>(state.iterations()) * static_cast<double>(window->controls.size());
    state.counters["per_tick"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void TickIdle(benchmark::State& state)
{
    tickAll(state, false);
}

void TickForced(benchmark::State& state)
{
    tickAll(state, true);
}
} // namespace

BENCHMARK(TickIdle);
BENCHMARK(TickForced);

int main(int argc, char** argv)
{
    const bool haveDisplay = std::getenv("DISPLAY") != nullptr;
    if (haveDisplay)
        uibench::prepareXlibLikeAHost();
    ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<Window> w;
    if (haveDisplay)
        w = std::make_unique<Window>();
    window = w.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window = nullptr;
    return 0;
}

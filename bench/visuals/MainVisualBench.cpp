// The product's main visual without GL, as the editor's timer drives it: one frame (the parameter pull, the
// set-up with the visual state and the ticks, the render, the smoother's step and the editor's paint of the
// redrawn area) with everything dirty or with nothing to do, and one build of the visual with its meter
// registrations.
#include "MeterMessaging.h"
#include "QRV0417KDJSketch.h"
#include "ValueCurves.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

namespace
{
KDSketchAudioParams audio()
{
    KDSketchAudioParams a;
    a.dspBlockSize = a.maxBlockSize = 512;
    a.dspSampleRate = a.sampleRate = 48000.0;
    a.numInputChannels = a.numOutputChannels = 2;
    return a;
}

struct Editor
{
    explicit Editor(float s) : scale(s)
    {
        for (int i = 0; i < 34; ++i)
        {
            const float n = valueToNormalised(static_cast<unsigned>(i), parameterDefinitions[static_cast<std::size_t>(i)].defaultValue);
            values[static_cast<std::size_t>(i)].store({n, n});
        }
        visual.advancedPaneOpen = true;
    }

    void set(int index, float real)
    {
        const float n = valueToNormalised(static_cast<unsigned>(index), real);
        values[static_cast<std::size_t>(index)].store({n, n});
        changed = true;
    }

    void frame()
    {
        const QRVRenderContext context {nullptr, scale, 1.0f};
        visual.pullParameterValues(changed, values);
        changed = false;
        visual.setupGPU(context, first);
        first = false;
        visual.render(context, std::nullopt, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        visual.smoother.advance();
        visual.refreshAll = false;
        const auto& area = visual.redrawnArea();
        if (!area.isEmpty())
        {
            juce::Graphics g(screen);
            g.reduceClipRegion(area);
            visual.paintSoftware(g);
        }
    }

    // Every layer of every child repaints in the next frame.
    void markEverythingDirty()
    {
        for (const auto& child : visual.children)
            for (auto& layer : child->layers)
                layer.state = 1;
    }

    float scale;
    QRV0417KDJSketch visual {{866, 396, false}, audio(), nullptr};
    KDJSketchAbstract::ParameterValues values {};
    juce::Image screen {juce::Image::ARGB, static_cast<int>(866 * scale), static_cast<int>(396 * scale), true,
                        juce::SoftwareImageType()};
    bool changed = true;
    bool first = true;
};

void BM_MainVisualFrame(benchmark::State& state)
{
    Editor editor(static_cast<float>(state.range(0)));
    const bool dirty = state.range(1) != 0;
    // Dirty frames draw the gate history too, which redraws its band every frame while the gate is on.
    editor.set(QRV0417KDJSketch::gateOnOff, dirty ? 1.0f : 0.0f);
    editor.set(QRV0417KDJSketch::verbMode, 1.0f);
    // Three seconds: the fades of the letters and of the gate's switch end, the meters settle.
    for (int i = 0; i < 180; ++i)
        editor.frame();
    for (auto _ : state)
    {
        if (dirty)
            editor.markEverythingDirty();
        editor.frame();
    }
    // An editor runs 60 of these a second: the share of one core they take (time per frame x 60).
    state.counters["core_share_at_60Hz"] = benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MainVisualFrame)
    ->ArgNames({"scale", "dirty"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_MainVisualBuild(benchmark::State& state)
{
    MeterMessaging registry(9);
    for (auto _ : state)
    {
        registry.clearRegistrations();
        auto visual = std::make_unique<QRV0417KDJSketch>(QRVSketch::VisualParams {866, 396, false}, audio(), &registry);
        benchmark::DoNotOptimize(visual.get());
        registry.clearRegistrations();
    }
}
BENCHMARK(BM_MainVisualBuild)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

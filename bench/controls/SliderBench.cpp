// The sliders' costs: one frame of the 15 stand-alone sliders and the range's two handles painted into one
// 866 x 396 surface (the render thread's share), an idle slider's painter-data update and a value change's
// (the message thread's share: the new value text is shaped there). Paints need no display.
#include "KDJAudioProcessor.h"
#include "KDJControlPainter.h"
#include "KDJSlider.h"
#include "ValueCurves.h"

#include <benchmark/benchmark.h>
#include <gfx/Canvas.h>
#include <gfx/Surface.h>

#include <memory>
#include <vector>

using namespace juce;

namespace
{
struct Sliders
{
    KDJAudioProcessor processor;
    std::vector<std::unique_ptr<KDJSlider>> sliders;
    std::unique_ptr<gfx::Surface> surface = gfx::Surface::make(866, 396);

    explicit Sliders(float scale)
    {
        surface = gfx::Surface::make(static_cast<int>(866 * scale), static_cast<int>(396 * scale));
        surface->canvas().scale(scale, scale);
        for (const auto& row : parameterDefinitions)
        {
            if (row.controlKind != kControlSlider)
                continue;
            const auto index = static_cast<unsigned>(row.index);
            const auto mode = row.upperPartner >= 0   ? KDJSlider::lowHandle
                              : row.lowerPartner >= 0 ? KDJSlider::highHandle
                                                      : KDJSlider::standAlone;
            auto& slider = *sliders.emplace_back(std::make_unique<KDJSlider>(processor.parameters[index], index, mode, row.sliderSize));
            const int split = static_cast<int>(row.activeArea.y + row.activeArea.height / 2.0f);
            const auto& b = row.bounds;
            const int x = static_cast<int>(b.x), y = static_cast<int>(b.y), w = static_cast<int>(b.width);
            const int h = static_cast<int>(b.height);
            if (mode == KDJSlider::lowHandle)
                slider.setBounds(x, y, w, split);
            else if (mode == KDJSlider::highHandle)
                slider.setBounds(x, y + split, w, h - split);
            else
                slider.setBounds(x, y, w, h);
            slider.getScaffold()->bounds = slider.getBounds();
            slider.setDisplayOptions({0, 0}, true);
        }
        // At rest: every layer the constructors started has run and been announced, the artwork read.
        for (int frame = 0; frame < 30; ++frame)
        {
            for (auto& s : sliders)
                s->tick(true);
            paint();
        }
    }

    KDJSlider& slider(unsigned index)
    {
        for (auto& s : sliders)
            if (s->getParameterIndex() == index)
                return *s;
        return *sliders.front();
    }

    void paint()
    {
        auto& canvas = surface->canvas();
        for (auto& s : sliders)
        {
            canvas.save();
            canvas.translate(static_cast<float>(s->getX()), static_cast<float>(s->getY()));
            s->getPainter()->paint(&canvas);
            canvas.restore();
        }
    }
};

void PaintFrame(benchmark::State& state)
{
    Sliders sliders(static_cast<float>(state.range(0)) / 100.0f);
    for (auto _ : state)
    {
        sliders.paint();
        benchmark::DoNotOptimize(sliders.surface->pixels());
    }
    state.counters["sliders"] = static_cast<double>(sliders.sliders.size());
}

void UpdateIdle(benchmark::State& state)
{
    Sliders sliders(1.0f);
    auto& mix = sliders.slider(16);
    for (auto _ : state)
        mix.updatePainterData();
}

// A new value: the text shaped again, the handle placed, the state published.
void UpdateAfterChange(benchmark::State& state)
{
    Sliders sliders(1.0f);
    auto& mix = sliders.slider(16);
    float value = 0.0f;
    for (auto _ : state)
    {
        value = value >= 1.0f ? 0.0f : value + 0.01f;
        mix.setDisplayedValue(value);
        mix.updatePainterData();
    }
}
} // namespace

BENCHMARK(PaintFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateIdle);
BENCHMARK(UpdateAfterChange)->Unit(benchmark::kMicrosecond);

// The render thread's share of the other control kinds: one frame of the range, the six number boxes, the
// five toggles and the six choices painted into one 866 x 396 surface, and for comparison one frame of every
// control of the window (the sliders too). Paints need no display.
#include "KDJAudioProcessor.h"
#include "KDJControlPainter.h"
#include "KDJIndexedControl.h"
#include "KDJNumberControl.h"
#include "KDJRangeControl.h"
#include "KDJSlider.h"
#include "KDJToggle.h"

#include <benchmark/benchmark.h>
#include <gfx/Canvas.h>
#include <gfx/Surface.h>

#include <memory>
#include <vector>

using namespace juce;

namespace
{
// Builds one control for each wanted row of the parameter table, brings them to rest with thirty
// forced ticks and paints, then times repeated painting into an offscreen surface. The constructor
// does all the setup, so the timed loops only call paint(), which walks each control's component
// tree and draws the state last published. Both benchmarks share this path and differ in whether
// the stand-alone sliders are built.
struct Frame
{
    // Declared before the controls, so it is destroyed after them: they are built on pointers to
    // its parameters.
    KDJAudioProcessor processor;
    std::vector<std::unique_ptr<KDJComponent>> controls;
    std::unique_ptr<gfx::Surface> surface;

    Frame(float scale, bool withSliders)
    {
        surface = gfx::Surface::make(static_cast<int>(866 * scale), static_cast<int>(396 * scale));
        // This scale stays on the canvas for good. paintTree pairs its save and restore, so every
        // frame starts from it; at 2.0 the surface is 1732 x 792 pixels.
        surface->canvas().scale(scale, scale);
        for (const auto& row : parameterDefinitions)
        {
            const auto index = static_cast<unsigned>(row.index);
            // The note controls share their places with the time controls, which show by default.
            if (index == 3 || index == 14)
                continue;
            auto* p = processor.parameters[index];
            std::unique_ptr<KDJComponent> control;
            // A row with an upper partner builds the whole range, taking the next parameter as its
            // second half. The partner's own row has a lower partner, fits neither slider branch
            // and so adds no second control.
            if (row.controlKind == kControlSlider && row.upperPartner >= 0)
                control = std::make_unique<KDJRangeControl>(p, index, processor.parameters[index + 1], index + 1);
            else if (row.controlKind == kControlSlider && row.lowerPartner < 0 && withSliders)
                control = std::make_unique<KDJSlider>(p, index, KDJSlider::standAlone, row.sliderSize);
            else if (row.controlKind == kControlNumberBox)
                control = std::make_unique<KDJNumberControl>(p, index);
            else if (isSwitchControlKind(row.controlKind))
                control = std::make_unique<KDJToggle>(p, index, row.valueAreas);
            else if (isChoiceControlKind(row.controlKind))
                control = std::make_unique<KDJIndexedControl>(p, index);
            if (control == nullptr)
                continue;
            const auto& b = row.bounds;
            control->setBounds(static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.width), static_cast<int>(b.height));
            // Must follow setBounds, because it copies the bounds that call has just set.
            sync(*control);
            if (auto* range = dynamic_cast<KDJRangeControl*>(control.get()))
            {
                range->getLowHandle().setDisplayOptions({0, 0}, true);
                range->getHighHandle().setDisplayOptions({0, 0}, true);
            }
            else if (auto* c = dynamic_cast<KDJControl*>(control.get()))
            {
                c->setDisplayOptions({0, 0}, true);
            }
            controls.push_back(std::move(control));
        }
        // At rest: every layer the constructors started has run and been announced, the artwork read.
        for (int frame = 0; frame < 30; ++frame)
        {
            for (auto& c : controls)
                c->tick(true);
            paint();
        }
    }

    // Copies bounds into the scaffolds of a whole tree. A component that isn't drawn is passed
    // over, but its children are still visited.
    static void sync(Component& component)
    {
        if (auto* drawn = dynamic_cast<KDJSkiaComponent*>(&component))
            drawn->getScaffold()->bounds = component.getBounds();
        for (auto* child : component.getChildren())
            sync(*child);
    }

    // Paints parents before children, so children land on top. Unlike sync, it stops at a
    // component that isn't drawn, leaving out everything below it.
    static void paintTree(gfx::Canvas& canvas, Component& component)
    {
        auto* drawn = dynamic_cast<KDJSkiaComponent*>(&component);
        if (drawn == nullptr)
            return;
        canvas.save();
        // Positions are relative to the parent, so nested translations add up: a child at (10, 5)
        // in a parent at (100, 50) draws at (110, 55), which is pixel (220, 110) at scale 2.
        canvas.translate(static_cast<float>(component.getX()), static_cast<float>(component.getY()));
        if (auto painter = drawn->getScaffold()->getPainter())
            painter->paint(&canvas);
        // Visibility is checked for children only; the controls handed in by paint() are drawn
        // regardless.
        for (auto* child : component.getChildren())
            if (child->isVisible())
                paintTree(canvas, *child);
        canvas.restore();
    }

    void paint()
    {
        for (auto& c : controls)
            paintTree(surface->canvas(), *c);
    }
};

void PaintKinds(benchmark::State& state)
{
    Frame frame(static_cast<float>(state.range(0)) / 100.0f, false);
    for (auto _ : state)
    {
        frame.paint();
        benchmark::DoNotOptimize(frame.surface->pixels());
    }
    state.counters["controls"] = static_cast<double>(frame.controls.size());
}

void PaintWindow(benchmark::State& state)
{
    Frame frame(static_cast<float>(state.range(0)) / 100.0f, true);
    for (auto _ : state)
    {
        frame.paint();
        benchmark::DoNotOptimize(frame.surface->pixels());
    }
    state.counters["controls"] = static_cast<double>(frame.controls.size());
}
} // namespace

// The arguments are percentages: 200 becomes scale 2.0, four times the pixels of 100.
BENCHMARK(PaintKinds)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintWindow)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

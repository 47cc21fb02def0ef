#include "KDJControlPainter.h"

#include <algorithm>
#include <cmath>

namespace juce
{
KDJControl::Painter::AnimationLayer::AnimationLayer()
{
    recompute();
}

void KDJControl::Painter::AnimationLayer::recompute()
{
    const float frames = fps * time.load() / 1000.0f;
    const float step = frames > 0.0f ? 1.0f / frames : 1.0f;
    increment.store(step);
    coefficient.store(std::pow(residual, step));
}

void KDJControl::Painter::AnimationLayer::setTime(float milliseconds)
{
    if (time.exchange(milliseconds) != milliseconds)
        recompute();
}

void KDJControl::Painter::AnimationLayer::start()
{
    progress.store(jumpNextStart || !animated ? 1.0f : 0.0f);
    restartRequested.store(true);
    running.store(true);
}

void KDJControl::Painter::AnimationLayer::advance()
{
    if (!running.load())
        return;
    const float p = progress.load();
    if (p < 1.0f)
    {
        progress.store(stopRequest.load() ? 1.0f : std::min(1.0f, p + increment.load()));
        return;
    }
    if (counter >= repeatLimit || stopRequest.load())
    {
        running.store(restartRequested.exchange(false));
        counter = 0;
        fired.store(true);
        stopRequest.store(false);
    }
    else
    {
        counter += repeatStep;
        progress.store(0.0f);
    }
}

KDJControl::Painter::Painter(KDJControl* control, unsigned count, const KDParameterDefinition* definitionRow, float value)
    : row(definitionRow), drawing(KDDrawingJSON::getInstance()), layers(count)
{
    scaffold = control != nullptr ? control->getScaffold().get() : nullptr;
    staged.value = value;
    publish();
    layers.at(5).setTime(500.0f);
    for (auto& l : layers)
        l.start();
}

KDJControl::Painter::~Painter() = default;

void KDJControl::Painter::publish()
{
    mover.staging.data = staged;
    mover.staging.text = stagedText;
    mover.staging.generation = ++publishedGeneration;
    mover.publish();
}

const KDJControl::Painter::Published& KDJControl::Painter::take(bool& isNew)
{
    const auto& taken = mover.consume();
    isNew = taken.generation != takenGeneration;
    takenGeneration = taken.generation;
    return taken;
}

void KDJControl::Painter::paint(gfx::Canvas* canvas)
{
    bool isNew = false;
    const auto& published = take(isNew);
    paintControl(canvas, published.data);
    for (auto& l : layers)
        l.advance();
}

void KDJControl::Painter::paintControl(gfx::Canvas*, const Data&)
{
}
} // namespace juce

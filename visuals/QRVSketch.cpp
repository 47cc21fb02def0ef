#include "QRVSketch.h"

#include "QRVColour.h"

#include <cmath>

QRVSketch::DrawLayer::DrawLayer()
{
    drawCached = [this](gfx::Canvas* canvas, const gfx::Paint* p, gfx::Sampling s) {
        if (canvas == nullptr || surface == nullptr)
            return;
        // The cache holds device pixels already: drawn 1:1 at the pixel origin, whatever the transform.
        const auto saved = canvas->save();
        canvas->resetMatrix();
        canvas->drawSurface(*surface, 0.0f, 0.0f, s, p);
        canvas->restoreToCount(saved);
    };
    composite = [this](gfx::Canvas* canvas, CanvasDrawFunction& draw) {
        if (draw)
            draw(canvas, usePaint ? &paint : nullptr, sampling);
    };
}

QRVSketch::DrawLayer::~DrawLayer()
{
    // The surface points into the pixels: it goes first.
    surface.reset();
}

QRVSketch::QRVSketch(int sectionId, bool lazy)
    : id(sectionId), lazyRedraw(lazy), section(&sectionDefinitions.at(sectionId))
{
    const auto& r = section->bounds;
    const auto& strip = editorAreas.sidebar;
    inSidebarStrip = r.x >= strip.x && strip.x + strip.width >= r.x + r.width && r.y >= strip.y
                     && strip.y + strip.height >= r.y + r.height;
}

QRVSketch::~QRVSketch() = default;

void QRVSketch::tick(float) {}

void QRVSketch::releaseResources()
{
    if (canvasTarget != nullptr)
        canvasTarget->release();
    for (auto& layer : layers)
        layer.surface.reset();
}

QRVSketch::FocusRing QRVSketch::getFocusRingData()
{
    return {};
}

bool QRVSketch::handleMouse(int, const juce::MouseEvent&, std::vector<ValueChange>&)
{
    return false;
}

void QRVSketch::collectArrowKeyParameters(const juce::KeyPress&, std::vector<int>&) {}

QRVSketch::FocusParameter QRVSketch::getFocusParameter()
{
    return {section->parameter, section->hasParameter};
}

bool QRVSketch::keyPressed(const juce::KeyPress&, juce::Component*)
{
    return false;
}

bool QRVSketch::keyStateChanged(bool, juce::Component*)
{
    return false;
}

QRVChecked<juce::MouseCursor> QRVSketch::getMouseCursor()
{
    return {};
}

bool QRVSketch::isDue(const DrawLayer& layer, bool refreshAll) const
{
    return layer.state == 2 || (layer.state == 1 && (!lazyRedraw || refreshAll));
}

bool QRVSketch::needsDrawing(bool refreshAll) const
{
    if (forceRedraw || dimChanged)
        return true;
    // Only layers a drawing would repaint count: one without a function, or one waiting for metering to
    // come back, would cost a full composite every frame and change nothing.
    for (const auto& layer : layers)
        if (layer.drawFunction && isDue(layer, refreshAll) && !skippedForMetering(layer))
            return true;
    return false;
}

void QRVSketch::prepareSurface(DrawLayer& layer, const gfx::Canvas& parent)
{
    const int width = parent.surface().width();
    const int height = parent.surface().height();
    if (layer.surface != nullptr && layer.surface->width() == width && layer.surface->height() == height)
        return;
    layer.surface.reset();
    const auto rowBytes = static_cast<size_t>(width) * 4;
    layer.pixels.allocateArray(static_cast<unsigned>(rowBytes * static_cast<size_t>(height)));
    layer.surface = gfx::Surface::wrap(layer.pixels.data(), width, height, rowBytes);
}

void QRVSketch::render(gfx::Canvas* canvas, bool refreshAll)
{
    for (auto& layer : layers)
    {
        if (!layer.drawFunction)
            continue;
        // A cache made for a canvas of another size would composite misplaced and cropped: it is repainted
        // at the new size whatever its state.
        const bool resized = canvas != nullptr && layer.surface != nullptr
                             && (layer.surface->width() != canvas->surface().width()
                                 || layer.surface->height() != canvas->surface().height());
        if (!forceRedraw && !resized && !(isDue(layer, refreshAll) && !skippedForMetering(layer)))
            continue;
        gfx::Canvas* layerCanvas = nullptr;
        if (canvas != nullptr)
        {
            prepareSurface(layer, *canvas);
            if (layer.surface != nullptr)
            {
                // Whatever the last painting left on the layer's canvas goes; the sketch's units map to the
                // pixels exactly as on the canvas the layer is composited onto.
                layerCanvas = &layer.surface->canvas();
                layerCanvas->restoreToCount(1);
                layerCanvas->setMatrix(canvas->localToDevice());
                layerCanvas->clear();
            }
        }
        layer.drawFunction(layerCanvas);
        layer.state = 0;
    }

    if (canvas == nullptr)
        return;
    const auto saved = canvas->saveCount();
    if (effectiveDimmed)
        canvas->saveLayer(0.4f);
    for (auto& layer : layers)
        if (layer.surface != nullptr && !layer.hidden && !skippedForMetering(layer) && layer.composite)
            layer.composite(canvas, layer.drawCached);
    canvas->restoreToCount(saved);
}

void QRVSketch::reset() {}

void QRVSketch::activeChanged() {}

void QRVSketch::themeChanged() {}

void QRVSketch::setFocusIndex(int index)
{
    focusIndex = index;
}

void QRVSketch::meteringChanged() {}

void QRVSketch::setDimmed(bool d)
{
    if (d == dimmed)
        return;
    dimmed = d;
    const bool effective = dimmed || dependencyDimmed;
    if (effective != effectiveDimmed)
    {
        effectiveDimmed = effective;
        dimChanged = true;
    }
}

bool QRVSketch::hitTest(juce::Point<float> p)
{
    const auto& r = section->bounds;
    if (r.width <= 0.0f || r.height <= 0.0f)
        return false;
    return p.x >= 0.0f && p.x <= r.width && p.y >= 0.0f && p.y <= r.height;
}

void QRVSketch::setLayersHidden(bool h)
{
    for (auto& layer : layers)
        layer.hidden = h;
    forceRedraw = true;
}

void QRVSketch::setLayerCount(unsigned n)
{
    while (layers.size() > n)
        layers.pop_back();
    while (layers.size() < n)
        layers.emplace_back();
    for (auto& layer : layers)
        layer.meteringDependent = section->meteringLayers;
}

void QRVSketch::setLayerDrawFunction(unsigned n, std::function<void(gfx::Canvas*)> f)
{
    while (layers.size() <= n)
        layers.emplace_back();
    auto& layer = layers[n];
    layer.state = 2;
    layer.meteringDependent = section->meteringLayers;
    layer.drawFunction = std::move(f);
}

gfx::Color4f QRVSketch::blendColours(gfx::Color4f a, gfx::Color4f b, float t)
{
    auto ha = toHSL(a);
    auto hb = toHSL(b);
    // A grey has no hue of its own: it takes the other's, so that a blend toward white keeps the colour's.
    if (ha.saturation == 0.0f && hb.saturation != 0.0f)
        ha.hue = hb.hue;
    else if (hb.saturation == 0.0f && ha.saturation != 0.0f)
        hb.hue = ha.hue;

    QRVHSL mixed;
    if (std::fabs(ha.hue - hb.hue) > 180.0f)
    {
        // The short way round the hue circle: red to blue passes magenta, not green.
        (ha.hue < hb.hue ? ha.hue : hb.hue) += 360.0f;
        mixed.hue = std::fmod(ha.hue * (1.0f - t) + hb.hue * t, 360.0f);
    }
    else
    {
        mixed.hue = ha.hue * (1.0f - t) + hb.hue * t;
    }
    mixed.saturation = ha.saturation * (1.0f - t) + hb.saturation * t;
    mixed.lightness = ha.lightness * (1.0f - t) + hb.lightness * t;
    mixed.alpha = a.a * (1.0f - t) + b.a * t;
    return fromHSL(mixed);
}

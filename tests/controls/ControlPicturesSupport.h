#pragma once

// What the picture sheets share: the window's artwork, the controls as the editor builds them from the
// product table, painting a component with its children as the render tree does, and writing PNGs.

#include "KDDrawingData.h"
#include "KDJAudioParameter.h"
#include "KDJFocusRingParent.h"
#include "KDJIndexedControl.h"
#include "KDJNumberControl.h"
#include "KDJRangeControl.h"
#include "KDJShapedText.h"
#include "KDJSketchControl.h"
#include "KDJSlider.h"
#include "KDJToggle.h"
#include "KDProductTables.h"
#include "PictureSupport.h"

#include <gfx/Canvas.h>
#include <gfx/Surface.h>
#include <juce_core/juce_core.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pictures
{
// The artwork and the PNG writer are the widget sheets' too.
using picturetest::drawWindowArtwork;
using picturetest::readArtwork;
using picturetest::variantOf;
#ifdef ORV_CONTROLS_PICTURES_DIR
using picturetest::writePng;
#endif

inline void drawLabel(gfx::Canvas& canvas, const std::string& text, float x, float y, float width, int theme)
{
    const KDJTextStyle style(2, theme == 1 ? 0xD9FFFFFFu : 0xD9000000u, 0, KDJTextStyle::defaultOutlineColour, 0, 10.0f);
    drawShapedText(canvas, text.c_str(), style, 1, gfx::Rect::ofXYWH(x, y, width, 16.0f));
}

// The focus ring the editor's overlay draws around a component at (x, y) while it holds the focus.
inline void drawFocusRing(gfx::Canvas& canvas, const juce::KDJFocusRing& focusable, float x, float y)
{
    const auto& record = focusable.getFocusRingData();
    if (record == nullptr || !record->visible)
        return;
    juce::KDJFocusRingParent::Painter ring;
    ring.data = *record;
    canvas.save();
    constexpr auto margin = static_cast<float>(juce::KDJFocusRingParent::margin);
    canvas.translate(x - margin, y - margin);
    ring.paint(&canvas);
    canvas.restore();
}

// What the render thread learns from the render nodes: every component's size.
inline void syncScaffolds(juce::Component& component)
{
    if (auto* drawn = dynamic_cast<juce::KDJSkiaComponent*>(&component))
        drawn->getScaffold()->bounds = component.getBounds();
    for (auto* child : component.getChildren())
        syncScaffolds(*child);
}

// Paints a component and its visible drawn children, with its top-left corner at (x, y). As the render tree
// does, each component paints into pixels of its own, no larger than it is, composited at its opacity over
// what lies below (a painter that clears pixels clears only its own).
inline void paintTree(gfx::Canvas& canvas, juce::Component& component, float x, float y)
{
    auto* drawn = dynamic_cast<juce::KDJSkiaComponent*>(&component);
    if (drawn == nullptr)
        return;
    const int count = canvas.save();
    canvas.translate(x, y);
    const auto size = gfx::Rect::ofXYWH(0.0f, 0.0f, static_cast<float>(component.getWidth()), static_cast<float>(component.getHeight()));
    canvas.clipRect(size);
    // The opacity takes the children with it.
    canvas.saveLayer(component.getAlpha(), std::nullopt, size);
    canvas.saveLayer(1.0f, std::nullopt, size);
    if (auto painter = drawn->getScaffold()->getPainter())
        painter->paint(&canvas);
    canvas.restore();
    for (auto* child : component.getChildren())
        if (child->isVisible())
            paintTree(canvas, *child, static_cast<float>(child->getX()), static_cast<float>(child->getY()));
    canvas.restoreToCount(count);
}

inline bool anyLayerBusy(juce::Component& component)
{
    if (auto* control = dynamic_cast<juce::KDJControl*>(&component))
    {
        auto& painter = *control->getPainter();
        for (std::size_t i = 0; i < painter.layerCount(); ++i)
            if (painter.layer(i).running.load() || painter.layer(i).fired.load())
                return true;
    }
    for (auto* child : component.getChildren())
        if (anyLayerBusy(*child))
            return true;
    return false;
}

// Ticks and paints (off screen) until no layer runs: the component at rest.
inline void settle(juce::KDJComponent& component)
{
    syncScaffolds(component);
    auto scratch = gfx::Surface::make(4, 4);
    for (int i = 0; i < 200 && (i < 2 || anyLayerBusy(component)); ++i)
    {
        component.tick(true);
        paintTree(scratch->canvas(), component, 0.0f, 0.0f);
    }
    component.tick(true);
}

// The display options of a control, or of both handles of a range.
inline void setDisplayOptions(juce::KDJComponent& component, int theme)
{
    if (auto* range = dynamic_cast<juce::KDJRangeControl*>(&component))
    {
        range->getLowHandle().setDisplayOptions({0, theme}, true);
        range->getHighHandle().setDisplayOptions({0, theme}, true);
    }
    else if (auto* control = dynamic_cast<juce::KDJControl*>(&component))
    {
        control->setDisplayOptions({0, theme}, true);
    }
}

// The control the editor builds for a row, at its place in the window: a slider, the range (on the low row;
// nothing on the high row), a number box, a toggle on the row's value areas, a choice, or a blank. Rows of
// no control kind give nothing.
inline std::unique_ptr<juce::KDJComponent> makeControl(const std::vector<KDJAudioParameter*>& parameters, unsigned index)
{
    const auto& row = parameterDefinitions[index];
    std::unique_ptr<juce::KDJComponent> control;
    const auto kind = row.controlKind;
    if (kind == kControlSlider && row.upperPartner >= 0)
        control = std::make_unique<juce::KDJRangeControl>(parameters[index], index, parameters[static_cast<unsigned>(row.upperPartner)],
                                                          static_cast<unsigned>(row.upperPartner));
    else if (kind == kControlSlider && row.lowerPartner >= 0)
        return nullptr;
    else if (kind == kControlSlider)
        control = std::make_unique<juce::KDJSlider>(parameters[index], index, juce::KDJSlider::standAlone, row.sliderSize);
    else if (kind == kControlNumberBox)
        control = std::make_unique<juce::KDJNumberControl>(parameters[index], index);
    else if (isSwitchControlKind(kind))
        control = std::make_unique<juce::KDJToggle>(parameters[index], index, row.valueAreas);
    else if (isChoiceControlKind(kind))
        control = std::make_unique<juce::KDJIndexedControl>(parameters[index], index);
    else if (kind == kControlBlank)
        control = std::make_unique<juce::KDJBlankControl>(parameters[index], index, juce::KDJControl::Options {});
    else
        return nullptr;
    const auto& b = row.bounds;
    control->setBounds(static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.width), static_cast<int>(b.height));
    return control;
}
} // namespace pictures

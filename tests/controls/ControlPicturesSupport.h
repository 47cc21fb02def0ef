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
inline const char* variantOf(int theme)
{
    return theme == 1 ? "dark" : "default";
}

inline KDDrawingLayer readArtwork(std::initializer_list<std::string_view> keys, int theme)
{
    // The note controls share their places with the time controls, which show by default.
    static const std::set<unsigned> hidden {3, 14};
    const auto document = KDDrawingJSON::getInstance()->document();
    return KDDrawingData::fromJSON(KDDrawingData::find(*document, keys), variantOf(theme), hidden);
}

// The window's own artwork, as the layout components draw it under the controls.
inline void drawWindowArtwork(gfx::Canvas& canvas, int theme)
{
    readArtwork({"bg-adv"}, theme).draw(canvas);
    readArtwork({"bg"}, theme).draw(canvas);
    readArtwork({"clump-labels", "en"}, theme).draw(canvas);
    readArtwork({"clump-labels-adv", "en"}, theme).draw(canvas);
}

#ifdef ORV_CONTROLS_PICTURES_DIR
// PNG, quickly: the sheets are large and looked at, not archived, so the fastest deflate will do.
inline bool writePng(const gfx::Surface& surface, const std::string& name)
{
    const int w = surface.width(), h = surface.height();
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(w * 4 + 1) * static_cast<std::size_t>(h));
    (void) surface.pixel(0, 0); // finishes the pending drawing
    const std::uint32_t* words = const_cast<gfx::Surface&>(surface).pixels();
    for (int y = 0; y < h; ++y)
    {
        raw.push_back(0);
        for (int x = 0; x < w; ++x)
        {
            // Premultiplied ARGB to straight RGBA.
            const std::uint32_t word = words[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            const unsigned a = word >> 24;
            const auto straight = [a](unsigned v) { return static_cast<unsigned char>(a == 0 ? 0 : std::min(255u, (v * 255u + a / 2) / a)); };
            raw.push_back(straight((word >> 16) & 0xFF));
            raw.push_back(straight((word >> 8) & 0xFF));
            raw.push_back(straight(word & 0xFF));
            raw.push_back(static_cast<unsigned char>(a));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    const auto bigEndian = [&png](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    const auto chunk = [&](const char* type, const unsigned char* data, std::size_t size) {
        bigEndian(static_cast<std::uint32_t>(size));
        const auto start = png.size();
        png.append(type, 4);
        png.append(reinterpret_cast<const char*>(data), size);
        bigEndian(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + start), static_cast<uInt>(size + 4))));
    };
    const unsigned char header[13] = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                      static_cast<unsigned char>(w >> 8),  static_cast<unsigned char>(w),
                                      static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                      static_cast<unsigned char>(h >> 8),  static_cast<unsigned char>(h),
                                      8, 6, 0, 0, 0};
    chunk("IHDR", header, sizeof(header));
    chunk("IDAT", packed.data(), packed.size());
    chunk("IEND", nullptr, 0);

    const juce::File folder(ORV_CONTROLS_PICTURES_DIR);
    folder.createDirectory();
    return folder.getChildFile(name + ".png").replaceWithData(png.data(), png.size());
}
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

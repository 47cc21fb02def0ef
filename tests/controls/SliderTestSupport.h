#pragma once

#include "KDJAudioParameter.h"
#include "KDJControlPainter.h"
#include "KDJSlider.h"
#include "KDParameterDefinition.h"

#include <gfx/Canvas.h>
#include <gfx/Surface.h>

#include <memory>
#include <vector>

namespace slidertest
{
// The rows the editor builds stand-alone sliders for, and the range's two handles.
inline std::vector<unsigned> standAloneSliderRows()
{
    std::vector<unsigned> rows;
    for (const auto& d : parameterDefinitions)
        if (d.controlKind == kControlSlider && d.upperPartner < 0 && d.lowerPartner < 0)
            rows.push_back(static_cast<unsigned>(d.index));
    return rows;
}

inline bool isRangeRow(unsigned index)
{
    return parameterDefinitions[index].upperPartner >= 0 || parameterDefinitions[index].lowerPartner >= 0;
}

// A slider as the editor (or the range, for its handles) builds it, at its place in the window: a range's
// handles split the range's bounds at the centre line of its value area.
inline std::unique_ptr<juce::KDJSlider> makeSlider(KDJAudioParameter* parameter, unsigned index)
{
    const auto& row = parameterDefinitions[index];
    const auto mode = row.upperPartner >= 0   ? juce::KDJSlider::lowHandle
                      : row.lowerPartner >= 0 ? juce::KDJSlider::highHandle
                                              : juce::KDJSlider::standAlone;
    auto slider = std::make_unique<juce::KDJSlider>(parameter, index, mode, row.sliderSize);
    const auto& b = row.bounds;
    const int x = static_cast<int>(b.x), y = static_cast<int>(b.y);
    const int w = static_cast<int>(b.width), h = static_cast<int>(b.height);
    const int split = static_cast<int>(row.activeArea.y + row.activeArea.height / 2.0f);
    if (mode == juce::KDJSlider::lowHandle)
        slider->setBounds(x, y, w, split);
    else if (mode == juce::KDJSlider::highHandle)
        slider->setBounds(x, y + split, w, h - split);
    else
        slider->setBounds(x, y, w, h);
    return slider;
}

// What the render thread learns from a render node: the component's size.
inline void syncScaffold(juce::KDJControl& control)
{
    control.getScaffold()->bounds = control.getBounds();
}

inline bool anyLayerRunning(juce::KDJControl& control)
{
    auto& painter = *control.getPainter();
    for (std::size_t i = 0; i < painter.layerCount(); ++i)
        if (painter.layer(i).running.load() || painter.layer(i).fired.load())
            return true;
    return false;
}

// Ticks and paints (off screen) until no layer runs: the control at rest.
inline void settle(juce::KDJControl& control)
{
    auto scratch = gfx::Surface::make(4, 4);
    for (int i = 0; i < 200 && (i < 2 || anyLayerRunning(control)); ++i)
    {
        control.tick(true);
        control.getPainter()->paint(&scratch->canvas());
    }
    control.tick(true);
}

// Paints the control with its top-left corner at (x, y).
inline void paintAt(gfx::Canvas& canvas, juce::KDJControl& control, float x, float y)
{
    canvas.save();
    canvas.translate(x, y);
    control.getPainter()->paint(&canvas);
    canvas.restore();
}
} // namespace slidertest

#pragma once

#include "KDJAudioProcessorEditor.h"
#include "KDJSkiaComponent.h"

// The sign that MIDI learn is on: a pink, blurred frame along the window's edges, over everything. It takes
// no clicks, so the controls below are clicked and focused through it while learning.
class KDJAudioProcessorEditor::MidiLearnOverlay : public juce::KDJSkiaComponent
{
public:
    class Painter;

    static constexpr float strokeWidth = 4.0f;
    static constexpr float blurRadius = 10.0f;
    // 255, 20, 147.
    static constexpr std::uint32_t colour = 0xFFFF1493u;

    MidiLearnOverlay();
    ~MidiLearnOverlay() override;

    const std::shared_ptr<Painter>& getPainter() const { return painter; }
    // The frame follows the window as the advanced pane opens and closes.
    void parentSizeChanged() override;

private:
    std::shared_ptr<Painter> painter;
};

// Render thread: reads only the size the Scaffold was last given.
class KDJAudioProcessorEditor::MidiLearnOverlay::Painter : public juce::KDJSkiaComponent::PainterBase
{
public:
    void paint(gfx::Canvas* canvas) override;
};

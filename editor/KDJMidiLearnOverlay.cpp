/*
 * Keeps a component as large as its parent and strokes a blurred rectangle around its edge. The
 * component hands its painter to the base class, and the painter takes its size from the Scaffold,
 * not from the component.
 */
#include "KDJMidiLearnOverlay.h"

KDJAudioProcessorEditor::MidiLearnOverlay::MidiLearnOverlay() : painter(std::make_shared<Painter>())
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setPainter(painter);
}

KDJAudioProcessorEditor::MidiLearnOverlay::~MidiLearnOverlay()
{
    painter.reset();
}

void KDJAudioProcessorEditor::MidiLearnOverlay::parentSizeChanged()
{
    // Without a parent the old bounds stay; the parent's local bounds start at (0, 0), which is
    // what a child's position is measured from.
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

void KDJAudioProcessorEditor::MidiLearnOverlay::Painter::paint(gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr)
        return;
    const auto& bounds = scaffold->bounds;
    gfx::Paint paint(gfx::Color(colour), true);
    paint.stroke(strokeWidth);
    // The sigma is in the overlay's own units: the glow grows with the window scale, as the frame does.
    paint.blur = gfx::Blur {gfx::blurSigmaForRadius(blurRadius), true};
    canvas->drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, static_cast<float>(bounds.getWidth()),
                                       static_cast<float>(bounds.getHeight())),
                     paint);
}

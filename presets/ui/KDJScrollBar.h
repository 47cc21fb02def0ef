#pragma once

#include "KDJComponent.h"
#include "KDJRecordHandOver.h"
#include "KDJSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{
// A drawn scroll bar: a total range, the visible part of it and a thumb that shows where that part lies.
// The thumb is dragged, the track beside it pages by one visible length and the wheel steps. Every change
// of the visible range is reported at once through scrolled. Message thread; the painter reads only the
// thumb record and the hover flag.
class KDJScrollBar : public KDJComponent
{
public:
    class Painter;

    // The thumb as the painter needs it, published whole.
    struct ThumbRecord
    {
        std::int32_t thumbAreaSize = 0;
        std::int32_t thumbStart = 0;
        std::int32_t thumbSize = 0;
        std::int32_t minimumThumbSize = 0;
    };

    static constexpr std::int32_t trackColourId = ScrollBar::trackColourId;
    static constexpr std::int32_t thumbColourId = ScrollBar::thumbColourId;

    explicit KDJScrollBar(bool isVertical);
    ~KDJScrollBar() override;

    // The total becomes (0, total); the visible range is kept inside it.
    void setTotal(double total);
    // Clamped into the total range, keeping its length unless the total is shorter; reports a change.
    void setVisibleRange(Range<double> newRange);
    void updateThumb();

    // The visibility asked for: the bar shows only while it is also needed.
    void setVisible(bool wanted) override;
    void resized() override;

    void mouseDown(const MouseEvent& event) override;
    void mouseDrag(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    void mouseWheelMove(const MouseEvent& event, const MouseWheelDetails& wheel) override;
    void mouseEnter(const MouseEvent& event) override;
    void mouseExit(const MouseEvent& event) override;
    void mouseMove(const MouseEvent& event) override;

    // Twice the bar's thickness.
    int getMinimumThumbSize() const { return 2 * std::min(getWidth(), getHeight()); }
    Range<double> getTotalRange() const { return totalRange; }
    Range<double> getVisibleRange() const { return visibleRange; }
    int getThumbAreaStart() const { return thumbAreaStart; }
    int getThumbAreaSize() const { return thumbAreaSize; }
    int getThumbStart() const { return thumbStart; }
    int getThumbSize() const { return thumbSize; }
    bool isVertical() const { return vertical; }
    bool isDraggingThumb() const { return draggingThumb; }
    bool isVisibilityWanted() const { return visibilityWanted; }
    const std::shared_ptr<Painter>& getPainter() const { return painter; }

    // (this bar, the new start of the visible range).
    KDJSignals::Signal<void(KDJScrollBar*, double)> scrolled;
    // How far one wheel unit moves the visible range.
    double singleStepSize = 0.1;

private:
    void publishThumb();
    int positionAlong(const MouseEvent& event) const;
    void setHover(bool over, bool repaint);

    std::shared_ptr<Painter> painter;
    Range<double> totalRange {0.0, 1.0};
    Range<double> visibleRange {0.0, 1.0};
    double dragStartRange = 0.0;
    int dragStartPosition = 0;
    int lastMousePosition = 0;
    int thumbAreaStart = 0;
    int thumbAreaSize = 0;
    int thumbStart = 0;
    int thumbSize = 0;
    const bool vertical;
    bool draggingThumb = false;
    bool visibilityWanted = false;
};

// A 1-pixel track line down the left edge and the rounded thumb, lighter while the mouse is over the bar.
class KDJScrollBar::Painter : public KDJSkiaComponent::PainterBase
{
public:
    explicit Painter(bool isVertical) : vertical(isVertical) {}

    void paint(gfx::Canvas* canvas) override;

    // The thumb colour with each of red, green and blue moved a fifth of the way towards white.
    static std::uint32_t hoverColour(std::uint32_t argb);

    const bool vertical;
    std::atomic<bool> hover {false};
    KDJRecordHandOver<ThumbRecord> thumb;
};
} // namespace juce

/*
 * Keeps a visible range inside a total range and maps it to a thumb measured in pixels along the
 * bar. Dragging, paging and the wheel work out a wanted range and hand it to setVisibleRange,
 * which clamps it, refits the thumb through updateThumb and then emits scrolled. The thumb travels
 * to Painter::paint as one record, so painting reads none of the bar's own range or thumb fields.
 */
#include "KDJScrollBar.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
// Half away from zero, as every position of the bar is rounded.
int roundAway(double value)
{
    return static_cast<int>(std::round(value));
}

Range<double> constrained(Range<double> range, Range<double> total)
{
    // Returning here also keeps the clamp's lower bound at or below its upper one. With a total of
    // 0..100, a range of 90..120 has its start clamped to 70 and becomes 70..100.
    if (total.getLength() <= range.getLength())
        return total;
    const auto start = std::clamp(range.getStart(), total.getStart(), total.getEnd() - range.getLength());
    return Range<double>::withStartAndLength(start, range.getLength());
}
} // namespace

KDJScrollBar::KDJScrollBar(bool isVertical) : painter(std::make_shared<Painter>(isVertical)), vertical(isVertical)
{
    setPainter(painter);
    publishThumb();
}

KDJScrollBar::~KDJScrollBar() = default;

void KDJScrollBar::publishThumb()
{
    painter->thumb.store({thumbAreaSize, thumbStart, thumbSize, getMinimumThumbSize()});
}

void KDJScrollBar::setVisibleRange(Range<double> newRange)
{
    const auto range = constrained(newRange, totalRange);
    // A listener of scrolled that sets the same range again ends here, so the two cannot call each
    // other endlessly.
    if (range == visibleRange)
        return;
    visibleRange = range;
    updateThumb();
    // Synchronous: the viewport moves its content before this returns.
    scrolled.emit(this, range.getStart());
}

void KDJScrollBar::setTotal(double total)
{
    const Range<double> newTotal(0.0, total);
    if (totalRange != newTotal)
    {
        totalRange = newTotal;
        const auto range = constrained(visibleRange, totalRange);
        if (range != visibleRange)
        {
            visibleRange = range;
            updateThumb();
            scrolled.emit(this, range.getStart());
        }
    }
    // Needed even when the visible range stayed the same: the total alone changes the thumb's size
    // and whether the bar shows.
    updateThumb();
}

// With a thumb area of 200, a total of 1000 and 300..550 visible, the size is 200 * 250 / 1000 =
// 50 and the start is 150 * 300 / 750 = 60.
void KDJScrollBar::updateThumb()
{
    const auto totalLength = totalRange.getLength();
    const auto visibleLength = visibleRange.getLength();
    const auto minimum = getMinimumThumbSize();

    auto size = totalLength > 0.0 ? roundAway(thumbAreaSize * visibleLength / totalLength) : thumbAreaSize;
    // A thumb raised to the minimum stays a pixel shorter than its area, so it still has room to
    // travel.
    if (size < minimum)
        size = std::min(minimum, thumbAreaSize - 1);
    // Without a thumb area the thumb is empty, not of negative length.
    size = std::max(std::min(size, thumbAreaSize), 0);

    auto start = thumbAreaStart;
    if (totalLength > visibleLength)
        start += roundAway((thumbAreaSize - size) * (visibleRange.getStart() - totalRange.getStart())
                           / (totalLength - visibleLength));

    // The base class call leaves visibilityWanted alone, so the bar can come back once the content
    // needs it again. setVisible repeats this condition, and the two must agree.
    Component::setVisible(visibilityWanted && totalLength > visibleLength && visibleLength > 0.0);

    if (start != thumbStart || size != thumbSize)
    {
        thumbStart = start;
        thumbSize = size;
        publishThumb();
        scaffold->markDirty();
    }
}

void KDJScrollBar::setVisible(bool wanted)
{
    if (wanted == visibilityWanted)
        return;
    visibilityWanted = wanted;
    const auto visibleLength = visibleRange.getLength();
    Component::setVisible(wanted && totalRange.getLength() > visibleLength && visibleLength > 0.0);
}

void KDJScrollBar::resized()
{
    // A bar 8 thick has a minimum thumb of 16, so it gets a thumb area from a length of 48 on.
    const auto length = vertical ? getHeight() : getWidth();
    // Too short for a thumb and room to page around it: no thumb at all.
    if (length < getMinimumThumbSize() + 32)
    {
        thumbAreaStart = length / 2;
        thumbAreaSize = 0;
    }
    else
    {
        thumbAreaStart = 0;
        thumbAreaSize = length;
    }
    // updateThumb publishes only when the thumb's start or size changes, but the area and the
    // minimum in the record may have changed alone.
    publishThumb();
    updateThumb();
}

int KDJScrollBar::positionAlong(const MouseEvent& event) const
{
    return vertical ? event.getPosition().y : event.getPosition().x;
}

void KDJScrollBar::mouseDown(const MouseEvent& event)
{
    draggingThumb = false;
    const auto p = positionAlong(event);
    dragStartPosition = lastMousePosition = p;
    // Taken before any paging below. With 300..550 visible, a press before the thumb asks for
    // 50..300 and one past it for 550..800; neither starts a drag.
    dragStartRange = visibleRange.getStart();
    const auto length = visibleRange.getLength();
    if (p < thumbStart)
        setVisibleRange({visibleRange.getStart() - length, visibleRange.getStart()});
    else if (p >= thumbStart + thumbSize)
        setVisibleRange({visibleRange.getEnd(), visibleRange.getEnd() + length});
    else
        draggingThumb = thumbAreaSize > getMinimumThumbSize() && thumbAreaSize > thumbSize;
}

void KDJScrollBar::mouseDrag(const MouseEvent& event)
{
    const auto p = positionAlong(event);
    if (draggingThumb && p != lastMousePosition && thumbAreaSize > thumbSize)
    {
        // Measured from the press, not the last event, so rounding does not build up. With 750 to
        // scroll and 150 pixels of travel, 10 pixels move the range by 50.
        const auto start = dragStartRange
                         + (totalRange.getLength() - visibleRange.getLength()) * (p - dragStartPosition)
                               / static_cast<double>(thumbAreaSize - thumbSize);
        setVisibleRange(Range<double>::withStartAndLength(start, visibleRange.getLength()));
    }
    lastMousePosition = p;
}

void KDJScrollBar::mouseUp(const MouseEvent&)
{
    draggingThumb = false;
    scaffold->markDirty();
}

void KDJScrollBar::mouseWheelMove(const MouseEvent&, const MouseWheelDetails& wheel)
{
    // At a step of 16, a delta of 0.25 gives 2.5 and moves the range back by 40; 0.05 gives 0.5,
    // is raised to 1 and moves it by 16.
    auto d = 10.0 * static_cast<double>(vertical ? wheel.deltaY : wheel.deltaX);
    if (d < 0.0)
        d = std::min(d, -1.0);
    else if (d > 0.0)
        d = std::max(d, 1.0);
    // Consumed here: a wheel over the bar never scrolls what is behind it.
    setVisibleRange(visibleRange + (-singleStepSize * d));
}

void KDJScrollBar::setHover(bool over, bool repaint)
{
    painter->hover = over;
    if (repaint)
        scaffold->markDirty();
}

void KDJScrollBar::mouseEnter(const MouseEvent& event)
{
    // The position is relative to the event's component, so the bounds test means something only
    // for the bar's own events.
    setHover(event.eventComponent == this && getLocalBounds().contains(event.getPosition()), true);
}

void KDJScrollBar::mouseExit(const MouseEvent&)
{
    setHover(false, true);
}

void KDJScrollBar::mouseMove(const MouseEvent& event)
{
    setHover(event.eventComponent == this && getLocalBounds().contains(event.getPosition()), false);
}

std::uint32_t KDJScrollBar::Painter::hoverColour(std::uint32_t argb)
{
    const auto lighten = [](std::uint32_t channel) {
        // Channel 0 becomes 51 and 255 stays 255, so no channel can spill into its neighbour.
        return static_cast<std::uint32_t>(255.0f - (255.0f - static_cast<float>(channel)) * 0.8f);
    };
    return (argb & 0xFF000000u) | lighten((argb >> 16) & 0xFFu) << 16 | lighten((argb >> 8) & 0xFFu) << 8
         | lighten(argb & 0xFFu);
}

void KDJScrollBar::Painter::paint(gfx::Canvas* canvas)
{
    // Loaded once, so the fields used below belong to the same publish.
    const auto record = thumb.load();
    if (record.thumbAreaSize < 1)
        return;
    const auto width = static_cast<float>(scaffold->bounds.getWidth());
    const auto height = static_cast<float>(scaffold->bounds.getHeight());

    canvas->drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, 1.0f, height), gfx::Paint(scaffold->findColour(trackColourId)));

    // The same area test that mouseDown makes before a drag: an area no longer than the minimum
    // shows no thumb.
    const auto length = static_cast<float>(record.thumbAreaSize > record.minimumThumbSize ? record.thumbSize : 0);
    auto colour = scaffold->findColour(thumbColourId);
    if (hover)
        colour = hoverColour(colour);
    const auto start = static_cast<float>(record.thumbStart);
    const auto area = vertical ? gfx::Rect::ofXYWH(2.0f, start + 1.0f, std::max(0.0f, width - 3.0f),
                                                   std::max(0.0f, length - 2.0f))
                               : gfx::Rect::ofXYWH(start + 1.0f, 1.0f, std::max(0.0f, length - 2.0f),
                                                   std::max(0.0f, height - 2.0f));
    if (area.width() > 0.0f && area.height() > 0.0f)
        canvas->drawRoundRect({area, 4.0f, 4.0f}, gfx::Paint(colour, true));
}
} // namespace juce

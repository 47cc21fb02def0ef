/*
 * Scrolls one component inside a clipping holder and keeps three things in step: the content's
 * position, the ranges of the two bars and the remembered visible area. Resizes, content moves and
 * changed settings end in updateVisibleArea, while bar and wheel input only move the content and
 * rely on the listener to bring that pass about. A position is clamped by
 * viewPositionToContentPosition before it is applied. The passes nest, since moving the content
 * re-enters the same method; they end once a move asks for the position already held.
 */
#include "KDJViewport.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
// Halves go outward on both sides: 2.5 becomes 3 and -2.5 becomes -3.
int roundAwayFromZero(double value)
{
    return static_cast<int>(std::round(value));
}

// A wheel delta in pixels: any movement at all moves at least one.
int wheelPixels(float delta)
{
    if (delta == 0.0f)
        return 0;
    // A delta of 0.25 gives 56 pixels; 0.003 gives 0.672, which is raised to 1 so that slow
    // movement is not lost.
    auto pixels = static_cast<double>(delta) * KDJViewport::wheelScale;
    if (std::abs(pixels) < 1.0)
        pixels = pixels < 0.0 ? -1.0 : 1.0;
    return roundAwayFromZero(pixels);
}
} // namespace

KDJViewport::KDJViewport()
{
    contentHolder.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(contentHolder);
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(true);

    verticalScrollBar = std::make_unique<KDJScrollBar>(true);
    horizontalScrollBar = std::make_unique<KDJScrollBar>(false);
    addChildComponent(*verticalScrollBar);
    addChildComponent(*horizontalScrollBar);
    verticalScrollBar->scrolled.connect(&KDJViewport::scrollBarMoved, this);
    horizontalScrollBar->scrolled.connect(&KDJViewport::scrollBarMoved, this);
    // updateVisibleArea dereferences both bars, so the first layout has to wait until they exist.
    resized();
}

KDJViewport::~KDJViewport()
{
    // The content is shared and may outlive this viewport, so the listener and the parent link are
    // taken off before the reference is dropped.
    if (content != nullptr)
    {
        content->removeComponentListener(this);
        contentHolder.removeChildComponent(content.get());
        content.reset();
    }
}

void KDJViewport::setScrollBarsShown(bool showVertical, bool showHorizontal)
{
    if (showVertical == showVerticalScrollBar && showHorizontal == showHorizontalScrollBar)
        return;
    showVerticalScrollBar = showVertical;
    showHorizontalScrollBar = showHorizontal;
    updateVisibleArea();
}

void KDJViewport::setViewedComponent(const std::shared_ptr<Component>& newContent)
{
    if (newContent == content)
        return;
    if (content != nullptr)
    {
        content->removeComponentListener(this);
        contentHolder.removeChildComponent(content.get());
        content.reset();
    }
    content = newContent;
    if (content != nullptr)
    {
        content->setVisible(true);
        contentHolder.addChildComponent(*content);
        // Placed before the listener is attached, so this move starts no layout pass; the call at
        // the end of the method runs it.
        content->setTopLeftPosition(viewPositionToContentPosition({}));
        // ComponentListener keeps a set: a listener is never added twice.
        content->addComponentListener(this);
    }
    updateVisibleArea();
}

Rectangle<int> KDJViewport::contentBounds() const
{
    return content != nullptr ? content->getBoundsInParent() : Rectangle<int>();
}

void KDJViewport::moveContent(Point<int> position)
{
    // Setting the position it already has does nothing, which ends the round trip through the listener.
    if (content != nullptr)
        content->setTopLeftPosition(position);
}

// Bars are decided in two steps. With a 200 by 100 view and content of 196 by 300 at the origin,
// the first step asks only for the vertical bar; that leaves 192 pixels of width, 196 no longer
// fits, and the horizontal bar is added too. The holder then gets 192 by 92.
void KDJViewport::updateVisibleArea()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto thickness = scrollBarThickness;
    const bool canShowAny = width > thickness && height > thickness;
    const bool canShowH = showHorizontalScrollBar && canShowAny;
    const bool canShowV = showVerticalScrollBar && canShowAny;

    bool hVisible = false;
    bool vVisible = false;
    if (content != nullptr)
    {
        const auto b = contentBounds();
        const auto outside = [&b](int w, int h) {
            return b.getX() < 0 || b.getY() < 0 || b.getRight() > w || b.getBottom() > h;
        };
        // A negative position counts as outside as well, so scrolled content keeps its bar even
        // when its far edge lies within the view.
        if (outside(width, height))
        {
            hVisible = canShowH && (b.getX() < 0 || b.getRight() > width);
            vVisible = canShowV && (b.getY() < 0 || b.getBottom() > height);
            // A bar takes room from the other direction, which may need its bar in turn.
            const auto w = width - (vVisible ? thickness : 0);
            const auto h = height - (hVisible ? thickness : 0);
            if (outside(w, h))
            {
                hVisible = canShowH && (hVisible || b.getRight() > w);
                vVisible = canShowV && (vVisible || b.getBottom() > h);
            }
        }
    }

    const Rectangle<int> area(0, 0, width - (vVisible ? thickness : 0), height - (hVisible ? thickness : 0));
    contentHolder.setBounds(area);
    const auto cb = contentBounds();
    Point<int> origin;

    // A bar whose range had to be clamped moves the content at once, and the move runs this whole pass
    // again with the content in its new place. What is left of this pass would work from the old place
    // (a view scrolled to the end of content that shrank got a visible area of negative height): it stops.
    const auto movedMeanwhile = [this, &cb] { return contentBounds() != cb; };

    horizontalScrollBar->setBounds(0, area.getHeight(), area.getWidth(), thickness);
    horizontalScrollBar->setTotal(std::max(cb.getWidth(), 0));
    horizontalScrollBar->setVisibleRange(Range<double>::withStartAndLength(-cb.getX(), area.getWidth()));
    horizontalScrollBar->singleStepSize = scrollBarSingleStep;
    // A bar that could show but is not needed means this direction fits, so the view starts at 0;
    // where the bar cannot show, the content's present offset is kept.
    origin.x = canShowH && !hVisible ? 0 : -cb.getX();
    if (movedMeanwhile())
        return;

    verticalScrollBar->setBounds(area.getWidth(), 0, thickness, area.getHeight());
    verticalScrollBar->setTotal(std::max(cb.getHeight(), 0));
    verticalScrollBar->setVisibleRange(Range<double>::withStartAndLength(-cb.getY(), area.getHeight()));
    verticalScrollBar->singleStepSize = scrollBarSingleStep;
    origin.y = canShowV && !vVisible ? 0 : -cb.getY();
    if (movedMeanwhile())
        return;

    horizontalScrollBar->setVisible(hVisible);
    verticalScrollBar->setVisible(vVisible);

    if (content != nullptr)
    {
        const auto wanted = viewPositionToContentPosition(origin);
        if (content->getPosition() != wanted)
        {
            // The move comes back here through the listener, with the content in place.
            moveContent(wanted);
            return;
        }
    }

    const Rectangle<int> visible(origin.x, origin.y, std::min(cb.getWidth() - origin.x, area.getWidth()),
                                 std::min(cb.getHeight() - origin.y, area.getHeight()));
    if (visible != lastVisibleArea)
        lastVisibleArea = visible;

    if (content != nullptr)
    {
        // The bars can hold fractional starts while the content sits on whole pixels, so each
        // direction is rounded in its own move with the other one held.
        moveContent(viewPositionToContentPosition(
            {roundAwayFromZero(horizontalScrollBar->getVisibleRange().getStart()), origin.y}));
        moveContent(viewPositionToContentPosition(
            {lastVisibleArea.getX(), roundAwayFromZero(verticalScrollBar->getVisibleRange().getStart())}));
    }
}

// Clamps each direction by itself. Content 300 high in a holder 100 high can sit between -200 and
// 0: a view start of 250 gives -200, a start of -20 gives 0. Content smaller than the holder is
// put at 0.
Point<int> KDJViewport::viewPositionToContentPosition(Point<int> viewPosition) const
{
    const auto cb = contentBounds();
    const auto holderWidth = contentHolder.getWidth();
    const auto holderHeight = contentHolder.getHeight();
    Point<float> position(0.0f, 0.0f);
    if (cb.getWidth() >= holderWidth)
        position.x = static_cast<float>(std::max(holderWidth - cb.getWidth(), std::min(0, -viewPosition.x)));
    if (cb.getHeight() >= holderHeight)
        position.y = static_cast<float>(std::max(holderHeight - cb.getHeight(), std::min(0, -viewPosition.y)));
    // The bounds and the clamping are in the holder's space, whereas setTopLeftPosition takes the
    // position before the transform, so the result is mapped back. A zero determinant has no
    // inverse and leaves the position as it is.
    if (content != nullptr && content->isTransformed())
    {
        const auto transform = content->getTransform();
        const auto determinant = transform.mat00 * transform.mat11 - transform.mat01 * transform.mat10;
        if (determinant != 0.0f)
            position = position.transformedBy(transform.inverted());
    }
    return {static_cast<int>(position.x), static_cast<int>(position.y)};
}

void KDJViewport::scrollBarMoved(KDJScrollBar* bar, double newStart)
{
    if (content == nullptr)
        return;
    // The direction this bar does not govern comes from the last visible area, so moving one bar
    // leaves the other direction alone.
    const auto start = roundAwayFromZero(newStart);
    if (bar == horizontalScrollBar.get())
        moveContent(viewPositionToContentPosition({start, lastVisibleArea.getY()}));
    else if (bar == verticalScrollBar.get())
        moveContent(viewPositionToContentPosition({lastVisibleArea.getX(), start}));
}

void KDJViewport::resized()
{
    updateVisibleArea();
}

void KDJViewport::componentMovedOrResized(Component&, bool, bool)
{
    updateVisibleArea();
}

void KDJViewport::mouseWheelMove(const MouseEvent& event, const MouseWheelDetails& wheel)
{
    const bool hShown = horizontalScrollBar->isVisible();
    const bool vShown = verticalScrollBar->isVisible();
    const auto& mods = event.mods;
    // With Ctrl, Alt or Command held, or no bar showing, the base method passes the event to the
    // parent, so an outer view can use it.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || (!hShown && !vShown))
    {
        Component::mouseWheelMove(event, wheel);
        return;
    }

    const auto dx = wheelPixels(wheel.deltaX);
    const auto dy = wheelPixels(wheel.deltaY);
    auto position = lastVisibleArea.getPosition();
    if (dx != 0 && dy != 0 && hShown && vShown)
    {
        position -= Point<int>(dx, dy);
    }
    else if (hShown && dx != 0)
    {
        position.x -= dx;
    }
    else if (hShown && (mods.isShiftDown() || !vShown))
    {
        // Only vertical wheel movement is left here; it drives the horizontal direction when Shift
        // is held or no vertical bar shows.
        if (dy == 0)
        {
            Component::mouseWheelMove(event, wheel);
            return;
        }
        position.x -= dy;
    }
    else if (vShown)
    {
        if (dy == 0)
        {
            Component::mouseWheelMove(event, wheel);
            return;
        }
        position.y -= dy;
    }
    else
    {
        Component::mouseWheelMove(event, wheel);
        return;
    }
    moveContent(viewPositionToContentPosition(position));
}
} // namespace juce

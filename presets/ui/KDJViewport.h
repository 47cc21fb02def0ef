#pragma once

#include "KDJScrollBar.h"
#include "KDJSignals.h"
#include "KDJSkiaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// Shows one component through a window of its own size: the content sits in a clipping holder, moved so
// that the visible area shows; scroll bars appear where the content does not fit and move it, as does the
// mouse wheel. It paints nothing itself. Message thread.
class KDJViewport : public KDJSkiaComponent, public KDJSignals::Trackable, public ComponentListener
{
public:
    static constexpr int scrollBarThickness = 8;
    static constexpr double scrollBarSingleStep = 16.0;
    // Pixels per wheel unit: 14 steps of 16.
    static constexpr double wheelScale = 14.0 * 16.0;

    KDJViewport();
    ~KDJViewport() override;

    void setScrollBarsShown(bool showVertical, bool showHorizontal);
    // Shows the new content (which may be empty) from its top left corner.
    void setViewedComponent(const std::shared_ptr<Component>& newContent);
    // Decides which bars show, sizes the holder, brings the bars' ranges in step with the content's
    // position and keeps that position within what can be scrolled.
    virtual void updateVisibleArea();
    // Where the content goes for the view to start at viewPosition (content coordinates), clamped to what
    // can be scrolled.
    Point<int> viewPositionToContentPosition(Point<int> viewPosition) const;
    void scrollBarMoved(KDJScrollBar* bar, double newStart);

    void resized() override;
    void mouseWheelMove(const MouseEvent& event, const MouseWheelDetails& wheel) override;
    void componentMovedOrResized(Component& component, bool wasMoved, bool wasResized) override;

    const std::shared_ptr<Component>& getViewedComponent() const { return content; }
    Rectangle<int> getLastVisibleArea() const { return lastVisibleArea; }
    Component& getContentHolder() { return contentHolder; }

    std::unique_ptr<KDJScrollBar> verticalScrollBar;
    std::unique_ptr<KDJScrollBar> horizontalScrollBar;

private:
    // The content's bounds as placed in the holder, transform included; empty without content.
    Rectangle<int> contentBounds() const;
    void moveContent(Point<int> position);

    // Clips the content; takes no clicks itself.
    Component contentHolder;
    std::shared_ptr<Component> content;
    // The part of the content that shows, in its own coordinates.
    Rectangle<int> lastVisibleArea;
    bool showHorizontalScrollBar = true;
    bool showVerticalScrollBar = true;
};
} // namespace juce

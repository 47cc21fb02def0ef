#pragma once

#include "KDDrawingLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// A pop-up menu item that shows vector artwork (a drawn value label) instead of text: the item's tick,
// arrow and highlight are drawn as for any other item, the artwork 16 points in, where the text would start.
class KDJDrawableCustomComponent : public PopupMenu::CustomComponent
{
public:
    // The copy keeps no custom component of its own: the item it was made from usually holds this one, and
    // holding that back would keep both alive for ever.
    KDJDrawableCustomComponent(PopupMenu::Item itemToShow, KDDrawingLayer normalLayer,
                               KDDrawingLayer highlightedLayer);
    ~KDJDrawableCustomComponent() override;

    // Draws nothing under a look and feel of another kind: there is nothing of ours to draw the item with.
    void paint(Graphics& g) override;
    // As wide as the artwork reaches from the item's left edge, plus the 16 points it is moved in; as high
    // as it reaches down.
    void getIdealSize(int& width, int& height) override;

    PopupMenu::Item item;
    KDDrawingLayer normal;
    KDDrawingLayer highlighted;
};
} // namespace juce

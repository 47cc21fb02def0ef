#pragma once

#include "KDJLookAndFeel.h"
#include "drawSkiaInGraphics.h"

#include <gfx/Canvas.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <utility>

namespace juce
{
// A pop-up menu item that shows vector artwork (a drawn value label) instead of text: the item's tick,
// arrow and highlight are drawn as for any other item, the artwork 16 points in, where the text would start.
//
// Layer is the drawing layer type: it has `elements`, each with `bounds` (x, y, width, height) and a
// `path` whose bounds() stand in when the bounds are empty, and `draw(gfx::Canvas&)`.
template <class Layer>
class KDJDrawableCustomComponent : public PopupMenu::CustomComponent
{
public:
    // The copy keeps no custom component of its own: the item it was made from usually holds this one, and
    // holding that back would keep both alive for ever.
    KDJDrawableCustomComponent(PopupMenu::Item itemToShow, Layer normalLayer, Layer highlightedLayer)
        : item(std::move(itemToShow)), normal(std::move(normalLayer)), highlighted(std::move(highlightedLayer))
    {
        item.customComponent = nullptr;
    }

    ~KDJDrawableCustomComponent() override = default;

    void paint(Graphics& g) override
    {
        // Under a look and feel of another kind there is nothing of ours to draw the item with.
        auto* const ours = dynamic_cast<KDJLookAndFeel*>(&getLookAndFeel());
        if (ours == nullptr)
            return;
        const bool highlightedNow = isItemHighlighted();
        // The artwork stands in for the text: a text kept on the item (for reading aloud, for typing to
        // find it) is not drawn over it, nor does it earn an icon.
        PopupMenu::Item drawn(item);
        drawn.text.clear();
        drawSkiaInGraphics(
            g,
            [&](gfx::Canvas* canvas) {
                ours->drawPopupItem(canvas, {0, 0, getWidth(), getHeight()}, highlightedNow, drawn,
                                           PopupMenu::Options(), false);
                canvas->save();
                canvas->translate(16.0f, 0.0f);
                (highlightedNow ? highlighted : normal).draw(*canvas);
                canvas->restore();
            },
            {0.0f, 0.0f}, {float(getWidth()), float(getHeight())});
    }

    // As wide as the artwork reaches from the item's left edge, plus the 16 points it is moved in; as high
    // as it reaches down.
    void getIdealSize(int& width, int& height) override
    {
        gfx::Rect joined;
        bool any = false;
        for (const auto& element : normal.elements)
        {
            const auto& b = element.bounds;
            const gfx::Rect chosen =
                b.width > 0 && b.height > 0 ? gfx::Rect::ofXYWH(b.x, b.y, b.width, b.height) : element.path.bounds();
            if (chosen.isEmpty())
                continue;
            joined = any ? gfx::Rect {std::min(joined.left, chosen.left), std::min(joined.top, chosen.top),
                                      std::max(joined.right, chosen.right), std::max(joined.bottom, chosen.bottom)}
                         : chosen;
            any = true;
        }
        width = any ? static_cast<int>(std::ceil(joined.right)) + 16 : 16;
        height = any ? static_cast<int>(std::ceil(joined.bottom)) : 0;
    }

    PopupMenu::Item item;
    Layer normal;
    Layer highlighted;
};
} // namespace juce

/*
 * Draws a menu item in two passes: the look and feel paints an ordinary item from a copy without
 * text, then the artwork layer matching the highlight state goes on top. The size comes from the
 * normal layer alone, so highlighted artwork that reaches further does not widen the item.
 */
#include "KDJDrawableCustomComponent.h"

#include "KDJLookAndFeel.h"
#include "drawSkiaInGraphics.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
constexpr float artworkInset = 16.0f;
} // namespace

KDJDrawableCustomComponent::KDJDrawableCustomComponent(PopupMenu::Item itemToShow, KDDrawingLayer normalLayer,
                                                       KDDrawingLayer highlightedLayer)
    : item(std::move(itemToShow)), normal(std::move(normalLayer)), highlighted(std::move(highlightedLayer))
{
    item.customComponent = nullptr;
}

KDJDrawableCustomComponent::~KDJDrawableCustomComponent() = default;

void KDJDrawableCustomComponent::paint(Graphics& g)
{
    auto* const ours = dynamic_cast<KDJLookAndFeel*>(&getLookAndFeel());
    if (ours == nullptr)
        return;
    const bool highlightedNow = isItemHighlighted();
    // The artwork stands in for the text: a text kept on the item (for reading aloud, for typing to find it)
    // is not drawn over it, nor does it earn an icon.
    PopupMenu::Item drawn(item);
    drawn.text.clear();
    drawSkiaInGraphics(
        g,
        [&](gfx::Canvas* canvas) {
            ours->drawPopupItem(canvas, {0, 0, getWidth(), getHeight()}, highlightedNow, drawn, PopupMenu::Options(),
                                false);
            // Only the artwork is shifted; the item behind it has already been drawn across the
            // full width.
            canvas->save();
            canvas->translate(artworkInset, 0.0f);
            (highlightedNow ? highlighted : normal).draw(*canvas);
            canvas->restore();
        },
        {0.0f, 0.0f}, {float(getWidth()), float(getHeight())});
}

void KDJDrawableCustomComponent::getIdealSize(int& width, int& height)
{
    gfx::Rect joined;
    bool any = false;
    for (const auto& element : normal.elements)
    {
        // Stated bounds count only when both sides are positive; otherwise the path's own extent
        // is measured.
        const auto& b = element.bounds;
        const gfx::Rect chosen =
            b.width > 0 && b.height > 0 ? gfx::Rect::ofXYWH(b.x, b.y, b.width, b.height) : element.path.bounds();
        // An empty rectangle would still stretch the union towards its position, so it is left
        // out.
        if (chosen.isEmpty())
            continue;
        joined = any ? gfx::Rect {std::min(joined.left, chosen.left), std::min(joined.top, chosen.top),
                                  std::max(joined.right, chosen.right), std::max(joined.bottom, chosen.bottom)}
                     : chosen;
        any = true;
    }
    // Measured from the item's left edge, not from the artwork's: a union from 10 to 40.2 that
    // reaches down to 12.5 gives a width of 41 + 16 = 57 and a height of 13. Without any usable
    // element the size is 16 by 0.
    width = any ? static_cast<int>(std::ceil(joined.right)) + static_cast<int>(artworkInset)
                : static_cast<int>(artworkInset);
    height = any ? static_cast<int>(std::ceil(joined.bottom)) : 0;
}
} // namespace juce

/*
 * Builds a form row from a caption and one widget, and draws the caption beside it. The row places
 * the widget once, at construction, and its painter shapes both texts then, so a frame only draws
 * them. The template bodies live here and are instantiated at the end for two widgets; another
 * widget type needs its own line there and in the header.
 */
#include "KDJComponentWithLabel.h"

#include "KDJFontType.h"
#include "KDJTextButton.h"
#include "KDJTextEditor.h"
#include "KDJTextEditorWithLabel.h"

#include <gfx/Canvas.h>

#include <type_traits>
#include <utility>

namespace juce
{
namespace
{
constexpr std::uint32_t captionColour = 0xFFFFFFFFu;
constexpr std::uint32_t tagColour = 0x88FFFFFFu;
} // namespace

template <typename T>
int KDJComponentWithLabel<T>::childX()
{
    // The row is 296 wide, so a text field gets 192 and the button 190.
    return std::is_same_v<T, KDJTextEditor> ? 104 : 106;
}

template <typename T>
KDJComponentWithLabel<T>::KDJComponentWithLabel(std::shared_ptr<T> widget, const std::string& caption, bool optional)
    : child(std::move(widget)), painter(std::make_shared<Painter>(caption, optional))
{
    // A row without a widget is allowed: it keeps its size and caption, and tick answers false.
    if (child != nullptr)
    {
        addAndMakeVisible(*child);
        child->setBounds(childX(), childY, childWidth(), childHeight);
    }
    setSize(width, height);
    setPainter(painter);
}

template <typename T>
KDJComponentWithLabel<T>::~KDJComponentWithLabel()
{
    painter.reset();
    child.reset();
}

template <typename T>
bool KDJComponentWithLabel<T>::tick(bool force)
{
    // The copy keeps the widget alive until its tick returns, even if the row lets go of it
    // meanwhile.
    const auto held = child;
    return held != nullptr && held->tick(force);
}

template <typename T>
KDJComponentWithLabel<T>::Painter::Painter(const std::string& text, bool isOptional)
    : caption(text), optional(isOptional)
{
    shapedCaption.shape(caption, KDJTextStyle(KDJTextRegular, captionColour, 0, KDJTextStyle::defaultOutlineColour, 0, 14.0f));
    if (optional)
        shapedTag.shape(optionalTag, KDJTextStyle(KDJTextItalic, tagColour, 2, KDJTextStyle::defaultOutlineColour, 0, 10.0f));
}

template <typename T>
void KDJComponentWithLabel<T>::Painter::paint(gfx::Canvas* canvas)
{
    const auto box = gfx::Rect::ofXYWH(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                       static_cast<float>(height));
    if (optional)
        shapedTag.draw(*canvas, {}, box);
    shapedCaption.draw(*canvas, {}, box);
}

template class KDJComponentWithLabel<KDJTextEditor>;
template class KDJComponentWithLabel<KDJTextButton>;

// The base is constructed first, so child already holds the new field when editor is initialised
// from it.
KDJTextEditorWithLabel::KDJTextEditorWithLabel(const std::string& caption, bool optional)
    : KDJComponentWithLabel<KDJTextEditor>(std::make_shared<KDJTextEditor>(), caption, optional), editor(child)
{
}
} // namespace juce

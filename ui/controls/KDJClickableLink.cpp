/*
 * Checks an address before keeping it, opens it on a click and draws the underlined text. The
 * component hands a new text to its painter through an atomic pointer and a flag; the painter
 * shapes it on the render thread, at its next frame. A refused address is stored as an empty
 * target, which a click ignores, while the text still shows.
 */
#include "KDJClickableLink.h"

#include "KDJFontType.h"
#include "KDProductConstants.h"

#include <gfx/Canvas.h>

#include <string_view>

namespace juce
{
namespace
{
constexpr std::uint32_t linkColour = 0xFFFFFFFFu;
constexpr std::uint32_t underlineColour = 0x55FFFFFFu;

bool isUrlSafe(juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || String("-._~:/?#&=+%").containsChar(c);
}
} // namespace

KDJClickableLink::KDJClickableLink() : painter(std::make_shared<Painter>())
{
    openPage = [this](const String& url) { notice.open(url, *this); };
    setPainter(painter);
}

KDJClickableLink::~KDJClickableLink() = default;

bool KDJClickableLink::isOpenableAddress(const String& address)
{
    if (address == copyPasteHelpAddress)
        return true;
    const String page(productPageAddress);
    if (address.length() > maxAddressLength || !address.startsWith(page))
        return false;
    // The page itself or something below it: never a longer name that merely starts the same way.
    const auto next = address[page.length()];
    // For an address equal to the page, the character read here is the terminating zero.
    if (next != 0 && next != '/' && next != '?' && next != '#')
        return false;
    for (auto p = address.getCharPointer(); !p.isEmpty(); ++p)
        if (!isUrlSafe(*p))
            return false;
    return true;
}

void KDJClickableLink::setTextAndTarget(const std::string& text, const String& address)
{
    target = isOpenableAddress(address) ? address : String();
    painter->text.store(std::make_shared<const std::string>(text));
    // Set after the text is stored: a painter that sees the flag must find the new text.
    painter->textChanged = true;
    scaffold->markDirty();
}

void KDJClickableLink::mouseMove(const MouseEvent&)
{
    setMouseCursor(MouseCursor::PointingHandCursor);
}

void KDJClickableLink::mouseDown(const MouseEvent&)
{
    if (target.isNotEmpty() && openPage)
        openPage(target);
}

void KDJClickableLink::Painter::paint(gfx::Canvas* canvas)
{
    if (scaffold == nullptr)
        return;
    // Taken outside the try block, so the canvas state is restored after an exception too.
    const int count = canvas->save();
    try
    {
        // The flag is cleared before the text is loaded. A text stored in between sets it again
        // and is shaped once more, rather than missed.
        if (textChanged.exchange(false))
        {
            if (const auto current = text.load())
            {
                shaped.shape(*current, KDJTextStyle(KDJTextBold, linkColour, 1, KDJTextStyle::defaultOutlineColour, 0, 20.0f));
                ++shapeCount;
            }
        }
        const auto& b = shaped.getBounds();
        if (shaped.getLine() != nullptr && !b.isEmpty())
        {
            const auto w = static_cast<float>(scaffold->bounds.getWidth());
            const auto h = static_cast<float>(scaffold->bounds.getHeight());
            const int alignment = shaped.getStyle().alignment;
            // Subtracting b.left places the ink itself, not the text origin. Centred in a width of
            // 200, bounds with left 2 and width 100 give x = 100 - 2 - 50 = 48, so the ink runs
            // from 50 to 150.
            const float x = alignment == 0   ? -b.left
                            : alignment == 2 ? w - b.left - b.width()
                                             : w / 2.0f - b.left - b.width() / 2.0f;
            const float y = h / 2.0f - b.top - b.height() / 2.0f - 2.0f;
            gfx::Paint underline(underlineColour, true);
            underline.stroke(2.0f);
            const float lineY = b.bottom + y + 3.0f;
            canvas->drawLine(b.left + x, lineY, b.right + x, lineY, underline);
            shaped.draw(*canvas, x, y);
        }
    }
    catch (...)
    {
        // A frame the render thread cannot draw is left out; the next one tries again.
    }
    canvas->restoreToCount(count);
}
} // namespace juce

// Pop-up menu items and tooltips of the shared look and feel, drawn with our text and symbol glyphs.
#include "KDJLookAndFeel.h"

#include "drawSkiaInGraphics.h"
#include "drawSymbolText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace juce
{
// The code point's size picks the byte count; the lead byte takes the top bits and every later
// byte six more. 0x2714 falls in the three-byte range and becomes E2 9C 94.
std::string utf8Of(char32_t c)
{
    std::string s;
    if (c < 0x80)
        s += char(c);
    else if (c < 0x800)
    {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    else
    {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

namespace
{
constexpr char32_t tickGlyph = 0x2714;
constexpr char32_t subMenuArrowGlyph = 0xE238;

constexpr float itemTextSize = 14.0f;
constexpr float markGlyphSize = 16.0f;
constexpr float iconGlyphSize = 14.0f;

// The tick sits in a column of its own, clear of the text by a few points.
constexpr int tickColumnWidth = 20;
// With 4 instead of 20, a header's text starts 16 to the left of the items' text.
constexpr int headerTickColumnWidth = 4;
constexpr int tickGlyphWidth = 14;
// Room a menu item keeps besides its text: the tick column, the margins and the arrow.
constexpr int itemExtraWidth = 40;
constexpr int iconExtraWidth = 30;
constexpr int itemExtraHeight = 4;
// Drawing splits this into 4 above the text and 3 below; an item's 4 splits into 2 and 2. Change
// these together with the text offset in drawPopupItem.
constexpr int headerExtraHeight = 7;

constexpr std::uint32_t tooltipEdgeAlpha = 0x33;

// The framework names its menu windows so.
constexpr const char* menuWindowName = "menu";
// How far a sub-menu may reach back over its row and still count as beside it.
constexpr int subMenuOverlap = 8;

// The colour is part of the cache key, so one header in two colours takes two entries in
// menuTexts.
KDJTextStyle headerStyle(std::uint32_t colour)
{
    return KDJTextStyle(KDJTextBold, colour, 0, KDJTextStyle::defaultOutlineColour, 0, itemTextSize);
}

// Callers measure a text that fails this as zero and skip drawing it. The null test has to come
// first.
bool isLaidOut(const std::shared_ptr<const KDJParagraph>& paragraph)
{
    return paragraph != nullptr && paragraph->isLaidOut() && !paragraph->isEmpty();
}

// Scales only the top byte and keeps the RGB bits. An alpha of 255 at 0.5 gives 127.5, which
// rounds to the even 128. The clamp keeps the result within one byte, so it cannot spill when
// shifted back.
std::uint32_t scaledAlpha(std::uint32_t argb, float factor)
{
    const float alpha = std::nearbyint(static_cast<float>(argb >> 24) * factor);
    const auto byte = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 255.0f));
    return (argb & 0x00FFFFFFu) | byte << 24;
}

// Only a sub-menu with something to choose earns an arrow; an item without an id shows one regardless,
// since it exists only to open its sub-menu.
bool showsSubMenu(const PopupMenu::Item& item)
{
    if (item.subMenu == nullptr)
        return false;
    if (item.itemID == 0)
        return true;
    // The search is not recursive: a nested sub-menu counts as an entry itself, whatever it holds.
    PopupMenu::MenuItemIterator items(*item.subMenu, false);
    while (items.next())
        if (!items.getItem().isSeparator)
            return true;
    return false;
}

// Casting a double outside int's range is undefined, so both ends saturate. The comparisons are
// negated so that NaN, which fails every comparison, leaves at the first test as INT_MIN.
int clampToInt(double value)
{
    if (!(value > double(INT_MIN)))
        return INT_MIN;
    if (!(value < double(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(value);
}

void drawGlyph(gfx::Canvas* canvas, char32_t glyph, std::uint32_t colour, float left, float right,
               const Rectangle<int>& rows, float size)
{
    drawSymbolText(canvas, utf8Of(glyph), colour, {left, float(rows.getY())}, {right, float(rows.getBottom())},
                   size);
}
} // namespace

// Whole-text matches are tried first, then the ending, then the beginning, all case-sensitive.
// Sizing and drawing both ask here, so an item that gains an icon also gains the room for it.
std::string getMenuItemIcon(const std::string& text, bool isHeader)
{
    if (isHeader)
        return {};
    struct Exact
    {
        const char* text;
        char32_t glyph;
    };
    static constexpr Exact exact[] = {
        {"Language", 0xE11C},    {"MIDI Learn", 0xE120},   {"Diagnostics", 0xE11E},
        {"Preferences", 0xE104}, {"Reset Meters", 0xE11F},
    };
    for (const auto& row : exact)
        if (text == row.text)
            return utf8Of(row.glyph);
    if (text.ends_with("Manual"))
        return utf8Of(0xE11B);
    if (text.starts_with("Copy as URL"))
        return utf8Of(0xE11D);
    return {};
}

// Measures with the same cache, style and palette colour that drawPopupItem uses for an enabled,
// unhighlighted item without a colour of its own, so drawing can reuse the layout while the entry
// lasts.
void KDJLookAndFeel::getPopupItemSize(const String& text, bool isSeparator, int, int& idealWidth, int& idealHeight,
                                      const PopupMenu::Options& options, bool isHeader)
{
    // Leaving before the lookup keeps separators from taking a cache entry. The height of 8 leaves
    // room for the line drawn at y 5.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 8;
        return;
    }
    const auto utf8 = text.toStdString();
    const auto colour = paletteColour(PopupMenu::textColourId);
    const auto paragraph =
        isHeader ? menuTexts.get(utf8, headerStyle(colour)) : getCachedParagraph(menuTexts, utf8, colour);
    const bool laidOut = isLaidOut(paragraph);
    // Fractions are dropped and the extra room absorbs them: an item with an icon whose text
    // measures 60.7 by 18.4 becomes 60 + 40 + 30 = 130 wide and 18 + 4 = 22 high.
    const int width = laidOut ? static_cast<int>(paragraph->getLongestLine()) : 0;
    const int height = laidOut ? static_cast<int>(paragraph->getHeight()) : 0;

    idealHeight = height + (isHeader ? headerExtraHeight : itemExtraHeight);
    idealWidth = width + itemExtraWidth;
    if (!getMenuItemIcon(utf8, isHeader).empty())
        idealWidth += iconExtraWidth;
    else
        idealWidth += options.getMinimumWidth();
}

void KDJLookAndFeel::getIdealPopupMenuItemSizeWithOptions(const String& text, bool isSeparator,
                                                          int standardMenuItemHeight, int& idealWidth,
                                                          int& idealHeight, const PopupMenu::Options& options)
{
    getPopupItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight, options, false);
}

// Tick and text are placed from the left, arrow and icon from the right. For an item 100 wide, the
// margin is 5, left is 6 and available is 88; the text starts at 26, an arrow takes 78 to 94 and
// an icon beside it 62 to 78.
void KDJLookAndFeel::drawPopupItem(gfx::Canvas* canvas, Rectangle<int> area, bool isHighlighted,
                                   const PopupMenu::Item& item, const PopupMenu::Options&, bool isHeader)
{
    if (canvas == nullptr)
        return;
    const bool hasSubMenu = showsSubMenu(item);
    gfx::Paint paint(0u, true);
    // Kept as an optional because a missing colour has two fallbacks: a faint black for the
    // separator and 0 for text.
    const auto textColour = palette.find(PopupMenu::textColourId);

    if (item.isSeparator)
    {
        // The palette's own alpha is replaced by 0x26, about 15 %, so the line stays faint in any
        // theme.
        paint.setColor(textColour ? (*textColour & 0x00FFFFFFu) | 0x26000000u : 0x26000000u);
        paint.stroke(1.0f);
        canvas->drawLine(10.0f, 5.0f, float(area.getWidth() - 10), 5.0f, paint);
        return;
    }

    // An ARGB of exactly 0 means the item has no colour of its own.
    const std::uint32_t base = item.colour.getARGB() != 0 ? item.colour.getARGB() : textColour.value_or(0u);
    // The highlight stays one unit clear of the item's edges; the lower bound of 0 keeps a tiny
    // area from giving a negative size.
    const Rectangle<int> inner(area.getX() + 1, area.getY() + 1, std::max(area.getWidth() - 2, 0),
                               std::max(area.getHeight() - 2, 0));
    std::uint32_t colour;
    // A disabled item is never shown highlighted. A highlighted one takes the palette's colour
    // even if it has its own.
    if (isHighlighted && item.isEnabled)
    {
        paint.setColor(paletteColour(PopupMenu::highlightedBackgroundColourId));
        canvas->drawRect(gfx::Rect::ofXYWH(float(inner.getX()), float(inner.getY()), float(inner.getWidth()),
                                           float(inner.getHeight())),
                         paint);
        colour = paletteColour(PopupMenu::highlightedTextColourId);
    }
    else
    {
        colour = scaledAlpha(base, item.isEnabled ? 1.0f : 0.5f);
    }

    const int margin = std::min(area.getWidth() / 20, 5);
    const int available = std::max(inner.getWidth() - 2 * margin, 0);
    const int left = inner.getX() + margin;
    const int tickColumn = std::min(available, isHeader ? headerTickColumnWidth : tickColumnWidth);

    if (item.isTicked)
    {
        const int tickLeft = isHeader ? left - 2 : left - 1;
        drawGlyph(canvas, tickGlyph, colour, float(tickLeft), float(tickLeft + std::min(tickColumn, tickGlyphWidth)),
                  inner, markGlyphSize);
    }

    // Cannot go negative, since the tick column was capped at the available width. What the arrow
    // takes is subtracted before the icon is placed, so the two do not overlap.
    int rest = available - tickColumn;
    if (hasSubMenu)
    {
        const int arrowWidth = std::min(rest, 16);
        drawGlyph(canvas, subMenuArrowGlyph, colour, float(left + available - arrowWidth), float(left + available),
                  inner, markGlyphSize);
        rest -= arrowWidth;
    }

    const int textX = left + tickColumn;
    const auto utf8 = item.text.toStdString();
    if (const auto icon = getMenuItemIcon(utf8, isHeader); !icon.empty())
    {
        const int iconWidth = std::min(rest, hasSubMenu ? 16 : 30);
        drawSymbolText(canvas, icon, scaledAlpha(colour, 0.75f), {float(textX + rest - iconWidth), float(inner.getY())},
                       {float(textX + rest), float(inner.getBottom())}, iconGlyphSize);
    }

    // Normal, highlighted and disabled states usually differ in colour, so hovering over an item
    // can add a second layout of its text to the cache.
    const auto paragraph = isHeader ? menuTexts.get(utf8, headerStyle(colour))
                                    : getCachedParagraph(menuTexts, utf8, colour);
    if (isLaidOut(paragraph))
        paragraph->draw(*canvas, 0, 0,
                        gfx::Rect::ofXYWH(float(textX), float(area.getY() + (isHeader ? 4 : 2)), 0.0f, 0.0f));
}

void KDJLookAndFeel::drawPopupMenuItemWithOptions(Graphics& g, const Rectangle<int>& area, bool isHighlighted,
                                                  const PopupMenu::Item& item, const PopupMenu::Options& options)
{
    // The image covers the clip wherever it lies: a repaint of part of an item still lands on that part.
    const auto clip = g.getClipBounds();
    // The image's origin is the clip's corner, hence the shift back: with a clip starting at y 10,
    // something at y 12 lands on row 2. The lambda refers to locals, so it has to run before this
    // call returns.
    drawSkiaInGraphics(
        g,
        [&](gfx::Canvas* canvas) {
            canvas->translate(float(-clip.getX()), float(-clip.getY()));
            drawPopupItem(canvas, area, isHighlighted, item, options, false);
        },
        clip.getPosition().toFloat(), clip.getBottomRight().toFloat() - clip.getPosition().toFloat());
}

void KDJLookAndFeel::drawPopupMenuSectionHeaderWithOptions(Graphics& g, const Rectangle<int>& area,
                                                           const String& sectionName, const PopupMenu::Options& options)
{
    // A temporary item lets headers share drawPopupItem. That method goes by its isHeader
    // argument, not by the flag set here.
    PopupMenu::Item item(sectionName);
    item.isSectionHeader = true;
    const auto clip = g.getClipBounds();
    drawSkiaInGraphics(
        g,
        [&](gfx::Canvas* canvas) {
            canvas->translate(float(-clip.getX()), float(-clip.getY()));
            drawPopupItem(canvas, area, false, item, options, true);
        },
        clip.getPosition().toFloat(), clip.getBottomRight().toFloat() - clip.getPosition().toFloat());
}

Rectangle<int> KDJLookAndFeel::subMenuBesideRow(Rectangle<int> window, Rectangle<int> row, Rectangle<int> display,
                                                int border)
{
    // Only a window beside the row, its bottom lined up with the row's as the framework lines it up, is the
    // row's sub-menu: one opened by the keys from another row stays where it is.
    const bool beside = window.getX() >= row.getRight() - subMenuOverlap || window.getRight() <= row.getX() + subMenuOverlap;
    // One unit of slack absorbs the rounding of bounds converted between scales.
    const bool linedUp = std::abs(window.getBottom() - (row.getBottom() + border)) <= 1;
    // With a border of 2, a row from 700 to 724 and a window 100 high ending at 726, the top moves
    // from 626 to 698, provided the display reaches at least 804.
    const int top = row.getY() - border;
    if (!beside || !linedUp || top < display.getY() || top + window.getHeight() + 6 > display.getBottom())
        return window;
    return window.withY(top);
}

void KDJLookAndFeel::preparePopupMenuWindow(Component& newWindow)
{
    LookAndFeel_V4::preparePopupMenuWindow(newWindow);
    // Only a window of its own on the desktop is moved; a menu placed inside a parent component
    // keeps its position.
    if (newWindow.getParentComponent() != nullptr || !newWindow.isOnDesktop())
        return;
    auto& desktop = Desktop::getInstance();
    const auto pointer = desktop.getMainMouseSource().getScreenPosition();
    // The row under the pointer, in the menu window that opens this one (the new window is not shown yet).
    Component* row = desktop.findComponentAt(pointer.roundToInt());
    // Climbs from the innermost component under the pointer to the direct child of a menu window,
    // which is the row. Outside a menu it ends at a component without a parent, and the next test
    // leaves.
    while (row != nullptr && row->getParentComponent() != nullptr && row->getParentComponent()->getName() != menuWindowName)
        row = row->getParentComponent();
    if (row == nullptr || row->getParentComponent() == nullptr || row == &newWindow || row->getParentComponent() == &newWindow)
        return;
    const auto* display = desktop.getDisplays().getDisplayForPoint(pointer.roundToInt());
    if (display == nullptr)
        return;
    // Menu windows measure in their own scale; screen bounds and displays are in the desktop's.
    const float scale = newWindow.getDesktopScaleFactor() / desktop.getGlobalScaleFactor();
    // Written negated so that NaN is refused along with zero and negative scales, before anything
    // is divided by it.
    if (!(scale > 0.0f))
        return;
    const auto placed = subMenuBesideRow(newWindow.getBounds(), (row->getScreenBounds().toFloat() / scale).toNearestInt(),
                                         (display->userArea.toFloat() / scale).toNearestInt(),
                                         getPopupMenuBorderSizeWithOptions(PopupMenu::Options()));
    if (placed != newWindow.getBounds())
        newWindow.setBounds(placed);
}

Rectangle<int> KDJLookAndFeel::getTooltipBounds(const String& tipText, Point<int> position, Rectangle<int> parentArea)
{
    // Colour does not change the size but is part of the key, so measuring with 0 and drawing in
    // the text colour make two entries, which is what the capacity of 2 holds for one tip.
    const auto paragraph = getCachedParagraph(tooltipTexts, tipText.toStdString(), 0u);
    const bool laidOut = isLaidOut(paragraph);
    // Rounded up so the box never cuts the text: 57.2 by 16.4 gives 58 + 16 = 74 by 17 + 8 = 25.
    const int w = static_cast<int>(std::ceil(laidOut ? paragraph->getLongestLine() : 0.0f)) + 2 * tooltipPaddingX;
    const int h = static_cast<int>(std::ceil(laidOut ? paragraph->getHeight() : 0.0f)) + 2 * tooltipPaddingY;

    // A scale that was never set (or nonsense) would divide by zero: treat it as 100 %.
    const int percent = scalePercent.load();
    const double s = (percent > 0 ? percent : 100) * 0.01;
    // The parent area is divided by the scale, while the position is used as it comes. At 150 %,
    // an area from 0 to 1920 becomes 0 to 1280. Rounding goes outwards on both sides.
    const int lowX = clampToInt(std::floor(parentArea.getX() / s));
    const int lowY = clampToInt(std::floor(parentArea.getY() / s));
    const int highX = clampToInt(std::ceil((double(parentArea.getX()) + parentArea.getWidth()) / s));
    const int highY = clampToInt(std::ceil((double(parentArea.getY()) + parentArea.getHeight()) / s));

    // std::clamp is undefined when low exceeds high; here low simply wins.
    const auto clampAxis = [](int value, int low, int high) { return low > value ? low : std::min(value, high); };
    const std::int64_t px = clampAxis(position.x, lowX, highX);
    const std::int64_t py = clampAxis(position.y, lowY, highY);

    // The sums are 64-bit because a saturated bound near INT_MAX would overflow an int.
    std::int64_t x = px + 8;
    std::int64_t y = py + 18;
    // A box that would cross the far edge flips to the pointer's other side: at 1250 with width 74
    // and a limit of 1280, 1332 is too far, so x becomes 1168.
    if (x + w > highX)
        x = px - w - 8;
    if (y + h > highY)
        y = py - h - 8;
    return {clampToInt(double(x)), clampToInt(double(y)), w, h};
}

void KDJLookAndFeel::drawTooltip(Graphics& g, const String& text, int width, int height)
{
    drawSkiaInGraphics(
        g,
        [&](gfx::Canvas* canvas) {
            gfx::Paint background(paletteColour(TooltipWindow::backgroundColourId), true);
            canvas->drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, float(width), float(height)), background);
            const auto textColour = paletteColour(TooltipWindow::textColourId);
            // A hairline in the text's hue keeps the box apart from a background of nearly its own colour
            // where the window system draws no shadow around it.
            gfx::Paint edge((textColour & 0x00FFFFFFu) | tooltipEdgeAlpha << 24, true);
            edge.stroke(1.0f);
            // The half-unit inset puts the one-unit stroke wholly inside the box; centred on the
            // edge itself, half of it would be cut off.
            canvas->drawRect(gfx::Rect::ofXYWH(0.5f, 0.5f, float(width) - 1.0f, float(height) - 1.0f), edge);
            const auto paragraph = getCachedParagraph(tooltipTexts, text.toStdString(), textColour);
            if (isLaidOut(paragraph))
                paragraph->draw(*canvas, 0, 0, gfx::Rect::ofXYWH(float(tooltipPaddingX), float(tooltipPaddingY), 0.0f, 0.0f));
        },
        {0.0f, 0.0f}, {float(width), float(height)});
}
} // namespace juce

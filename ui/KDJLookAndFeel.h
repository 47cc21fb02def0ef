#pragma once

#include "KDJColorPalette.h"
#include "KDJParagraph.h"
#include "KDJTextStyle.h"
#include "KDParameterDefinition.h"

#include <gfx/Canvas.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
// The framework's own colour ids, beside the framework's (JUCE's) ids in the same table.
enum KDJColourId : std::int32_t
{
    KDJColour1 = 0x3000001,
    KDJColour2 = 0x3000002, // the modal backdrop
    KDJColour3 = 0x3000003,
    KDJColour4 = 0x3000004,
    KDJColour5 = 0x3000005, // text of the framework's widgets
    KDJColour6 = 0x3000006,
    KDJColour7 = 0x3000007,
    KDJColour8 = 0x3000008,
    KDJColour9 = 0x3000009,
    KDJColour11 = 0x300000B
};

// The look and feel every window of the plug-in shares. Its palette is where a component's colour lookup
// ends when the component has no colour of its own, and the same colours sit in the framework's colour set
// for its own widgets (menus, tooltips, text editors, scroll bars). Menu items and tooltips are drawn with
// our text and glyphs; their laid-out texts are cached, since laying out is what they cost.
class KDJLookAndFeel : public LookAndFeel_V4
{
public:
    // Laid-out texts by text and style, first in, first out: a hit does not make an entry younger, so a
    // menu of more items than the capacity cannot keep its first items alive by reading them. Entries are
    // shared: evicting one never frees a paragraph a caller still holds. Message thread only.
    class ParagraphCache
    {
    public:
        struct Key
        {
            std::string text;
            KDJTextStyle style;
            // By text bytes, then font type, size, colour and alignment; the other style fields play no part.
            bool operator<(const Key& other) const;
        };

        explicit ParagraphCache(int capacity);

        // The paragraph of the text in the style, laid out at the cache's width (texts wider wrap).
        std::shared_ptr<const KDJParagraph> get(const std::string& text, const KDJTextStyle& style);

        bool contains(const std::string& text, const KDJTextStyle& style) const;
        int getCapacity() const { return capacity; }
        std::size_t size() const { return entries.size(); }
        // How many gets had to lay a text out.
        std::uint64_t getMisses() const { return misses; }

        static constexpr float layoutWidth = 300.0f;

    private:
        int capacity;
        std::deque<Key> order;
        std::map<Key, std::shared_ptr<const KDJParagraph>> entries;
        std::uint64_t misses = 0;
    };

    KDJLookAndFeel();
    // A look and feel with these fallback colours instead of the theme's (tests, previews); setTheme
    // recolours only the ids among them that the themes know.
    explicit KDJLookAndFeel(const std::vector<KDJColorPalette::Entry>& entries);
    ~KDJLookAndFeel() override;

    // 1 is dark, anything else light. Recolours the palette in place and the framework's colour set; the
    // caller tells the windows that their look and feel changed. Message thread.
    void setTheme(int newTheme);

    // The framework's widgets (the notice of a page that could not be opened) in the product's type, at the
    // sizes of the preset forms: a bold title, regular text, and buttons of the forms' size with their label.
    Font getTextButtonFont(TextButton&, int buttonHeight) override;
    Font getAlertWindowTitleFont() override;
    Font getAlertWindowMessageFont() override;
    Font getAlertWindowFont() override;
    int getAlertWindowButtonHeight() override;
    Array<int> getWidthsForTextButtons(AlertWindow&, const Array<TextButton*>&) override;
    // A one-line field whose text runs on past an edge fades out at that edge, so a cut address shows that
    // it continues.
    void drawTextEditorOutline(Graphics&, int width, int height, TextEditor&) override;

    // A font of the framework's in the face of one of our text types, at a size in our text styles' units
    // (the em); the framework's default face where the type's file is missing.
    static Font textFont(unsigned fontType, float size);
    // The forms' button: its size, and its label's size at that height.
    static constexpr int formButtonWidth = 80;
    static constexpr int formButtonHeight = 24;
    static constexpr float formButtonTextSize = 14.0f;
    static constexpr float formHeadingSize = 17.0f;
    static constexpr float fadeLength = 18.0f;

    void drawPopupMenuItemWithOptions(Graphics&, const Rectangle<int>& area, bool isHighlighted,
                                      const PopupMenu::Item&, const PopupMenu::Options&) override;
    // The standard height plays no part: an item is as high as its text.
    void getIdealPopupMenuItemSizeWithOptions(const String& text, bool isSeparator, int standardMenuItemHeight,
                                              int& idealWidth, int& idealHeight,
                                              const PopupMenu::Options&) override;
    // A section title (PopupMenu::addSectionHeader): drawn as our bold header item.
    void drawPopupMenuSectionHeaderWithOptions(Graphics&, const Rectangle<int>& area, const String& sectionName,
                                               const PopupMenu::Options&) override;
    Rectangle<int> getTooltipBounds(const String& tipText, Point<int> position, Rectangle<int> parentArea) override;
    void drawTooltip(Graphics&, const String& text, int width, int height) override;
    // A sub-menu opened from a row under the pointer is moved level with that row (the framework lines its
    // bottom up with the row's in the lower half of a display, so a short sub-menu there opens at its parent's
    // top, rows away from the row that opened it).
    void preparePopupMenuWindow(Component& newWindow) override;
    // Where a sub-menu goes: when the framework lined its bottom up with the row's, its top at the row's, less
    // the menu border, if it fits there on the display (6 clear of its bottom, as the framework keeps); else
    // where it was put. All in the menu windows' units.
    static Rectangle<int> subMenuBesideRow(Rectangle<int> window, Rectangle<int> row, Rectangle<int> display,
                                           int border);
    // The room a tooltip keeps between its text and its box, across and above and below.
    static constexpr int tooltipPaddingX = 8;
    static constexpr int tooltipPaddingY = 4;

    // The colour of a parameter's control in the current theme. Throws std::out_of_range ("array::at") for
    // an index of 34 or more.
    Colour getControlColour(unsigned parameterIndex) const;

    // Menu items and section headers: a header is set bold and gets no icon.
    void getPopupItemSize(const String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                          int& idealHeight, const PopupMenu::Options&, bool isHeader);
    // area is in the item's own coordinates.
    void drawPopupItem(gfx::Canvas* canvas, Rectangle<int> area, bool isHighlighted, const PopupMenu::Item&,
                       const PopupMenu::Options&, bool isHeader);

    // The text in the regular text style (type 0, size 14, left) of that colour.
    static std::shared_ptr<const KDJParagraph> getCachedParagraph(ParagraphCache& cache, const std::string& text,
                                                                  std::uint32_t colour);

    // The palette's colour, 0 (transparent black) for an id it lacks. Any thread.
    std::uint32_t paletteColour(std::int32_t id) const;

    std::atomic<int> theme {0};
    // The editor window's scale in percent.
    std::atomic<int> scalePercent {0};
    ParagraphCache tooltipTexts {2};
    ParagraphCache menuTexts {20};
    KDJColorPalette palette;

private:
    void copyPaletteToColourSet();
};

// The colour table's rows in order: themed false the nine fixed rows, true the fourteen theme rows in the
// dark column for theme 1 and the light column for any other theme.
std::vector<KDJColorPalette::Entry> makeThemeColours(int theme, bool themed);

// An opaque colour from channels nominally 0 to 1: out-of-range channels clamp, the rest round half to even.
Colour controlColourFromChannels(const KDColour& channels);

// The symbol glyph (UTF-8) shown beside a menu item with this text; empty for other texts and headers.
std::string getMenuItemIcon(const std::string& text, bool isHeader);

// The UTF-8 bytes of one code point.
std::string utf8Of(char32_t codePoint);
} // namespace juce

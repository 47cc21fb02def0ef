/*
 * Supplies JUCE widgets with themed colours, fonts and button sizes, and caches laid-out text.
 * Colours start as lists from makeThemeColours, go into the palette and are copied from there into
 * JUCE's own colour set; setTheme repeats both steps for the ids that depend on the theme. Control
 * colours bypass the palette and are read from the parameter definitions according to the stored
 * theme. The button and alert-window fonts all come from textFont. ParagraphCache stands apart: it
 * takes a text and a style and returns a finished layout.
 */
#include "KDJLookAndFeel.h"

#include "KDJTypefaces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace juce
{
namespace
{
using Entry = KDJColorPalette::Entry;

std::uint32_t hsb(float hue, float saturation, float brightness, std::uint8_t alpha)
{
    return Colour(hue, saturation, brightness, alpha).getARGB();
}

std::uint32_t grey(float level)
{
    return hsb(0.0f, 0.0f, level, 0xFF);
}

constexpr float textHighlightHue = 0.5472222f;
constexpr float colour7Hue = 0.5390625f;
constexpr float menuHighlightHue = 0.5972222f;

std::uint8_t channelByte(float channel)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0 instead of
    // reaching the cast.
    if (!(channel > 0.0f))
        return 0;
    if (channel >= 1.0f)
        return 255;
    // The process keeps the default rounding mode: to nearest, ties to even (127.5 gives 128).
    return static_cast<std::uint8_t>(std::nearbyint(channel * 255.0f));
}
} // namespace

// With themed false, theme is ignored and the list holds the colours shared by all themes. With
// themed true, 1 selects the dark values and any other number the light ones. Both branches list
// the same ids for every theme, which setTheme relies on when it recolours a palette that is
// already built.
std::vector<Entry> makeThemeColours(int theme, bool themed)
{
    if (!themed)
        return {
            {KDJColour1, 0xFF2D8FADu},
            {KDJColour2, 0xFF6F4580u},
            {KDJColour3, 0xF2FFFFFFu},
            {KDJColour4, 0xBFFFFFFFu},
            {ToggleButton::tickColourId, 0xFFFFFFFFu},
            {TextEditor::outlineColourId, 0xFF57A5BDu},
            {TextEditor::focusedOutlineColourId, 0xFFFFFFFFu},
            {TextEditor::textColourId, 0xFFFFFFFFu},
            {TextEditor::highlightColourId, hsb(textHighlightHue, 0.67f, 0.78f, 102)},
        };

    const bool dark = theme == 1;
    const std::uint32_t text = dark ? 0xD9FFFFFFu : 0xD9000000u;
    return {
        {KDJColour5, text},
        {KDJColour6, grey(dark ? 0.05f : 0.95f)},
        {KDJColour11, dark ? 0xFF1A1A1Au : 0xFFF7F7F7u},
        {KDJColour7, hsb(colour7Hue, dark ? 0.7398844f : 0.4f, 1.0f, 140)},
        {KDJColour8, grey(dark ? 0.225f : 0.95f)},
        {KDJColour9, grey(dark ? 0.165f : 0.95f)},
        {PopupMenu::textColourId, text},
        {PopupMenu::highlightedTextColourId, text},
        {PopupMenu::highlightedBackgroundColourId,
         dark ? hsb(menuHighlightHue, 0.75f, 1.0f, 166) : hsb(menuHighlightHue, 0.8f, 1.0f, 76)},
        {PopupMenu::backgroundColourId, grey(dark ? 0.165f : 0.95f)},
        {TooltipWindow::backgroundColourId, grey(dark ? 0.22f : 0.95f)},
        {TooltipWindow::textColourId, text},
        {ScrollBar::trackColourId, dark ? 0x26FFFFFFu : 0x26000000u},
        {ScrollBar::thumbColourId, grey(dark ? 0.65f : 0.45f)},
    };
}

Colour controlColourFromChannels(const KDColour& channels)
{
    // Alpha is forced to opaque. Red 1.0, green 0.5 and blue 0.0 become the bytes 255, 128 and 0,
    // so the result is 0xFFFF8000.
    return Colour(0xFF000000u | std::uint32_t(channelByte(channels.red)) << 16
                  | std::uint32_t(channelByte(channels.green)) << 8 | std::uint32_t(channelByte(channels.blue)));
}

namespace
{
// Joins the shared and the themed list, so the palette is built with every id that setTheme stores
// later.
std::vector<Entry> lightTable()
{
    auto entries = makeThemeColours(0, false);
    const auto themed = makeThemeColours(2, true);
    entries.insert(entries.end(), themed.begin(), themed.end());
    return entries;
}
} // namespace

KDJLookAndFeel::KDJLookAndFeel() : KDJLookAndFeel(lightTable())
{
}

KDJLookAndFeel::KDJLookAndFeel(const std::vector<Entry>& entries) : palette(entries)
{
    // Theme 2 takes the light branch, matching the entries from lightTable.
    theme.store(2);
    scalePercent.store(100);
    copyPaletteToColourSet();
}

KDJLookAndFeel::~KDJLookAndFeel() = default;

// JUCE widgets look up their colours in the look-and-feel's colour set and not in the palette, so
// this has to run after each palette change or they would keep the old colours.
void KDJLookAndFeel::copyPaletteToColourSet()
{
    for (const auto& [id, argb] : palette.getEntries())
        setColour(id, Colour(argb));
}

void KDJLookAndFeel::setTheme(int newTheme)
{
    theme.store(newTheme);
    // The palette's ids are fixed when it is built (the render thread reads it without a lock): a theme
    // only recolours the ids it already holds.
    for (const auto& [id, argb] : makeThemeColours(newTheme, true))
        palette.store(id, argb);
    copyPaletteToColourSet();
}

std::uint32_t KDJLookAndFeel::paletteColour(std::int32_t id) const
{
    // An id the palette lacks gives 0, which is fully transparent black.
    return palette.find(id).value_or(0u);
}

// The map of faces is shared by all instances and changed without a lock, so calls have to stay on
// one thread.
Font KDJLookAndFeel::textFont(unsigned fontType, float size)
{
    // One face of the framework's per type, read from the file our own text of that type is drawn from.
    static std::map<unsigned, Typeface::Ptr> faces;
    const auto type = normalisedFontType(fontType);
    auto found = faces.find(type);
    if (found == faces.end())
    {
        Typeface::Ptr face;
        const auto file = textFaceFile(type);
        MemoryBlock bytes;
        if (!file.empty() && File(file.string()).loadFileAsData(bytes) && bytes.getSize() > 0)
            face = Typeface::createSystemTypefaceFor(bytes.getData(), bytes.getSize());
        // A null face is stored too: a file that is missing or cannot be loaded is tried once per
        // type, and later calls go straight to the default font.
        found = faces.emplace(type, face).first;
    }
    const Font font = found->second != nullptr ? Font(found->second) : Font();
    return font.withPointHeight(size);
}

Font KDJLookAndFeel::getTextButtonFont(TextButton&, int buttonHeight)
{
    // The text scales with the button: at half of formButtonHeight it is half of
    // formButtonTextSize.
    return textFont(KDJTextRegular, formButtonTextSize * static_cast<float>(buttonHeight) / static_cast<float>(formButtonHeight));
}

Font KDJLookAndFeel::getAlertWindowTitleFont()
{
    return textFont(KDJTextBold, formHeadingSize);
}

Font KDJLookAndFeel::getAlertWindowMessageFont()
{
    return textFont(KDJTextRegular, formButtonTextSize);
}

Font KDJLookAndFeel::getAlertWindowFont()
{
    return getAlertWindowMessageFont();
}

int KDJLookAndFeel::getAlertWindowButtonHeight()
{
    return formButtonHeight;
}

Array<int> KDJLookAndFeel::getWidthsForTextButtons(AlertWindow&, const Array<TextButton*>& buttons)
{
    Array<int> widths;
    for (auto* button : buttons)
    {
        // A label longer than the forms' ever are still fits.
        const auto label = getTextButtonFont(*button, formButtonHeight).getStringWidthFloat(button->getButtonText());
        // The label is rounded up and one button height is added as padding, so a label 80.2 wide
        // needs 81 plus formButtonHeight. formButtonWidth is the minimum.
        widths.add(std::max(formButtonWidth, static_cast<int>(std::ceil(label)) + formButtonHeight));
    }
    return widths;
}

// JUCE calls this after the text has been drawn, so the fades can cover the ends of a single line
// that runs past the visible area.
void KDJLookAndFeel::drawTextEditorOutline(Graphics& g, int width, int height, TextEditor& editor)
{
    LookAndFeel_V4::drawTextEditorOutline(g, width, height, editor);
    if (editor.isMultiLine() || editor.getTotalNumChars() == 0)
        return;
    const auto shown = editor.getLocalBounds().toFloat().reduced(static_cast<float>(editor.getBorder().getLeft()),
                                                                  static_cast<float>(editor.getBorder().getTop()));
    const auto text = editor.getTextBounds({0, editor.getTotalNumChars()}).getBounds().toFloat();
    const auto background = editor.findColour(TextEditor::backgroundColourId);
    // At most a third of the visible width, so that the fades at both ends cannot meet in a narrow
    // editor: 30 wide allows 10 each.
    const float fade = std::min(fadeLength, shown.getWidth() / 3.0f);
    // The background goes from transparent at from to its full colour at to, and the order of the
    // two sets the direction. With 4 to 104 visible and a fade of 10, the right end runs from 94
    // to 104 and the left end from 14 back to 4; std::min finds the left edge of the rectangle in
    // both cases.
    const auto fadeAt = [&](float from, float to) {
        const auto area = Rectangle<float>(std::min(from, to), shown.getY(), fade, shown.getHeight());
        g.setGradientFill(ColourGradient(background.withAlpha(0.0f), from, 0.0f, background, to, 0.0f, false));
        g.fillRect(area);
    };
    // Half a pixel of tolerance keeps rounding in the text bounds from fading a line that fits.
    if (text.getRight() > shown.getRight() + 0.5f)
        fadeAt(shown.getRight() - fade, shown.getRight());
    if (text.getX() < shown.getX() - 0.5f)
        fadeAt(shown.getX() + fade, shown.getX());
}

Colour KDJLookAndFeel::getControlColour(unsigned parameterIndex) const
{
    const auto& definition = parameterDefinitions.at(parameterIndex);
    return controlColourFromChannels(theme.load() == 1 ? definition.darkColour : definition.colour);
}

bool KDJLookAndFeel::ParagraphCache::Key::operator<(const Key& other) const
{
    // The style decides only between equal texts.
    if (const int byText = text.compare(other.text); byText != 0)
        return byText < 0;
    return std::make_tuple(style.fontType, style.size, style.colour, style.alignment)
           < std::make_tuple(other.style.fontType, other.style.size, other.style.colour, other.style.alignment);
}

KDJLookAndFeel::ParagraphCache::ParagraphCache(int maximum) : capacity(maximum)
{
}

bool KDJLookAndFeel::ParagraphCache::contains(const std::string& text, const KDJTextStyle& style) const
{
    return entries.find(Key {text, style}) != entries.end();
}

std::shared_ptr<const KDJParagraph> KDJLookAndFeel::ParagraphCache::get(const std::string& text,
                                                                        const KDJTextStyle& style)
{
    Key key {text, style};
    if (const auto found = entries.find(key); found != entries.end())
        return found->second;

    // The oldest insertion goes first, and a hit does not move an entry back in the queue. With
    // capacity 2 holding A and B, asking for C drops A even if A was just read. A caller that
    // still holds the dropped paragraph keeps it alive through its shared pointer.
    while (!order.empty() && static_cast<int>(order.size()) >= capacity)
    {
        entries.erase(order.front());
        order.pop_front();
    }
    ++misses;
    auto paragraph = std::make_shared<KDJParagraph>();
    paragraph->reset(false);
    paragraph->addText(text, style);
    paragraph->layout(layoutWidth);
    // A cache of capacity 0 or less keeps nothing, but still answers.
    if (capacity > 0)
    {
        // The map copies the key before the queue takes it by move; the other way round the map
        // would store a moved-from key. Both must hold the same keys, since eviction finds map
        // entries through the queue.
        entries.emplace(key, paragraph);
        order.push_back(std::move(key));
    }
    return paragraph;
}

std::shared_ptr<const KDJParagraph> KDJLookAndFeel::getCachedParagraph(ParagraphCache& cache,
                                                                       const std::string& text,
                                                                       std::uint32_t colour)
{
    // Everything but the text and colour is fixed here, so a new colour makes a new entry, and
    // entries in the old colour stay until they are evicted.
    return cache.get(text, KDJTextStyle(0, colour, 0, KDJTextStyle::defaultOutlineColour, 0, 14.0f));
}
} // namespace juce

/*
 * Builds a toolbar's buttons from the shared button table, taking the rows that carry its own id.
 * One method both creates a button and styles it, so a change of look and feel simply runs it
 * again over the same rows. Colours are copied into the buttons at that moment rather than looked
 * up while drawing. Positions come from the same table, and ticks are passed on to each button.
 */
#include "KDJToolbar.h"
#include "KDJControlSupport.h"

#include "KDJFontType.h"
#include "KDJLookAndFeel.h"
#include "KDProductTables.h"

#include <utility>

namespace juce
{
namespace
{
using KDJControlSupport::white;
// With an alpha of 0 a fill or outline in this colour leaves no mark.
constexpr std::uint32_t transparentWhite = 0x00FFFFFFu;
constexpr std::uint32_t bannerInk = 0xF2FFFFFFu;
constexpr std::uint32_t bannerInkDimmed = 0x3FFFFFFFu;

KDJTextStyle symbolStyle(std::uint32_t colour, float size)
{
    return KDJTextStyle(KDJSymbols, colour, 1, KDJTextStyle::defaultOutlineColour, 0, size);
}

// Replaces the alpha rather than scaling it: 0xF2FFFFFF with an alpha of 0x26 becomes 0x26FFFFFF.
std::uint32_t withAlpha(std::uint32_t argb, std::uint8_t alpha)
{
    return (argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha) << 24);
}

// Sets the whole batch on the button's scaffold and then asks for a single repaint.
void setColours(KDJTextButton& button, std::initializer_list<std::pair<std::int32_t, std::uint32_t>> colours)
{
    for (const auto& [id, argb] : colours)
        button.getScaffold()->setColour(id, argb);
    button.markForRepaint();
}

// The banner's icons: preferences, diagnostics, manual, language, settings URL, zoom in and out, MIDI learn.
char32_t bannerGlyph(int id)
{
    switch (id)
    {
        case 12: return 0xE104;
        case 13: return 0xE11E;
        case 14: return 0xE11B;
        case 15: return 0xE11C;
        case 16: return 0xE11D;
        case 17: return 0xE23B;
        case 18: return 0xE23A;
        // Id 19, MIDI learn, has no case of its own and takes this glyph, as would any unlisted
        // id.
        default: return 0xE120;
    }
}
} // namespace

KDJToolbar::KDJToolbar(int id) : toolbarId(id)
{
    for (const auto& [buttonId, row] : toolbarButtons)
        if (row.toolbar == toolbarId)
            addButton(buttonId);
}

KDJToolbar::~KDJToolbar() = default;

// Null for an id that has no button here.
KDJTextButton* KDJToolbar::getButton(int id) const
{
    const auto found = buttons.find(id);
    return found != buttons.end() ? found->second.get() : nullptr;
}

// The palette's own alpha is lost here; labels that must keep it use the colour directly.
std::uint32_t KDJToolbar::textColour(std::uint8_t alpha) const
{
    return withAlpha(scaffold->findColour(textColourId), alpha);
}

// Can be run again for the same id: the existing button is found and restyled, so pointers handed
// out by getButton stay valid.
void KDJToolbar::addButton(int id)
{
    auto* button = getButton(id);
    if (button == nullptr)
        button = buttons.emplace(id, std::make_unique<KDJTextButton>(id, 2)).first->second.get();
    auto& b = *button;
    // Clicking a toolbar button must not take the keyboard focus from whatever has it.
    b.setWantsKeyboardFocus(false);
    // "The text colour" is the palette's as it is (alpha included); some labels take it at an alpha of their own.
    const std::uint32_t text = scaffold->findColour(textColourId);

    switch (id)
    {
        case 4:
        case 5:
        {
            // Undo and redo: dim while there is nothing to undo (redo), and then let clicks through.
            const auto glyph = utf8Of(id == 4 ? 0xE110 : 0xE111);
            b.setStateText(0, glyph, symbolStyle(textColour(0x59), 14.0f));
            b.setStateText(1, glyph, symbolStyle(textColour(0xFF), 14.0f));
            setColours(b, {{KDJTextButton::fillOff, transparentWhite}, {KDJTextButton::fillOn, transparentWhite}});
            // State 0 is the dim one set above, so the look and the letting through of clicks
            // change together.
            b.setFirstStateClickThrough();
            b.setOutlined(false);
            b.setShape(KDJTextButton::rectangle);
            b.setCycling(false);
            break;
        }
        case 6:
        case 8:
            b.setText(utf8Of(id == 6 ? 0xE80A : 0xE80B), symbolStyle(text, 18.0f));
            b.setShape(KDJTextButton::rectangle);
            b.setCycling(false);
            setColours(b, {{KDJTextButton::hoverFill, textColour(0x26)}});
            break;
        case 7:
            // The preset name: the main toolbar puts a paragraph in place of this empty label.
            b.setText({}, KDJTextStyle(KDJTextRegular, text, 1, KDJTextStyle::defaultOutlineColour, 0, 14.0f));
            // The fill is the only feedback: the same faint tint marks hovering and state 1, and
            // all outlines are invisible.
            setColours(b, {{KDJTextButton::fillOff, transparentWhite},
                           {KDJTextButton::fillOn, textColour(0x26)},
                           {KDJTextButton::hoverFill, textColour(0x26)},
                           {KDJTextButton::outlineOff, transparentWhite},
                           {KDJTextButton::outlineOn, transparentWhite},
                           {KDJTextButton::hoverOutline, transparentWhite}});
            b.setShape(KDJTextButton::rectangle);
            // State 1 while the preset browser shows.
            b.setCycling(true);
            break;
        case 9:
        case 11:
        {
            const std::string letter = id == 9 ? "A" : "B";
            // The letter is dim in state 0 and takes the palette's full text colour in state 1.
            b.setStateText(0, letter, symbolStyle(textColour(0x59), 15.0f));
            b.setStateText(1, letter, symbolStyle(text, 15.0f));
            // The outline stays switched on, but in state 0 its alpha is 0, so it shows only in
            // state 1.
            setColours(b, {{KDJTextButton::fillOff, transparentWhite},
                           {KDJTextButton::fillOn, transparentWhite},
                           {KDJTextButton::outlineOff, textColour(0x00)},
                           {KDJTextButton::outlineOn, textColour(0x80)},
                           {KDJTextButton::hoverFill, textColour(0x26)}});
            b.setShape(KDJTextButton::roundedRectangle);
            b.setOutlined(true);
            b.setCycling(false);
            break;
        }
        // Only the shape and cycling are set here; this button gets no text or colours.
        case 10:
            b.setShape(KDJTextButton::roundedRectangle);
            b.setCycling(false);
            break;
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            b.setShape(KDJTextButton::roundedRectangle);
            b.setCycling(false);
            if (id == 17 || id == 18)
            {
                // Zoom: dim, and letting clicks through, where the window cannot grow (shrink) further.
                const auto glyph = utf8Of(bannerGlyph(id));
                // As with undo and redo, state 1 is the usable look and state 0 the dimmed one,
                // but in the banner's fixed ink instead of the palette's colour.
                b.setStateText(1, glyph, symbolStyle(bannerInk, 14.0f));
                b.setStateText(0, glyph, symbolStyle(bannerInkDimmed, 14.0f));
                setColours(b, {{KDJTextButton::fillOff, transparentWhite}, {KDJTextButton::fillOn, transparentWhite}});
                b.setFirstStateClickThrough();
            }
            else
            {
                b.setText(utf8Of(bannerGlyph(id)), symbolStyle(bannerInk, 14.0f));
            }
            // State 1 while their menu is open.
            if (id == 12 || id == 13 || id == 15 || id == 19)
                b.setCycling(true);
            if (id == 19)
            {
                // MIDI learn flashes until it is stopped.
                auto& flash = b.getPainter()->layer(KDJTextButton::flashLayer);
                flash.setTime(1000.0f);
                flash.repeatLimit = 1;
                flash.repeatStep = 0;
            }
            break;
        // An id without a case still gets a button, with an empty tooltip and no styling beyond
        // the focus setting.
        default:
            break;
    }

    b.setTooltipText(getButtonName(id));
    // On a restyle the button is already a child and is not added a second time.
    if (b.getParentComponent() != this)
        addAndMakeVisible(b);
}

// Needed because the colours were copied when the buttons were styled; without this pass they
// would keep the old palette.
void KDJToolbar::lookAndFeelChanged()
{
    for (const auto& [id, row] : toolbarButtons)
        if (row.toolbar == toolbarId)
            addButton(id);
}

void KDJToolbar::resized()
{
    for (const auto& [id, button] : buttons)
    {
        // A button an owner added outside the table keeps the place it was given.
        if (!toolbarButtons.contains(id))
            continue;
        // The table's places are in the coordinates the toolbar itself is placed in, hence the
        // subtraction. Fractions are cut off before it: an x of 52.7 in a toolbar at 40 gives 52 -
        // 40 = 12. The check above must come first, since at() throws for an id the table lacks.
        const auto& b = toolbarButtons.at(id).bounds;
        button->setBounds(static_cast<int>(b.x) - getX(), static_cast<int>(b.y) - getY(), static_cast<int>(b.width),
                          static_cast<int>(b.height));
    }
}

bool KDJToolbar::tick(bool force)
{
    bool result = false;
    // The button's tick stands before the "or", so each button is ticked even after an earlier one
    // has returned true.
    for (const auto& [id, button] : buttons)
        result = button->tick(force) || result;
    return result;
}

// Also the tooltip text. A/B and zoom buttons share a name in pairs, so a name does not identify a
// button; unknown ids give an empty string.
std::string KDJToolbar::getButtonName(int id)
{
    switch (id)
    {
        case 4: return "Undo";
        case 5: return "Redo";
        case 6: return "Prev Preset";
        case 7: return "Presets";
        case 8: return "Next Preset";
        case 9:
        case 11: return "Toggle A/B";
        case 12: return "Preferences";
        case 13: return "Diagnostics";
        case 14: return "Manual";
        case 15: return "Language";
        case 16: return "Settings URL";
        case 17:
        case 18: return "Zoom";
        case 19: return "MIDI Learn";
        default: return {};
    }
}
} // namespace juce

/*
 * Builds a panel of buttons from the rows of the toolbar table that belong to it and keeps them in
 * a map by id. The panel owns the buttons, places them from the same table and passes ticks on to
 * them. Clicks are not handled here: an owner fetches a button by its id and listens to its
 * signals.
 */
#include "KDJTaskButtons.h"
#include "KDJControlSupport.h"

#include "KDJFontType.h"
#include "KDJLookAndFeel.h"
#include "KDProductTables.h"

namespace juce
{
namespace
{
using KDJControlSupport::white;
constexpr std::uint32_t prereleaseFill = 0x1A000000u;
} // namespace

KDJTaskButtons::KDJTaskButtons()
{
    setInterceptsMouseClicks(false, true);
    for (const auto& [id, row] : toolbarButtons)
    {
        // An id already in the map is skipped before a second button is built for it.
        if (row.toolbar != kToolbarTaskButtons || buttons.count(id) != 0)
            continue;
        auto button = std::make_unique<KDJTextButton>(id, id == advancedPaneButton ? 2u : 1u);
        const auto size = static_cast<float>(row.textSize);
        if (id == advancedPaneButton)
        {
            // Cycles: 0 the pane closed, 1 open.
            button->setText(utf8Of(0xE118), KDJTextStyle(KDJSymbols, white, 1, KDJTextStyle::defaultOutlineColour, 0, size));
        }
        else
        {
            const char* mark = id == pluginOptionsButton ? "D" : id == currentSettingsButton ? "A" : "G";
            button->setText(mark, KDJTextStyle(KDJPluginSymbols, white, 1, KDJTextStyle::defaultOutlineColour, 0, size));
            button->setCycling(false);
            button->setPointingHandCursor(true);
            button->setShape(KDJTextButton::roundedRectangle);
            if (id == prereleaseButton)
            {
                // This button has a single state and so is never on, which leaves fillOff as the
                // fill that shows.
                button->getScaffold()->setColour(KDJTextButton::fillOff, prereleaseFill);
                button->markForRepaint();
            }
        }
        button->setWantsKeyboardFocus(false);
        button->setTooltipText(getButtonLabel(static_cast<KDTaskButtonId>(id)));
        button->setDropShadow(false);
        addAndMakeVisible(*button);
        buttons.emplace(id, std::move(button));
    }
}

KDJTaskButtons::~KDJTaskButtons() = default;

KDJTextButton* KDJTaskButtons::getButton(int id) const
{
    const auto found = buttons.find(id);
    return found != buttons.end() ? found->second.get() : nullptr;
}

String KDJTaskButtons::getButtonLabel(KDTaskButtonId id)
{
    switch (id)
    {
        case advancedPaneButton: return "Advanced Controls";
        case pluginOptionsButton: return "Show Plugin Options";
        case currentSettingsButton: return "Get Current Settings";
        case prereleaseButton: return "Prerelease Version";
        default: return {};
    }
}

void KDJTaskButtons::resized()
{
    for (const auto& [id, button] : buttons)
    {
        // The table's x is in the window's coordinates: 700 in a panel at 680 becomes 20. The
        // lookup cannot fail, as the ids came from this table.
        const auto& b = toolbarButtons.at(id).bounds;
        button->setBounds(static_cast<int>(b.x) - getX(), static_cast<int>(b.y), static_cast<int>(b.width),
                          static_cast<int>(b.height));
    }
}

bool KDJTaskButtons::tick(bool force)
{
    bool result = false;
    // tick stands before the "or", so a button is ticked even when an earlier one has already
    // asked for a frame.
    for (const auto& [id, button] : buttons)
        result = button->tick(force) || result;
    return result;
}

void KDJTaskButtons::enablementChanged()
{
    KDJComponent::enablementChanged();
    // The panel itself never takes a click: what misses its buttons goes to the window below.
    setInterceptsMouseClicks(false, isEnabled());
}
} // namespace juce

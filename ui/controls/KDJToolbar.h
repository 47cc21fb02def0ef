#pragma once

#include "KDJComponent.h"
#include "KDJSignals.h"
#include "KDJTextButton.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace juce
{
// A panel of text buttons made, styled and placed from the product's toolbar table: every row of the panel's
// toolbar id is one button. The panel keeps the buttons' looks, states and tooltips up to date; it does not
// act on their clicks (the editor connects them). Panel buttons never take the keyboard focus.
class KDJToolbar : public KDJComponent, public KDJSignals::Trackable
{
public:
    using ButtonMap = std::map<int, std::unique_ptr<KDJTextButton>>;

    // The text colour of the framework's widgets, looked up through the panel.
    static constexpr std::int32_t textColourId = 0x3000005;

    explicit KDJToolbar(int toolbarId);
    ~KDJToolbar() override;

    // Makes the button on the first call and (re)styles it on every call, by id.
    void addButton(int id);

    // A theme switch restyles every button; states are kept.
    void lookAndFeelChanged() override;
    // Each button at its table place, relative to the panel.
    void resized() override;
    // The OR of every button's answer, each ticked.
    bool tick(bool force) override;
    // The tooltip of a button; empty for an id no panel has.
    virtual std::string getButtonName(int id);

    int getToolbarId() const { return toolbarId; }
    const ButtonMap& getButtons() const { return buttons; }
    // Null for an id the panel does not hold.
    KDJTextButton* getButton(int id) const;

protected:
    // The panel's text colour at an alpha byte.
    std::uint32_t textColour(std::uint8_t alpha) const;

    const int toolbarId;
    ButtonMap buttons;
};
} // namespace juce

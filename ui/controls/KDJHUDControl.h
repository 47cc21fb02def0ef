#pragma once

#include "KDDrawingJSON.h"
#include "KDJComponent.h"
#include "KDJSignals.h"
#include "KDJTextButton.h"
#include "KDProductTables.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace juce
{
// A row of cycling buttons over the artwork, one per item of the heads-up table, each showing its parameter's
// current value as a label from the drawing resource. A click reports the chosen value (the owner sets the
// parameter, inside a gesture); the owner reports every change of a listed parameter back. An item that
// remembers its value toggles between its special value and whatever the parameter held before.
class KDJHUDControl : public KDJComponent, public KDJSignals::Trackable
{
public:
    class Painter;

    // Throws std::out_of_range ("array::at") for an item whose parameter the product does not have: the
    // tooltips name it, and a click must not find that out inside the framework's callback.
    explicit KDJHUDControl(const KDHudTable& table);
    ~KDJHUDControl() override;

    // The labels of every state in the language (0 to 12); only what the resource has for it, no English in
    // place of a missing label.
    void setLanguage(int language);
    // A new normalised value of a parameter; parameters no item lists are ignored.
    void parameterChanged(unsigned parameterIndex, float normalised);
    // From every button's click.
    void buttonClicked(unsigned state, int id);
    // Ticks the buttons; the row itself never changes.
    bool tick(bool force) override;

    const std::vector<std::unique_ptr<KDJTextButton>>& getButtons() const { return buttons; }
    const std::vector<float>& getRememberedValues() const { return rememberedValues; }

    // (parameter index, normalised value) after a click.
    KDJSignals::Signal<void(unsigned, float)> valueChosen;

private:
    void updateTooltip(unsigned state, std::size_t item);

    std::shared_ptr<Painter> painter;
    KDRect rowBounds;
    std::vector<KDHudItem> items;
    std::vector<std::unique_ptr<KDJTextButton>> buttons;
    std::vector<float> rememberedValues;
    std::shared_ptr<KDDrawingJSON> drawing;
};

// A soft sunken plate under the row.
class KDJHUDControl::Painter : public KDJSkiaComponent::PainterBase
{
public:
    void paint(gfx::Canvas* canvas) override;
};
} // namespace juce

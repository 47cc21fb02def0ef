#pragma once

#include "KDJComponent.h"
#include "KDJSignals.h"
#include "KDJTextButton.h"

#include <map>
#include <memory>

namespace juce
{
// The task buttons' ids, shared with the editor's handler of their clicks.
enum KDTaskButtonId : int
{
    advancedPaneButton = 0,
    pluginOptionsButton = 2,
    currentSettingsButton = 3,
    prereleaseButton = 20
};

// The column of task buttons at the right edge of the basic window: the advanced pane, the plug-in options
// menu and the current settings link, from the toolbar table's rows of toolbar 0. Their labels are white in
// both themes. The panel takes no clicks itself; its buttons do, and never take the keyboard focus.
class KDJTaskButtons : public KDJComponent, public KDJSignals::Trackable
{
public:
    using ButtonMap = std::map<int, std::unique_ptr<KDJTextButton>>;

    KDJTaskButtons();
    ~KDJTaskButtons() override;

    // The tooltip of a task button; empty for other ids.
    static String getButtonLabel(KDTaskButtonId id);

    // Each button at its table place; the panel's top is the window's, so only its x is taken off.
    void resized() override;
    bool tick(bool force) override;
    void enablementChanged() override;

    const ButtonMap& getButtons() const { return buttons; }
    KDJTextButton* getButton(int id) const;

private:
    ButtonMap buttons;
};
} // namespace juce

#pragma once

#include "KDJHelpers.h"
#include "KDJToolbar.h"
#include "QRVChecked.h"

#include <memory>

namespace juce
{
// The toolbar under the preset area: undo, redo, previous and next preset, the preset name and A/B compare.
// The name shows in italics while the settings differ from the preset; the mark appears 300 ms after the
// first change, so that a quick edit and its undo do not flicker, and goes at once.
class KDJMainToolbar : public KDJToolbar, public std::enable_shared_from_this<KDJMainToolbar>
{
public:
    static constexpr int mainToolbarId = 1;
    static constexpr int modifiedDelayMs = 300;
    static constexpr int nameButton = 7;

    // initialABState: the processor's A/B slot, non-zero while B is active.
    explicit KDJMainToolbar(int initialABState);
    ~KDJMainToolbar() override;

    // Draws the stored name on the name button, in italics while modified; nothing when it shows already
    // (unless forced), and nothing until a name and a modified flag are stored.
    void updatePresetName(bool force);
    // Slots of the preset store's signals.
    void presetNameChanged(const String& name, bool force);
    void modifiedChanged(bool modified);
    // Slot of the undo history's signal: undo and redo lit (and clickable) while there is a step.
    void undoStateChanged(bool canUndo, bool canRedo);
    void setABState(bool bActive);

    // A theme switch also redraws the name and the A/B side in the new colour.
    void lookAndFeelChanged() override;

    const QRVChecked<String>& getPresetName() const { return presetName; }
    const QRVChecked<bool>& getModified() const { return modified; }
    // What the name button shows: whether a name was drawn, and in italics.
    bool hasShownName() const { return hasShown; }
    bool showsModifiedName() const { return hasShown && shownModified; }
    // The refresh that shows the modified mark; tests fire it by hand.
    KDJHelpers::AsyncFunction& getDeferredRefresh() { return deferredRefresh; }

private:
    QRVChecked<String> presetName;
    QRVChecked<bool> modified;
    String shownName;
    bool shownModified = false;
    bool hasShown = false;
    // Declared last: destroyed first, so it never fires into a toolbar being torn down.
    KDJHelpers::AsyncFunction deferredRefresh;
};
} // namespace juce

#include "KDJMainToolbar.h"

#include "KDJFontType.h"
#include "KDJLookAndFeel.h"
#include "KDProductTables.h"

namespace juce
{
namespace
{
constexpr int undoButton = 4;
constexpr int redoButton = 5;
constexpr int aButton = 9;
constexpr int copyButton = 10;
constexpr int bButton = 11;
// The name keeps this much room beside it on the name button.
constexpr float nameMargin = 20.0f;
} // namespace

KDJMainToolbar::KDJMainToolbar(int initialABState)
    : KDJToolbar(mainToolbarId), deferredRefresh([this] { updatePresetName(false); })
{
    setABState(initialABState != 0);
}

KDJMainToolbar::~KDJMainToolbar()
{
    deferredRefresh.stopTimer();
}

void KDJMainToolbar::updatePresetName(bool force)
{
    // Called from the framework's callbacks (a theme switch, a timer): before the editor has seeded the
    // name and the flag there is nothing to draw, and nothing may be thrown.
    if (!presetName.isValid() || !modified.isValid())
        return;
    auto* button = getButton(nameButton);
    if (button == nullptr)
        return;
    const String name = presetName.value;
    const bool isModified = modified.value;
    if (hasShown && name == shownName && isModified == shownModified && !force)
        return;
    shownName = name;
    shownModified = isModified;
    hasShown = true;

    // Before the first layout the button has no width yet: its place in the table tells what it will have.
    float width = static_cast<float>(button->getWidth());
    if (width <= 0.0f && toolbarButtons.contains(nameButton))
        width = static_cast<float>(static_cast<int>(toolbarButtons.at(nameButton).bounds.width));

    auto content = std::make_shared<KDJTextButton::ButtonData>();
    auto& paragraph = content->paragraph.emplace();
    paragraph.reset(true);
    if (name.isNotEmpty())
        paragraph.addText(name.toStdString(), KDJTextStyle(isModified ? KDJTextItalic : KDJTextRegular,
                                                           scaffold->findColour(textColourId), 1,
                                                           KDJTextStyle::defaultOutlineColour, 0, 14.0f));
    paragraph.layout(width - nameMargin);

    std::shared_ptr<const KDJTextButton::ButtonData> shared = std::move(content);
    const unsigned current = button->getState();
    for (unsigned state = 0; state < button->getStateCount(); ++state)
        if (state != current)
            button->setStateData(state, shared, false);
    button->setStateData(current, shared, force);
}

void KDJMainToolbar::presetNameChanged(const String& name, bool force)
{
    if (presetName.isValid() && presetName.value == name)
        return;
    presetName = name;
    updatePresetName(force);
}

void KDJMainToolbar::modifiedChanged(bool isModified)
{
    if (modified.isValid() && modified.value == isModified)
        return;
    modified = isModified;
    if (!presetName.isValid())
        return;
    if (isModified && hasShown)
    {
        // A pending refresh is not pushed back by further notices.
        if (!deferredRefresh.isTimerRunning())
            deferredRefresh.startTimer(modifiedDelayMs);
        return;
    }
    updatePresetName(false);
}

void KDJMainToolbar::undoStateChanged(bool canUndo, bool canRedo)
{
    if (auto* undo = getButton(undoButton))
        undo->setState(canUndo ? 1 : 0);
    if (auto* redo = getButton(redoButton))
        redo->setState(canRedo ? 1 : 0);
}

void KDJMainToolbar::setABState(bool bActive)
{
    if (auto* copy = getButton(copyButton))
    {
        copy->setText(utf8Of(bActive ? 0xE208 : 0xE207),
                      KDJTextStyle(KDJSymbols, scaffold->findColour(textColourId), 1, KDJTextStyle::defaultOutlineColour, 0, 17.0f));
        copy->setTooltipText(bActive ? "Copy B to A" : "Copy A to B");
    }
    if (auto* a = getButton(aButton))
        a->setState(bActive ? 0 : 1);
    if (auto* b = getButton(bButton))
        b->setState(bActive ? 1 : 0);
}

void KDJMainToolbar::lookAndFeelChanged()
{
    KDJToolbar::lookAndFeelChanged();
    if (auto* a = getButton(aButton))
        setABState(a->getState() != 1);
    hasShown = false;
    updatePresetName(false);
}
} // namespace juce

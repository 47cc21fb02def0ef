/*
 * Button ids, task buttons and control actions are turned here into calls on the processor, the
 * preset controller, the preferences and the menus. The modal part works as a small state machine:
 * showModal switches what is visible, then pushes the state it leaves on modalStack if asked to,
 * and closeModal pops that entry and feeds it back through showModal. A form drives the same
 * machine through its signals, which lead to closeModals, onModalRequest and rememberModalRequest.
 * Actions from a control are passed on as toolbar commands, so both routes share one
 * implementation.
 */
#include "KDJAudioProcessorEditor.h"

#include "Clipboard.h"
#include "KDProductConstants.h"
#include "SettingsURL.h"
#include "findScaleSteps.h"
#include "makePresetModal.h"
#include "openWebPage.h"

#include <cmath>

// The commands of the toolbars, the task buttons and the controls, and what covers the controls: nothing,
// the preset browser or a preset form. The modals left behind are remembered, so that closing one returns to
// the one before.

using namespace juce;

namespace
{
// The ids of the menu buttons are also the keys that buttonCorner looks up in toolbarButtons, so
// the numbers here and in that table must agree.
constexpr unsigned undoButton = 4;
constexpr unsigned redoButton = 5;
constexpr unsigned previousPresetButton = 6;
constexpr unsigned presetNameButton = 7;
constexpr unsigned nextPresetButton = 8;
constexpr unsigned abToggleButton = 9;
constexpr unsigned abCopyButton = 10;
constexpr unsigned abSideButton = 11;
constexpr unsigned preferencesButton = 12;
constexpr unsigned diagnosticsButton = 13;
constexpr unsigned manualButton = 14;
constexpr unsigned languageButton = 15;
constexpr unsigned settingsURLButton = 16;
constexpr unsigned zoomInButton = 17;
constexpr unsigned zoomOutButton = 18;
constexpr unsigned midiButton = 19;

// The float just below 0.8: 80 % of the basic width would otherwise round up past the step.
constexpr float smallestScale = 0.79999995f;

// A menu at a toolbar button opens at the button's top-left corner.
Point<int> buttonCorner(unsigned id)
{
    const auto& bounds = toolbarButtons.at(static_cast<std::int32_t>(id)).bounds;
    return {static_cast<int>(bounds.x), static_cast<int>(bounds.y)};
}
} // namespace

void KDJAudioProcessorEditor::showModal(KDJModalState state, bool remember, KDJModalViewer::ModalSettings settings)
{
    // The settings count as well as the state: a form asked for with other settings replaces the
    // form that shows, while an identical request neither rebuilds anything nor grows the stack.
    if (state == currentModal && settings == currentModalSettings)
        return;

    const auto coverControls = [this](bool mainOnly, bool covered) {
        for (const auto& control : controls)
            if (!mainOnly || control->getDefinition().pane == kPaneMain)
                control->setCovered(covered);
    };

    switch (state)
    {
        case noModal:
            presetView->setVisible(false);
            modalViewer->setVisible(false);
            modalViewer->shown.exchange(false);
            modalViewer->reset();
            coverControls(false, false);
            // A modal can close without a click on this button, for instance through a form's
            // closeRequested. The state is put back because handleToolbarCommand takes 1 as a
            // request to open the browser and anything else as a request to close.
            if (auto* name = mainToolbar->getButton(static_cast<int>(presetNameButton)))
                name->setState(0);
            break;
        case presetBrowserModal:
            modalViewer->setVisible(false);
            modalViewer->shown.exchange(false);
            modalViewer->reset();
            // A form shown before has covered the controls of both panes. They are all released
            // first, then the main pane's are covered again, which leaves the advanced pane usable
            // beside the browser.
            coverControls(false, false);
            presetView->setVisible(true);
            coverControls(true, true);
            break;
        case presetFormModal:
        {
            // The form gets the parameter values as they are at this moment, both as a settings
            // URL and as an array. Values must have room for the whole snapshot, as the copy does
            // not check.
            const auto values = snapshotParameterValues(audioProcessor);
            KDJPresetController::Values formValues {};
            std::copy(values.begin(), values.end(), formValues.begin());
            auto form = makePresetModal(presetController, makeSettingsURL(values), settings,
                                        advancedPaneOpen ? advancedWidth : basicWidth, formValues);
            // A request no form can be built from (a preset deleted meanwhile) leaves the modal as it is.
            if (form == nullptr)
                return;
            presetView->setVisible(false);
            // The signal's argument is the number of modals to close, so a form can also dismiss
            // the one it was opened from.
            form->closeRequested.connect(&KDJAudioProcessorEditor::closeModals, this, KDJSignals::ArgPlaceholder<1> {});
            // The state is fixed to the form and the signal supplies just the settings; the form
            // now showing is remembered, so closing the new one returns to it.
            form->openModalRequested.connect(&KDJAudioProcessorEditor::onModalRequest, this,
                                             static_cast<int>(presetFormModal), KDJSignals::ArgPlaceholder<1> {});
            form->requestChanged.connect(&KDJAudioProcessorEditor::rememberModalRequest, this);
            presentModal(form, settings);
            break;
        }
        default:
            return;
    }

    // This must come before the two assignments below, while the members still describe the modal
    // being left. Opening the browser and then a form from it leaves (noModal, browser) on the
    // stack.
    if (remember)
        modalStack.emplace_back(currentModal, currentModalSettings);
    currentModal = state;
    currentModalSettings = std::move(settings);
}

void KDJAudioProcessorEditor::closeModal()
{
    if (!modalStack.empty())
    {
        // The entry is copied out before the pop destroys it. It is shown with remember off;
        // otherwise the modal just closed would be pushed and the next close would bring it back.
        auto [state, settings] = modalStack.back();
        modalStack.pop_back();
        showModal(state, false, std::move(settings));
        return;
    }
    showModal(noModal, false, {});
}

void KDJAudioProcessorEditor::closeModals(int count)
{
    // With a form over the browser, a count of 1 returns to the browser and 2 uncovers the
    // controls.
    for (int i = 0; i < count; ++i)
        closeModal();
}

void KDJAudioProcessorEditor::onModalRequest(int state, KDJModalViewer::ModalSettings settings)
{
    // The state arrives as a plain int, so values outside the enum are dropped before the cast.
    if (state < noModal || state > presetFormModal)
        return;
    showModal(static_cast<KDJModalState>(state), true, std::move(settings));
}

void KDJAudioProcessorEditor::rememberModalRequest(KDJModalViewer::ModalSettings settings)
{
    // Neither the viewer nor the stack is touched. The new settings reach the stack when showModal
    // next leaves this form with remember on.
    currentModalSettings = std::move(settings);
}

void KDJAudioProcessorEditor::presentModal(std::shared_ptr<Component> content, KDJModalViewer::ModalSettings settings)
{
    // The viewer hides what it showed (retired until the next turn of the message loop, so a form that asked
    // for this from its own button outlives its signal), sizes itself for the pane and takes the focus.
    modalViewer->showContent(std::move(content), settings, advancedPaneOpen);
    for (const auto& control : controls)
        control->setCovered(true);
}

void KDJAudioProcessorEditor::reloadRecordedPreset()
{
    // The current preset's values from the list, whatever other presets share its uuid; false (and nothing
    // applied) when the recorded preset was deleted.
    presetController->applyRecordedPreset();
}

void KDJAudioProcessorEditor::handleToolbarCommand(unsigned id, int state)
{
    const auto stepPreset = [this](int direction) {
        // The empty list must be ruled out first: count is unsigned, and count - 1 would wrap to a
        // huge index.
        const auto count = presetController->presets.size();
        if (!presetController->loaded || count == 0)
            return;
        const auto current = presetController->current();
        // Stepping wraps at both ends. With 5 presets, forward from index 4 gives 0 and back from
        // 0 gives 4; with no current preset, forward starts at 0 and back at 4.
        std::size_t next = 0;
        if (!current.isValid())
            next = direction > 0 ? 0 : count - 1;
        else if (direction > 0)
            next = current.get() + 1 >= count ? 0 : current.get() + 1;
        else
            next = current.get() == 0 ? count - 1 : current.get() - 1;
        presetController->applyPreset(static_cast<unsigned>(next), 1, true);
    };
    const auto switchAB = [this](bool copy) {
        // The returned side is what the toolbar shows, so the buttons follow the parameter manager
        // rather than keeping a state of their own.
        const int side = audioProcessor.parameterManager.switchAB(presetController->getLastPresetRecorded(), copy);
        mainToolbar->setABState(side != 0);
    };
    const auto zoom = [this](bool larger) {
        const auto [minWidth, maxWidth] = widthLimits();
        // The pane's width matters because one percentage gives different window widths: 100 % is
        // 866 units with the advanced pane open and 512 without.
        const auto steps = findScaleSteps(prefs.uiScale.value, minWidth, maxWidth,
                                          advancedPaneOpen ? advancedWidth : basicWidth);
        setUIScalePercent(std::round(larger ? steps.larger : steps.smaller));
    };

    switch (id)
    {
        case undoButton: audioProcessor.undoManager.undo(); break;
        case redoButton: audioProcessor.undoManager.redo(); break;
        case previousPresetButton: stepPreset(-1); break;
        case presetNameButton:
            if (state == 1)
                showModal(presetBrowserModal, true, {});
            else
                closeModal();
            break;
        case nextPresetButton: stepPreset(1); break;
        case abToggleButton:
        case abSideButton: switchAB(false); break;
        case abCopyButton: switchAB(true); break;
        case preferencesButton: showPopupMenu(buttonCorner(id), buildPreferencesMenu()); break;
        case diagnosticsButton: showPopupMenu(buttonCorner(id), buildDiagnosticsMenu()); break;
        case manualButton: openPage(manualAddress); break;
        case languageButton: showPopupMenu(buttonCorner(id), buildLanguageMenu()); break;
        case settingsURLButton: openPage(settingsURLForProcessor(audioProcessor)); break;
        case zoomInButton: zoom(true); break;
        case zoomOutButton: zoom(false); break;
        case midiButton: showPopupMenu(buttonCorner(id), buildMidiMenu()); break;
        default: break;
    }
}

void KDJAudioProcessorEditor::openPage(const String& url)
{
    if (orv::openWebPage(url))
        return;
    if (alertPresenter)
        alertPresenter(pageNotOpenedTitle, String(pageNotOpenedMessage) + "\n\n" + url);
    else
        pageNotice.show(url, rootLayer);
}

void KDJAudioProcessorEditor::handleToolbarAltClick(unsigned id)
{
    if (id == zoomInButton || id == zoomOutButton)
        setUIScalePercent(100.0f);
    else if (id == presetNameButton)
        reloadRecordedPreset();
}

void KDJAudioProcessorEditor::handleToolbarCommandClick(unsigned id)
{
    const auto applyScale = [this](float scale, int percent) {
        // When the host chose another size, the preference and the look and feel keep their old
        // percentage.
        if (!applyWindowSize(advancedPaneOpen, scale))
            return;
        prefs.uiScale.set(percent);
        lookAndFeel->lookAndFeel.scalePercent.store(percent);
    };
    // The percentage is passed separately because cutting 100 times this scale to an integer would
    // give 79.
    if (id == zoomOutButton)
        applyScale(smallestScale, 80);
    else if (id == zoomInButton)
        applyScale(2.0f, 200);
    else if (id == settingsURLButton)
        orv::copyTextToClipboard(settingsURLForProcessor(audioProcessor));
}

void KDJAudioProcessorEditor::handleTaskButton(KDTaskButtonId id, int state)
{
    switch (id)
    {
        case advancedPaneButton: setAdvancedPaneOpen(state != 0, false); break;
        case pluginOptionsButton:
        {
            // The menu opens at the button's bottom-left corner, below it, unlike the toolbar
            // menus, which start at the top-left.
            const auto& bounds = toolbarButtons.at(pluginOptionsButton).bounds;
            showContextMenu({static_cast<int>(bounds.x), static_cast<int>(bounds.y + bounds.height)}, nullptr);
            break;
        }
        case currentSettingsButton: openPage(settingsURLForProcessor(audioProcessor)); break;
        case prereleaseButton: openPage(prereleasePageAddress()); break;
        default: break;
    }
}

void KDJAudioProcessorEditor::handleABAction(KDJControl::ABAction action)
{
    // Going through the toolbar command also updates the A/B state shown there. The state argument
    // of 0 is not read for these two ids.
    if (action == KDJControl::toggleAB)
        handleToolbarCommand(abToggleButton, 0);
    else if (action == KDJControl::copyAB)
        handleToolbarCommand(abCopyButton, 0);
}

#include "KDJAudioProcessorEditor.h"

// The commands of the toolbars, the task buttons and the controls, and the modal requests. The window
// already connects every one of them; each does nothing yet unless it is named below.

using namespace juce;

void KDJAudioProcessorEditor::handleToolbarCommand(unsigned, int)
{
}

void KDJAudioProcessorEditor::handleToolbarAltClick(unsigned)
{
}

void KDJAudioProcessorEditor::handleToolbarCommandClick(unsigned)
{
}

void KDJAudioProcessorEditor::handleTaskButton(KDTaskButtonId id, int state)
{
    if (id == advancedPaneButton)
        setAdvancedPaneOpen(state != 0, false);
}

void KDJAudioProcessorEditor::handleABAction(KDJControl::ABAction)
{
}

void KDJAudioProcessorEditor::onModalRequest(int, KDJModalViewer::ModalSettings)
{
}

void KDJAudioProcessorEditor::closeModal()
{
}

void KDJAudioProcessorEditor::closeModals(int count)
{
    for (int i = 0; i < count; ++i)
        closeModal();
}

#include "KDJPresetEditModal.h"

namespace juce
{
KDJPresetEditModal::~KDJPresetEditModal()
{
    makeDefaultField.reset();
    notesField.reset();
    nameField.reset();
}

void KDJPresetEditModal::submit()
{
    const auto uuidText = getSettingString(settings, uuidKey);
    if (controller == nullptr || !uuidText.isValid() || nameField == nullptr || notesField == nullptr
        || makeDefaultField == nullptr)
        return;
    const String uuid = String::fromUTF8(uuidText.value.c_str());
    const String name = nameField->editor->getText();
    const String note = notesField->editor->getText();
    if (!acceptsNameAndNote(name, note))
        return;
    // Checked as Save checks it: two user presets of one name leave a later save to whichever comes first.
    for (const auto& preset : controller->presets)
    {
        if (preset.isUser == 1 && preset.name == name && preset.uuid != uuid)
        {
            showError(nameInUse);
            return;
        }
    }

    beginWrites();
    // Unchanged name and note write nothing; Make Default is still applied below.
    controller->editUserPreset(uuid, name, note);
    if (showWriteFailure())
        return;
    applyMakeDefault(uuid, makeDefaultField->getChild()->getState() == 1);
    if (showWriteFailure())
        return;
    closeRequested.emit(1);
}
} // namespace juce

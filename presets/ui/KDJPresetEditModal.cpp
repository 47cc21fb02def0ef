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
    const auto listed = listedPreset();
    const auto index = listed.isValid() ? controller->indexOfListed(listed.value) : QRVChecked<unsigned int>();
    // Checked as Save checks it: two user presets of one name leave a later save to whichever comes first.
    const auto& presets = controller->presets;
    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        if (presets[i].isUser == 1 && presets[i].name == name && !(index.isValid() && index.value == i))
        {
            showError(nameInUse);
            return;
        }
    }
    const bool makeDefault = makeDefaultField->getChild()->getState() == 1;
    if (refusesMakeDefault(listed, makeDefault))
        return;

    beginWrites();
    // Unchanged name and note write nothing; a changed Make Default is still applied below.
    if (listed.isValid())
        controller->editUserPreset(listed.value, name, note);
    else
        controller->editUserPreset(uuid, name, note);
    if (showWriteFailure())
        return;
    // The preset as written, or (nothing to write) as listed: a box turned for a preset gone meanwhile is
    // refused rather than lost.
    const auto& written = controller->getLastWritten();
    applyMakeDefault(written.isValid() ? written : listed, makeDefault);
    if (showWriteFailure())
        return;
    closeRequested.emit(1);
}
} // namespace juce

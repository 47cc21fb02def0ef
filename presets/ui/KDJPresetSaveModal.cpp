#include "KDJPresetSaveModal.h"

#include "PresetFiles.h"

namespace juce
{
KDJPresetSaveModal::~KDJPresetSaveModal()
{
    makeDefaultField.reset();
    urlField.reset();
    notesField.reset();
    nameField.reset();
}

void KDJPresetSaveModal::submit()
{
    if (controller == nullptr || nameField == nullptr || notesField == nullptr || makeDefaultField == nullptr)
        return;
    const String name = nameField->editor->getText();
    const String note = notesField->editor->getText();
    if (!acceptsNameAndNote(name, note))
        return;
    const bool makeDefault = makeDefaultField->getChild()->getState() == 1;

    const auto askToReplace = [&](const KDJPresetController::ListedPreset& existing) {
        // Cancel in the question comes back to this form as it stands.
        KDJModalViewer::ModalSettings typed = settings;
        typed.values.erase(messageKey);
        typed.values[nameKey] = name;
        typed.values[noteKey] = note;
        typed.values[makeDefaultKey] = makeDefault;
        requestChanged.emit(typed);

        KDJModalViewer::ModalSettings replace;
        replace.dismissable = true;
        replace.values[kindKey] = static_cast<int>(replaceForm);
        nameListed(replace, existing);
        replace.values[nameKey] = name;
        replace.values[noteKey] = note;
        replace.values[makeDefaultKey] = makeDefault;
        openModalRequested.emit(replace);
    };

    // Exactly as typed: letter case counts and blanks stay. Factory presets are read-only: a user preset of a
    // factory preset's name stands beside it, with an identity of its own.
    const auto& presets = controller->presets;
    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        if (presets[i].isUser != 1 || presets[i].name != name)
            continue;
        if (const auto listed = controller->listedAt(static_cast<unsigned int>(i)); listed.isValid())
            return askToReplace(listed.value);
    }

    beginWrites();
    const String uuid = controller->saveNewPreset(name, note, settingsURL, parameterValues);
    // Another instance saved the name since this list was loaded: asked as if it had been listed all along.
    if (uuid.isEmpty() && controller->getNameTakenBy().isValid())
        return askToReplace(controller->getNameTakenBy().value);
    if (showWriteFailure())
        return;
    if (uuid.isEmpty())
    {
        showError(PresetFiles::errorWrite);
        return;
    }
    // Should this fail, the preset is written already: another Save finds the name and goes through
    // Replace, which writes both again.
    applyMakeDefault(controller->getLastWritten(), makeDefault);
    if (showWriteFailure())
        return;
    closeRequested.emit(1);
}
} // namespace juce

#include "KDJPresetReplaceModal.h"

#include "PresetFiles.h"

namespace juce
{
KDJPresetReplaceModal::~KDJPresetReplaceModal() = default;

void KDJPresetReplaceModal::submit()
{
    const auto uuidText = getSettingString(settings, uuidKey);
    const auto name = getSettingString(settings, nameKey);
    const auto note = getSettingString(settings, noteKey);
    const auto makeDefault = settings.values.find(makeDefaultKey);
    if (controller == nullptr || !uuidText.isValid() || !name.isValid() || !note.isValid()
        || makeDefault == settings.values.end())
        return;
    const String uuid = String::fromUTF8(uuidText.value.c_str());
    const auto listed = listedPreset();
    const bool makeDefaultOn = static_cast<bool>(makeDefault->second);
    if (refusesMakeDefault(listed, makeDefaultOn))
        return;

    beginWrites();
    const auto typedName = String::fromUTF8(name.value.c_str());
    const auto typedNote = String::fromUTF8(note.value.c_str());
    if (listed.isValid())
        controller->replaceUserPreset(listed.value, typedName, typedNote, settingsURL, parameterValues);
    else
        controller->replaceUserPreset(uuid, typedName, typedNote, settingsURL, parameterValues);
    // The preset the question named was changed, deleted or replaced in another window since it was put:
    // nothing was replaced, and the question is not turned on what stands there now, unseen. The Save form
    // comes back as typed and says why; saving again asks about the preset as it now is.
    if (const auto& failed = writeFailure(); failed.isValid()
        && (failed.value == PresetFiles::errorPresetChanged || failed.value == PresetFiles::errorNameTaken))
    {
        const String why = failed.value;
        KDJModalViewer::ModalSettings save;
        save.dismissable = true;
        save.values[kindKey] = static_cast<int>(saveForm);
        save.values[nameKey] = typedName;
        save.values[noteKey] = typedNote;
        save.values[makeDefaultKey] = makeDefaultOn;
        save.values[messageKey] = why;
        closeRequested.emit(2);
        openModalRequested.emit(save);
        return;
    }
    if (showWriteFailure())
        return;
    applyMakeDefault(controller->getLastWritten(), makeDefaultOn);
    if (showWriteFailure())
        return;
    closeRequested.emit(2);
}
} // namespace juce

#include "KDJPresetReplaceModal.h"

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
    // Another instance saved a preset of this name since the question was put: nothing was replaced, the
    // message says so, and the question now stands for that preset.
    if (const auto& taken = controller->getNameTakenBy(); taken.isValid())
        nameListed(settings, taken.value);
    if (showWriteFailure())
        return;
    applyMakeDefault(controller->getLastWritten(), makeDefaultOn);
    if (showWriteFailure())
        return;
    closeRequested.emit(2);
}
} // namespace juce

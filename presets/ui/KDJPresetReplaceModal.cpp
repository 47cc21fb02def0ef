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

    beginWrites();
    controller->replaceUserPreset(uuid, String::fromUTF8(name.value.c_str()), String::fromUTF8(note.value.c_str()),
                                  settingsURL, parameterValues);
    // Another instance saved a preset of this name since the question was put: nothing was replaced, the
    // message says so, and the question now stands for that preset.
    if (controller->getNameTakenBy().isValid())
        settings.values[uuidKey] = controller->getNameTakenBy().value;
    if (showWriteFailure())
        return;
    applyMakeDefault(uuid, static_cast<bool>(makeDefault->second));
    if (showWriteFailure())
        return;
    closeRequested.emit(2);
}
} // namespace juce

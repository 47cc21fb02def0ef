#include "KDJPresetUpdateModal.h"

namespace juce
{
KDJPresetUpdateModal::~KDJPresetUpdateModal()
{
    urlField.reset();
}

void KDJPresetUpdateModal::submit()
{
    const auto uuid = getSettingString(settings, uuidKey);
    if (controller == nullptr || !uuid.isValid())
        return;
    beginWrites();
    // The preset the form was opened for, not the first with its uuid.
    if (const auto listed = listedPreset(); listed.isValid())
        controller->updateUserPreset(listed.value, settingsURL, parameterValues);
    else
        controller->updateUserPreset(String::fromUTF8(uuid.value.c_str()), settingsURL, parameterValues);
    if (showWriteFailure())
        return;
    closeRequested.emit(1);
}
} // namespace juce

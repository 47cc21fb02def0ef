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
    controller->updateUserPreset(String::fromUTF8(uuid.value.c_str()), settingsURL, parameterValues);
    if (showWriteFailure())
        return;
    closeRequested.emit(1);
}
} // namespace juce

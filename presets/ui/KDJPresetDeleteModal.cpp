#include "KDJPresetDeleteModal.h"

namespace juce
{
KDJPresetDeleteModal::~KDJPresetDeleteModal() = default;

void KDJPresetDeleteModal::submit()
{
    const auto uuid = getSettingString(settings, uuidKey);
    if (controller == nullptr || !uuid.isValid())
        return;
    // The preset the form was opened for; one the file no longer holds as listed is refused, and says so.
    if (const auto listed = listedPreset(); listed.isValid())
    {
        beginWrites();
        controller->deleteUserPreset(listed.value);
        if (showWriteFailure())
            return;
    }
    closeRequested.emit(1);
}
} // namespace juce

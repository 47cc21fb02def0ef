#include "KDJPresetDeleteModal.h"

namespace juce
{
KDJPresetDeleteModal::~KDJPresetDeleteModal() = default;

void KDJPresetDeleteModal::submit()
{
    const auto uuid = getSettingString(settings, uuidKey);
    if (controller == nullptr || !uuid.isValid())
        return;
    const auto found = controller->indexOfUuid(String::fromUTF8(uuid.value.c_str()));
    if (found.isValid())
    {
        beginWrites();
        controller->deleteUserPreset(found.value);
        if (showWriteFailure())
            return;
    }
    closeRequested.emit(1);
}
} // namespace juce

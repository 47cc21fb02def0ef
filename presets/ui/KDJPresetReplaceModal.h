#pragma once

#include "KDJPresetModal.h"

namespace juce
{
// Asks before the Save form's preset is written over the preset that has its name: the request carries the
// existing preset's uuid and what the Save form held. Replacing a factory preset writes a user copy under
// the factory preset's uuid, found first from then on. Closing after the write closes the Save form too;
// "Cancel" closes only this one, so the Save form comes back. When the preset asked about was changed,
// deleted or replaced in another window since, nothing is written: the Save form comes back in place of both,
// as typed, saying why, and saving again asks about the preset as it now is.
class KDJPresetReplaceModal : public KDJPresetModal
{
public:
    using KDJPresetModal::KDJPresetModal;
    ~KDJPresetReplaceModal() override;

    void submit() override;
};
} // namespace juce

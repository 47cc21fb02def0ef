#pragma once

#include "KDJPresetModal.h"

namespace juce
{
// Asks before a user preset is removed. A preset that is gone already closes the form with nothing done.
class KDJPresetDeleteModal : public KDJPresetModal
{
public:
    using KDJPresetModal::KDJPresetModal;
    ~KDJPresetDeleteModal() override;

    void submit() override;
};
} // namespace juce

#pragma once

#include "KDJPresetModal.h"

namespace juce
{
// Writes the values of the moment into a user preset, keeping its name and note. A factory preset is never
// written: the form closes with nothing done.
class KDJPresetUpdateModal : public KDJPresetModal
{
public:
    using KDJPresetModal::KDJPresetModal;
    ~KDJPresetUpdateModal() override;

    void submit() override;

    std::shared_ptr<KDJTextEditorWithLabel> urlField;
};
} // namespace juce

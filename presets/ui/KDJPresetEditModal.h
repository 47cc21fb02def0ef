#pragma once

#include "KDJPresetModal.h"

namespace juce
{
// Renames a user preset or changes its note, and makes it the default or gives the default back.
class KDJPresetEditModal : public KDJPresetModal
{
public:
    using KDJPresetModal::KDJPresetModal;
    ~KDJPresetEditModal() override;

    void submit() override;

    std::shared_ptr<KDJTextEditorWithLabel> nameField;
    std::shared_ptr<KDJTextEditorWithLabel> notesField;
    std::shared_ptr<KDJComponentWithLabel<KDJTextButton>> makeDefaultField;
};
} // namespace juce

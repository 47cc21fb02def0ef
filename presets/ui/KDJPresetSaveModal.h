#pragma once

#include "KDJPresetModal.h"

namespace juce
{
// "Create New Preset": a new user preset from the name, the note and the values of the moment, optionally
// made the default. A name that a user preset already has asks for the Replace form instead, carrying what
// was typed; a factory preset's name saves a user preset beside it.
class KDJPresetSaveModal : public KDJPresetModal
{
public:
    using KDJPresetModal::KDJPresetModal;
    ~KDJPresetSaveModal() override;

    void submit() override;

    std::shared_ptr<KDJTextEditorWithLabel> nameField;
    std::shared_ptr<KDJTextEditorWithLabel> notesField;
    std::shared_ptr<KDJTextEditorWithLabel> urlField;
    std::shared_ptr<KDJComponentWithLabel<KDJTextButton>> makeDefaultField;
};
} // namespace juce

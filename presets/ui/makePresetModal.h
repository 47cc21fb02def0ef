#pragma once

#include "KDJModalViewer.h"
#include "KDJPresetController.h"
#include "KDJPresetModal.h"

#include <memory>

namespace juce
{
// The preset form a request asks for (key 0: 0 Save, 1 Update, 2 Edit, 3 Delete, 4 Replace), built over the
// settings URL and the 34 values of this moment, which the form keeps. Empty, never an exception, for a
// request the form cannot be built from: another kind, no store, a missing entry the kind needs (0; 3 for
// Update, Edit, Delete and Replace; 1, 2 and 4 as well for Replace), or an Edit of a preset no longer there.
std::shared_ptr<KDJPresetModal> makePresetModal(const std::shared_ptr<KDJPresetController>& controller,
                                                const String& settingsURL,
                                                const KDJModalViewer::ModalSettings& settings, int editorWidth,
                                                KDJPresetController::Values parameterValues);
} // namespace juce

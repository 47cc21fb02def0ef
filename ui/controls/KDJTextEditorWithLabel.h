#pragma once

#include "KDJComponentWithLabel.h"
#include "KDJTextEditor.h"

#include <memory>
#include <string>

namespace juce
{
// A form's text row: a caption beside a text field, the field reachable directly.
class KDJTextEditorWithLabel : public KDJComponentWithLabel<KDJTextEditor>
{
public:
    KDJTextEditorWithLabel(const std::string& caption, bool optional);

    // The same field as the row's child.
    std::shared_ptr<KDJTextEditor> editor;
};
} // namespace juce

#pragma once

#include "KDJMetaComponent.h"
#include "KDJTextButton.h"

#include <memory>
#include <vector>

namespace juce
{
// A form's row of text buttons side by side (submit, then "Cancel"). Whoever builds it makes the buttons
// and places them with these measures; the row ticks them.
class KDJTextButtonRow : public KDJMetaComponent
{
public:
    KDJTextButtonRow() = default;
    ~KDJTextButtonRow() override;

    std::vector<std::shared_ptr<KDJTextButton>> buttons;
    int buttonWidth = 80;
    int buttonHeight = 24;
    int buttonSpacing = 6;
    int margin = 8;
};
} // namespace juce

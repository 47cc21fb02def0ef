#pragma once

#include "KDJMetaComponent.h"

namespace juce
{
// A container whose painter draws a background behind its children (the modal viewer, the preset views).
class KDJMetaComponentWithBackground : public KDJMetaComponent
{
public:
    KDJMetaComponentWithBackground() = default;
    ~KDJMetaComponentWithBackground() override = default;
};
} // namespace juce

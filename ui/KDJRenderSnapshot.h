#pragma once

#include "KDJFocusRing.h"
#include "KDJRenderNode.h"

#include <memory>
#include <vector>

namespace juce
{
// What the message thread hands the drawing thread whole at every timer tick (through a TripleBuffer):
// the top-level render nodes of that moment, and the focus-ring record the ring showed then.
struct KDJRenderSnapshot
{
    std::vector<KDJRenderNode> nodes;
    std::shared_ptr<const KDJFocusRing::Data> focusData;
};
} // namespace juce

#pragma once

#include "KDJRenderNode.h"

#include <vector>

namespace juce
{
// What the message thread hands the drawing thread whole at every timer tick (through a TripleBuffer):
// the top-level render nodes of that moment.
struct KDJRenderSnapshot
{
    std::vector<KDJRenderNode> nodes;
};
} // namespace juce

/*
 * Rejects points in a 12-pixel border before asking Component::hitTest; a window at most 24 pixels
 * wide or high is never hit.
 */
#include "KDJTooltipWindow.h"

#include <algorithm>

namespace juce
{
bool KDJTooltipWindow::hitTest(int x, int y)
{
    constexpr int inset = 12;
    const auto innerWidth = std::max(0, getWidth() - 2 * inset);
    const auto innerHeight = std::max(0, getHeight() - 2 * inset);
    if (x < inset || y < inset || x >= inset + innerWidth || y >= inset + innerHeight)
        return false;
    return Component::hitTest(x, y);
}
} // namespace juce

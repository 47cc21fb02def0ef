/*
 * Both functions filter one ascending table of percentages by the window width each would give.
 * One returns the neighbours of the nearest fitting step, the other that step itself. The
 * ascending order matters: it makes the front and back of the filtered list its extremes and lets
 * ties keep the smaller step.
 */
#include "findScaleSteps.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace juce
{
namespace
{
constexpr std::array<int, 5> windowScales {80, 100, 120, 140, 200};
} // namespace

ScaleSteps findScaleSteps(int currentPercent, int minWidth, int maxWidth, int baseWidth)
{
    std::vector<int> fitting;
    fitting.reserve(windowScales.size());
    for (const int step : windowScales)
    {
        // With a baseWidth of 1000 and limits of 900 and 1300, only 100 and 120 fit.
        const float width = static_cast<float>(step) / 100.0f * static_cast<float>(baseWidth);
        if (width >= static_cast<float>(minWidth) && width <= static_cast<float>(maxWidth))
            fitting.push_back(step);
    }
    if (fitting.empty())
        return {};

    std::size_t nearest = 0;
    for (std::size_t i = 1; i < fitting.size(); ++i)
        if (std::abs(fitting[i] - currentPercent) < std::abs(fitting[nearest] - currentPercent))
            nearest = i;

    ScaleSteps steps;
    steps.canGrow = currentPercent < fitting.back();
    steps.canShrink = fitting.front() < currentPercent;
    // At the end of the list the nearest step stands in for the missing neighbour: with 100 and
    // 120 fitting, a current 100 gives smaller 100 and larger 120.
    steps.smaller = static_cast<float>(fitting[nearest == 0 ? 0 : nearest - 1]);
    steps.larger = static_cast<float>(fitting[nearest + 1 < fitting.size() ? nearest + 1 : nearest]);
    return steps;
}

int nearestScaleStep(float percent, int minWidth, int maxWidth, int baseWidth)
{
    int nearest = 0;
    for (const int step : windowScales)
    {
        const float width = static_cast<float>(step) / 100.0f * static_cast<float>(baseWidth);
        if (width < static_cast<float>(minWidth) || width > static_cast<float>(maxWidth))
            continue;
        if (nearest == 0 || std::abs(static_cast<float>(step) - percent) < std::abs(static_cast<float>(nearest) - percent))
            nearest = step;
    }
    // Comparisons with NaN are false, so the loop would keep the first fitting step; the explicit
    // check gives 100 instead.
    return nearest == 0 || std::isnan(percent) ? 100 : nearest;
}
} // namespace juce

#pragma once

namespace juce
{
// The window scales next to the current one that fit the host's width limits.
struct ScaleSteps
{
    bool canGrow = false;
    bool canShrink = false;
    // Percentages; both 100 when no scale fits.
    float smaller = 100.0f;
    float larger = 100.0f;
};

// Of the window scales 80, 100, 120, 140 and 200 %, those whose width (the scale times baseWidth) lies within
// minWidth and maxWidth, both inclusive: whether one lies above (below) the current percentage, and the steps
// on either side of the one nearest to it (a tie keeps the smaller). The zoom buttons and the zoom commands
// share it.
ScaleSteps findScaleSteps(int currentPercent, int minWidth, int maxWidth, int baseWidth);

// Of the same window scales within the same limits, the one nearest to a percentage (a tie keeps the
// smaller); 100 when none fits or the percentage is not a number.
int nearestScaleStep(float percent, int minWidth, int maxWidth, int baseWidth);
} // namespace juce

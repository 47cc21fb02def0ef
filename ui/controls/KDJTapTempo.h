#pragma once

#include "KDParameterDefinition.h"
#include "QRVChecked.h"

namespace juce
{
// A run of taps on one control. Times are in seconds.
struct KDJTapState
{
    // A longer pause between two taps starts a new run.
    double maxInterval = 0.0;
    bool hasTapped = false;
    // The smoothed interval of the run.
    double interval = 0.0;
    bool hasInterval = false;
    double firstTapTime = 0.0;
    double lastTapTime = 0.0;
    // 1 key, 2 click; 0 before the first tap. A tap from the other source starts a new run.
    int tapSource = 0;
};

// The longest interval a run accepts on a parameter, in seconds: 1.2 times the interval that reaches the
// end of its range, at most 5.
double maxTapInterval(const KDParameterDefinition& row);

// Counts a tap at a time in seconds; the smoothed interval when the tap completes one, nothing when it
// starts a run. Later intervals are weighed against the run's estimate, the more the longer the run.
QRVChecked<double> registerTap(KDJTapState& state, int source, double seconds);

// Forgets the run.
void resetTaps(KDJTapState& state);

// The plain value an interval stands for: a time for milliseconds, a rate for frequencies; nothing for
// parameters of other units.
QRVChecked<double> tapValue(const KDParameterDefinition& row, double interval);
} // namespace juce

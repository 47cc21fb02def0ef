/*
 * Turns a run of taps into a smoothed interval, and that interval into a parameter's plain value.
 * The state's maxInterval has to be set first, since at its default of 0 no interval is accepted;
 * each tap then goes to registerTap, and an interval it returns can go to tapValue.
 */
#include "KDJTapTempo.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
constexpr double lnTenThirds = 1.2039728043259357;

void restart(KDJTapState& state, double seconds)
{
    state.hasTapped = true;
    state.lastTapTime = seconds;
    state.firstTapTime = seconds;
    state.hasInterval = false;
}
} // namespace

double maxTapInterval(const KDParameterDefinition& row)
{
    double b = 5.0;
    if (row.unitKind == kUnitHertz || row.unitKind == kUnitFrequencyLike)
        b = static_cast<double>(row.unitsPerSecond) / static_cast<double>(row.minValue);
    else if (row.unitKind == kUnitMilliseconds)
        b = static_cast<double>(row.maxValue) / static_cast<double>(row.unitsPerSecond);
    // A zero minimum or scale puts no bound of its own on the interval.
    if (std::isnan(b))
        b = 5.0;
    // A millisecond row that ends at 2000 with 1000 units per second gives 2 s, so 2.4 s here.
    return std::min(5.0, 1.2 * b);
}

QRVChecked<double> registerTap(KDJTapState& state, int source, double seconds)
{
    if (source != state.tapSource)
    {
        state.tapSource = source;
        restart(state, seconds);
        return {};
    }
    if (state.hasTapped)
    {
        double c = seconds - state.lastTapTime;
        state.lastTapTime = seconds;
        if (c > 0.0 && c <= state.maxInterval)
        {
            // The old estimate weighs 0.3 to the power of interval over run length. Taps at 0, 0.5
            // and 1.1 s give 0.6 - 0.1 * 0.58, about 0.54.
            if (state.hasInterval)
                c += (state.interval - c) * std::exp(-lnTenThirds * state.interval / std::min(seconds - state.firstTapTime, 4.0));
            state.interval = c;
            state.hasInterval = true;
            return c;
        }
    }
    restart(state, seconds);
    return {};
}

void resetTaps(KDJTapState& state)
{
    // maxInterval is kept.
    state.hasTapped = false;
    state.hasInterval = false;
    state.firstTapTime = 0.0;
    state.lastTapTime = 0.0;
    state.tapSource = 0;
}

QRVChecked<double> tapValue(const KDParameterDefinition& row, double interval)
{
    const auto scale = static_cast<double>(row.unitsPerSecond);
    if (row.unitKind == kUnitMilliseconds)
        return interval * scale;
    if (row.unitKind == kUnitHertz || row.unitKind == kUnitFrequencyLike)
        return scale / interval;
    return {};
}
} // namespace juce

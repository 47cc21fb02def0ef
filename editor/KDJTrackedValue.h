#pragma once

namespace juce
{
// A value the editor's timer follows from tick to tick: whether it changed since the last tick, and whether
// it went up, down or both on the way (several changes may arrive between two ticks).
template <typename T>
struct KDJTrackedValue
{
    T current {};
    T previous {};
    bool changed = true;
    bool uninitialised = true;
    bool rose = false;
    bool fell = false;

    void set(T value)
    {
        if (uninitialised)
        {
            current = previous = value;
            changed = true;
            uninitialised = false;
            return;
        }
        if (value == current)
            return;
        previous = current;
        current = value;
        changed = true;
        if (value > previous)
            rose = true;
        if (value < previous)
            fell = true;
    }

    // At the end of a tick: nothing has changed since.
    void endTick()
    {
        changed = false;
        rose = false;
        fell = false;
        previous = current;
    }
};
} // namespace juce

#pragma once

#include <atomic>

// The editor's view of a parameter: it polls for changes since its last look.
class KDJAudioParameterUI
{
public:
    virtual ~KDJAudioParameterUI() = default;

    // True once after each accepted change, giving the current and the previous normalised value.
    virtual bool pollChanged(float& currentNormalised, float& previousNormalised) = 0;
    virtual float getValueForUI() const = 0;

protected:
    std::atomic<bool> changedForUI {false};
};

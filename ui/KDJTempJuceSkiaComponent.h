#pragma once

#include "KDJSignals.h"
#include "KDJSkiaJuceComponent.h"

namespace juce
{
// A component drawn inside the framework's paint that otherwise behaves like the framework's widgets:
// presses go to the parent, enablement is signalled, and it takes part in ticking.
class KDJTempJuceSkiaComponent : public KDJSkiaJuceComponent
{
public:
    KDJTempJuceSkiaComponent() = default;
    ~KDJTempJuceSkiaComponent() override = default;

    void mouseDown(const MouseEvent& event) override;
    void enablementChanged() override;

    virtual void resetInteraction() {}
    virtual bool tick(bool force);

    KDJSignals::Signal<void()> enablementSignal;
};
} // namespace juce

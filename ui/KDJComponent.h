#pragma once

#include "KDJSignals.h"
#include "KDJSkiaComponent.h"

namespace juce
{
// The base of the framework's drawn widgets: per-frame ticking, transient pointer state, and a signal
// whenever the component's enablement changes.
class KDJComponent : public KDJSkiaComponent
{
public:
    KDJComponent() = default;
    ~KDJComponent() override = default;

    // A press the component does not handle goes to its parent, with the event as it came.
    void mouseDown(const MouseEvent& event) override;
    // A disabled component (or one below a disabled ancestor) takes no clicks, nor do its children.
    void enablementChanged() override;

    // Forgets hover and press.
    virtual void resetInteraction() {}
    // The per-frame update from the editor's timer; true when the component needs repainting.
    virtual bool tick(bool force);

    KDJSignals::Signal<void()> enablementSignal;
};
} // namespace juce

#pragma once

#include "KDJComponent.h"

#include <vector>

namespace juce
{
// A container of drawn widgets. It never takes a click itself (its children do) and ticks the children on
// its tick list.
class KDJMetaComponent : public KDJComponent
{
public:
    KDJMetaComponent();
    ~KDJMetaComponent() override = default;

    // Lays every child out again, in child order.
    void resized() override;
    // Ticks nothing while hidden, unless forced; otherwise every child on the list, each unforced.
    bool tick(bool force) override;

    void addTickChild(KDJComponent* child);
    void removeTickChild(KDJComponent* child);

    // Asks for a repaint of the container and everything on its tick lists, depth first, the container
    // last. What is not on a tick list (a plain child, a button the container ticks itself) is left alone.
    static void repaintRecursively(KDJMetaComponent& container);

protected:
    // Not owned.
    std::vector<KDJComponent*> tickChildren;
};
} // namespace juce

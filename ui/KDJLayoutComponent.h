#pragma once

#include "KDJLayoutPainter.h"
#include "KDJTempJuceSkiaComponent.h"

#include <memory>
#include <set>

namespace juce
{
// The window's static artwork: the background and the group labels of the basic layout, or of the layout
// with the advanced pane, for the current language, theme and set of hidden controls. It takes no clicks.
// The editor writes into staging(), publishes and repaints; the layers are read again only when what they
// depend on changed.
class KDJLayoutComponent : public KDJTempJuceSkiaComponent
{
public:
    using Data = KDJLayoutData;

    KDJLayoutComponent(int language, int theme, bool advanced);
    ~KDJLayoutComponent() override;

    using KDJSkiaJuceComponent::paint;
    void paint(gfx::Canvas* canvas) override;

    // The artwork of these parameters' controls is left out; publishes and repaints when the set changed.
    void setHiddenParameters(const std::set<unsigned>& hidden);

    Data& staging() { return painter->staging(); }
    void publish() { painter->publish(); }

    const KDJLayoutPainter& layers() const { return *painter; }

private:
    std::unique_ptr<KDJLayoutPainter> painter;
};
} // namespace juce

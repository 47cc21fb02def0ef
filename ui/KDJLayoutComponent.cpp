/*
 * Connects the layout painter to the component tree: changes go into the painter's staging copy
 * and are published, and paint draws them.
 */
#include "KDJLayoutComponent.h"

namespace juce
{
KDJLayoutComponent::KDJLayoutComponent(int language, int theme, bool advanced)
    : painter(std::make_unique<KDJLayoutPainter>(language, theme, advanced))
{
    setInterceptsMouseClicks(false, false);
}

KDJLayoutComponent::~KDJLayoutComponent() = default;

void KDJLayoutComponent::setHiddenParameters(const std::set<unsigned>& hidden)
{
    // Compared with the staging copy, so setting the same set again costs neither a publish nor a
    // repaint.
    if (staging().hiddenParameters == hidden)
        return;
    staging().hiddenParameters = hidden;
    publish();
    repaint();
}

void KDJLayoutComponent::paint(gfx::Canvas* canvas)
{
    if (canvas != nullptr)
        painter->paint(*canvas);
}
} // namespace juce

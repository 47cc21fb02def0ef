/*
 * Ties a component to the thread that draws it through a shared Scaffold. The component side
 * publishes a painter and raises the dirty flag, while colour lookups go to the component's own
 * palette first and then to the look and feel. A new colour id replaces the whole palette instead
 * of growing the one in use.
 */
#include "KDJSkiaComponent.h"

#include "KDJLookAndFeelWrapper.h"

namespace juce
{
KDJSkiaComponent::KDJSkiaComponent() : scaffold(std::make_shared<Scaffold>())
{
    setOpaque(true);
}

KDJSkiaComponent::~KDJSkiaComponent()
{
    scaffold.reset();
}

void KDJSkiaComponent::visibilityChanged()
{
    scaffold->markDirty();
}

void KDJSkiaComponent::alphaChanged()
{
    scaffold->markDirty();
}

void KDJSkiaComponent::paint(Graphics&)
{
}

void KDJSkiaComponent::setPainter(std::shared_ptr<PainterBase> newPainter)
{
    // The back pointer is filled in before the painter is published, so the drawing thread does
    // not meet this painter without one.
    if (newPainter != nullptr && newPainter->scaffold == nullptr)
        newPainter->scaffold = scaffold.get();
    scaffold->setPainter(std::move(newPainter));
    scaffold->markDirty();
}

KDJSkiaComponent::Scaffold::Scaffold() : lookAndFeel(KDJLookAndFeelWrapper::getInstance())
{
}

KDJSkiaComponent::Scaffold::~Scaffold()
{
    lookAndFeel.reset();
    palette.store(nullptr);
    // GL names are deleted only on the render thread: ask for it at the end of its next frame.
    if (auto target = renderTarget.lock())
        target->requestRelease();
    renderTarget.reset();
    if (auto content = texture.lock())
        content->requestRelease();
    texture.reset();
    painter.store(nullptr);
    surface.reset();
    pixels.freeArray();
    children.clear();
}

std::uint32_t KDJSkiaComponent::Scaffold::findColour(std::int32_t id) const
{
    // The loaded pointer keeps this palette alive during the lookup, even if setColour swaps in
    // another.
    if (const auto own = palette.load())
        if (const auto colour = own->find(id))
            return *colour;
    if (lookAndFeel != nullptr)
        if (const auto colour = lookAndFeel->lookAndFeel.palette.find(id))
            return *colour;
    return 0;
}

void KDJSkiaComponent::Scaffold::setColour(std::int32_t id, std::uint32_t argb)
{
    // Without the lock, two writers adding different ids could copy the same palette, and the
    // later store would drop the other's entry.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto current = palette.load();
    if (current != nullptr && current->store(id, argb))
        return;
    auto entries = current != nullptr ? current->getEntries() : std::vector<KDJColorPalette::Entry> {};
    entries.emplace_back(id, argb);
    palette.store(std::make_shared<KDJColorPalette>(entries));
}
} // namespace juce

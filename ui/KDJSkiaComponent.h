#pragma once

#include "KDJAtomicShared.h"
#include "KDJColorPalette.h"
#include "KDJRenderTarget.h"
#include "KDJTexture.h"
#include "QRVChecked.h"
#include "vector/QRVArray.h"

#include <gfx/Canvas.h>
#include <gfx/Surface.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace juce
{
struct KDJRenderNode;
class KDJLookAndFeelWrapper;

// A component whose pixels are painted on the render thread by its painter, into memory of its own, and
// composited with the others. The framework's own painting is bypassed: the component is opaque to it and
// its paint draws nothing. The message thread publishes only flags, the painter and colours, through the
// Scaffold it shares with the render thread.
class KDJSkiaComponent : public Component
{
public:
    class PainterBase;
    class Scaffold;

    KDJSkiaComponent();
    ~KDJSkiaComponent() override;

    void visibilityChanged() override;
    void alphaChanged() override;
    void paint(Graphics&) override;

    // Publishes the painter for the next frame (message thread) and asks for a repaint. A painter without
    // a Scaffold of its own is given this component's.
    void setPainter(std::shared_ptr<PainterBase> painter);

    const std::shared_ptr<Scaffold>& getScaffold() const { return scaffold; }

protected:
    // Render snapshots hold further references: the Scaffold may outlive the component.
    std::shared_ptr<Scaffold> scaffold;
};

// Draws a component's content on the render thread, from data the message thread handed it.
class KDJSkiaComponent::PainterBase
{
public:
    PainterBase() = default;
    PainterBase(const PainterBase&) = delete;
    PainterBase& operator=(const PainterBase&) = delete;
    virtual ~PainterBase() = default;

    virtual void paint(gfx::Canvas* canvas) = 0;

    // The Scaffold of the component drawn, where colours are looked up; not owned.
    Scaffold* scaffold = nullptr;
};

// The state one component shares with the render thread. Fields marked "render side" belong to whichever
// thread draws the tree (the GL thread, or the editor's paint when it draws in software); the component side
// only touches the dirty flag, the painter and the palette, all atomically, and colour writers take the mutex.
class KDJSkiaComponent::Scaffold
{
public:
    Scaffold();
    ~Scaffold();
    Scaffold(const Scaffold&) = delete;
    Scaffold& operator=(const Scaffold&) = delete;

    void markDirty() { dirty.exchange(true); }
    std::shared_ptr<PainterBase> getPainter() const { return painter.load(); }
    void setPainter(std::shared_ptr<PainterBase> newPainter) { painter.store(std::move(newPainter)); }

    // The component's own colour for id, else the look and feel's, else 0 (transparent black). Any thread.
    std::uint32_t findColour(std::int32_t id) const;
    // Sets the component's own colour for id (message thread). No repaint is asked for.
    void setColour(std::int32_t id, std::uint32_t argb);
    std::shared_ptr<KDJColorPalette> getPalette() const { return palette.load(); }

    // Render side: set when content, size, opacity, position or child list changed; cleared once composited.
    bool changed = true;
    // Either side: the content must be repainted.
    std::atomic<bool> dirty {true};

    // Render side, copied from the latest render node.
    float alpha = 1.0f;
    bool visible = false;
    std::int32_t focusState = 0;
    Rectangle<int> bounds;
    Point<float> editorPosition;
    Rectangle<float> clip;
    std::vector<KDJRenderNode> children;

    // Render side: the painted content and what it was made for.
    QRVArray<char> pixels;
    std::unique_ptr<gfx::Surface> surface;
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;
    float lastAlpha = 1.0f;
    float lastScale = 1.0f;
    std::int32_t settleCounter = 0;
    QRVChecked<Point<float>> lastPosition;
    QRVChecked<Rectangle<float>> lastClip;
    QRVChecked<Point<float>> fractionalOffset;
    // Where the software path draws the surface, in pixels of the frame.
    Point<float> surfacePosition;

    KDJAtomicShared<PainterBase> painter;
    // Owned by the GPU context; the Scaffold only asks for their release.
    std::weak_ptr<KDJTexture> texture;
    std::weak_ptr<KDJRenderTarget> renderTarget;

    // Orders colour writers; readers never lock.
    std::mutex mutex;
    KDJAtomicShared<KDJColorPalette> palette;
    // Keeps the shared look and feel alive; its palette is the colour fallback.
    std::shared_ptr<KDJLookAndFeelWrapper> lookAndFeel;
};
} // namespace juce

// Completes the Scaffold's child list for every user of this header.
#include "KDJRenderNode.h"

#pragma once

#include "KDJComponent.h"
#include "KDJRenderSnapshot.h"
#include "KDJRenderTree.h"

#include <gfx/Surface.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace uitest
{
// Fills the painted area with one colour and counts its calls; can be told to fail.
class CountingPainter : public juce::KDJSkiaComponent::PainterBase
{
public:
    explicit CountingPainter(std::uint32_t c = 0xFF336699u) : colour(c) {}

    void paint(gfx::Canvas* canvas) override
    {
        ++calls;
        if (throws)
        {
            canvas->drawColor(gfx::Color(colour));
            throw std::runtime_error("painter failed");
        }
        canvas->drawColor(gfx::Color(colour));
    }

    std::atomic<int> calls {0};
    std::atomic<std::uint32_t> colour;
    bool throws = false;
};

// A drawn widget with a counting painter.
class Widget : public juce::KDJComponent
{
public:
    explicit Widget(std::uint32_t colour = 0xFF336699u) : painter(std::make_shared<CountingPainter>(colour))
    {
        setPainter(painter);
    }

    std::shared_ptr<CountingPainter> painter;
};

// The snapshot the editor's timer would take of root's tree.
inline juce::KDJRenderSnapshot takeSnapshot(juce::Component& root)
{
    juce::KDJRenderSnapshot snapshot;
    QRVChecked<juce::Rectangle<float>> clip;
    juce::collectRenderNodes(snapshot.nodes, root, clip);
    return snapshot;
}

// One software frame of a snapshot: the passes the editor's paint runs without GL.
inline void renderSoftware(const juce::KDJRenderSnapshot& snapshot, float scale)
{
    for (const auto& node : snapshot.nodes)
        juce::markRenderNodesChanged(*node.scaffold, node);
    for (const auto& node : snapshot.nodes)
        juce::renderSkiaTreeSoftware(*node.scaffold, scale);
}

inline void compositeSoftware(const juce::KDJRenderSnapshot& snapshot, gfx::Canvas& canvas)
{
    for (const auto& node : snapshot.nodes)
        juce::compositeSkiaTreeSoftware(*node.scaffold, canvas);
}
} // namespace uitest

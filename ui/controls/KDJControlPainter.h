#pragma once

#include "KDDrawingJSON.h"
#include "KDJControl.h"
#include "KDJSignals.h"
#include "QRVDataMover.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{
// Draws a control on the render thread from what its control published. The control stages its state on
// the message thread and publishes it whole; the painter takes the newest published state at each frame
// and advances the control's animation layers.
class KDJControl::Painter : public KDJSkiaComponent::PainterBase
{
public:
    // What the control shows, as one record.
    struct Data
    {
        // The UI language; 12 (none) until the first display options arrive.
        int language = 12;
        // 1 dark, 0 light; 2 until the first display options arrive.
        int dark = 2;
        bool hoverMarkers = true;
        // The shown normalised value.
        float value = 0.0f;
        // 0 active .. 1 inactive, smoothed by the control's tick.
        float dim = 0.0f;
        bool locked = false;
        bool hovered = false;
        bool covered = false;
        bool lockAllowed = false;
    };

    // The value texts the control prepares on the message thread; never changed once published.
    struct TextData;

    // One animation: started on the message thread, advanced by the painter at each frame; the control's
    // tick tells the layer's listeners when it has finished.
    struct AnimationLayer
    {
        AnimationLayer();

        // Sets the duration in milliseconds; a new duration recomputes the per-frame step and smoothing.
        void setTime(float milliseconds);
        // Message thread: runs the layer from the start, or finishes it at once while jumpNextStart is set.
        void start();
        // Render thread: one frame further.
        void advance();

        KDJSignals::Signal<void()> update;
        std::atomic<bool> running {false};
        std::atomic<float> progress {0.0f};
        std::atomic<float> time {150.0f};
        std::atomic<float> increment {0.0f};
        // What is left of a smoothed difference after the layer's time.
        float residual = 0.0f;
        // The next start finishes at once; the control's ticks clear it, so the first state a control
        // shows is not animated into.
        bool jumpNextStart = true;
        bool animated = true;
        float fps = 60.0f;
        std::atomic<float> coefficient {0.0f};
        int repeatLimit = 0;
        int repeatStep = 1;
        std::atomic<bool> stopRequest {false};
        // Render thread only.
        int counter = 0;
        std::atomic<bool> restartRequested {false};
        std::atomic<bool> fired {false};

    private:
        void recompute();
    };

    // One published state. The generation tells the painter whether a state is one it has not drawn yet.
    struct Published
    {
        Data data;
        std::shared_ptr<const TextData> text;
        std::uint64_t generation = 0;
    };

    Painter(KDJControl* control, unsigned layerCount, const KDParameterDefinition* row, float value);
    ~Painter() override;

    // Render thread.
    void paint(gfx::Canvas* canvas) override;
    virtual void paintControl(gfx::Canvas* canvas, const Data& data);

    // Message thread: hands the staged state to the render thread.
    void publish();
    // Render thread: the newest published state, and whether it is newer than the last one taken.
    const Published& take(bool& isNew);

    // Throws std::out_of_range for a layer the painter does not have.
    AnimationLayer& layer(std::size_t index) { return layers.at(index); }
    std::size_t layerCount() const { return layers.size(); }
    void startLayer(std::size_t index) { layers.at(index).start(); }

    // The row of the parameter in the product table (not the control's copy).
    const KDParameterDefinition* const row;
    // Message thread: what the next publish hands over.
    Data staged;
    std::shared_ptr<const TextData> stagedText;
    // Geometry or texts must be recomputed by the control's next painter-data update.
    std::atomic<bool> layoutDirty {false};
    // The labels and backgrounds are read from it on the render thread.
    const std::shared_ptr<KDDrawingJSON> drawing;

private:
    std::vector<AnimationLayer> layers;
    // The painter always finds a complete record and neither thread waits.
    QRVDataMover<Published> mover;
    std::uint64_t publishedGeneration = 0; // message thread
    std::uint64_t takenGeneration = 0;     // render thread
};
} // namespace juce

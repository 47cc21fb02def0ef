#pragma once

#include "KDDrawingJSON.h"
#include "KDDrawingLayer.h"
#include "KDJControl.h"
#include "KDJShapedText.h"
#include "KDJSignals.h"
#include "QRVDataMover.h"

#include <gfx/Color.h>
#include <gfx/Path.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{
// Draws a control on the render thread from what its control published. The control stages its state on
// the message thread and publishes it whole; the painter takes the newest published state at each frame,
// draws what every control shares (hover markers, dimming and the tap flash, the lock hatch, the control's
// artwork), lets the subclass draw the rest and advances the control's animation layers.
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

    // The value texts the control shaped on the message thread; never changed once published, so the render
    // thread shapes nothing.
    struct TextData
    {
        // Runs set one after the other on one baseline.
        struct Runs
        {
            bool ready = false;
            std::vector<KDJShapedText> runs;
            // How the runs sit in a box: 0 centred, 1 left, 2 right.
            int layout = 0;

            // The union of the runs' bounds; empty without runs.
            gfx::Rect bounds() const;
        };

        Runs primary;
        // The unit alone, for controls that set it apart from the value.
        Runs secondary;
    };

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

    // Render thread. Never throws: a frame that cannot be drawn is left out.
    void paint(gfx::Canvas* canvas) override;
    virtual void paintControl(gfx::Canvas* canvas, const Data& data);
    // Render thread: the artwork of the data's theme and language, read again only when those change.
    void drawDrawingLabels(const Data& data);

    // Message thread: hands the staged state to the render thread.
    void publish();
    // Render thread: the newest published state, and whether it is newer than the last one taken.
    const Published& take(bool& isNew);

    // Throws std::out_of_range for a layer the painter does not have.
    AnimationLayer& layer(std::size_t index) { return layers.at(index); }
    std::size_t layerCount() const { return layers.size(); }
    void startLayer(std::size_t index) { layers.at(index).start(); }

    // Render thread, during paintControl: the text taken with the data, and the opacity of its runs (a
    // dimmed control's text fades a quarter of the way with it).
    const TextData* text() const { return currentText.get(); }
    float textAlpha() const { return runsAlpha; }
    // The row's colour in the data's theme, opaque.
    gfx::Color themeColour(const Data& data) const;
    // Render thread: how often the labels were read from the drawing resource.
    int labelBuilds() const { return labelReads; }
    // Render thread: the background and label artwork as last read.
    const KDDrawingLayer& backgroundArtwork() const { return backgrounds; }
    const KDDrawingLayer& labelArtwork() const { return labels; }

    // The row of the parameter in the product table (not the control's copy).
    const KDParameterDefinition* const row;
    // The row's cell and label artwork is drawn under the control. A visual that draws a sketch-drawn
    // control's element itself turns it off.
    std::atomic<bool> drawsRowArtwork {true};
    // Message thread: what the next publish hands over.
    Data staged;
    std::shared_ptr<const TextData> stagedText;
    // Geometry or texts must be recomputed by the control's next painter-data update.
    std::atomic<bool> layoutDirty {false};
    // The labels and backgrounds are read from it on the render thread.
    const std::shared_ptr<KDDrawingJSON> drawing;

protected:
    // The row is one of a range's two handles: the range control draws their artwork and dims them.
    bool isRangeHandle() const;

private:
    void drawHoverMarkers(gfx::Canvas& canvas, const Data& data, gfx::Color colour);
    void drawLockHatch(gfx::Canvas& canvas, gfx::Color colour);
    void buildLockHatch();

    std::vector<AnimationLayer> layers;
    // The painter always finds a complete record and neither thread waits.
    QRVDataMover<Published> mover;
    std::uint64_t publishedGeneration = 0; // message thread
    std::uint64_t takenGeneration = 0;     // render thread

    // Render thread only.
    float hoverAlpha = 0.0f;
    float runsAlpha = 1.0f;
    std::shared_ptr<const TextData> currentText;
    struct LabelKey
    {
        int language = 12;
        int dark = 2;
        bool hoverMarkers = true;
        bool operator==(const LabelKey&) const = default;
    };
    LabelKey labelKey;
    bool labelsBuilt = false;
    int labelReads = 0;
    KDDrawingLayer labels;
    KDDrawingLayer backgrounds;
    bool lockPathBuilt = false;
    gfx::Path lockPath;
};
} // namespace juce

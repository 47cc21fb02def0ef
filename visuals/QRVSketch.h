#pragma once

#include "CanvasWithBackingTexture.h"

#include "KDProductTables.h"
#include "QRVChecked.h"
#include "vector/QRVArray.h"

#include <gfx/Canvas.h>
#include <gfx/Paint.h>
#include <gfx/Sampling.h>
#include <gfx/Surface.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class KDJSketchControl;
}

// One drawing unit of the live visuals: it draws one UI section of the product, retained-mode, as an ordered
// list of cached layers. Drawing repaints only the layers that are due and then composites every layer onto
// the sketch's canvas, so a visual that changes one element per frame repaints one layer.
//
// A sketch draws in the units of its section rectangle, origin at the section's top-left corner, y down;
// the canvas it is given maps these units to pixels. Drawing and settings run on the render thread (or,
// without GL, on the editor's timer); the mouse and key slots run on the message thread under the visual
// host's lock, so a subclass that shares data between the two keeps it safe itself.
class QRVSketch
{
public:
    // Draws a layer's cache onto a canvas with an optional paint (alpha, blend mode) and a sampling.
    using CanvasDrawFunction = std::function<void(gfx::Canvas*, const gfx::Paint*, gfx::Sampling)>;

    // One cached layer. Its default composite and drawCached steps refer to the layer itself, so a layer is
    // never copied or moved: the sketch keeps its layers in a deque and only adds or removes them at the end.
    struct DrawLayer
    {
        DrawLayer();
        ~DrawLayer();
        DrawLayer(const DrawLayer&) = delete;
        DrawLayer& operator=(const DrawLayer&) = delete;

        // The cache, a surface over `pixels` (premultiplied BGRA); made when the layer is first painted and
        // remade when the canvas it is drawn for changes size.
        std::unique_ptr<gfx::Surface> surface;
        QRVArray<char> pixels;
        std::function<void(gfx::Canvas*)> drawFunction;
        // 0 clean, 1 dirty (repaint at the next drawing), 2 forced (repaint even under lazyRedraw).
        int state = 0;
        // Optional poll; when it answers true the main visual forces the layer before drawing.
        std::function<bool()> needsRedraw;
        gfx::Sampling sampling = gfx::Sampling::nearest;
        gfx::Paint paint;
        bool usePaint = false;
        // Neither painted nor composited while metering is off.
        bool meteringDependent = false;
        bool hidden = false;
        // The default calls its CanvasDrawFunction with (canvas, usePaint ? &paint : none, sampling).
        std::function<void(gfx::Canvas*, CanvasDrawFunction&)> composite;
        // The default draws the cache at the canvas's pixel origin, unscaled.
        CanvasDrawFunction drawCached;
    };

    // Size of the main visual in layout units and its GPU preference.
    struct VisualParams
    {
        int width = 0;
        int height = 0;
        bool gpu = false;
    };

    struct FocusRing
    {
        std::uint32_t colour = 0; // ARGB
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float extra = 0.0f;
    };

    struct FocusParameter
    {
        int index = 0;
        bool valid = false;
    };

    // A parameter value a sketch wants set, collected by handleMouse; the visual host applies it.
    struct ValueChange
    {
        int parameter = 0;
        float normalised = 0.0f;
        int modifiers = 0; // juce::ModifierKeys flags
        bool quantise = false;
    };

    // Mouse kinds of handleMouse.
    enum MouseKind
    {
        mouseEnter = 0,
        mouseExit = 1,
        mouseDown = 2,
        mouseUp = 3,
        mouseMove = 4,
        mouseDrag = 5
    };

    // Throws std::out_of_range ("map::at:  key not found") when the product has no section `id`.
    QRVSketch(int id, bool lazyRedraw);
    virtual ~QRVSketch();
    QRVSketch(const QRVSketch&) = delete;
    QRVSketch& operator=(const QRVSketch&) = delete;

    virtual void tick(float dt);
    // Drops the canvas target and every layer's surface; the layers repaint at their next due drawing.
    virtual void releaseResources();
    virtual FocusRing getFocusRingData();
    virtual bool handleMouse(int kind, const juce::MouseEvent& event, std::vector<ValueChange>& changes);
    virtual void collectArrowKeyParameters(const juce::KeyPress& key, std::vector<int>& parameterIndices);
    virtual FocusParameter getFocusParameter();
    virtual bool keyPressed(const juce::KeyPress& key, juce::Component* control);
    virtual bool keyStateChanged(bool isKeyDown, juce::Component* control);
    virtual QRVChecked<juce::MouseCursor> getMouseCursor();
    // Repaints the due layers, then composites the layers onto canvas (dimmed at alpha 0.4 while
    // effectiveDimmed). A null canvas calls the due draw functions with no canvas and makes no surface.
    virtual void render(gfx::Canvas* canvas, bool refreshAll);
    virtual void reset();
    virtual void activeChanged();
    virtual void themeChanged();
    virtual void setFocusIndex(int index);
    virtual void meteringChanged();
    virtual void setDimmed(bool d);
    virtual bool hitTest(juce::Point<float> point);
    virtual void setLayersHidden(bool h);

    // Exactly n layers: new default layers at the end, or the layers from n on destroyed.
    void setLayerCount(unsigned n);
    // Installs f on layer n (growing the list to n + 1 layers) and forces the layer.
    void setLayerDrawFunction(unsigned n, std::function<void(gfx::Canvas*)> f);
    // Whether a drawing of the sketch would change anything: forced, dim changed or a layer it would repaint.
    bool needsDrawing(bool refreshAll) const;

    // The blend the meters use: through HSL, the hue the short way round, saturation, lightness and alpha
    // linearly; a colour without saturation takes the other's hue.
    static gfx::Color4f blendColours(gfx::Color4f a, gfx::Color4f b, float t);

    int id;
    bool lazyRedraw;
    const KDSectionDefinition* section;
    bool inSidebarStrip = false;
    std::vector<std::shared_ptr<juce::KDJSketchControl>> controls;
    float renderTimeSmoothing = 0.7356422f;
    bool forceRedraw = false;
    bool dimChanged = false;
    int zOrder = 0;
    int language = 12; // KDJLanguage::Language None
    bool dark = false;
    bool metering = true;
    bool doubleClickFocus = false;
    int focusIndex = -1;
    bool active = false;
    bool dimmed = false;
    bool dependencyDimmed = false;
    bool effectiveDimmed = false;
    std::shared_ptr<CanvasWithBackingTexture> canvasTarget;
    std::deque<DrawLayer> layers;
    float renderTimeMs = 0.0f;

private:
    bool isDue(const DrawLayer& layer, bool refreshAll) const;
    bool skippedForMetering(const DrawLayer& layer) const { return !metering && layer.meteringDependent; }
    void prepareSurface(DrawLayer& layer, const gfx::Canvas& parent);
};

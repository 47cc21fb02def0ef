#pragma once

#include "KDJAtomicShared.h"
#include "KDJComponent.h"
#include "KDJParagraph.h"
#include "KDJPresetController.h"
#include "KDJSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>

namespace juce
{
// One preset in the browser's list: its name and, when it has one, its note in lighter italics, wrapped to
// the list's width; the current preset highlighted, the favourite marked in the gutter on the left. The
// row only reports the mouse: its header decides what a press, a drag or a release does.
class KDJPresetElement : public KDJComponent, public KDJSignals::Trackable
{
public:
    class Painter;

    static constexpr std::int32_t textColourId = 0x3000005;
    static constexpr std::int32_t highlightColourId = 0x3000007;
    // The gutter left of the text, where the favourite mark goes.
    static constexpr float textLeft = 28.0f;
    static constexpr float textTop = 1.25f;
    static constexpr float textSize = 14.0f;
    // The row is this much taller than its text.
    static constexpr int padding = 3;
    // U+2009 U+2013 U+2009 between name and note.
    static constexpr const char* noteSeparator = "\xE2\x80\x89\xE2\x80\x93\xE2\x80\x89";
    // U+E907 in the symbols face.
    static constexpr const char* favouriteGlyph = "\xEE\xA4\x87";

    // The current preset is read from the store; without one no row is highlighted until one is selected.
    KDJPresetElement(std::shared_ptr<KDJPresetController> store, const KDJPresetController::Preset& record,
                     unsigned int index);
    ~KDJPresetElement() override;

    void mouseDown(const MouseEvent& event) override;
    void mouseDrag(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    // Keys go on to the header, the list and the panel.
    bool keyPressed(const KeyPress&) override { return false; }
    void resized() override;

    // Lays the text out for the width (again only when the width changed), gives the row that width and its
    // height, and returns the height. The caller asks for the repaint.
    int layoutForWidth(int width);

    // Slots of the store's presetSelected and favoriteChanged. Neither asks for a repaint: the list repaints
    // all its rows on a selection, and a new favourite reloads the store, which rebuilds the list.
    void setCurrentIndex(unsigned int index);
    void updateFavorite();

    const KDJPresetController::Preset& getPreset() const { return preset; }
    // The preset this row stands for, whatever other presets share its uuid or have none.
    const KDJPresetController::ListedPreset& getListed() const { return listed; }
    unsigned int getPresetIndex() const { return presetIndex; }
    int getTextHeight() const { return textHeight; }
    const std::shared_ptr<Painter>& getPainter() const { return painter; }

    // (this row, the event, true for the release).
    KDJSignals::Signal<void(const KDJPresetElement&, const MouseEvent&, bool)> rowMouse;

private:
    std::shared_ptr<KDJPresetController> controller;
    KDJPresetController::Preset preset;
    KDJPresetController::ListedPreset listed;
    // The width the text was laid out for; 0 when it must be laid out again.
    int cachedWidth = 0;
    int textHeight = 0;
    unsigned int presetIndex;
    std::shared_ptr<Painter> painter;
};

class KDJPresetElement::Painter : public KDJSkiaComponent::PainterBase
{
public:
    explicit Painter(int index) : rowIndex(index) {}

    void paint(gfx::Canvas* canvas) override;

    // The highlight's edge bar: the highlight's red, green and blue darkened, fully opaque.
    static std::uint32_t barColour(std::uint32_t highlight);

    // Published whole and never changed afterwards.
    KDJAtomicShared<const KDJParagraph> paragraph;
    const int rowIndex;
    // -1 for none.
    std::atomic<int> currentIndex {-1};
    std::atomic<int> favoriteIndex {-1};
};
} // namespace juce

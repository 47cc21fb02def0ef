#pragma once

#include "KDJAtomicShared.h"
#include "KDJMetaComponentWithBackground.h"
#include "KDJPresetController.h"
#include "KDJPresetElement.h"
#include "KDJShapedText.h"
#include "KDJSignals.h"
#include "KDJTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
// One section of the preset list: a 20-pixel strip with the section's name and an open/closed button,
// and below it the rows of the section's presets, shown while the section is open. A click on the strip
// opens or closes it. The header handles its rows' mouse: a press applies the preset, a pop-up click asks
// for the preset menu, and in a user section a drag moves the preset to where the drop line shows.
// Message thread; the painters read only what was published to them.
class KDJHeaderElement : public KDJMetaComponentWithBackground, public KDJSignals::Trackable
{
public:
    class Painter;
    class DraggableElement;

    static constexpr int stripHeight = 20;
    // Rows start below the strip and the line under it.
    static constexpr int rowsTop = 21;
    static constexpr std::int32_t textColourId = 0x3000005;
    static constexpr std::int32_t backgroundColourId = 0x3000008;
    static constexpr std::int32_t dropLineColourId = 0x3000001;
    // U+E114 closed, U+E113 open, in the symbols face.
    static constexpr const char* closedGlyph = "\xEE\x84\x94";
    static constexpr const char* openGlyph = "\xEE\x84\x93";

    // An index beyond the store's sections gives an empty, closed header.
    KDJHeaderElement(std::shared_ptr<KDJPresetController> store, unsigned int section);
    ~KDJHeaderElement() override;

    // A press anywhere on the header that no row takes opens or closes the section.
    void mouseDown(const MouseEvent& event) override;
    bool keyPressed(const KeyPress&) override { return false; }
    // Rows one below the other from the strip down, the drop overlay over them.
    void resized() override;
    // The rows while showing (or forced), and the open button always.
    bool tick(bool force) override;

    // Flips the store's open flag of the section and follows it.
    void toggleOpen();
    // Slot of the store's sectionOpened: follows the store's flag when it names this section.
    void sectionOpened(unsigned int section);
    // Slot of every row's rowMouse.
    void presetRowMouse(const KDJPresetElement& row, const MouseEvent& event, bool up);

    unsigned int getSectionIndex() const { return sectionIndex; }
    bool isReadOnly() const { return readOnly; }
    bool isOpen() const { return open; }
    int getFirstPresetIndex() const { return firstPresetIndex; }
    const std::vector<std::shared_ptr<KDJPresetElement>>& getRows() const { return rows; }
    KDJTextButton& getOpenButton() { return openButton; }
    DraggableElement& getDragOverlay() { return *dragOverlay; }
    const std::shared_ptr<Painter>& getPainter() const { return painter; }

    // After the section opened or closed; the height the header gave itself is provisional.
    KDJSignals::Signal<void()> heightChanged;
    // The preset of a row clicked with the pop-up button.
    KDJSignals::Signal<void(KDJPresetController::ListedPreset)> presetMenuRequested;

private:
    struct DropTarget
    {
        bool found = false;
        // Where in the section the dragged row would land, counted among all rows (itself included).
        std::size_t slot = 0;
    };

    void applyOpenState(bool isOpen);
    DropTarget findDropTarget() const;
    void finishDrag();
    void followDrag(const KDJPresetElement& row, const MouseEvent& event);

    std::shared_ptr<KDJPresetController> controller;
    unsigned int sectionIndex;
    // A factory section: no reordering, no overlay.
    bool readOnly = false;
    int firstPresetIndex = 0;
    bool open = false;
    KDJTextButton openButton;
    std::vector<std::shared_ptr<KDJPresetElement>> rows;
    std::unique_ptr<DraggableElement> dragOverlay;
    std::shared_ptr<Painter> painter;
};

// The strip's gradient and name, the line under an open strip and the line at the bottom of every header
// but the last.
class KDJHeaderElement::Painter : public KDJSkiaComponent::PainterBase
{
public:
    void paint(gfx::Canvas* canvas) override;

    // The background colour k of the way towards black in the light theme, towards white in the dark one.
    static std::uint32_t shade(std::uint32_t base, float k, bool dark);

    std::atomic<bool> open {false};
    std::atomic<bool> isLast {false};
    // Published whole, once the name is shaped.
    KDJAtomicShared<const KDJShapedText> title;
};

// Lies over the rows of a user section during a drag and shows where the dragged row would land. Takes no
// clicks and no keys; hidden outside a drag.
class KDJHeaderElement::DraggableElement : public KDJComponent
{
public:
    class Painter;

    explicit DraggableElement(std::vector<std::shared_ptr<KDJPresetElement>> rowsCopy);
    ~DraggableElement() override;

    // Starts a drag of the row at index (within the section); nothing with fewer than two rows or an index
    // beyond them.
    void startDrag(unsigned int index);
    // Hidden, no drag, no line.
    void reset();

    bool dragging = false;
    unsigned int dragIndex = 0;
    // x is always 0; y is how far the mouse moved since the press.
    Point<int> dragOffset;
    const std::vector<std::shared_ptr<KDJPresetElement>> rows;
    std::shared_ptr<Painter> painter;
};

class KDJHeaderElement::DraggableElement::Painter : public KDJSkiaComponent::PainterBase
{
public:
    void paint(gfx::Canvas* canvas) override;

    std::atomic<int> lineY {0};
    std::atomic<bool> lineVisible {false};
};
} // namespace juce

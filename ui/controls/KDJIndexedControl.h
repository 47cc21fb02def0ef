#pragma once

#include "KDDrawingLayer.h"
#include "KDJControl.h"
#include "KDJControlPainter.h"
#include "KDJParagraph.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace juce
{
// The control of a parameter with a few whole-numbered values (choices). A click steps the value or, for the
// kinds with arrows (3 and 13), opens a menu of all choices when it lands between the arrows; Return, the
// arrow keys, the wheel and typed digits step or choose too. It shows the current choice as its drawn label
// (or its name), stepping arrows for the kinds that have them, and a background by the row's style.
class KDJIndexedControl : public KDJControl
{
public:
    class ControlPainter;

    // The hovered stepping zone.
    enum Zone : int
    {
        noZone = 0,
        leftZoneHovered = 1,
        rightZoneHovered = 2
    };

    static constexpr std::size_t stepPulseLayer = 2;
    static constexpr std::size_t arrowLayer = 4;

    // Throws std::out_of_range ("array::at") for an index above 33.
    KDJIndexedControl(KDJAudioParameter* parameter, unsigned parameterIndex);
    // With a row of its own (fixtures); the index still names the parameter and its table row.
    KDJIndexedControl(KDJAudioParameter* parameter, unsigned parameterIndex, const KDParameterDefinition& row);
    ~KDJIndexedControl() override;

    void mouseMove(const MouseEvent& event) override;
    void mouseExit(const MouseEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    // Return toggles a two-valued choice and opens the menu of any other.
    bool keyDownForOwner(const HeldKey& key) override;
    bool keyUpForOwner(const HeldKey& key) override;
    void stepUp(ModifierKeys modifiers) override;
    void stepDown(ModifierKeys modifiers) override;
    // The tooltip follows the value; an open menu is replaced by one with the new choice ticked.
    void valueChanged() override;
    // The list of choices runs downwards: Up and Left step down, Down and Right step up.
    void stepWithArrowKey(const HeldKey& key) override;

    // The menu of every choice the parameter offers, the current one ticked.
    PopupMenu buildChoiceMenu();
    // Where and how the menu opens: next to the value area, at least as wide, the current choice selected.
    PopupMenu::Options buildChoiceMenuOptions();
    // Shows the menu (closing any open one); its result comes to choiceMenuFinished.
    void showChoiceMenu();
    // The answer of the menu shown last. 0 is a dismissal, which within 500 ms of the press that opened the
    // menu resets the value (single-click key entry): a second click that closes the menu acts as a double
    // click.
    void choiceMenuFinished(int result);
    // The tooltip: the value's long name while the pointer is over the value area, else the parameter's name.
    void updateTooltipText(float value);

    int getOpenMenus() const { return openMenus; }
    const Component& getMenuAnchor() const { return menuAnchor; }
    Rectangle<float> getLeftZone() const { return leftZone; }
    Rectangle<float> getRightZone() const { return rightZone; }
    const std::shared_ptr<ControlPainter>& getControlPainter() const { return controlPainter; }
    // The choice shown: a whole number from 0 to the maximum.
    float currentChoice() const;

private:
    // finished is the serial of the menu answering; an answer from a menu this control replaced itself (a new
    // value while it was open) never resets.
    void menuFinished(int result, std::uint64_t serial);
    // The row's momentary flag: the button falls back to its default when let go.
    bool isMomentary() const;
    void setHoveredZone(int zone);

    Component menuAnchor;
    const KDRect valueArea;
    std::shared_ptr<ControlPainter> controlPainter;
    Rectangle<float> leftZone;
    Rectangle<float> rightZone;
    int openMenus = 0;
    bool pointerInValueArea = false;
    // Every menu shown gets the next serial; only the newest one's dismissal is the user's.
    std::uint64_t menuSerial = 0;
};

class KDJIndexedControl::ControlPainter : public KDJControl::Painter
{
public:
    // What the painter needs of the row, copied: it may outlive the control by a frame.
    struct Look
    {
        KDRect valueArea;
        int controlKind = 1;
        int style = 0;
        float cornerRadius = 0.0f;
        bool momentary = false;
        std::vector<const char*> valueNames;
    };

    ControlPainter(KDJIndexedControl* control, Look look, float value);

    void paintControl(gfx::Canvas* canvas, const Data& data) override;

    // Written by the control (exchanges), read at every frame.
    std::atomic<int> hoveredZone {noZone};
    const Look look;

    // Render thread: how far each arrow is highlighted, 0 to 1.
    std::map<int, float> arrowAmounts {{leftZoneHovered, 0.0f}, {rightZoneHovered, 0.0f}};
    // Render thread: the label of the choice drawn last.
    KDDrawingLayer label;

private:
    void drawArrows(gfx::Canvas& canvas, gfx::Color colour);
    void drawBackground(gfx::Canvas& canvas, gfx::Color colour, float pulse, float on);
    void drawLabel(gfx::Canvas& canvas, const Data& data, gfx::Color colour, float choice, float pulse);

    // Render thread.
    std::array<gfx::Path, 2> arrowGlyphs;
    bool arrowsBuilt = false;
    int labelChoice = -1;
    int labelLanguage = -1;
    int labelDark = -1;
    KDJParagraph name;
    int nameChoice = -1;
    float nameWidth = -1.0f;
};
} // namespace juce

#pragma once

#include "KDDrawingJSON.h"
#include "KDJComponent.h"
#include "KDJFocusRing.h"
#include "KDJKeyHandler.h"
#include "KDJSignals.h"
#include "KDJTapTempo.h"
#include "KDJTooltipClient.h"
#include "KDJTypedEntry.h"
#include "KDParameterDefinition.h"
#include "QRVChecked.h"

#include <gfx/Geometry.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class KDJAudioParameter;

namespace juce
{
// The text typed into a control so far. Setting a different text tells the owner.
struct KDJTypedText
{
    // Replaces the text when it differs, then calls onChange with the new text.
    void set(const String& newText);

    String text;
    std::function<void(const String&)> onChange;
};

// The base of every control bound to one product parameter. It keeps its own copy of the parameter's
// definition, the value it shows and the preferences the editor hands it; it steps the parameter with the
// arrow keys, takes typed values and tap tempo, and publishes what its painter draws on the render thread.
// Message thread only, except the atomics the painter reads.
//
// Every change a control makes happens inside a change gesture. The control counts the gestures it opened
// per source and ends whatever is still open when it is destroyed, so a host never sees a gesture begin
// without its end.
class KDJControl : public KDJComponent, public KDJFocusRing, public KDJTooltipClient, public KDJKeyHandler
{
public:
    class Painter;

    struct Options
    {
        // A KDJEntryKind.
        int entryKind = noEntry;
        // Stepping past one end of the range comes in at the other.
        bool wrap = false;
        // A mouse-down opens a change gesture that the mouse-up closes.
        bool gestureOnDrag = false;
        bool invertWheel = false;
        // Auto-repeated presses of a held key do nothing.
        bool ignoreKeyRepeats = false;
        // The "t" key taps the tempo.
        bool tapTempo = false;
        // A click taps the tempo too.
        bool tapTempoClick = false;
    };

    // The UI language (0 to 12) and the dark flag (1 dark), as the editor passes them.
    struct DisplayOptions
    {
        int language = 12;
        int dark = 2;
    };

    enum ABAction : int
    {
        toggleAB = 0,
        copyAB = 1
    };

    using TapState = KDJTapState;

    // Gesture sources.
    static constexpr int mouseSource = 0;
    static constexpr int keyboardSource = 1;
    static constexpr int linkSource = 2;

    static constexpr unsigned numLayers = 7;
    // Painter layers the base starts.
    static constexpr std::size_t valueLayer = 0;
    static constexpr std::size_t dimLayer = 1;
    static constexpr std::size_t digitCommitLayer = 2;
    static constexpr std::size_t coveredLayer = 3;
    static constexpr std::size_t hoverLayer = 5;
    static constexpr std::size_t tapLayer = 6;

    // What the look and feel answers about controls.
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        virtual Colour getControlColour(const KDJControl& control) = 0;
    };

    // Throws std::out_of_range ("array::at") for an index above 33.
    KDJControl(KDJAudioParameter* parameter, unsigned parameterIndex, Options options);
    ~KDJControl() override;

    // The range and default of a parameter as the controls see them; 0 above index 33.
    static float tableMinimum(unsigned index);
    static float tableDefault(unsigned index);
    static float tableMaximum(unsigned index);

    unsigned getParameterIndex() const { return parameterIndex; }
    KDJAudioParameter* getParameter() const { return parameter; }
    const KDParameterDefinition& getDefinition() const { return definition; }
    const Options& getOptions() const { return options; }
    const std::shared_ptr<Painter>& getPainter() const { return painter; }
    // The language code of the last display options: "en", ..., "none", or empty for an unknown language.
    std::string_view getLanguageCode() const { return languageCode; }

    // Enablement, the own deactivation flag and whether the lock may show, brought up to date with the
    // parameter's availability and links.
    void refreshEnablement();
    // Recomputes whether the control is inactive from its deactivation flags; a change starts the dim fade.
    void updateInactiveState();
    // The normalised value the control shows; false when it was shown already.
    bool setDisplayedValue(float normalised);
    void setLocked(bool locked);
    void setCovered(bool covered);

    // The editor's per-frame update: true when the control needs repainting.
    bool tick(bool force) override;

    // Pointer and wheel. Hover shows the markers and, over the value area, the tooltip; a press may reset,
    // pass to the parent for its menu, or start a drag that subclasses carry out.
    void mouseEnter(const MouseEvent& event) override;
    void mouseExit(const MouseEvent& event) override;
    void mouseMove(const MouseEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseDrag(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    void mouseWheelMove(const MouseEvent& event, const MouseWheelDetails& wheel) override;
    // A control hidden in the middle of a drag ends the drag's gesture at once.
    void visibilityChanged() override;

    // The press handling every control shares; true when it used the press and the subclass must not.
    bool handleMouseDown(const MouseEvent& event);
    // Alt resets, Shift+Alt negates a value that may be negative; true when it acted.
    bool handleModifierClick(ModifierKeys modifiers);
    // From every drag event: true when the event must move nothing. A change of modifiers re-anchors the drag
    // at the anchor point and the shown value, so the next event moves on from there without a jump.
    bool updateDragModifiers(ModifierKeys modifiers, bool moved, Point<float> anchor);

    // The value texts of the shown value (or the typed text), handed to the painter; their bounds.
    gfx::Rect buildValueText();
    // The colour of a control's value text, ARGB: the row's theme colour for the looks drawn in it (sliders of
    // style 1 and 11, number boxes of style 1, 9 and 11), textOnAccentColour for every other look, whose value
    // sits on a filled handle; no alpha when the control is covered.
    static constexpr std::uint32_t textOnAccentColour = 0xF2FFFFFFu;
    static std::uint32_t pickColour(const KDParameterDefinition& row, int dark, bool transparent);
    // Shown only while asked to be and while the parameter is not hidden by the channel layout.
    void setVisible(bool shouldBeVisible) override;
    // Points inside the definition's exclusion rectangles do not hit the control.
    bool hitTest(int x, int y) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    bool isKeyHandlerFor(Component* component) override;
    virtual void updateMouseCursor();
    virtual void setDisplayOptions(DisplayOptions displayOptions, bool hoverMarkers);
    bool keyDownForOwner(const HeldKey& key) override;
    bool keyUpForOwner(const HeldKey& key) override;
    // Set the parameter to the next or previous grid value of the granularity the modifiers ask for.
    virtual void stepUp(ModifierKeys modifiers);
    virtual void stepDown(ModifierKeys modifiers);
    virtual bool isStepAllowed(int granularity, float from, float to);
    // Subclasses refresh painter geometry and value texts here.
    virtual void updatePainterData();
    // After the shown value changed.
    virtual void valueChanged();
    virtual void stepWithArrowKey(const HeldKey& key);
    // With the new text whenever the typed text changes.
    virtual void typedTextChanged(const String& text);
    // Left and top edges inside, right and bottom edges outside.
    virtual bool isInValueArea(Point<float> point);
    // Sets the parameter to the normalised value a drag by delta from startValue reaches, on the grid of the
    // granularity, and returns it. NaN, with nothing set, when the value area has no length to drag along.
    virtual float setValueFromDrag(int granularity, float startValue, Point<float> delta);

    // The grid value after (before) a plain value; wraps at the ends with the wrap option.
    float nextStepValue(int granularity, float plain);
    float previousStepValue(int granularity, float plain);
    // Ctrl alone fine (0); Shift alone the granularity the preference does not choose; else the preference's.
    int granularityFromModifiers(ModifierKeys modifiers) const;

    // True when the character was used or swallowed.
    bool typeCharacter(juce_wchar character);
    // Applies the typed text; true when there was text to apply.
    bool commitTypedEntry();
    void cancelTypedEntry();
    // Removes the last typed character; true when there was one.
    bool deleteTypedCharacter();
    // A tap at a wall-clock time in milliseconds; source 1 key, 2 click.
    void tapTempo(int source, double timeMs);

    // The editor's copies of the preferences.
    int keyEntryMode = 0;          // 1 double-click key entry
    bool scrollEnabled = false;
    bool tooltipsEnabled = false;
    int granularityPreference = 0; // 1 coarse
    bool midiLearnActive = false;
    // Set by a choice control while its menu is open: its keys are not the control's then.
    bool keyHandlingSuspended = false;

    // Written by the editor's timer for controls that take note values; invalid until a tempo is known.
    QRVChecked<double> hostTempo;
    // Set flag i: parameter i deactivates this control.
    std::array<std::atomic<bool>, kNumParameters> inactiveFlags {};
    std::atomic<bool> inactive {false};
    std::atomic<bool> needsUpdate {false};
    std::atomic<bool> textDirty {false};
    std::atomic<float> shownValue {0.0f};
    std::atomic<bool> lastEnabled {false};
    // The phase of the typing caret; every edit of the typed text restarts it.
    std::atomic<float> caretPhase {0.0f};
    KDJTypedText typedText;

    // The key handler that holds this control's arrow keys while they are down; the control's own unless a
    // container takes the keys for it (a range steps its handles from its own keys). An arrow's gesture ends
    // when the holder no longer holds the key.
    void setKeyHolder(const KDJKeyHandler* holder) { keyHolder = holder; }

    // Replaceable clocks, so that taps and the choice-digit timer can be tested without waiting.
    std::function<std::int64_t()> wallClockMs;
    std::function<std::chrono::steady_clock::time_point()> steadyClock;

    KDJSignals::Signal<void(bool)> menuOpenChanged;
    KDJSignals::Signal<void(ABAction)> abAction;

protected:
    // For subclasses and fixtures with a definition row of their own; the index still names the parameter.
    KDJControl(KDJAudioParameter* parameter, unsigned parameterIndex, Options options, const KDParameterDefinition& row);

    // Sets the parameter and tells its listeners (the host, the parameter manager).
    void setParameterValue(float normalised);
    // Change gestures this control opens and must close itself.
    void openGesture(int source);
    void closeGesture(int source);
    int openedGestureCount(int source) const;
    // The value text and the painter geometry must be rebuilt.
    void markPainterDirty();
    // Gives the keyboard focus back to the plug-in's editor, or away when there is none to take it.
    void returnFocusToEditor();
    // The parameter's display name.
    String parameterName() const;
    // Replaces the base's painter with a subclass's, which then gets the base's layer times.
    void replacePainter(std::shared_ptr<Painter> newPainter);
    // A keyboard gesture for a press of an arrow key, closed when the key is let go (or the focus leaves).
    void openArrowGesture(int keyCode);
    // Forgets the arrow press's gesture without closing it; true when the key had one.
    bool forgetArrowGesture(int keyCode);
    // Clears the drag state and closes the drag's gesture.
    void endDrag();
    // The length of the value area along the drag axis.
    float dragAxisLength() const;

    KDJAudioParameter* const parameter;
    const unsigned parameterIndex;
    const Options options;
    const KDParameterDefinition definition;
    // The process-wide drawing resource, kept for the control's life.
    const std::shared_ptr<KDDrawingJSON> drawing;
    std::shared_ptr<Painter> painter;

    // Pointer drags.
    bool dragging = false;
    bool dragMoved = false;
    QRVChecked<int> dragAnchor;
    QRVChecked<float> dragAnchorValue;
    QRVChecked<int> dragModifiers;
    std::array<float, 2> scrollAccumulator {};

    // Milliseconds.
    std::int64_t focusClickTime = 0;
    std::int64_t lastWheelTime = 0;
    std::int64_t lastWheelStepTime = 0;
    std::int64_t lastMouseDownTime = 0;

    const bool isSketchKind;
    const bool canNegate;
    const bool acceptsNoteValues;
    bool visibilityRequest = false;
    // Activation mode 1: the parameters whose deactivation counts only while their controls are active.
    std::map<unsigned, std::atomic<bool>> activators;

    bool digitTimerArmed = false;
    std::chrono::steady_clock::time_point lastDigitTime {};

    std::unique_ptr<TapState> tapState;
    DisplayOptions displayOptions;
    std::string_view languageCode;

private:
    void stepBy(bool up, ModifierKeys modifiers);
    // Closes the gestures of arrow keys the key handler no longer holds.
    void closeReleasedArrowGestures();
    bool commitChoiceDigits();
    bool typedEntryPending();

    void applyWheel(const MouseEvent& event, float d, bool smooth, float threshold, int granularity);
    void stepForWheel(float d, bool smooth, float threshold, ModifierKeys modifiers, std::int64_t time, bool& stepped);

    std::array<int, 3> openedGestures {};
    // Arrow keys whose press opened a keyboard gesture that no release has closed yet. When several keys are
    // let go at once the key handler reports only the first release; the others are found here.
    std::vector<int> arrowGestureKeys;
    const KDJKeyHandler* keyHolder = nullptr;
};

// A control that draws and adds nothing: it holds the parameter's place.
class KDJBlankControl : public KDJControl
{
public:
    KDJBlankControl(KDJAudioParameter* parameter, unsigned parameterIndex, Options options);
    KDJBlankControl(KDJAudioParameter* parameter, unsigned parameterIndex, Options options, const KDParameterDefinition& row);
};

// The look and feel's answer about a control's colour: the colour of the control's parameter.
template <typename LookAndFeel>
class KDJControlLookAndFeel final : public KDJControl::LookAndFeelMethods
{
public:
    explicit KDJControlLookAndFeel(const LookAndFeel& lookAndFeelToUse) : lookAndFeel(lookAndFeelToUse) {}

    Colour getControlColour(const KDJControl& control) override
    {
        return lookAndFeel.getControlColour(control.getParameterIndex());
    }

private:
    const LookAndFeel& lookAndFeel;
};
} // namespace juce

#pragma once

#include "KDJAtomicShared.h"
#include "KDJComponent.h"
#include "KDJParagraph.h"
#include "KDJSignals.h"
#include "KDJTextStyle.h"
#include "QRVDataMover.h"

#include <gfx/Geometry.h>
#include <gfx/Path.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
// The framework's single-line text field: drawn by its own painter, edited through key presses (on Linux the
// only path: the window system's peer never asks for platform text input) and the platform text-input
// interface, with a caret, a selection, horizontal scrolling that keeps the caret in view, a clipboard menu,
// and signals for edits, Return and Escape. Every edit goes through insertTextAtCaret. Message thread only;
// the painter draws on the render thread from the published record and paragraph.
class KDJTextEditor : public KDJComponent, public TextInputTarget, public KDJSignals::Trackable
{
public:
    class Painter;

    // Colours looked up through the field (the look and feel's unless the field has its own).
    static constexpr std::int32_t backgroundColourId = 0x1000200;
    // The field's own background until its owner sets another: a well a little darker than what lies
    // under it, so the form's backdrop (and the artwork showing through it) never shows through the text.
    static constexpr std::uint32_t defaultBackground = 0x40000000u;
    static constexpr std::int32_t textColourId = 0x1000201;
    static constexpr std::int32_t highlightColourId = 0x1000202;
    static constexpr std::int32_t outlineColourId = 0x1000205;
    static constexpr std::int32_t focusedOutlineColourId = 0x1000206;

    // The context menu's item ids.
    enum MenuItem : int
    {
        deleteItem = 4098,
        cutItem = 4099,
        copyItem = 4100,
        pasteItem = 4101,
        selectAllItem = 4102
    };

    // The text's size, whatever the style says, and where the text rests when it fits: left margin, and the
    // top it never goes above (the line is centred in the field when that lies lower).
    static constexpr float textSize = 14.5f;
    static constexpr float restingX = 7.0f;
    static constexpr float restingY = 3.0f;
    static constexpr int margin = 2;
    static constexpr int menuItemHeight = 22;
    // The caret shows for half of this many timer ticks, then hides for the other half.
    static constexpr int blinkFrames = 66;
    // The most characters typing and pasting leave in the field; what does not fit is dropped. Every edit lays
    // the whole text out again, and its one line is laid out 10,000 units wide: this many characters, even
    // wide ones, stay quick to edit and on that line. A text the owner sets is kept whole.
    static constexpr int maximumLength = 500;

    // Where copied text goes and pasted text comes from: the system clipboard, unless a test puts its own.
    struct Clipboard
    {
        std::function<void(const String&)> copy;
        std::function<String()> paste;
    };

    KDJTextEditor();
    ~KDJTextEditor() override;

    // The caret stays where it was (within the new text); owners place it afterwards.
    void setText(const String& newText);
    const String& getText() const { return text; }
    // Shown in its colour while the field is empty and does not have the keyboard focus.
    void setHint(const String& hint, std::uint32_t colour);
    // Only the face takes effect: the size is textSize, the colour the palette's.
    void setTextStyle(const KDJTextStyle& style);
    // One bullet per character shows, and nothing is copied.
    void setPasswordMode(bool on);
    // No caret, no edits; copying and selecting stay.
    void setReadOnly(bool on);
    // Off: Return and Escape still signal, then go on to the owner's components.
    void setConsumeReturnAndEscape(bool on) { consumeReturnAndEscape = on; }
    // Focusing selects the whole text, and the pointer then leaves the selection alone.
    void setSelectAllOnFocus(bool on) { selectAllOnFocus = on; }
    bool isPasswordMode() const { return passwordMode; }
    bool isReadOnly() const { return readOnly; }

    // Moves the caret (clamped to the text); without extend the selection collapses there, with it the
    // selection's end nearer to the old caret follows.
    void placeCaret(int index, bool extend);
    // Lays out what shows (text, bullets or hint) and scrolls it so the caret stays in view, then publishes.
    void updateLayout();
    // Hands the painter the caret, selection and underlining as they are now.
    void pushPainterData();

    void copy();
    void cut();
    void paste();
    void selectAll();
    // Deletes the selection, or the character before (backward) or after the caret when nothing is selected.
    void deleteBackward();
    void deleteForward();

    // The clipboard menu as it would show now; the result of a choice.
    PopupMenu makeContextMenu() const;
    void menuItemChosen(int itemId);

    gfx::Point getTextOffset() const { return textOffset; }
    Range<int> getSelection() const { return {selectionStart, selectionEnd}; }
    // What the painter draws; null before the first layout.
    std::shared_ptr<const KDJParagraph> getParagraph() const { return paragraph; }
    const std::shared_ptr<Painter>& getPainter() const { return painter; }
    // The field has the framework's keyboard focus.
    bool isFocused() const;

    void mouseDown(const MouseEvent& event) override;
    void mouseDrag(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    void mouseDoubleClick(const MouseEvent& event) override;
    bool keyPressed(const KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    // A new width scrolls anew.
    void resized() override;
    bool tick(bool force) override;

    // TextInputTarget.
    int getTotalNumChars() const override;
    int getCaretPosition() const override;
    bool isTextInputActive() const override;
    Range<int> getHighlightedRegion() const override;
    void setHighlightedRegion(const Range<int>& range) override;
    void setTemporaryUnderlining(const Array<Range<int>>& ranges) override;
    String getTextInRange(const Range<int>& range) const override;
    void insertTextAtCaret(const String& textToInsert) override;
    Rectangle<int> getCaretRectangleForCharIndex(int index) const override;
    int getCharIndexForPoint(Point<int> point) const override;
    RectangleList<int> getTextBounds(Range<int> range) const override;

    KDJSignals::Signal<void()> textChanged;
    KDJSignals::Signal<void()> escapePressed;
    KDJSignals::Signal<void()> returnPressed;

    Clipboard clipboard;

private:
    enum Anchor
    {
        noAnchor = 0,
        startMoves = 1,
        endMoves = 2
    };

    // The right edge of the character before the index, as laid out; 0 at the start.
    float caretX(int index) const;
    float textTop(const KDJTextStyle& style) const;
    int indexAt(Point<float> point) const;
    gfx::Rect firstRectFor(int start, int end) const;
    int wordStartBefore(int index) const;
    int wordEndAt(int index) const;
    void deleteSelection();
    void showMenu();
    void markDirty() { scaffold->markDirty(); }

    std::shared_ptr<Painter> painter;
    std::shared_ptr<const KDJParagraph> paragraph;
    bool passwordMode = false;
    bool readOnly = false;
    bool consumeReturnAndEscape = true;
    bool selectAllOnFocus = false;
    gfx::Point textOffset {restingX, restingY};
    int caret = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    std::vector<Range<int>> underlining;
    std::atomic<bool> needsPublish {false};
    // Ticks since the caret's blink last began.
    int blinkTicks = 0;
    Anchor anchor = noAnchor;
    String text;
    String hintText;
    std::uint32_t hintColour = 0;
    KDJTextStyle textStyle;
};

class KDJTextEditor::Painter : public KDJSkiaComponent::PainterBase
{
public:
    struct Data
    {
        bool showCaret = true;
        gfx::Point textOffset {restingX, restingY};
        gfx::Rect bounds;
        gfx::Rect caret;
        gfx::Rect selection;
        gfx::Path underline;
    };

    // Render thread; never throws.
    void paint(gfx::Canvas* canvas) override;

    QRVDataMover<Data> mover;
    KDJAtomicShared<const KDJParagraph> paragraph;
    // Set after an edit: the caret shows at once. The field's tick takes it.
    std::atomic<bool> blinkReset {false};
    // The caret shows in this phase of its blink; the field's tick sets it.
    std::atomic<bool> caretLit {true};
};
} // namespace juce

/*
 * Edits a single line of text on the message thread and draws it on the render thread. Key, mouse,
 * clipboard and input-method calls mostly end in placeCaret or insertTextAtCaret, which change the
 * caret, selection and text; updateLayout then shapes a new paragraph and scrolls it so the caret
 * stays in view, and pushPainterData turns the indices into rectangles and publishes them. The
 * order matters: geometry is measured on the current paragraph and text offset, so a change of
 * text needs updateLayout before its positions are used. Painter::paint sees only what was
 * published, the shared paragraph and the blink flag, while tick advances the blink and sends out
 * delayed changes.
 */
#include "KDJTextEditor.h"

#include "KDJFontCollection.h"
#include "KDJFontType.h"

#include <gfx/Canvas.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace juce
{
namespace
{
// Wide enough to keep ordinary text on one line; longer content is scrolled through the text
// offset, not wrapped.
constexpr float layoutWidth = 10000.0f;
constexpr std::uint32_t edgeShadow = 0xBF000000u;
constexpr float fieldCornerRadius = 2.0f;
// Decides whether Ctrl and Command count as one held key, and whether Ctrl with Left or Right is
// free for moving by word.
constexpr bool commandIsCtrl = ModifierKeys::commandModifier == ModifierKeys::ctrlModifier;

// How many of Command, Ctrl and Alt are held (Command and Ctrl are one key here).
int heldCommandKeys(const ModifierKeys& mods)
{
    // Ctrl+Alt gives 2, which the callers' limit of 1 turns away from the movement and delete
    // keys.
    int count = (mods.isCtrlDown() ? 1 : 0) + (mods.isAltDown() ? 1 : 0);
    if (!commandIsCtrl && mods.isCommandDown())
        ++count;
    return count;
}

// The modifiers must match exactly, so Ctrl+Shift+C is not Ctrl+C. The text character 0 leaves the
// typed character out of the comparison.
bool is(const KeyPress& key, int code, int modifiers)
{
    return key == KeyPress(code, ModifierKeys(modifiers), 0);
}

// A single-line field takes no line breaks or tabs from the clipboard: they become spaces.
String singleLine(const String& pasted)
{
    String line;
    line.preallocateBytes(pasted.getNumBytesAsUTF8());
    for (auto p = pasted.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Each control character gives its own space, so a CR LF pair becomes two.
        line += c < 32 || c == 0x7F ? juce_wchar(' ') : c;
    }
    return line;
}

// Rounds the edges, not the size: 10.4 to 20.6 becomes 10 to 21, so ranges that share an edge
// still meet after rounding.
gfx::Rect roundedRect(const gfx::Rect& r)
{
    return {std::round(r.left), std::round(r.top), std::round(r.right), std::round(r.bottom)};
}
} // namespace

KDJTextEditor::KDJTextEditor()
    : painter(std::make_shared<Painter>()),
      textStyle(KDJTextItalic, 0xFFFFFFFFu, 0, KDJTextStyle::defaultOutlineColour, 0, 11.0f)
{
    // Both clipboard functions are members that can be replaced; copy() and paste() test them
    // before the call, so an empty one just disables the action.
    clipboard.copy = [](const String& t) { SystemClipboard::copyTextToClipboard(t); };
    clipboard.paste = [] { return SystemClipboard::getTextFromClipboard(); };
    scaffold->setColour(backgroundColourId, defaultBackground);
    setMouseCursor(MouseCursor::IBeamCursor);
    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    setMouseClickGrabsKeyboardFocus(true);
    // Published before the painter is attached, so its first frame has data to consume.
    painter->mover.staging.showCaret = true;
    painter->mover.publish();
    setPainter(painter);
    needsPublish = true;
}

KDJTextEditor::~KDJTextEditor() = default;

bool KDJTextEditor::isFocused() const
{
    return Component::getCurrentlyFocusedComponent() == this;
}

// Replaces the text without emitting textChanged or applying maximumLength. The caret and
// selection are kept as far as they fit: with 2..5 selected, a new text of three characters leaves
// 2..3. The start is clamped first because it is the lower bound for the end.
void KDJTextEditor::setText(const String& newText)
{
    text = newText;
    const int length = text.length();
    caret = std::clamp(caret, 0, length);
    selectionStart = std::clamp(selectionStart, 0, length);
    selectionEnd = std::clamp(selectionEnd, selectionStart, length);
    updateLayout();
    markDirty();
}

void KDJTextEditor::setHint(const String& hint, std::uint32_t colour)
{
    hintText = hint;
    hintColour = colour;
    updateLayout();
}

// Size, alignment and colour of the style are replaced in updateLayout; the font type and the
// remaining attributes take effect.
void KDJTextEditor::setTextStyle(const KDJTextStyle& style)
{
    textStyle = style;
    updateLayout();
}

// The stored text stays as it is; only the laid-out characters change.
void KDJTextEditor::setPasswordMode(bool on)
{
    passwordMode = on;
    updateLayout();
}

void KDJTextEditor::setReadOnly(bool on)
{
    readOnly = on;
    // Read-only affects the caret's visibility but not the layout, so publishing is enough.
    pushPainterData();
    markDirty();
}

float KDJTextEditor::textTop(const KDJTextStyle& style) const
{
    // The line centred in the field; never above the resting top. Our face's line is taller than the
    // resting top was made for, and text sitting 3 px from the top looks lifted.
    const auto face = KDJFontCollection::shared()->faceForFamily(getFontFamilyName(static_cast<unsigned>(style.fontType)));
    const gfx::Font font(face, textSize);
    const float line = font.ascent() + font.descent() + font.leading();
    const float centred = (static_cast<float>(getHeight()) - line) / 2.0f;
    // Rounded to quarter pixels: a height of 24 and a line of 15.3 give 4.35, which becomes 4.25,
    // unless restingY is larger.
    return std::max(restingY, std::round(centred * 4.0f) / 4.0f);
}

// Gives the right edge of the character before the index, in paragraph coordinates; callers add
// the text offset. Index 0, or a range without rectangles, gives 0.
float KDJTextEditor::caretX(int index) const
{
    if (index <= 0 || paragraph == nullptr)
        return 0.0f;
    const auto rects = paragraph->getRectsForRange(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(index));
    return rects.empty() ? 0.0f : rects.front().right;
}

// Gives field coordinates, with the text offset included. Only the first rectangle is used, as the
// text is one line; an empty or negative range gives an empty rectangle.
gfx::Rect KDJTextEditor::firstRectFor(int start, int end) const
{
    if (paragraph == nullptr || start >= end || start < 0)
        return {};
    const auto rects = paragraph->getRectsForRange(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    return rects.empty() ? gfx::Rect {} : rects.front().offset(textOffset.x, textOffset.y);
}

int KDJTextEditor::indexAt(Point<float> point) const
{
    if (paragraph == nullptr)
        return 0;
    // The paragraph is drawn at the text offset: a point maps to the character drawn under it.
    const auto index = paragraph->getGlyphPositionAt(point.x - textOffset.x, point.y - textOffset.y);
    // The clamp also covers the hint: the paragraph then holds the hint's characters while the
    // text is empty, so a click anywhere gives 0.
    return std::clamp(static_cast<int>(index), 0, text.length());
}

// Rebuilds the paragraph from the text, password dots or hint, adjusts the scroll offset and
// publishes. It does not mark the field dirty; callers that need a repaint at once do that
// themselves.
void KDJTextEditor::updateLayout()
{
    // Depends on the focus, which is why both focus callbacks lay out again.
    const bool showHint = text.isEmpty() && hintText.isNotEmpty() && !isFocused();
    // One dot for each character, so caret and selection indices hold for the dots as for the
    // text.
    String visible = passwordMode ? String::repeatedString(String::fromUTF8("\xE2\x80\xA2"), text.length()) : text;
    if (showHint)
        visible = hintText;

    KDJTextStyle style = textStyle;
    style.size = textSize;
    style.alignment = 0;
    style.colour = showHint ? hintColour : scaffold->findColour(textColourId);

    // A new object each time: the render thread may still be drawing the previous paragraph. It is
    // stored for the painter only once laid out.
    auto laidOut = std::make_shared<KDJParagraph>();
    laidOut->reset(false);
    if (visible.isNotEmpty())
        laidOut->addText(visible.toStdString(), style);
    laidOut->layout(layoutWidth);
    paragraph = laidOut;
    painter->paragraph.store(laidOut);

    const float top = textTop(style);
    if (laidOut->isEmpty())
    {
        // Without content there is nothing to scroll, so an earlier scroll offset is dropped.
        textOffset = {restingX, top};
    }
    else
    {
        // Keeps the old scroll position unless the caret leaves the view or space opens at the
        // right. With restingX 4 and limit 96, a caret at 120 moves x from 4 to -24, so it is
        // drawn at 96; Home then brings x back to 4. If at -24 the text shrinks to a width of 110,
        // its end would be at 86, so x becomes -14 and the end sits at 96 again.
        float x = textOffset.x;
        const float u = caretX(caret);
        const float limit = static_cast<float>(getWidth() - 2 * margin) - restingX;
        const float width = laidOut->getLongestLine();
        if (x + u > limit)
            x = limit - u;
        else if (x + u < restingX)
            x = restingX - u;
        else if (x + width < limit)
            x = width > limit - restingX ? limit - width : restingX;
        textOffset = {x, top};
    }
    pushPainterData();
}

// Computes the painter's rectangles from the current paragraph, offset, caret and selection and
// hands them over together. Publishing alone requests no repaint.
void KDJTextEditor::pushPainterData()
{
    auto& d = painter->mover.staging;
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto m = static_cast<float>(margin);
    // A selection hides the caret; only an empty one shows it.
    d.showCaret = !readOnly && selectionStart == selectionEnd;
    d.textOffset = textOffset;
    d.bounds = {m, m, w - m, h - m};
    const float left = caretX(caret) + textOffset.x;
    // Must agree with getCaretRectangleForCharIndex, which reports the same place and height: the
    // field less both margins and 6.
    d.caret = {left, m + textOffset.y, left + 2.0f, h - m - 6.0f + textOffset.y};
    d.selection = firstRectFor(selectionStart, selectionEnd);
    // Rectangles are added to the path below, so the previous underlines have to go first.
    d.underline.reset();
    for (const auto& range : underlining)
    {
        auto r = firstRectFor(range.getStart(), range.getEnd());
        if (r.isEmpty())
            continue;
        // Keeps only the lowest 2 pixels of the range's rectangle as the line.
        r.top = r.bottom - 2.0f;
        d.underline.addRect(r);
    }
    painter->mover.publish();
}

// Moves the caret and either collapses the selection onto it or drags one end of the selection
// along. The index may lie outside the text; it is clamped, so callers can pass caret + 1 at the
// end. Afterwards selectionStart is not above selectionEnd.
void KDJTextEditor::placeCaret(int index, bool extend)
{
    caret = std::clamp(index, 0, text.length());
    // Scrolls to the new caret. It publishes the old selection, hence the second publish at the
    // end.
    updateLayout();
    if (!extend)
    {
        anchor = noAnchor;
        selectionStart = selectionEnd = caret;
    }
    else
    {
        // The first extending move picks the nearer end, and a tie picks the end. From a caret at
        // 3, Shift+Left gives 2: the end becomes 2, the swap below makes the selection 2..3, and
        // from then on the start moves.
        if (anchor == noAnchor)
            anchor = std::abs(selectionStart - caret) < std::abs(selectionEnd - caret) ? startMoves : endMoves;
        (anchor == startMoves ? selectionStart : selectionEnd) = caret;
        if (selectionStart > selectionEnd)
        {
            std::swap(selectionStart, selectionEnd);
            // The caret's end passed the other one: it is now the other end that it moves.
            anchor = anchor == startMoves ? endMoves : startMoves;
        }
    }
    pushPainterData();
    markDirty();
}

// Replaces the selection, or inserts at the caret if there is none. Typing, pasting and deleting
// all come through here, deletion with an empty string, so the length limit, caret reset and
// signal are handled once.
void KDJTextEditor::insertTextAtCaret(const String& inserted)
{
    if (readOnly)
        return;
    const int start = std::clamp(selectionStart, 0, text.length());
    const int end = std::clamp(selectionEnd, start, text.length());
    // The selected characters count as free room: with a maximum of 10, 9 characters and 3 of them
    // selected, 4 fit, and a longer insertion is cut to its first 4.
    const int room = std::max(0, maximumLength - (text.length() - (end - start)));
    const auto kept = inserted.length() > room ? inserted.substring(0, room) : inserted;
    // A key or paste with no room left changes nothing.
    if (kept.isEmpty() && inserted.isNotEmpty() && start == end)
        return;
    text = text.substring(0, start) + kept + text.substring(end);
    caret = std::clamp(start + kept.length(), 0, text.length());
    anchor = noAnchor;
    selectionStart = selectionEnd = caret;
    painter->blinkReset = true;
    updateLayout();
    markDirty();
    // Last: a slot may close what holds the field.
    textChanged.emit();
}

void KDJTextEditor::deleteSelection()
{
    if (readOnly)
        return;
    caret = selectionEnd;
    insertTextAtCaret({});
}

// Without a selection, the character before the caret is selected and then deleted. At position 0
// there is none to select.
void KDJTextEditor::deleteBackward()
{
    if (readOnly)
        return;
    if (selectionStart == selectionEnd && caret > 0)
    {
        selectionStart = caret - 1;
        selectionEnd = caret;
    }
    deleteSelection();
}

void KDJTextEditor::deleteForward()
{
    if (readOnly)
        return;
    if (selectionStart == selectionEnd && caret < text.length())
    {
        selectionStart = caret;
        selectionEnd = caret + 1;
    }
    deleteSelection();
}

void KDJTextEditor::copy()
{
    // A password is kept off the clipboard.
    const auto selected = getTextInRange({selectionStart, selectionEnd});
    if (!passwordMode && selected.isNotEmpty() && clipboard.copy)
        clipboard.copy(selected);
}

void KDJTextEditor::cut()
{
    // Copied first, as the deletion clears the selection. In password mode copy() does nothing and
    // only the deletion happens.
    copy();
    deleteSelection();
}

void KDJTextEditor::paste()
{
    if (readOnly || !clipboard.paste)
        return;
    // Line breaks become spaces before the trim, so a final line break is dropped instead of
    // leaving a space. A clipboard with only blanks leaves the selection untouched.
    const auto pasted = singleLine(clipboard.paste()).trim();
    if (pasted.isNotEmpty())
        insertTextAtCaret(pasted);
}

// Goes to the end first and extends back to 0, so the caret and the view finish at the start of
// the text. The moving end is then the start: a following Shift+Right shortens the selection from
// the left.
void KDJTextEditor::selectAll()
{
    placeCaret(text.length(), false);
    placeCaret(0, true);
    painter->blinkReset = true;
}

PopupMenu KDJTextEditor::makeContextMenu() const
{
    PopupMenu menu;
    // A password field does not offer Cut or Copy at all; elsewhere they are greyed out when
    // unavailable.
    if (!passwordMode)
    {
        menu.addItem(cutItem, "Cut", !readOnly);
        menu.addItem(copyItem, "Copy", selectionStart != selectionEnd);
    }
    menu.addItem(pasteItem, "Paste", !readOnly);
    menu.addItem(deleteItem, "Delete", !readOnly);
    menu.addSeparator();
    menu.addItem(selectAllItem, "Select All", true);
    return menu;
}

void KDJTextEditor::menuItemChosen(int itemId)
{
    switch (itemId)
    {
        case cutItem: cut(); break;
        case copyItem: copy(); break;
        case pasteItem: paste(); break;
        case deleteItem: deleteSelection(); break;
        case selectAllItem: selectAll(); break;
        default: break;
    }
}

void KDJTextEditor::showMenu()
{
    PopupMenu::dismissAllActiveMenus();
    // The menu runs asynchronously and this call returns at once. The unary plus turns the lambda
    // into a plain function pointer, from which forComponent can deduce its types.
    makeContextMenu().showMenuAsync(
        PopupMenu::Options().withMousePosition().withStandardItemHeight(menuItemHeight),
        ModalCallbackFunction::forComponent(
            +[](int result, KDJTextEditor* field) {
                // The field may be gone by now: the callback then never comes here.
                if (field != nullptr && result != 0)
                    field->menuItemChosen(result);
            },
            this));
}

void KDJTextEditor::mouseDown(const MouseEvent& event)
{
    // The selection made on gaining focus has to survive the click that gave the focus, so such a
    // field ignores the mouse for placing the caret.
    if (selectAllOnFocus)
        return;
    // Returns before the caret moves, so the menu acts on the existing selection.
    if (event.mods.isPopupMenu())
    {
        showMenu();
        return;
    }
    placeCaret(indexAt(event.position), event.mods.isShiftDown());
}

void KDJTextEditor::mouseDrag(const MouseEvent& event)
{
    if (selectAllOnFocus || event.mods.isPopupMenu())
        return;
    // Extends from the caret that mouseDown placed; the first drag step chooses the end that
    // moves.
    placeCaret(indexAt(event.position), true);
}

void KDJTextEditor::mouseUp(const MouseEvent& event)
{
    if (selectAllOnFocus || event.mods.isPopupMenu() || event.mouseWasDraggedSinceMouseDown())
        return;
    // Moves only the caret, not the selection, so a range extended by Shift-click stays.
    caret = indexAt(event.position);
    painter->blinkReset = true;
    pushPainterData();
    markDirty();
}

void KDJTextEditor::mouseDoubleClick(const MouseEvent& event)
{
    const int clicks = event.getNumberOfClicks();
    if (clicks == 2)
    {
        if (paragraph == nullptr || text.isEmpty())
            return;
        const auto index = static_cast<std::size_t>(indexAt(event.position));
        const auto [first, last] = paragraph->getWordBoundary(index);
        // Collapses to the word's start and then extends to its end, leaving the caret behind the
        // word: in "one two" a double-click on the second word selects 4..7.
        placeCaret(static_cast<int>(first), false);
        placeCaret(static_cast<int>(last), true);
        painter->blinkReset = true;
    }
    else if (clicks >= 3)
    {
        selectAll();
    }
}

int KDJTextEditor::wordStartBefore(int index) const
{
    // As every Linux text field: over the spaces before the caret, then to the start of the word. A password
    // is one word: where its spaces are does not show.
    if (paragraph == nullptr || passwordMode)
        return 0;
    int i = std::clamp(index, 0, text.length());
    while (i > 0 && CharacterFunctions::isWhitespace(text[i - 1]))
        --i;
    if (i <= 0)
        return 0;
    // Looks up the word of the character before i. In "one two  " from 9, the spaces take i to 7,
    // and the word holding character 6 starts at 4. The clamp keeps the result from passing i.
    return std::clamp(static_cast<int>(paragraph->getWordBoundary(static_cast<std::size_t>(i - 1)).first), 0, i);
}

int KDJTextEditor::wordEndAt(int index) const
{
    // Over the spaces after the caret, then to the end of the word.
    const int length = text.length();
    if (paragraph == nullptr || passwordMode)
        return length;
    int i = std::clamp(index, 0, length);
    while (i < length && CharacterFunctions::isWhitespace(text[i]))
        ++i;
    if (i >= length)
        return length;
    // In "one  two" from 3, the spaces take i to 5 and the word there ends at 8.
    return std::clamp(static_cast<int>(paragraph->getWordBoundary(static_cast<std::size_t>(i)).second), i, length);
}

// Returns true for a key the field has used. The order of the tests counts: movement first, then
// exact shortcuts, then the looser delete keys, and typed characters last.
bool KDJTextEditor::keyPressed(const KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool shift = mods.isShiftDown();
    const int command = ModifierKeys::commandModifier;

    // A read-only field uses just copy and select all; other keys, Return and Escape included, are
    // passed on.
    if (readOnly)
    {
        if (is(key, 'C', command))
        {
            copy();
            return true;
        }
        if (is(key, 'A', command))
        {
            selectAll();
            return true;
        }
        return false;
    }

    const bool arrow = code == KeyPress::leftKey || code == KeyPress::rightKey || code == KeyPress::upKey
                       || code == KeyPress::downKey;
    // Shift is taken out of the comparison because it only decides whether the move extends the
    // selection.
    const auto withoutShift = mods.withoutFlags(ModifierKeys::shiftModifier);
    // Command with Up or Down goes to the ends. Where Command is Ctrl, Ctrl with Left or Right moves by word
    // (below), as every Linux text field does.
    if (arrow && withoutShift == ModifierKeys(command)
        && (code == KeyPress::upKey || code == KeyPress::downKey || !commandIsCtrl))
    {
        placeCaret(code == KeyPress::upKey || code == KeyPress::leftKey ? 0 : text.length(), shift);
        return true;
    }

    if (heldCommandKeys(mods) <= 1)
    {
        const bool byWord = mods.isCtrlDown() || mods.isAltDown();
        const bool plain = !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown();
        // Stays -1 when the key is not a movement key.
        int target = -1;
        if (code == KeyPress::leftKey)
        {
            // Without Shift, Left on a selection collapses it to its start instead of stepping
            // from the caret; Right does the same with the end.
            if (byWord)
                target = wordStartBefore(caret);
            else if (shift || selectionStart == selectionEnd)
                target = caret - 1;
            else
                target = selectionStart;
        }
        else if (code == KeyPress::rightKey)
        {
            if (byWord)
                target = wordEndAt(caret);
            else if (shift || selectionStart == selectionEnd)
                target = caret + 1;
            else
                target = selectionEnd;
        }
        else if (code == KeyPress::homeKey)
            target = 0;
        else if (code == KeyPress::endKey)
            target = text.length();
        else if (plain && (code == KeyPress::upKey || code == KeyPress::pageUpKey))
            target = 0;
        else if (plain && (code == KeyPress::downKey || code == KeyPress::pageDownKey))
            target = text.length();
        // Left at caret 0 also yields -1, so the key is tested too: it is clamped to 0 and still
        // counts as used.
        if (target >= 0 || code == KeyPress::leftKey)
        {
            placeCaret(std::max(target, 0), shift);
            return true;
        }
    }

    if (is(key, 'C', command) || is(key, KeyPress::insertKey, ModifierKeys::ctrlModifier))
    {
        copy();
        return true;
    }
    // Has to come before the plain Delete test below, which would also accept Shift+Delete and
    // delete without copying.
    if (is(key, 'X', command) || is(key, KeyPress::deleteKey, ModifierKeys::shiftModifier))
    {
        cut();
        return true;
    }
    if (is(key, 'V', command) || is(key, KeyPress::insertKey, ModifierKeys::shiftModifier))
    {
        paste();
        return true;
    }
    // Shift and one of the command keys are allowed here, so Ctrl+Delete removes a single
    // character or the selection, not a word.
    if (heldCommandKeys(mods) <= 1 && code == KeyPress::deleteKey)
    {
        deleteForward();
        return true;
    }
    if (heldCommandKeys(mods) <= 1 && code == KeyPress::backspaceKey)
    {
        deleteBackward();
        return true;
    }
    if (is(key, 'A', command))
    {
        selectAll();
        return true;
    }

    // Escape counts with any modifiers, Return only with none; a modified Return falls through and
    // is refused as a control character.
    if (code == KeyPress::escapeKey || (code == KeyPress::returnKey && mods == ModifierKeys()))
    {
        // Read before the signal: a slot may close the form that holds the field.
        const bool consume = consumeReturnAndEscape;
        pushPainterData();
        markDirty();
        if (code == KeyPress::escapeKey)
            escapePressed.emit();
        else
            returnPressed.emit();
        return consume;
    }

    // Control characters, and the Ctrl shortcuts the field has no use for (undo, redo among them), go on
    // to the host.
    const auto character = key.getTextCharacter();
    if (character < 32 || mods.isCtrlDown() || mods.isCommandDown())
        return false;
    insertTextAtCaret(String::charToString(character));
    return true;
}

void KDJTextEditor::focusGained(FocusChangeType)
{
    if (selectAllOnFocus)
    {
        // The reverse of selectAll: the caret ends behind the text, so a long text shows its end.
        placeCaret(0, false);
        placeCaret(text.length(), true);
    }
    painter->blinkReset = true;
    // Removes the hint, which is shown only without focus.
    updateLayout();
    needsPublish = true;
}

// Drops the selection and input-method underlines and returns the caret to 0, so an unfocused
// field shows the start of its text. These are reset before updateLayout, which publishes them and
// may bring the hint back.
void KDJTextEditor::focusLost(FocusChangeType)
{
    underlining.clear();
    caret = 0;
    anchor = noAnchor;
    selectionStart = selectionEnd = 0;
    updateLayout();
    needsPublish = true;
}

void KDJTextEditor::resized()
{
    // The scroll limit depends on the width and the vertical centring on the height.
    updateLayout();
    markDirty();
}

bool KDJTextEditor::tick(bool force)
{
    // Reads and clears the request in one step, so one set by another thread in between is not
    // lost.
    const bool wanted = needsPublish.exchange(false);
    // The caret's phase advances with the ticks, and the field repaints only when the caret appears or
    // disappears: a frame for every tick would redraw the whole window for a caret that did not change.
    bool blinked = false;
    if (isFocused())
    {
        // A requested reset restarts the phase at 0, keeping the caret lit right after an edit or
        // click.
        blinkTicks = painter->blinkReset.exchange(false) ? 0 : (blinkTicks + 1) % blinkFrames;
        // With blinkFrames at 60, ticks 0 to 30 are lit and 31 to 59 dark.
        const bool lit = 2 * blinkTicks <= blinkFrames;
        // The exchange returns the former state, so this is true only on the tick where the caret
        // changes.
        blinked = painter->caretLit.exchange(lit) != lit;
    }
    if (wanted || force || blinked)
    {
        pushPainterData();
        markDirty();
        return true;
    }
    return false;
}

int KDJTextEditor::getTotalNumChars() const
{
    return text.length();
}

int KDJTextEditor::getCaretPosition() const
{
    return caret;
}

bool KDJTextEditor::isTextInputActive() const
{
    return !readOnly && isEnabled();
}

Range<int> KDJTextEditor::getHighlightedRegion() const
{
    return {selectionStart, selectionEnd};
}

// Collapses to the range's start, then extends to its end: 2..5 selects those characters with the
// caret at 5. Clearing the anchor stops an earlier selection from deciding which end moves.
void KDJTextEditor::setHighlightedRegion(const Range<int>& range)
{
    caret = std::clamp(range.getStart(), 0, text.length());
    anchor = noAnchor;
    selectionStart = selectionEnd = caret;
    placeCaret(range.getEnd(), true);
    painter->blinkReset = true;
}

void KDJTextEditor::setTemporaryUnderlining(const Array<Range<int>>& ranges)
{
    // Kept as a copy until replaced or until focus is lost; the text itself is not changed.
    underlining.assign(ranges.begin(), ranges.end());
    pushPainterData();
    markDirty();
}

String KDJTextEditor::getTextInRange(const Range<int>& range) const
{
    return text.substring(range.getStart(), range.getEnd());
}

Rectangle<int> KDJTextEditor::getCaretRectangleForCharIndex(int index) const
{
    const float x = caretX(std::clamp(index, 0, text.length())) + textOffset.x;
    const float y = static_cast<float>(margin) + textOffset.y;
    const float h = static_cast<float>(getHeight() - 2 * margin - 6);
    return Rectangle<float>(x, y, 2.0f, h).toNearestInt();
}

int KDJTextEditor::getCharIndexForPoint(Point<int> point) const
{
    return indexAt(point.toFloat());
}

RectangleList<int> KDJTextEditor::getTextBounds(Range<int> range) const
{
    RectangleList<int> list;
    // Rounded beforehand, so the casts to int below cut nothing off. An empty range gives an empty
    // list.
    const auto r = roundedRect(firstRectFor(range.getStart(), range.getEnd()));
    if (!r.isEmpty())
        list.add(Rectangle<int>(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width()),
                                static_cast<int>(r.height())));
    return list;
}

// Draws from the back forwards: background, shadow, outline, text, selection, underline, caret. It
// uses the consumed data and atomically loaded values instead of the editor's own fields, which
// the message thread may be changing.
void KDJTextEditor::Painter::paint(gfx::Canvas* canvas)
{
    if (scaffold == nullptr)
        return;
    // Remembers the canvas depth so the clip set below is undone at the end, also after an
    // exception.
    const int count = canvas->save();
    try
    {
        const Data& d = mover.consume();
        const bool focused = scaffold->focusState == 1;
        const gfx::RoundRect field {d.bounds.outset(-1.0f, -1.0f), fieldCornerRadius, fieldCornerRadius};
        if (!field.rect.isEmpty())
        {
            canvas->drawRoundRect(field, gfx::Paint(scaffold->findColour(backgroundColourId), true));
            gfx::Paint shadow(edgeShadow, true);
            shadow.stroke(1.0f);
            shadow.blur = gfx::Blur {gfx::blurSigmaForRadius(2.0f), true};
            canvas->drawRoundRect(field, shadow);
            gfx::Paint outline(scaffold->findColour(focused ? focusedOutlineColourId : outlineColourId), true);
            outline.stroke(focused ? 2.0f : 1.0f);
            canvas->drawRoundRect(field, outline);
            // Set after the outline, whose outer half would otherwise be cut away.
            canvas->clipRoundRect(field, gfx::ClipOp::intersect, true);

            // The loaded pointer keeps this paragraph alive while it is drawn, even if the editor
            // stores a new one.
            if (const auto text = paragraph.load(); text != nullptr && text->isLaidOut())
                text->draw(*canvas, 0, 0, gfx::Rect::ofXYWH(d.textOffset.x, d.textOffset.y, layoutWidth, field.rect.bottom));
            // Painted over the text, so the highlight colour needs transparency for the text to
            // show through.
            if (!d.selection.isEmpty())
                canvas->drawRect(d.selection, gfx::Paint(scaffold->findColour(highlightColourId), true));
            const auto ink = scaffold->findColour(textColourId);
            if (!d.underline.isEmpty())
                canvas->drawPath(d.underline, gfx::Paint(ink, true));
            // In the dark phase the mask sets the alpha to 0, so the caret is drawn fully
            // transparent.
            if (focused && d.showCaret)
                canvas->drawRect(d.caret, gfx::Paint(caretLit.load() ? ink : ink & 0x00FFFFFFu, true));
        }
    }
    catch (...)
    {
        // A frame the render thread cannot draw is left out; the next one tries again.
    }
    canvas->restoreToCount(count);
}
} // namespace juce

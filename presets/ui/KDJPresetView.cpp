/*
 * Drives the preset browser panel between the store and the editor. The store's signals come in: a
 * reload schedules a rebuild of the list, a selection scrolls its row into view, a failed write
 * puts up the message line. Clicks, menus and keys go out, as a call on the store, a
 * presetFormRequested or a closeRequested. A menu carries its preset as a ListedPreset, not an
 * index, and looks the index up afresh, since a reload can move the rows. resized divides the
 * height among bar, list and message line, so showing and clearing a message both go through it.
 */
#include "KDJPresetView.h"

#include "KDJFontType.h"
#include "KDJPopupMenuHeader.h"
#include "KDJPresetModal.h"
#include "KDJTextStyle.h"
#include "PresetFiles.h"
#include "ValueTexts.h"

#include <gfx/Canvas.h>

#include <algorithm>

namespace juce
{
namespace
{
// U+E23B plus, U+E104 gear, U+E906 cross, in the symbols face.
constexpr const char* plusGlyph = "\xEE\x88\xBB";
constexpr const char* gearGlyph = "\xEE\x84\x84";
constexpr const char* crossGlyph = "\xEE\xA4\x86";
constexpr float gearSize = 17.0f;
constexpr float glyphSize = 15.0f;

constexpr const char* makeDefaultText = "Make Default";
constexpr const char* editText = "Edit";
constexpr const char* updateText = "Update";
constexpr const char* deleteText = "Delete";

// These numbers go out as the kindKey value of a form request and are the ones listed at
// makePresetModalSettings in the header, so both places must change together.
constexpr int saveKind = 0;
constexpr int updateKind = 1;
constexpr int editKind = 2;
constexpr int deleteKind = 3;

KDJTextStyle messageStyle(std::uint32_t colour)
{
    return KDJTextStyle(KDJTextItalic, colour, 1, KDJTextStyle::defaultOutlineColour, 0, 14.0f);
}
} // namespace

KDJModalViewer::ModalSettings makePresetModalSettings(int kind)
{
    KDJModalViewer::ModalSettings settings;
    settings.dismissable = true;
    settings.values[KDJPresetModal::kindKey] = kind;
    return settings;
}

// Adds the listed preset to the plain request, so kind and dismissable are set in one place for
// both overloads.
KDJModalViewer::ModalSettings makePresetModalSettings(int kind, const KDJPresetController::ListedPreset& listed)
{
    auto settings = makePresetModalSettings(kind);
    KDJPresetModal::nameListed(settings, listed);
    return settings;
}

// The toolbar is built from the parameter, not from the controller member, which is declared after
// it and is not yet constructed at that point. The buttons start null and are made by
// createToolbarButtons.
KDJPresetView::KDJPresetView(const std::shared_ptr<KDJPresetController>& store)
    : toolbar(std::make_shared<KDJPresetToolbar>(store)),
      toolbarButtons {{{0, nullptr, plusGlyph}, {0, nullptr, gearGlyph}, {1, nullptr, crossGlyph}}},
      controller(store), painter(std::make_shared<Painter>()), messageLine(std::make_unique<MessageLine>())
{
    setPainter(painter);
    // Presses on the panel stop here; keys come from the focused list, the panel itself never has the focus.
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(false);

    if (controller != nullptr)
    {
        controller->presetsReloaded.connect(&KDJPresetView::presetsReloaded, this);
        controller->writeFailed.connect(&KDJPresetView::writeFailed, this);
    }

    viewport.setScrollBarsShown(true, false);
    viewport.setVisible(true);
    addChildComponent(viewport);

    // The buttons must exist before their signals are connected. Later calls keep the same button
    // objects, so these connections outlive a change of theme.
    createToolbarButtons();
    toolbarButtons[0].button->clicked.connect(&KDJPresetView::openNewPresetForm, this);
    toolbarButtons[1].button->clicked.connect(&KDJPresetView::showCurrentPresetMenu, this);
    toolbarButtons[2].button->clicked.connect(&KDJPresetView::emitCloseRequested, this);

    // Added before the buttons, so the buttons lie in front of the bar.
    addTickChild(toolbar.get());
    toolbar->setVisible(true);
    addChildComponent(*toolbar);
    for (auto& entry : toolbarButtons)
    {
        addTickChild(entry.button.get());
        entry.button->setVisible(true);
        addChildComponent(*entry.button);
    }
    // Over the list, hidden until there is something to say.
    addChildComponent(*messageLine);

    // A panel without a width gets its list here but no layout; the first resized with a width
    // lays it out and reveals the current row.
    rebuildList(false);
}

KDJPresetView::~KDJPresetView()
{
    // An update still pending from a reload must not call back into a panel being torn down.
    cancelPendingUpdate();
    if (revealConnection != nullptr)
        revealConnection->disconnect();
    // The tick list holds raw pointers to the toolbar and the buttons, so it is emptied before the
    // members that own them go. The viewport lets go of the list for the same reason of order.
    tickChildren.clear();
    viewport.setViewedComponent(nullptr);
}

void KDJPresetView::createToolbarButtons()
{
    const auto colour = scaffold->findColour(textColourId);
    for (int i = 0; i < static_cast<int>(toolbarButtons.size()); ++i)
    {
        auto& entry = toolbarButtons[static_cast<std::size_t>(i)];
        // Creates a button on the first call only; a later call just restyles it in the current
        // theme's colour.
        if (entry.button == nullptr)
            entry.button = std::make_shared<KDJTextButton>(i, 1);
        entry.button->setText(entry.glyph, KDJTextStyle(KDJSymbols, colour, 1, KDJTextStyle::defaultOutlineColour, 0,
                                                        i == 1 ? gearSize : glyphSize));
        entry.button->setShape(KDJTextButton::roundedRectangle);
        entry.button->setCycling(false);
        entry.button->markForRepaint();
    }
}

void KDJPresetView::rebuildList(bool async)
{
    if (async)
    {
        // Several requests before the message loop runs end in one handleAsyncUpdate, which comes
        // back here with false. Until then the old list stays in place.
        triggerAsyncUpdate();
        return;
    }
    ++rebuilds;
    list = std::make_shared<KDJPresetComponent>(controller);
    list->setWantsKeyboardFocus(true);
    for (const auto& header : list->headers)
        header->presetMenuRequested.connect(&KDJPresetView::rowMenuRequested, this);
    // After the list's own slot: the reveal measures the layout the selection left.
    if (revealConnection != nullptr)
        revealConnection->disconnect();
    // Without the disconnect above, every rebuild would leave one more reveal slot on the signal,
    // and the oldest would run before the new list's own slot.
    if (controller != nullptr)
        revealConnection = controller->presetSelected.connect(&KDJPresetView::revealPreset, this);
    viewport.setViewedComponent(list);

    if (getWidth() > 0)
    {
        layoutList(getWidth());
        if (controller != nullptr)
            if (const auto current = controller->current(); current.isValid())
                revealPreset(current.value);
    }
    // The list replaced above may have held the keyboard focus. The new one takes it so that keys
    // still travel up from it to keyPressed.
    if (list->isShowing())
        list->grabKeyboardFocus();
    scaffold->markDirty();
}

void KDJPresetView::refresh()
{
    rebuildList(false);
}

void KDJPresetView::handleAsyncUpdate()
{
    rebuildList(false);
}

void KDJPresetView::layoutList(int width)
{
    if (list == nullptr || controller == nullptr)
        return;
    // Keeps the list's position, which is the scroll offset, and changes only its width before the
    // rows are laid out again.
    list->setBounds(list->getX(), list->getY(), width, list->getHeight());
    list->updateLayout();
}

void KDJPresetView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Twice the height of the visible bar: the lower half is shadow and overlaps the viewport,
    // which starts at barHeight.
    toolbar->setBounds(0, 0, w, toolbarHeight);
    int left = 0;
    int right = 0;
    for (auto& entry : toolbarButtons)
    {
        // Left slots count from 0, right slots from 1. At a width of 300 the plus sits at 2, the
        // gear at 26 and the cross at 300 - 24 + 2 = 278, ending 2 px short of the edge.
        const int x = entry.side == 0 ? slotWidth * left++ + buttonInset : w - slotWidth * ++right + buttonInset;
        entry.button->setBounds(x, buttonInset, buttonSize, buttonSize);
    }
    // Comes before the viewport's bounds because it settles the message's height. With a height of
    // 400 and a message of 25, the list gets 400 - 24 - 25 = 351.
    layoutMessageLine();
    const int messageHeight = messageLine->isVisible() ? messageLine->getHeight() : 0;
    viewport.setBounds(0, KDJPresetToolbar::barHeight, w, std::max(h - KDJPresetToolbar::barHeight - messageHeight, 0));

    if (w > 0)
    {
        layoutList(w);
        if (controller != nullptr)
            if (const auto current = controller->current(); current.isValid())
                revealPreset(current.value);
    }
}

void KDJPresetView::layoutMessageLine()
{
    const int w = getWidth();
    if (message.isEmpty() || w <= 0)
    {
        messageLine->setVisible(false);
        return;
    }
    // setText wraps the text to the width and sets the line's height, which the next line needs to
    // place it against the bottom edge.
    messageLine->setText(message, scaffold->findColour(textColourId), w);
    messageLine->setBounds(0, getHeight() - messageLine->getHeight(), w, messageLine->getHeight());
    messageLine->setVisible(true);
    messageLine->toFront(false);
}

void KDJPresetView::revealPreset(unsigned int presetIndex)
{
    if (controller == nullptr || list == nullptr)
        return;
    // Left at 0 when the index or section is out of range or no row matches, which makes the code
    // below scroll to the top.
    int rowTop = 0;
    int rowHeight = 0;
    if (presetIndex < controller->presets.size())
    {
        const auto section = controller->presets[presetIndex].section;
        if (section >= 0 && static_cast<std::size_t>(section) < list->headers.size())
        {
            const auto& header = *list->headers[static_cast<std::size_t>(section)];
            for (const auto& row : header.getRows())
            {
                if (row->getPresetIndex() != presetIndex)
                    continue;
                // A row's position is relative to its section header, so the header's own is added
                // to get the position in the list.
                rowTop = header.getY() + row->getY();
                rowHeight = row->getHeight();
                break;
            }
        }
    }

    const auto visible = viewport.getLastVisibleArea();
    const int top = visible.getY();
    const int height = visible.getHeight();
    int newTop = top;
    // With 100 to 300 visible, a row at 310 of height 20 ends at 330, so the new top is 330 - 200
    // = 130. A row at 60 lies above and becomes the top itself. A row wholly in view moves
    // nothing.
    if (top + height < rowTop + rowHeight)
        newTop = rowTop + rowHeight - height;
    else if (rowTop < top)
        newTop = rowTop;
    else
        return;

    if (auto content = viewport.getViewedComponent())
        content->setTopLeftPosition(viewport.viewPositionToContentPosition({0, newTop}));
}

void KDJPresetView::openNewPresetForm()
{
    presetFormRequested.emit(makePresetModalSettings(saveKind));
}

void KDJPresetView::request(int kind, const ListedPreset& listed)
{
    presetFormRequested.emit(makePresetModalSettings(kind, listed));
}

void KDJPresetView::showCurrentPresetMenu()
{
    // An empty value asks showPresetMenu for the current preset.
    showPresetMenu({});
}

void KDJPresetView::emitCloseRequested()
{
    closeRequested.emit();
}

void KDJPresetView::rowMenuRequested(ListedPreset listed)
{
    showPresetMenu(QRVChecked<ListedPreset>(std::move(listed)));
}

void KDJPresetView::showPresetMenu(QRVChecked<ListedPreset> listed)
{
    if (controller == nullptr)
        return;
    // Remembered before the current preset is filled in below, because the menu's placement still
    // depends on who asked.
    const bool forRow = listed.isValid();
    if (!forRow)
        listed = controller->currentListed();
    // The row's preset went with a reload since: no menu for something that is not there.
    const auto found = listed.isValid() ? controller->indexOfListed(listed.value) : QRVChecked<unsigned int>();
    if (!found.isValid())
        return;
    const unsigned int index = found.value;
    const auto& preset = controller->presets[index];

    PopupMenu menu;
    KDJPopupMenu::addHeader(menu, curlyQuoted(preset.name));
    // The default is written down by uuid: a preset listed after another of its uuid cannot be it.
    menu.addItem(makeDefaultItem, makeDefaultText, controller->canBeFavorite(index));
    // Factory presets get only the first item, matching handleKey, which ignores the edit, update
    // and delete keys for them.
    if (preset.isUser != 0)
    {
        menu.addItem(editItem, editText);
        menu.addItem(updateItem, updateText);
        menu.addItem(deleteItem, deleteText);
    }

    PopupMenu::dismissAllActiveMenus();
    menuOpenChanged.emit(true);

    // A row's menu opens where the pointer is; the gear's below the gear.
    auto options = forRow ? PopupMenu::Options()
                                .withTargetComponent(this)
                                .withTargetScreenArea(Rectangle<int>().withPosition(Desktop::getMousePosition()))
                          : PopupMenu::Options().withTargetComponent(toolbarButtons[1].button.get());
    options = options.withMaximumNumColumns(1).withStandardItemHeight(menuItemHeight);

    if (menuPresenter)
        menuPresenter(menu, options, listed.value);
    else
        menu.showMenuAsync(options, ModalCallbackFunction::forComponent(&KDJPresetView::presetMenuResult, this,
                                                                        listed.value));
}

void KDJPresetView::presetMenuResult(int result, KDJPresetView* view, ListedPreset listed)
{
    // forComponent holds the view weakly and passes null if it was deleted while the menu was
    // open.
    if (view == nullptr)
        return;
    try
    {
        // Emitted before the result is looked at, so a menu dismissed without a choice (result 0)
        // is reported closed as well.
        view->menuOpenChanged.emit(false);
        if (result <= 0)
            return;
        switch (result)
        {
        case makeDefaultItem:
            if (view->controller != nullptr)
                view->controller->setFavorite(listed);
            break;
        case editItem:
            view->request(editKind, listed);
            break;
        case updateItem:
            view->request(updateKind, listed);
            break;
        case deleteItem:
            view->request(deleteKind, listed);
            break;
        default:
            break;
        }
        view->resetToolbarButtons();
    }
    catch (const std::exception&)
    {
        // Out of memory: the menu's choice is lost, the host goes on.
    }
}

bool KDJPresetView::keyPressed(const KeyPress& key)
{
    try
    {
        return handleKey(key);
    }
    catch (const std::exception&)
    {
        // Out of memory: the key did nothing, the host goes on.
        return false;
    }
}

bool KDJPresetView::handleKey(const KeyPress& key)
{
    // Checked before the controller, so the panel can be closed even without a store.
    if (key.getKeyCode() == KeyPress::escapeKey)
    {
        closeRequested.emit();
        return true;
    }
    if (controller == nullptr)
        return false;
    const auto character = key.getTextCharacter();
    if (character == 'n')
    {
        openNewPresetForm();
        return true;
    }
    // The current preset itself, which its uuid alone may not name.
    const auto listed = controller->currentListed();
    if (character == 'f')
    {
        // Without a current preset the store is asked by the recorded uuid, and says why it refuses.
        if (listed.isValid())
            controller->setFavorite(listed.value);
        else
            controller->setFavoriteByUuid(controller->getLastPresetRecorded());
        return true;
    }

    // Returning false leaves the key unused, so it passes on to the parent component.
    if (!listed.isValid() || listed.value.isUser == 0)
        return false;
    const auto code = key.getKeyCode();
    if (character == 'e')
        request(editKind, listed.value);
    else if (character == 'u')
        request(updateKind, listed.value);
    else if (code == KeyPress::deleteKey || code == KeyPress::backspaceKey)
        request(deleteKind, listed.value);
    else
        return false;
    return true;
}

void KDJPresetView::setVisible(bool shouldBeVisible)
{
    if (shouldBeVisible)
    {
        // The message is cleared before the load; clearing it afterwards could wipe the load error
        // that presetsReloaded puts up. Each call with true re-reads the presets, even if the
        // panel is already visible.
        resetToolbarButtons();
        clearMessage();
        if (controller != nullptr)
            controller->loadPresets();
    }
    KDJMetaComponentWithBackground::setVisible(shouldBeVisible);
}

void KDJPresetView::resetToolbarButtons()
{
    for (auto& entry : toolbarButtons)
    {
        if (entry.button == nullptr)
            continue;
        // Ends running animations at their final state. This has to come before resetInteraction,
        // which publishes the layers' values to the painter.
        for (auto& layer : entry.button->getPainter()->layers)
        {
            layer.running = false;
            layer.progress = 1.0f;
        }
        // Clears the hover, publishes the painter's data and asks for a repaint.
        entry.button->resetInteraction();
        entry.button->markForRepaint();
    }
}

void KDJPresetView::lookAndFeelChanged()
{
    repaintRecursively(*this);
    createToolbarButtons();
    // The message's text colour is the theme's.
    layoutMessageLine();
    messageLine->getScaffold()->markDirty();
    rebuildList(false);
}

bool KDJPresetView::tick(bool force)
{
    bool needsRepaint = false;
    if (isShowing() || force)
        for (auto* child : tickChildren)
            needsRepaint = child->tick(false) || needsRepaint;
    // The list is ticked here and not through tickChildren, since each rebuild replaces it and
    // would leave a stale pointer there. It also gets the force flag, and is ticked while hidden.
    if (list != nullptr)
        needsRepaint = list->tick(force) || needsRepaint;
    return needsRepaint;
}

void KDJPresetView::presetsReloaded()
{
    clearMessage();
    // User presets that could not be read are missing from the list: say why rather than let them vanish.
    if (controller != nullptr && controller->getLoadError().isNotEmpty())
        showMessage(controller->getLoadError());
    rebuildList(true);
}

void KDJPresetView::writeFailed(const String& text)
{
    // While a form shows the panel is hidden, and the form says it itself.
    if (isVisible())
        showMessage(text);
}

void KDJPresetView::showMessage(const String& text)
{
    message = text;
    // A full layout, because the viewport has to give up the height the message takes. It also
    // brings the current preset's row back into view.
    resized();
}

void KDJPresetView::clearMessage()
{
    // Spares a layout when there is nothing to clear, which would also scroll the list back to the
    // current preset.
    if (message.isEmpty())
        return;
    message.clear();
    resized();
}

void KDJPresetView::Painter::paint(gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr)
        return;
    const auto colour = scaffold->findColour(backgroundColourId);
    // The theme colour's own alpha is dropped and replaced: 0xFF202020 becomes 0xF2202020.
    canvas->drawColor(gfx::Color(std::uint32_t(backgroundAlpha) << 24 | (colour & 0x00FFFFFFu)));
}

KDJPresetView::MessageLine::MessageLine() : painter(std::make_shared<Painter>())
{
    setPainter(painter);
    setInterceptsMouseClicks(true, false);
    // Presses on the text fall through to the line itself, whose mouseDown clears the message.
    block.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(block);
}

KDJPresetView::MessageLine::~MessageLine() = default;

void KDJPresetView::MessageLine::mouseDown(const MouseEvent&)
{
    if (auto* view = findParentComponentOfClass<KDJPresetView>())
        view->clearMessage();
}

void KDJPresetView::MessageLine::setText(const String& text, std::uint32_t colour, int width)
{
    block.clear();
    block.style = messageStyle(colour);
    block.setBounds(messageInsetX, messageInsetY, std::max(width - 2 * messageInsetX, 0), 0);
    if (text.isNotEmpty())
        block.addText(text.toStdString());
    block.publish();
    const int textHeight = static_cast<int>(block.getTextHeight());
    block.setSize(block.getWidth(), textHeight);
    setSize(width, text.isEmpty() ? 0 : textHeight + 2 * messageInsetY);
    scaffold->markDirty();
}

void KDJPresetView::MessageLine::Painter::paint(gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr)
        return;
    // Full alpha is forced, so the list never shows through behind the message.
    canvas->drawColor(gfx::Color(0xFF000000u | scaffold->findColour(titleBarColourId)));
}
} // namespace juce

#pragma once

#include "KDJMetaComponentWithBackground.h"
#include "KDJModalViewer.h"
#include "KDJPresetComponent.h"
#include "KDJPresetController.h"
#include "KDJPresetToolbar.h"
#include "KDJSignals.h"
#include "KDJTextBlock.h"
#include "KDJTextButton.h"
#include "KDJViewport.h"
#include "QRVChecked.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace juce
{
// The preset browser: a title bar with three glyph buttons (new preset, the current preset's menu, close)
// over the scrolling list of every preset by section. It rebuilds the list after every reload of the store
// and keeps the current preset's row in view; it shows a preset's menu (from a row or the gear), answers the
// browser's keys, makes presets the default, and asks the editor for the preset forms. What the store
// refuses or cannot write while the panel shows is said in a line at the panel's bottom. Message thread;
// the painters read only their Scaffolds.
class KDJPresetView : public KDJMetaComponentWithBackground, public KDJSignals::Trackable, public AsyncUpdater
{
public:
    class Painter;
    class MessageLine;

    struct ToolbarButton
    {
        // 0 counted from the left edge, 1 from the right.
        int side = 0;
        std::shared_ptr<KDJTextButton> button;
        // One glyph of the symbols face (UTF-8).
        std::string glyph;
    };

    static constexpr std::int32_t textColourId = 0x3000005;
    static constexpr std::int32_t backgroundColourId = 0x3000008;
    static constexpr std::int32_t titleBarColourId = 0x3000009;
    static constexpr std::uint8_t backgroundAlpha = 0xF2;
    static constexpr int toolbarHeight = 48;
    static constexpr int slotWidth = 24;
    static constexpr int buttonInset = 2;
    static constexpr int buttonSize = 20;
    static constexpr int menuItemHeight = 22;
    // The message line: text this far inside its edges.
    static constexpr int messageInsetX = 8;
    static constexpr int messageInsetY = 4;

    // The menu's items.
    enum MenuItem : int
    {
        makeDefaultItem = 1,
        editItem = 2,
        updateItem = 3,
        deleteItem = 4
    };

    explicit KDJPresetView(const std::shared_ptr<KDJPresetController>& controller);
    ~KDJPresetView() override;

    // A press on the panel's own area does nothing, and goes no further.
    void mouseDown(const MouseEvent&) override {}
    // Showing re-reads the preset files (the reload rebuilds the list) and clears the message line.
    void setVisible(bool shouldBeVisible) override;
    void lookAndFeelChanged() override;
    // Escape closes, "n" opens the Save form, "f" makes the current preset the default; with a user
    // preset current "e" edits, "u" updates, Delete and Backspace delete it. Letters by their character
    // alone, whatever modifier keys are held. Nothing is thrown past it.
    bool keyPressed(const KeyPress& key) override;
    void resized() override;
    bool tick(bool force) override;
    virtual void refresh();
    void handleAsyncUpdate() override;

    // At once, or (async) once the message loop runs, however many times it was asked for by then.
    void rebuildList(bool async);
    void openNewPresetForm();
    using ListedPreset = KDJPresetController::ListedPreset;

    // The menu of that preset (a row's), or of the current preset without one. No menu for a preset the list
    // no longer holds, nor without a current preset.
    void showPresetMenu(QRVChecked<ListedPreset> listed);
    static void presetMenuResult(int result, KDJPresetView* view, ListedPreset listed);
    // Scrolls as little as needed for the preset's row to show whole; a row not found counts as the top.
    void revealPreset(unsigned int presetIndex);
    void resetToolbarButtons();
    void createToolbarButtons();

    // The message line: a failure the user should know of, until the next reload, a click on it, or the
    // next showing of the panel.
    void showMessage(const String& message);
    void clearMessage();
    const String& getMessage() const { return message; }

    const std::shared_ptr<KDJPresetComponent>& getList() const { return list; }
    KDJViewport& getViewport() { return viewport; }
    const std::shared_ptr<KDJPresetToolbar>& getToolbar() const { return toolbar; }
    const std::array<ToolbarButton, 3>& getToolbarButtons() const { return toolbarButtons; }
    MessageLine& getMessageLine() { return *messageLine; }
    // How many times the list was built.
    int getRebuildCount() const { return rebuilds; }

    KDJSignals::Signal<void()> closeRequested;
    KDJSignals::Signal<void(KDJModalViewer::ModalSettings)> presetFormRequested;
    // True just before a preset menu shows, false when its result arrives.
    KDJSignals::Signal<void(bool)> menuOpenChanged;

    // Shows a built menu; the framework's asynchronous menu unless a test puts its own. The preset is the
    // one presetMenuResult is to receive.
    std::function<void(const PopupMenu&, const PopupMenu::Options&, const ListedPreset&)> menuPresenter;

private:
    void layoutList(int width);
    void rowMenuRequested(ListedPreset listed);
    void showCurrentPresetMenu();
    void emitCloseRequested();
    void presetsReloaded();
    void writeFailed(const String& text);
    void request(int kind, const ListedPreset& listed);
    bool handleKey(const KeyPress& key);
    void layoutMessageLine();

    KDJViewport viewport;
    std::shared_ptr<KDJPresetToolbar> toolbar;
    std::array<ToolbarButton, 3> toolbarButtons;
    std::shared_ptr<KDJPresetComponent> list;
    std::shared_ptr<KDJPresetController> controller;
    std::shared_ptr<Painter> painter;
    std::unique_ptr<MessageLine> messageLine;
    String message;
    // The list's reveal on a selection: replaced by every rebuild, after the new list's own connections.
    KDJSignals::Signal<void(unsigned int)>::ConnectionHandle revealConnection;
    int rebuilds = 0;
};

// The panel's background: its colour, nearly opaque.
class KDJPresetView::Painter : public KDJSkiaComponent::PainterBase
{
public:
    void paint(gfx::Canvas* canvas) override;
};

// The line at the panel's bottom that says what went wrong, in the title bar's colours. A click clears it.
class KDJPresetView::MessageLine : public KDJComponent
{
public:
    class Painter;

    MessageLine();
    ~MessageLine() override;

    void mouseDown(const MouseEvent& event) override;
    // Lays the text out at the width less the insets and takes its height (0 without text).
    void setText(const String& text, std::uint32_t colour, int width);

    KDJTextBlock block;
    std::shared_ptr<Painter> painter;
};

class KDJPresetView::MessageLine::Painter : public KDJSkiaComponent::PainterBase
{
public:
    void paint(gfx::Canvas* canvas) override;
};

// A request for the preset form of that kind (0 Save, 1 Update, 2 Edit, 3 Delete), dismissable.
KDJModalViewer::ModalSettings makePresetModalSettings(int kind);
// The same for one listed preset: its uuid, and the preset itself, which its uuid alone may not name.
KDJModalViewer::ModalSettings makePresetModalSettings(int kind, const KDJPresetController::ListedPreset& listed);
} // namespace juce

#pragma once

#include "KDJComponentWithLabel.h"
#include "KDJGenericForm.h"
#include "KDJModalViewer.h"
#include "KDJPresetController.h"
#include "KDJSignals.h"
#include "KDJTextBlock.h"
#include "KDJTextButton.h"
#include "KDJTextEditorWithLabel.h"
#include "KDJTextStyle.h"
#include "QRVChecked.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
// What the five preset forms share: the request and the moment's values and settings URL they were opened
// with, the row builders, an error line, Return to submit, a Tab order of their own, and the two requests
// to the opener (close this many forms; open another form in this one's place).
//
// A failed write never loses what was typed: the store reports a failure through writeFailed, and a submit
// that heard one during its own calls shows the store's text in the error line and stays open, fields and
// Make Default as they were, for another try. A writer's false alone means "nothing to do" (the store then
// keeps an older error text), which still closes. Message thread.
class KDJPresetModal : public KDJGenericForm, public KDJSignals::Trackable
{
public:
    class PresetKeyboardFocusTraverser;

    using Values = KDJPresetController::Values;

    // The entries of a preset form's request.
    enum RequestKey : int
    {
        kindKey = 0,
        nameKey = 1,
        noteKey = 2,
        uuidKey = 3,
        makeDefaultKey = 4,
        // The preset concerned as the opener listed it (ListedPreset::toText): what key 3's uuid alone may not
        // name, when other presets share it or the preset has none.
        listedKey = 5,
        // A message for the error line, shown once the form is built: why the form came back.
        messageKey = 6
    };

    enum FormKind : int
    {
        saveForm = 0,
        updateForm = 1,
        editForm = 2,
        deleteForm = 3,
        replaceForm = 4
    };

    static constexpr std::int32_t formColourId = 0x3000002;
    static constexpr std::int32_t hintColourId = 0x3000004;

    static constexpr int headingWidth = 280;
    static constexpr int headingPadding = 12;
    static constexpr int explanationInset = 40;
    static constexpr int helpLinkWidth = 30;
    static constexpr int helpLinkHeight = 24;
    static constexpr int helpLinkY = -28;
    static constexpr int errorAreaWidth = 220;
    static constexpr int errorAreaHeight = 30;
    static constexpr int errorAreaGap = 10;
    static constexpr int errorGap = 6;
    static constexpr int errorPadding = 18;
    // How far towards white the submit button's fill lies from the form colour.
    static constexpr float submitLightening = 0.2f;
    static constexpr std::uint32_t buttonOutlineColour = 0xB2FFFFFFu;

    static constexpr const char* nameRequired = "Preset name is required";
    static constexpr const char* nameInUse = "Another user preset has that name";
    static constexpr const char* nameUnstorable = "Preset name holds characters that cannot be saved";
    static constexpr const char* notesUnstorable = "Notes hold characters that cannot be saved";

    KDJPresetModal(std::shared_ptr<KDJPresetController> controller, String settingsURL,
                   const KDJModalViewer::ModalSettings& settings, int editorWidth, Values parameterValues);
    ~KDJPresetModal() override;

    // Return (whatever modifier keys are held) submits; every other key goes on to the viewer and the editor.
    bool keyPressed(const KeyPress& key) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;

    // Does what the form is for with the store, and closes it when that went through.
    virtual void submit() = 0;
    // Closes this form only.
    virtual void dismiss();

    // Names the preset in a request: its uuid (key 3) and the preset itself as listed (key 5), which the uuid
    // alone may not name when other presets share it or the preset has none.
    static void nameListed(KDJModalViewer::ModalSettings& request, const KDJPresetController::ListedPreset& listed);

    // The preset the request names: key 5 as the opener listed it, else the first preset with key 3's uuid;
    // invalid without either.
    QRVChecked<KDJPresetController::ListedPreset> listedPreset() const;
    // Its name ("None" for a preset without one, or none at all); invalid without key 3 or 5.
    QRVChecked<String> presetName() const;
    // The entry as text (UTF-8); invalid when the request lacks the key.
    static QRVChecked<std::string> getSettingString(const KDJModalViewer::ModalSettings& settings, int key);

    // Row builders, used while makePresetModal builds a form.
    void addHeading(const String& text);
    std::shared_ptr<KDJTextEditorWithLabel> makeTextField(const std::string& caption, bool optional);
    std::shared_ptr<KDJTextEditorWithLabel> makeNameField(const std::string& text, const std::string& hint);
    std::shared_ptr<KDJTextEditorWithLabel> makeNotesField(const std::string& text);
    std::shared_ptr<KDJComponentWithLabel<KDJTextButton>> makeToggleField(const std::string& caption);
    // The read-only field of the settings URL, and the help link that floats beside it.
    std::shared_ptr<KDJTextEditorWithLabel> makeSettingsURLField();
    std::shared_ptr<Component> makeHelpLink(int besideRowWidth);
    // With room kept for a message (Save, Edit), or taking none until one shows (the forms that rarely
    // fail: Update, Delete, Replace).
    void addErrorArea(bool keepRoom = true);
    void addButtonRow(const std::string& submitLabel);
    // Replaces the error line's message and lays the form out again around it.
    void showError(const std::string& message);
    // Make Default as the user left it, applied only where it differs from what the form showed
    // (makeDefaultShown): turned on, the preset becomes the favourite; turned off, the favourite goes back to
    // the first factory preset while the file still makes this preset the favourite, and stays where another
    // window put it otherwise. A box left alone writes nothing, whatever another window chose since. A change
    // for a preset the list no longer holds is refused, as the store refuses it.
    void applyMakeDefault(const QRVChecked<KDJPresetController::ListedPreset>& listed, bool makeDefault);
    // Make Default turned on for a preset that cannot be the default (another listed before it holds its
    // uuid): says so in the error line, before anything is written.
    bool refusesMakeDefault(const QRVChecked<KDJPresetController::ListedPreset>& listed, bool makeDefault);

    // The error line's text as last shown; empty while none shows.
    const String& getShownError() const { return shownError; }

    // (how many forms to close), after a submit that went through, or 1 for dismiss.
    KDJSignals::Signal<void(unsigned int)> closeRequested;
    // Another form to show in this one's place (Save asks for Replace when the name exists).
    KDJSignals::Signal<void(KDJModalViewer::ModalSettings)> openModalRequested;
    // The request that would build this form again as it stands (what was typed), for the opener to keep
    // while another form shows in its place: Cancel there comes back to it.
    KDJSignals::Signal<void(KDJModalViewer::ModalSettings)> requestChanged;

    std::shared_ptr<KDJPresetController> controller;
    Values parameterValues {};
    String settingsURL;
    std::vector<std::shared_ptr<Component>> formRows;
    std::vector<std::shared_ptr<Component>> focusOrder;
    std::shared_ptr<KDJTextBlock> errorBlock;
    KDJModalViewer::ModalSettings settings;
    int editorWidth = 0;
    // The Make Default state the form opened with: on in the Edit form of the favourite, else off.
    bool makeDefaultShown = false;
    // The submit and "Cancel" buttons, once the button row is built.
    std::shared_ptr<KDJTextButton> submitButton;
    std::shared_ptr<KDJTextButton> cancelButton;

protected:
    // The typed name and note can be stored: a name is there (not only blanks), and neither holds what a preset file cannot
    // (malformed UTF-8, surrogate halves). Otherwise the error line says which and false comes back.
    bool acceptsNameAndNote(const String& name, const String& note);
    // Starts listening for the store's failures of this submit.
    void beginWrites();
    // After a writer: true (with the text shown) when the store reported a failure since beginWrites.
    bool showWriteFailure();
    // What the store reported since beginWrites; invalid when it reported nothing.
    const QRVChecked<String>& writeFailure() const { return failure; }

private:
    void writeFailed(const String& message);
    // Submit, and nothing thrown past the key or the button.
    void runSubmit();

    QRVChecked<String> failure;
    String shownError;
};

// Tab and Shift-Tab walk the form's focus order, round and round; the first entry takes the focus when the
// form shows. It reads the form's list itself, so rows added later take part.
class KDJPresetModal::PresetKeyboardFocusTraverser : public KeyboardFocusTraverser
{
public:
    explicit PresetKeyboardFocusTraverser(const std::vector<std::shared_ptr<Component>>& order);

    Component* getDefaultComponent(Component* parent) override;
    Component* getNextComponent(Component* current) override;
    Component* getPreviousComponent(Component* current) override;
    std::vector<Component*> getAllComponents(Component* parent) override;

private:
    const std::vector<std::shared_ptr<Component>>& order;
};
} // namespace juce

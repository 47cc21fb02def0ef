/*
 * Common base of the preset forms: it builds their rows, leads Return and the submit button to
 * submit, and carries the store's write failures to the error area. A form's submit checks its
 * input, calls beginWrites, writes through the controller and asks showWriteFailure before it
 * closes. In between, the message waits in failure, put there by the store's writeFailed signal.
 * The preset meant is looked up from the request's settings. Fields and buttons join focusOrder as
 * they are made, so the order of the make calls is also the Tab order.
 */
#include "KDJPresetModal.h"

#include "KDJClickableLink.h"
#include "KDJFontType.h"
#include "KDJTextButtonRow.h"
#include "KDProductConstants.h"
#include "PresetFiles.h"

#include <algorithm>

namespace juce
{
namespace
{
constexpr std::uint32_t white = 0xFFFFFFFFu;

KDJTextStyle style(int fontType, int alignment, float size)
{
    return KDJTextStyle(fontType, white, alignment, KDJTextStyle::defaultOutlineColour, 0, size);
}

// This style and the ones below are made on first use, so none depends on the order in which C++
// initialises statics across source files.
const KDJTextStyle& headingStyle()
{
    static const KDJTextStyle s = style(KDJTextBold, 1, 17.0f);
    return s;
}
const KDJTextStyle& fieldStyle()
{
    static const KDJTextStyle s = style(KDJTextRegular, 0, 18.0f);
    return s;
}
const KDJTextStyle& urlStyle()
{
    static const KDJTextStyle s = style(KDJTextItalic, 0, 16.0f);
    return s;
}
const KDJTextStyle& buttonStyle()
{
    static const KDJTextStyle s = style(KDJTextRegular, 1, 14.0f);
    return s;
}
const KDJTextStyle& errorStyle()
{
    static const KDJTextStyle s = style(KDJTextItalic, 1, 14.0f);
    return s;
}

constexpr const char* cancelLabel = "Cancel";
constexpr const char* nameCaption = "Preset Name";
constexpr const char* notesCaption = "Notes";
constexpr const char* urlCaption = "Preset URL";
constexpr const char* helpLinkText = "?";

bool has(const KDJModalViewer::ModalSettings& settings, int key)
{
    return settings.values.find(key) != settings.values.end();
}
} // namespace

KDJPresetModal::KDJPresetModal(std::shared_ptr<KDJPresetController> store, String url,
                               const KDJModalViewer::ModalSettings& request, int width, Values values)
    : controller(std::move(store)), parameterValues(values), settingsURL(std::move(url)), settings(request),
      editorWidth(width)
{
    goldenRatioPlacement = true;
    if (controller != nullptr)
        controller->writeFailed.connect(&KDJPresetModal::writeFailed, this);
}

KDJPresetModal::~KDJPresetModal()
{
    // Neither list owns the rows. Both are emptied while the members that do own them are still
    // alive, so no pointer to a destroyed row stays behind.
    tickChildren.clear();
    removeAllChildren();
}

bool KDJPresetModal::keyPressed(const KeyPress& key)
{
    // Compares the key code alone, so Return submits with modifier keys held as well.
    if (key.getKeyCode() != KeyPress::returnKey)
        return false;
    runSubmit();
    return true;
}

std::unique_ptr<ComponentTraverser> KDJPresetModal::createKeyboardFocusTraverser()
{
    return std::make_unique<PresetKeyboardFocusTraverser>(focusOrder);
}

void KDJPresetModal::dismiss()
{
    closeRequested.emit(1);
}

// The submit button and Return both come through here rather than calling submit directly, so a
// standard exception thrown by a form ends as a message and does not reach JUCE's event handling.
void KDJPresetModal::runSubmit()
{
    try
    {
        submit();
    }
    catch (const std::exception&)
    {
        // Out of memory or the like: what was typed stays, and the user can try again.
        showError(PresetFiles::errorWrite);
    }
}

void KDJPresetModal::nameListed(KDJModalViewer::ModalSettings& request, const KDJPresetController::ListedPreset& listed)
{
    // Both keys are needed: the listed text tells apart presets that share a uuid, while the
    // delete and edit forms do nothing when the uuid key is absent.
    request.values[uuidKey] = listed.uuid();
    request.values[listedKey] = listed.toText();
}

QRVChecked<KDJPresetController::ListedPreset> KDJPresetModal::listedPreset() const
{
    // Once the request has a listed text, its result stands, valid or not. Falling back to the
    // uuid could pick another preset that shares it.
    if (const auto found = settings.values.find(listedKey); found != settings.values.end())
        return KDJPresetController::ListedPreset::fromText(found->second.toString());
    const auto uuid = getSettingString(settings, uuidKey);
    if (!uuid.isValid() || controller == nullptr)
        return {};
    // With only a uuid to go by, the store's present list decides, so the answer can change
    // between two calls when the list does.
    const auto index = controller->indexOfUuid(String::fromUTF8(uuid.value.c_str()));
    return index.isValid() ? controller->listedAt(index.value) : QRVChecked<KDJPresetController::ListedPreset>();
}

QRVChecked<String> KDJPresetModal::presetName() const
{
    // Two kinds of nothing: an invalid result means the request names no preset at all, "None"
    // means it names one that cannot be found or has an empty name.
    if (!has(settings, uuidKey) && !has(settings, listedKey))
        return {};
    const auto listed = listedPreset();
    if (!listed.isValid() || listed.value.name().isEmpty())
        return String("None");
    return listed.value.name();
}

// Invalid only when the key is absent; a key holding an empty text gives a valid, empty string,
// which callers have to test for themselves.
QRVChecked<std::string> KDJPresetModal::getSettingString(const KDJModalViewer::ModalSettings& request, int key)
{
    const auto found = request.values.find(key);
    if (found == request.values.end())
        return {};
    return found->second.toString().toStdString();
}

void KDJPresetModal::addHeading(const String& text)
{
    auto heading = std::make_shared<KDJTextBlock>();
    heading->style = headingStyle();
    // The width comes first because the text wraps to it. The height is unknown until the text is
    // published, so it starts at 0 and the final bounds follow below.
    heading->setSize(headingWidth, 0);
    heading->addText(text.toStdString());
    heading->publish();
    heading->setBounds(0, 0, headingWidth, static_cast<int>(heading->getTextHeight()) + headingPadding);
    formRows.push_back(heading);
}

std::shared_ptr<KDJTextEditorWithLabel> KDJPresetModal::makeTextField(const std::string& caption, bool optional)
{
    // The row places its field at (104, 4, 192, 26) and is as wide as the field's right edge.
    auto row = std::make_shared<KDJTextEditorWithLabel>(caption, optional);
    auto& field = *row->editor;
    field.setTextStyle(fieldStyle());
    field.getScaffold()->setColour(KDJTextEditor::backgroundColourId, scaffold->findColour(formColourId));
    // Return goes on to the form, which submits.
    field.setConsumeReturnAndEscape(false);
    focusOrder.push_back(row->editor);
    return row;
}

std::shared_ptr<KDJTextEditorWithLabel> KDJPresetModal::makeNameField(const std::string& text, const std::string& hint)
{
    auto row = makeTextField(nameCaption, false);
    row->editor->setText(String::fromUTF8(text.c_str()));
    row->editor->placeCaret(0, false);
    row->editor->setHint(String::fromUTF8(hint.c_str()), scaffold->findColour(hintColourId));
    return row;
}

std::shared_ptr<KDJTextEditorWithLabel> KDJPresetModal::makeNotesField(const std::string& text)
{
    auto row = makeTextField(notesCaption, true);
    row->editor->setText(String::fromUTF8(text.c_str()));
    row->editor->placeCaret(0, false);
    return row;
}

// A click turns the box between its two states, and the edit form reads state 1 as ticked. The box
// is not set from makeDefaultShown here: a form that shows it ticked must keep the two in
// agreement, because applyMakeDefault takes a difference between them as the user's wish.
std::shared_ptr<KDJComponentWithLabel<KDJTextButton>> KDJPresetModal::makeToggleField(const std::string& caption)
{
    auto box = std::make_shared<KDJTextButton>(0, 2);
    box->setShape(KDJTextButton::checkBox);
    box->setOutlined(true);
    box->setCycling(true);
    box->setWantsKeyboardFocus(true);
    box->setMouseClickGrabsKeyboardFocus(true);
    auto row = std::make_shared<KDJComponentWithLabel<KDJTextButton>>(box, caption, false);
    focusOrder.push_back(box);
    return row;
}

std::shared_ptr<KDJTextEditorWithLabel> KDJPresetModal::makeSettingsURLField()
{
    auto row = makeTextField(urlCaption, false);
    auto& field = *row->editor;
    field.setText(settingsURL);
    // Replaces the style that makeTextField gave the field.
    field.setTextStyle(urlStyle());
    field.setReadOnly(true);
    // Though read-only, the field keeps its place in the Tab order, and focusing it selects the
    // whole address ready to be copied.
    field.setSelectAllOnFocus(true);
    field.placeCaret(0, false);
    return row;
}

std::shared_ptr<Component> KDJPresetModal::makeHelpLink(int besideRowWidth)
{
    auto link = std::make_shared<KDJClickableLink>();
    link->setTextAndTarget(helpLinkText, copyPasteHelpAddress);
    // Starting at the row's width plus one link width leaves a gap as wide as the link itself. The
    // link joins neither formRows nor focusOrder here, so placing it in the form is up to the
    // caller.
    link->setBounds(besideRowWidth + helpLinkWidth, helpLinkY, helpLinkWidth, helpLinkHeight);
    link->getProperties().set(floatingProperty, true);
    return link;
}

void KDJPresetModal::addErrorArea(bool keepRoom)
{
    errorBlock = std::make_shared<KDJTextBlock>();
    // The store's messages wrap: balanced, none ends on one word alone.
    errorBlock->balanced = true;
    // Without keepRoom the block has no height yet, but it is already a row, so showError can grow
    // it at the place where the form added it.
    errorBlock->setBounds(0, keepRoom ? errorAreaGap : 0, errorAreaWidth, keepRoom ? errorAreaHeight : 0);
    formRows.push_back(errorBlock);
}

void KDJPresetModal::addButtonRow(const std::string& submitLabel)
{
    auto row = std::make_shared<KDJTextButtonRow>();
    const auto formColour = Colour(scaffold->findColour(formColourId));
    for (int i = 0; i < 2; ++i)
    {
        auto button = std::make_shared<KDJTextButton>(i, 2);
        row->addTickChild(button.get());
        row->addAndMakeVisible(*button);
        button->setBounds(i * (row->buttonWidth + row->buttonSpacing), row->margin, row->buttonWidth,
                          row->buttonHeight);
        row->buttons.push_back(button);
    }
    // Two buttons and one gap wide: were the buttons 80 wide and 10 apart, they would start at 0
    // and 90 and the row would be 170 wide.
    row->setBounds(0, 0, 2 * row->buttonWidth + row->buttonSpacing, 2 * row->margin + row->buttonHeight);

    for (int i = 0; i < 2; ++i)
    {
        auto& button = *row->buttons[static_cast<std::size_t>(i)];
        button.setText(i == 0 ? submitLabel : cancelLabel, buttonStyle());
        button.setShape(KDJTextButton::roundedRectangle);
        button.setOutlined(true);
        button.getScaffold()->setColour(KDJTextButton::outlineOff, buttonOutlineColour);
        // Submit stands out by a fill lightened towards white; Cancel keeps the form's own colour.
        button.getScaffold()->setColour(
            KDJTextButton::fillOff,
            (i == 0 ? formColour.interpolatedWith(Colours::white, submitLightening) : formColour).getARGB());
        button.setCycling(false);
        button.setWantsKeyboardFocus(true);
        button.markForRepaint();
        focusOrder.push_back(row->buttons[static_cast<std::size_t>(i)]);
    }
    submitButton = row->buttons[0];
    cancelButton = row->buttons[1];
    submitButton->clicked.connect(&KDJPresetModal::runSubmit, this);
    cancelButton->clicked.connect(&KDJPresetModal::dismiss, this);
    formRows.push_back(row);
}

void KDJPresetModal::showError(const std::string& message)
{
    // Recorded before the early return, so a form without an error area still knows its last
    // message.
    shownError = String::fromUTF8(message.c_str());
    if (errorBlock == nullptr)
        return;
    // A new message replaces the one showing.
    errorBlock->clear();
    errorBlock->style = errorStyle();
    errorBlock->addText(message);
    errorBlock->publish();
    const auto width = errorBlock->getWidth();
    errorBlock->setBounds(0, errorGap, width, static_cast<int>(errorBlock->getTextHeight()) + errorPadding);
    // The store's messages run to several lines: the rows below make room rather than lie under them.
    resized();
}

// Compares the box with what the form showed at first, so an untouched box writes nothing. Shown
// off and now on sets the favourite, shown on and now off gives it up. The edit form calls this
// after its edit, with the preset as just written, since the edit may have changed what identifies
// it.
void KDJPresetModal::applyMakeDefault(const QRVChecked<KDJPresetController::ListedPreset>& listed, bool makeDefault)
{
    if (controller == nullptr || !listed.isValid() || makeDefault == makeDefaultShown)
        return;
    if (makeDefault)
        controller->setFavorite(listed.value);
    else
        controller->giveUpFavorite(listed.value);
}

bool KDJPresetModal::refusesMakeDefault(const QRVChecked<KDJPresetController::ListedPreset>& listed,
                                        bool makeDefault)
{
    // Only a box turned from off to on can be refused. The edit form asks before its first write,
    // so a refusal leaves the name and note unsaved too instead of storing half of the form.
    if (!makeDefault || makeDefaultShown || controller == nullptr || !listed.isValid())
        return false;
    const auto found = controller->indexOfListed(listed.value);
    // A preset no longer listed passes here and is left to the write to report; one that is the
    // favourite already needs no permission.
    if (!found.isValid() || found.value == controller->favoriteIndex || controller->canBeFavorite(found.value))
        return false;
    showError(PresetFiles::errorSharedIdentity);
    return true;
}

bool KDJPresetModal::acceptsNameAndNote(const String& name, const String& note)
{
    // The first problem found is the one shown: an unusable name, then a name that cannot be
    // stored, then such a note.
    const char* problem = !PresetFiles::isUsableName(name)         ? nameRequired
                          : !PresetFiles::isStorableText(name) ? nameUnstorable
                          : !PresetFiles::isStorableText(note) ? notesUnstorable
                                                               : nullptr;
    if (problem == nullptr)
        return true;
    showError(problem);
    return false;
}

// showWriteFailure does not clear what it shows, so without this a second try would report the
// first one's failure even after writing well. The edit form calls it once before two writes and
// checks after each.
void KDJPresetModal::beginWrites()
{
    failure.clear();
}

bool KDJPresetModal::showWriteFailure()
{
    if (!failure.isValid())
        return false;
    showError(failure.value.toStdString());
    return true;
}

// The forms look at failure right after calling the store, so this relies on the signal arriving
// before that call returns. A later message replaces an earlier one.
void KDJPresetModal::writeFailed(const String& message)
{
    failure = message;
}

KDJPresetModal::PresetKeyboardFocusTraverser::PresetKeyboardFocusTraverser(
    const std::vector<std::shared_ptr<Component>>& list)
    : order(list)
{
}

Component* KDJPresetModal::PresetKeyboardFocusTraverser::getDefaultComponent(Component*)
{
    return order.empty() ? nullptr : order.front().get();
}

Component* KDJPresetModal::PresetKeyboardFocusTraverser::getNextComponent(Component* current)
{
    if (order.empty())
        return current;
    const auto found = std::find_if(order.begin(), order.end(), [current](const auto& c) { return c.get() == current; });
    // Wraps round, and a component outside the list counts as being at the end. In the order name,
    // notes, submit, cancel, the next after cancel is name.
    if (found == order.end() || found + 1 == order.end())
        return order.front().get();
    return (found + 1)->get();
}

Component* KDJPresetModal::PresetKeyboardFocusTraverser::getPreviousComponent(Component* current)
{
    if (order.empty())
        return current;
    const auto found = std::find_if(order.begin(), order.end(), [current](const auto& c) { return c.get() == current; });
    // The mirror image: from the first component, or from one outside the list, focus goes to the
    // last.
    if (found == order.end() || found == order.begin())
        return order.back().get();
    return (found - 1)->get();
}

std::vector<Component*> KDJPresetModal::PresetKeyboardFocusTraverser::getAllComponents(Component*)
{
    std::vector<Component*> all;
    for (const auto& c : order)
        all.push_back(c.get());
    return all;
}
} // namespace juce

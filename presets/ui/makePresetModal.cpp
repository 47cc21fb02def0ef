/*
 * Turns a request, held as keyed settings, into a filled-in form. build first checks that the
 * entries the kind needs are there, then creates the matching form, writes its heading and gathers
 * the rows in formRows in order. makePresetModal hands those rows to the form once they are
 * complete, adds any message the request carries and turns a failure into an empty pointer. In
 * each case the form is created before its heading and rows, because the form itself supplies the
 * preset name and makes the fields.
 */
#include "makePresetModal.h"

#include "KDJPresetDeleteModal.h"
#include "KDJPresetEditModal.h"
#include "KDJPresetReplaceModal.h"
#include "KDJPresetSaveModal.h"
#include "KDJPresetUpdateModal.h"
#include "KDJTextBlock.h"
#include "KDProductConstants.h"
#include "ValueTexts.h"

#include <string>

namespace juce
{
namespace
{
using Kind = KDJPresetModal::FormKind;
using Key = KDJPresetModal::RequestKey;

// The explanation under the Update form's URL, in pieces: each that does not end a line is followed by a
// blank.
const char* const explanationPieces[] = {"Copy and paste this URL into any\n", productName,
                                         "to instantly set all controls to this preset."};

// Tells presence only, whatever the value; the checks that use it keep the later at() calls from
// throwing.
bool has(const KDJModalViewer::ModalSettings& settings, int key)
{
    return settings.values.find(key) != settings.values.end();
}

// A form without a valid preset name gets the quoted word None, so the heading still has something
// to name.
String quotedName(const KDJPresetModal& form)
{
    const auto name = form.presetName();
    return curlyQuoted(name.isValid() ? name.value : String("None"));
}

// Sets the width before the pieces go in and reads the height after publish, since the row's
// height comes from the finished text. The block is first made narrower than the row by the inset,
// then its bounds take the full row width.
void addExplanation(KDJPresetModal& form, int rowWidth)
{
    auto block = std::make_shared<KDJTextBlock>();
    block->setSize(rowWidth - KDJPresetModal::explanationInset, 0);
    for (const std::string piece : explanationPieces)
        block->addText(piece.ends_with('\n') ? piece : piece + " ");
    block->publish();
    block->setBounds(0, 12, rowWidth, static_cast<int>(block->getTextHeight()));
    form.formRows.push_back(block);
}

std::shared_ptr<KDJPresetModal> build(const std::shared_ptr<KDJPresetController>& controller, const String& url,
                                      const KDJModalViewer::ModalSettings& settings, int width,
                                      const KDJPresetController::Values& values)
{
    if (controller == nullptr || !has(settings, Key::kindKey))
        return nullptr;
    const int kind = static_cast<int>(settings.values.at(Key::kindKey));
    // Any kind outside 0 to 4 ends here, so the switch below can leave Replace to its default
    // branch.
    if (kind < Kind::saveForm || kind > Kind::replaceForm)
        return nullptr;
    // Save makes a new preset; the other four kinds act on an existing one and need its
    // identifier.
    if (kind != Kind::saveForm && !has(settings, Key::uuidKey))
        return nullptr;
    // Replace shows no fields of its own, so the name, note and default choice must travel in the
    // request.
    if (kind == Kind::replaceForm
        && !(has(settings, Key::nameKey) && has(settings, Key::noteKey) && has(settings, Key::makeDefaultKey)))
        return nullptr;

    switch (kind)
    {
    case Kind::saveForm:
    {
        auto form = std::make_shared<KDJPresetSaveModal>(controller, url, settings, width, values);
        form->addHeading("Create New Preset");
        // Back from the Replace question, what was typed is there again.
        const auto typedName = KDJPresetModal::getSettingString(settings, Key::nameKey);
        const auto typedNote = KDJPresetModal::getSettingString(settings, Key::noteKey);
        form->nameField = form->makeNameField(typedName.isValid() ? typedName.value : "", "New Preset");
        form->notesField = form->makeNotesField(typedNote.isValid() ? typedNote.value : "");
        form->formRows.push_back(form->nameField);
        form->formRows.push_back(form->notesField);
        form->makeDefaultField = form->makeToggleField("Make Default");
        // Read only when present: without the entry, at() would throw, and the toggle simply stays
        // as it was made.
        if (has(settings, Key::makeDefaultKey) && static_cast<bool>(settings.values.at(Key::makeDefaultKey)))
            form->makeDefaultField->getChild()->setState(1, false);
        form->formRows.push_back(form->makeDefaultField);
        form->urlField = form->makeSettingsURLField();
        form->formRows.push_back(form->urlField);
        // The link takes its width from the notes field, so that field has to be built first.
        form->formRows.push_back(form->makeHelpLink(form->notesField->getWidth()));
        form->addErrorArea();
        form->addButtonRow("Save");
        return form;
    }
    case Kind::updateForm:
    {
        auto form = std::make_shared<KDJPresetUpdateModal>(controller, url, settings, width, values);
        form->addHeading("Update " + quotedName(*form));
        form->urlField = form->makeSettingsURLField();
        form->formRows.push_back(form->urlField);
        form->formRows.push_back(form->makeHelpLink(form->urlField->getWidth()));
        addExplanation(*form, form->urlField->getWidth());
        // A failed write shows here rather than vanishing with a closed form.
        form->addErrorArea(false);
        form->addButtonRow("Save");
        return form;
    }
    case Kind::editForm:
    {
        auto form = std::make_shared<KDJPresetEditModal>(controller, url, settings, width, values);
        // The preset as the opener listed it: a window never edits what it did not show.
        const auto listed = form->listedPreset();
        // Without a listed preset the form just made is dropped and the caller gets an empty
        // pointer.
        if (!listed.isValid())
            return nullptr;
        const String name = form->presetName().value;
        form->addHeading("Edit " + curlyQuoted(name));
        form->nameField = form->makeNameField(name.toStdString(), "");
        form->notesField = form->makeNotesField(listed.value.note().toStdString());
        form->formRows.push_back(form->nameField);
        form->formRows.push_back(form->notesField);
        form->makeDefaultField = form->makeToggleField("Make Default");
        // The preset's place is looked up in the controller and compared with favoriteIndex: found
        // at 3 with favoriteIndex 3, the toggle is switched on; not found, it is left alone.
        // makeDefaultShown keeps that starting state in the form.
        const auto found = controller->indexOfListed(listed.value);
        form->makeDefaultShown = found.isValid() && found.value == controller->favoriteIndex;
        if (form->makeDefaultShown)
            form->makeDefaultField->getChild()->setState(1, false);
        form->formRows.push_back(form->makeDefaultField);
        form->addErrorArea();
        form->addButtonRow("Save");
        return form;
    }
    case Kind::deleteForm:
    {
        auto form = std::make_shared<KDJPresetDeleteModal>(controller, url, settings, width, values);
        // There is nothing to type here, so the form holds only a heading, an error area and the
        // button.
        form->addHeading("Delete " + quotedName(*form) + "?");
        form->addErrorArea(false);
        form->addButtonRow("Delete");
        return form;
    }
    default:
    {
        auto form = std::make_shared<KDJPresetReplaceModal>(controller, url, settings, width, values);
        form->addHeading("Replace " + quotedName(*form) + "?");
        form->addErrorArea(false);
        form->addButtonRow("Replace");
        return form;
    }
    }
}
} // namespace

std::shared_ptr<KDJPresetModal> makePresetModal(const std::shared_ptr<KDJPresetController>& controller,
                                                const String& settingsURL,
                                                const KDJModalViewer::ModalSettings& settings, int editorWidth,
                                                KDJPresetController::Values parameterValues)
{
    try
    {
        auto form = build(controller, settingsURL, settings, editorWidth, parameterValues);
        if (form == nullptr)
            return form;
        // The rows go in before the message, so showError works on a form that already has its
        // components.
        form->setComponents(form->formRows);
        if (const auto message = KDJPresetModal::getSettingString(settings, Key::messageKey); message.isValid())
            form->showError(message.value);
        return form;
    }
    catch (const std::exception&)
    {
        // Out of memory: no form rather than an exception in the editor's modal handling.
        return nullptr;
    }
}
} // namespace juce

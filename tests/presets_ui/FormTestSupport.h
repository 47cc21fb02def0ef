#pragma once

#include "KDJClickableLink.h"
#include "KDJPresetModal.h"
#include "KDJTextButtonRow.h"
#include "PresetTestSupport.h"
#include "makePresetModal.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace formtest
{
using nlohmann::json;

// What the editor does with a form's two requests: here, only written down.
struct Opener : KDJSignals::Trackable
{
    void watch(juce::KDJPresetModal& form)
    {
        form.closeRequested.connect(&Opener::close, this);
        form.openModalRequested.connect(&Opener::open, this);
        form.requestChanged.connect(&Opener::keep, this);
    }
    void close(unsigned int count) { closes.push_back(count); }
    void open(juce::KDJModalViewer::ModalSettings settings) { opened.push_back(settings); }
    void keep(juce::KDJModalViewer::ModalSettings settings) { kept.push_back(settings); }
    bool quiet() const { return closes.empty() && opened.empty(); }

    std::vector<unsigned int> closes;
    std::vector<juce::KDJModalViewer::ModalSettings> opened;
    // The requests the form asked to be built again from, when the user comes back to it.
    std::vector<juce::KDJModalViewer::ModalSettings> kept;
};

inline juce::KDJModalViewer::ModalSettings request(int kind, const std::string& uuid = {})
{
    juce::KDJModalViewer::ModalSettings settings;
    settings.dismissable = true;
    settings.values[0] = kind;
    if (!uuid.empty())
        settings.values[3] = juce::String(uuid);
    return settings;
}

inline const std::string testURL = "https://tavrosine.example/orvalume/3.15.0?vd=4.5";

// Values unlike every default, so a stored preset shows which moment it was taken from.
inline KDJPresetController::Values momentValues(float shift = 0.0f)
{
    auto values = defaultValues();
    values[1] = 3.5f + shift;
    values[5] = 40.0f + shift;
    return values;
}

// Two user presets (B the favourite, A with a note) and a factory file of two halls; the store loaded over
// a temporary folder.
class Store
{
public:
    static json userEntry()
    {
        auto a = presetJson("A", "u-a", {{1, 2.0}});
        a["note"] = "first";
        return entryJson({{"User", {a, presetJson("B", "u-b", {{1, 2.5}})}}}, "u-b");
    }
    static json factoryEntry()
    {
        return entryJson({{"Halls", {presetJson("Hall", "f-hall", {{1, 4.0}}), presetJson("Room", "f-room")}}});
    }

    explicit Store(const json& user = userEntry(), const json& factory = factoryEntry())
    {
        if (!user.is_null())
            writeFile(locations.userFile(), json {{"OV3X", user}}.dump());
        writeFile(locations.factoryFile(), json {{"OV3X", factory}}.dump());
        t = std::make_unique<StoreUnderTest>();
        t->store->init();
    }

    KDJPresetController& store() { return *t->store; }

    std::shared_ptr<juce::KDJPresetModal> form(const juce::KDJModalViewer::ModalSettings& settings,
                                               KDJPresetController::Values values = momentValues())
    {
        auto made = juce::makePresetModal(t->store, juce::String(testURL), settings, 512, values);
        if (made != nullptr)
        {
            opener.watch(*made);
            made->setSize(512, 396);
        }
        return made;
    }

    std::string userText() const { return readFile(locations.userFile()); }
    json userPresets() const { return readJson(locations.userFile())["OV3X"]["sections"][0]["presets"]; }
    // The user file's preset of that name; null when there is none.
    json userPreset(const std::string& name) const
    {
        for (const auto& p : userPresets())
            if (p.value("name", "") == name)
                return p;
        return nullptr;
    }
    juce::File lockFile() const { return locations.userFile().getSiblingFile(".QrvUserPresets.json.lock"); }
    juce::File temporaryFile() const { return locations.userFile().getSiblingFile(".QrvUserPresets.json.tmp"); }

    TempLocations locations;
    std::unique_ptr<StoreUnderTest> t;
    Opener opener;
};

// What a form's row or focus entry is, in words: "heading", "field:Notes", "toggle:Make Default", "link",
// "text", "error", "buttons"; "submit" and "cancel" for the two buttons.
inline std::string describe(const juce::KDJPresetModal& form, const juce::Component* c)
{
    using namespace juce;
    if (c == nullptr)
        return "null";
    if (c == form.submitButton.get())
        return "submit";
    if (c == form.cancelButton.get())
        return "cancel";
    if (c == form.errorBlock.get())
        return "error";
    if (auto* row = dynamic_cast<const KDJTextEditorWithLabel*>(c))
        return "field:" + row->getPainter()->caption;
    if (auto* row = dynamic_cast<const KDJComponentWithLabel<KDJTextButton>*>(c))
        return "toggle:" + row->getPainter()->caption;
    if (dynamic_cast<const KDJTextEditor*>(c) != nullptr)
        return "field:" + describe(form, c->getParentComponent()).substr(6);
    if (dynamic_cast<const KDJTextButton*>(c) != nullptr && c->getParentComponent() != nullptr)
        return "toggle:" + describe(form, c->getParentComponent()).substr(7);
    if (dynamic_cast<const KDJClickableLink*>(c) != nullptr)
        return "link";
    if (dynamic_cast<const KDJTextButtonRow*>(c) != nullptr)
        return "buttons";
    if (auto* block = dynamic_cast<const KDJTextBlock*>(c))
        return block->style.fontType == 2 ? "heading" : "text";
    return "other";
}

inline std::vector<std::string> describeAll(const juce::KDJPresetModal& form,
                                            const std::vector<std::shared_ptr<juce::Component>>& list)
{
    std::vector<std::string> words;
    for (const auto& c : list)
        words.push_back(describe(form, c.get()));
    return words;
}

// The text a block shows (UTF-8), as laid out for its painter.
inline std::string shownText(const juce::KDJTextBlock& block)
{
    const auto paragraph = block.getPainter()->getParagraph();
    if (paragraph == nullptr || paragraph->getLayout() == nullptr)
        return {};
    return paragraph->getLayout()->text();
}

inline std::string headingOf(const juce::KDJPresetModal& form)
{
    auto* heading = dynamic_cast<juce::KDJTextBlock*>(form.formRows.at(0).get());
    return heading != nullptr ? shownText(*heading) : std::string();
}

inline std::string errorOf(const juce::KDJPresetModal& form)
{
    return form.errorBlock != nullptr ? shownText(*form.errorBlock) : std::string();
}

// The form's text fields and its Make Default box (null where the form has none), found by their captions.
inline juce::KDJTextEditor* field(const juce::KDJPresetModal& form, const std::string& caption)
{
    for (const auto& c : form.focusOrder)
        if (describe(form, c.get()) == "field:" + caption)
            return dynamic_cast<juce::KDJTextEditor*>(c.get());
    return nullptr;
}

inline juce::KDJTextButton* makeDefaultBox(const juce::KDJPresetModal& form)
{
    for (const auto& c : form.focusOrder)
        if (describe(form, c.get()) == "toggle:Make Default")
            return dynamic_cast<juce::KDJTextButton*>(c.get());
    return nullptr;
}

inline void type(juce::KDJTextEditor& editor, const std::string& text)
{
    editor.setText(juce::String::fromUTF8(text.c_str()));
}
} // namespace formtest

#pragma once

#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDJPresetComponent.h"
#include "PresetTestSupport.h"
#include "PresetsUiTestSupport.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace presetsuitest
{
using nlohmann::json;

// A preset of a test file, with a note when one is given.
inline json preset(const std::string& name, const std::string& uuid, const std::vector<std::pair<int, double>>& values = {},
                   const std::string& note = {})
{
    auto p = presetJson(name, uuid, values);
    if (!note.empty())
        p["note"] = note;
    return p;
}

// A processor over preset files in a temporary folder, and a list built over its store the way the
// browser builds one: given the width, laid out, in a window-less root that paints it.
class Browser
{
public:
    // user and factory are product entries (entryJson); a null user entry leaves the user file out.
    Browser(const json& user, const json& factory, int width = 300)
    {
        if (!user.is_null())
            writeFile(locations.userFile(), json {{"OV3X", user}}.dump());
        writeFile(locations.factoryFile(), json {{"OV3X", factory}}.dump());
        processor = std::make_unique<KDJAudioProcessor>();
        rebuild(width);
    }

    ~Browser()
    {
        list.reset();
        processor.reset();
    }

    // A new list, as the browser makes one after every reload.
    void rebuild(int width = 300)
    {
        list.reset();
        list = std::make_shared<juce::KDJPresetComponent>(processor->presetController);
        root.addAndMakeVisible(*list);
        list->setSize(width, 0);
        list->updateLayout();
        root.setSize(width, std::max(list->getHeight(), 1));
    }

    KDJPresetController& store() { return *processor->presetController; }
    juce::KDJHeaderElement& header(size_t section) { return *list->headers.at(section); }
    juce::KDJPresetElement& row(size_t section, size_t index) { return *header(section).getRows().at(index); }
    float value(int parameter) const { return processor->parameters[static_cast<size_t>(parameter)]->getRealValue(); }
    std::vector<std::string> uuids() const
    {
        std::vector<std::string> result;
        for (const auto& p : processor->presetController->presets)
            result.push_back(p.uuid.toStdString());
        return result;
    }

    std::vector<std::string> firstUuids(size_t count) const
    {
        auto all = uuids();
        all.resize(std::min(count, all.size()));
        return all;
    }

    TempLocations locations;
    std::unique_ptr<KDJAudioProcessor> processor;
    juce::Component root;
    std::shared_ptr<juce::KDJPresetComponent> list;
};
} // namespace presetsuitest

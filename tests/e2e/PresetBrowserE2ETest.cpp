// The preset browser through the built VST3, clicked and keyed through the X server as a person uses it:
// the toolbar's preset name opens it, a row and the arrow keys apply presets to the host's parameters, a
// Save form typed into writes the user presets file, and locked parameters stay as they are.

#include "EditorHost.h"
#include "KDJPresetController.h"
#include "KDJUserPrefs.h"
#include "KDProductConstants.h"
#include "KDProductTables.h"
#include "PresetFiles.h"
#include "RenderHost.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace preset_browser_e2e_test
{
void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Pumps until the condition holds, at most maxMs; whether it held.
bool pumpUntil(const std::function<bool()>& condition, int maxMs = 30000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32>(maxMs))
            return false;
        pump(20);
    }
    return true;
}

// Lower-case letters, digits and blanks: their keysyms are their characters.
void type(const std::string& text)
{
    for (const char c : text)
    {
        ASSERT_TRUE(orv::host::pressKey(static_cast<unsigned long>(c))) << c;
        pump(10);
    }
}

void pressAndPump(unsigned long keysym)
{
    ASSERT_TRUE(orv::host::pressKey(keysym));
    pump(100);
}

// What a key or a click opened, drawn and laid out, before the next one arrives.
void waitForNewPicture(const juce::Component& window, const juce::Image& before, const char* after)
{
    ASSERT_TRUE(orv::host::captureWhenChanged(window, before).has_value())
        << "the window did not change after " << after;
}

// The factory presets as the plug-in reads them from its bundle, values normalised.
std::vector<PresetFiles::Preset> factoryPresets(const juce::AudioPluginInstance& plugin)
{
    const auto file = juce::File(ORV_VST3_BUNDLE).getChildFile(PresetFiles::factoryPresetsPath);
    const auto document = PresetFiles::parse(PresetFiles::readText(file));
    std::vector<PresetFiles::Section> sections;
    std::vector<PresetFiles::Preset> presets;
    std::vector<std::string> favourites;
    PresetFiles::readProductEntry(document.at(productCode), 0,
                                  {plugin.getMainBusNumInputChannels(), plugin.getMainBusNumOutputChannels()},
                                  sections, presets, favourites);
    return presets;
}

// A value as the parameter model keeps it; the on/off switch (index 0) as it is.
float snapped(int index, float normalised)
{
    return index == 0 ? normalised : normalisedToSnappedValue(static_cast<unsigned>(index), normalised);
}

float hostValue(juce::AudioPluginInstance& plugin, int index)
{
    return plugin.getParameters()[index]->getValue();
}

// Indices whose host value differs from the preset's, the skipped ones aside.
std::vector<int> differences(juce::AudioPluginInstance& plugin, const PresetFiles::Preset& preset,
                             const std::vector<int>& skipped = {})
{
    std::vector<int> differing;
    for (int i = 0; i < PresetFiles::numValues; ++i)
    {
        if (std::find(skipped.begin(), skipped.end(), i) != skipped.end())
            continue;
        const auto& value = preset.values[static_cast<std::size_t>(i)];
        if (value.valid && snapped(i, hostValue(plugin, i)) != snapped(i, value.value))
            differing.push_back(i);
    }
    return differing;
}

bool matches(juce::AudioPluginInstance& plugin, const PresetFiles::Preset& preset, const std::vector<int>& skipped = {})
{
    return pumpUntil([&] { return differences(plugin, preset, skipped).empty(); });
}

std::string describe(const std::vector<int>& indices)
{
    std::string text;
    for (const auto i : indices)
        text += std::to_string(i) + " ";
    return text.empty() ? "none" : text;
}

// The bottom (exclusive, window coordinates) of the highlighted row whose top is at rowTop: the current
// row's bar is one colour down its left edge. -1 when the pixel at the top differs from the header's.
int highlightedRowBottom(const juce::Image& window, int x, int rowTop, juce::Colour header)
{
    const auto bar = window.getPixelAt(x, rowTop + 1);
    if (bar == header)
        return -1;
    int y = rowTop + 1;
    while (y < window.getHeight() && window.getPixelAt(x, y) == bar)
        ++y;
    return y;
}

TEST(PresetBrowserE2E, RowsKeysSaveFormAndLocksReachTheHost)
{
    {
        juce::KDJUserPrefs prefs;
        prefs.uiScale.set(100);
        prefs.darkMode.set(juce::KDJUserPrefs::DarkMode::Off);
        prefs.alwaysOpenAdvPane.set(juce::KDJUserPrefs::AlwaysOpenAdvPane::Closed);
    }
    const auto userFile = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                              .getChildFile(juce::String(PresetFiles::userPresetsPath).fromFirstOccurrenceOf("~/", false, false));
    userFile.deleteFile();

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = orv::host::loadPlugin(formats, juce::File(ORV_VST3_BUNDLE), 48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(orv::host::setPluginStateAttribute(*plugin, "AdvancedPaneOpen", "0"));
    const auto factory = factoryPresets(*plugin);
    ASSERT_GE(factory.size(), 3u);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    ASSERT_TRUE(orv::host::captureWhenSettled(*editor).has_value());
    const auto origin = editor->getScreenPosition();
    const auto click = [&](int x, int y) {
        ASSERT_TRUE(orv::host::clickAt(origin.x + x, origin.y + y));
        pump(100);
    };

    // The browser: below its 24-point title bar the list, the first section's header strip (20 points and a
    // line) and its first row, the favourite and current preset, highlighted.
    const auto& nameButton = toolbarButtons.at(7).bounds;
    click(int(nameButton.x + nameButton.width / 2), int(nameButton.y + nameButton.height / 2));
    const int listTop = int(editorAreas.presetArea.y) + 24;
    const int firstRowTop = listTop + 21;
    const int barX = int(editorAreas.presetArea.x) + 1;
    // Measured on a settled picture: the list laid out, as the click below needs it.
    int firstRowBottom = -1;
    ASSERT_TRUE(pumpUntil([&] {
        const auto window = orv::host::captureWhenSettled(*editor);
        firstRowBottom = window ? highlightedRowBottom(*window, barX, firstRowTop, window->getPixelAt(barX, listTop + 10)) : -1;
        return firstRowBottom > firstRowTop + 10;
    })) << "no browser with its current row highlighted";

    // The row below the current one: the second factory preset.
    const int rowX = int(editorAreas.presetArea.x + editorAreas.presetArea.width / 2);
    click(rowX, firstRowBottom + 6);
    EXPECT_TRUE(matches(*plugin, factory[1])) << describe(differences(*plugin, factory[1]));

    pressAndPump(XK_Down);
    EXPECT_TRUE(matches(*plugin, factory[2])) << describe(differences(*plugin, factory[2]));

    // "n" opens the Save form with the name field focused; Tab goes to the note, Return saves.
    std::array<float, PresetFiles::numValues> saved {};
    for (int i = 0; i < PresetFiles::numValues; ++i)
        saved[static_cast<std::size_t>(i)] = snapped(i, hostValue(*plugin, i));
    const auto browserPicture = orv::host::captureWhenSettled(*editor);
    ASSERT_TRUE(browserPicture.has_value());
    ASSERT_TRUE(orv::host::pressKey('n'));
    waitForNewPicture(*editor, *browserPicture, "the key that opens the Save form");
    type("e2e hall");
    pressAndPump(XK_Tab);
    type("typed in the form");
    pressAndPump(XK_Return);
    ASSERT_TRUE(pumpUntil([&] { return userFile.existsAsFile(); })) << userFile.getFullPathName();

    const auto document = juce::JSON::parse(userFile);
    const auto* userPresets = document[productCode]["sections"][0]["presets"].getArray();
    ASSERT_NE(userPresets, nullptr) << userFile.loadFileAsString();
    ASSERT_EQ(userPresets->size(), 1);
    const auto& written = userPresets->getReference(0);
    EXPECT_EQ(written["name"].toString(), "e2e hall");
    EXPECT_EQ(written["note"].toString(), "typed in the form");
    EXPECT_TRUE(written["url"].toString().startsWith(juce::String(productPageAddress) + "/" + productVersion))
        << written["url"].toString();
    const auto values = written["values"];
    ASSERT_NE(values.getDynamicObject(), nullptr);
    EXPECT_EQ(values.getDynamicObject()->getProperties().size(), PresetFiles::numValues);
    for (int i = 0; i < PresetFiles::numValues; ++i)
        EXPECT_EQ(float(double(values[juce::Identifier(juce::String(i))])), saved[std::size_t(i)]) << i;

    // The form closed onto the browser, whose "User" section, above the factory ones, now lists the preset:
    // opened from its header strip, its one row becomes the current preset.
    const auto closedUser = orv::host::captureWhenSettled(*editor);
    ASSERT_TRUE(closedUser.has_value());
    click(rowX, listTop + 10);
    waitForNewPicture(*editor, *closedUser, "the click on the User section's header");
    click(rowX, listTop + 21 + 8);
    const auto lastRecorded = [&] {
        juce::String last;
        orv::host::editProductState(*plugin, [&](juce::XmlElement& root) {
            if (const auto* state = root.getChildByName("PluginState"))
                last = state->getStringAttribute("LastPresetRecorded");
        });
        return last;
    };
    EXPECT_TRUE(pumpUntil([&] { return lastRecorded() == written["uuid"].toString(); })) << lastRecorded();

    // Parameters 1 and 5 locked, and moved by the host: the next preset (the first factory one) leaves them.
    auto* locks = new juce::DynamicObject;
    for (int i = 0; i < PresetFiles::numValues; ++i)
        locks->setProperty(juce::String(i), i == 1 || i == 5);
    ASSERT_TRUE(orv::host::setPluginStateAttribute(*plugin, "ParameterLockStates",
                                                   juce::JSON::toString(juce::var(locks), true)));
    pump(100);
    for (const int i : {1, 5})
        plugin->getParameters()[i]->setValueNotifyingHost(i == 1 ? 0.123f : 0.877f);
    pump(100);
    const float locked1 = hostValue(*plugin, 1), locked5 = hostValue(*plugin, 5);
    pressAndPump(XK_Down);
    EXPECT_TRUE(matches(*plugin, factory[0], {1, 5})) << describe(differences(*plugin, factory[0], {1, 5}));
    EXPECT_EQ(hostValue(*plugin, 1), locked1);
    EXPECT_EQ(hostValue(*plugin, 5), locked5);

    orv::host::closeEditor(editor);
    plugin.reset();
}
} // namespace preset_browser_e2e_test
} // namespace

// Built into the Standalone program only.
//
// The framework's Standalone reads its settings file ("~/.config/<name>.settings") before any of the product's
// code runs, with a parser that takes one stack frame per level of nesting, reads a text cut short as if it were
// whole, and an open that waits for a writer when the path is a FIFO, and decodes the plug-in state it keeps there
// ("filterState") with a reader that allocates whatever size the state's text names. So before main() the file is
// checked the way the product checks its own outside files: one that is not a regular file, is too large, nests too
// deep or is cut short, is in one of the framework's binary forms (the program writes XML; the compressed one can
// unpack to any size), or holds a state that is not the encoding of a state the processor restores whole is kept
// aside, and the program starts with the framework's default settings, as it does on its first start.

#include "NestingLimit.h"
#include "SharedFile.h"
#include "StateText.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace
{

// Audio device settings and one plug-in state: far below this.
constexpr std::size_t maximumSettingsSize = 16 * 1024 * 1024;

// The framework's reader takes a file that starts with either mark as its binary forms, before it tries XML.
bool isBinarySettings(const std::string& text)
{
    return text.rfind("PROP", 0) == 0 || text.rfind("CPRP", 0) == 0;
}

// The plug-in state the framework's reader finds in the file, as it finds it: the last value named "filterState"
// among the root's VALUE elements, an element inside one as its text. Empty when there is none, which the
// framework reads as no state.
std::string filterState(const std::string& text)
{
    std::string state;
    if (const auto root = juce::parseXMLIfTagMatches(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())),
                                                     "PROPERTIES"))
        for (auto* value : root->getChildWithTagNameIterator("VALUE"))
            if (value->getStringAttribute("name") == "filterState")
            {
                const auto* inner = value->getFirstChildElement();
                state = (inner != nullptr ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : value->getStringAttribute("val"))
                            .toStdString();
            }
    return state;
}

// Where the framework's own file lookup finds the home folder.
std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

bool checkSettingsFile()
{
    const auto home = homeFolder();
    if (home.empty())
        return false;
    const auto file = home / ".config" / (std::string(JucePlugin_Name) + ".settings");

    std::string text;
    switch (orv::fileio::readWholeFile(file, text, maximumSettingsSize))
    {
        case orv::fileio::ReadStatus::missing:
            return true;
        case orv::fileio::ReadStatus::ok:
            if (!isBinarySettings(text) && orv::nesting::xmlNestsWithin(text) && orv::nesting::xmlIsWhole(text))
            {
                const auto state = filterState(text);
                if (state.empty() || orv::plugin::isRestorableStateText(state))
                    return true;
            }
            break;
        case orv::fileio::ReadStatus::failed:
            break;
    }
    return orv::fileio::keepAside(file);
}

[[maybe_unused]] const bool settingsChecked = checkSettingsFile();

} // namespace

// Built into the Standalone program only.
//
// The framework's Standalone reads its settings file ("~/.config/<name>.settings") before any of the product's
// code runs, with a parser that takes one stack frame per level of nesting and an open that waits for a writer
// when the path is a FIFO. So before main() the file is checked the way the product checks its own outside
// files: one that is not a regular file, is too large or nests too deep is kept aside, and the program starts
// with the framework's default settings, as it does on its first start.

#include "NestingLimit.h"
#include "SharedFile.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace
{

// Audio device settings and one plug-in state: far below this.
constexpr std::size_t maximumSettingsSize = 16 * 1024 * 1024;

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
            if (orv::nesting::xmlNestsWithin(text))
                return true;
            break;
        case orv::fileio::ReadStatus::failed:
            break;
    }
    return orv::fileio::keepAside(file);
}

[[maybe_unused]] const bool settingsChecked = checkSettingsFile();

} // namespace

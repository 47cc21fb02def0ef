#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::plugin
{
// The Standalone program's settings file ("~/.config/<name>.settings"): the audio device setup, whether the input
// is muted, the window's place, the last state file chosen and the plug-in state ("filterState"), as the framework's
// Standalone window reads and writes them through a property set.
//
// Several programs may run on one home at once, each having read the whole file when it started. The framework's
// own properties file kept every value in memory and wrote them all when the program quit, so the last program to
// quit undid whatever another had changed and decided whose plug-in state was kept. This set writes only the
// values this program changed since it read them (or last wrote them), over what the file holds at that moment,
// under an inter-process lock beside the file, replacing it atomically. Values the file lacks are filled in from
// this program's where no program has written them yet (a first start leaves a whole file), not where another
// program has removed them since. Changes are written 3 seconds after they are made, as the framework's file does,
// and whatever is still pending when the set goes.
//
// A symbolic link at the path is written through: the file it leads to is replaced in its own folder and the link
// stays. A link that leads nowhere or round in a circle and a read-only file are left as they are, and the changes
// are not written. A file that is not the program's settings (not a regular file, too large, nested too deep, cut
// short, in one of the framework's binary forms, not its XML, or with a plug-in state the processor would not
// restore) reads as empty and is kept aside ("<file>.bad", "<file>.bad.N") before anything is written in its place.
class StandaloneSettings : public juce::PropertySet, private juce::Timer
{
public:
    // Whether a plug-in state text, as the file keeps it, is one the program may hand its processor.
    using StateCheck = bool (*)(std::string_view state);

    // Reads the file now.
    StandaloneSettings(std::filesystem::path file, StateCheck isRestorableState);
    ~StandaloneSettings() override;

    StandaloneSettings(const StandaloneSettings&) = delete;
    StandaloneSettings& operator=(const StandaloneSettings&) = delete;

    // "<home>/.config/<name>.settings", where the framework keeps the program's settings; empty without a home.
    static std::filesystem::path fileIn(const std::filesystem::path& home, const std::string& programName);

    // Takes every value as this program's unchanged one. The program calls it once it has restored what the file
    // held and has written, in the framework's own forms, the values it would write back unchanged: a device the
    // file names that this machine lacks, or a state that the processor writes back in another form, is then not
    // taken for a change the user made.
    void takeAsUnchanged();

    // Writes this program's changes now, and fills in what the file lacks. True when there was nothing to write or
    // the file holds them; otherwise the changes stay pending and failure() says why.
    bool save();

    // Why the last save failed, for the user; empty after one that succeeded.
    const std::string& failure() const noexcept { return lastFailure; }

private:
    void propertyChanged() override;
    void timerCallback() override;

    std::filesystem::path file;
    StateCheck isRestorableState;
    // Each value as this program read or last wrote it; a value that differs from its entry here is a change.
    juce::StringPairArray unchanged {false};
    // The keys the file held when this program last read or wrote it.
    juce::StringArray keysInFile;
    // A value was set or removed since the last save.
    bool changedSinceSave = false;
    std::string lastFailure;
};

// What save() says, followed by the file's path.
inline constexpr char settingsReadOnly[] = "The settings file is read-only, so it was left unchanged: ";
inline constexpr char settingsDanglingLink[] =
    "The settings file is a link to a file that cannot be found, so it was left unchanged: ";
inline constexpr char settingsLinkLoop[] =
    "The settings file is a link that leads round in a circle, so it was left unchanged: ";
inline constexpr char settingsInUse[] = "The settings file is in use and could not be locked: ";
inline constexpr char settingsWriteFailed[] = "The settings file could not be written: ";
} // namespace orv::plugin

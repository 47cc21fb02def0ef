#include "StandaloneSettings.h"

#include "NestingLimit.h"
#include "SharedFile.h"

#include <cerrno>
#include <iostream>
#include <utility>

namespace fs = std::filesystem;

namespace orv::plugin
{
namespace
{
// Audio device settings and one plug-in state: far below this.
constexpr std::size_t maximumSettingsSize = 16 * 1024 * 1024;

// The framework's names in the file.
constexpr char fileTag[] = "PROPERTIES";
constexpr char valueTag[] = "VALUE";
constexpr char nameAttribute[] = "name";
constexpr char valueAttribute[] = "val";
constexpr char stateKey[] = "filterState";

// As long as the framework's file waits before it writes a change.
constexpr int saveDelayMilliseconds = 3000;

// The framework's reader takes a file that starts with either mark as its binary forms, before it tries XML.
bool isBinarySettings(const std::string& text)
{
    return text.rfind("PROP", 0) == 0 || text.rfind("CPRP", 0) == 0;
}

enum class Contents
{
    missing,
    ok,
    bad,
};

// The values as the framework's reader finds them: each named VALUE element of the root, an element inside one as
// its text, the last of two of one name. A text the framework's parser would stack-overflow on, read cut short as
// whole, or decode into a state of whatever size it names is not parsed at all: such a file is bad.
Contents parseSettings(const std::string& text, juce::StringPairArray& values, StandaloneSettings::StateCheck isRestorableState)
{
    values.clear();
    if (isBinarySettings(text) || ! nesting::xmlNestsWithin(text) || ! nesting::xmlIsWhole(text))
        return Contents::bad;
    const auto root = juce::parseXMLIfTagMatches(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())),
                                                 fileTag);
    if (root == nullptr)
        return Contents::bad;
    for (auto* value : root->getChildWithTagNameIterator(valueTag))
    {
        const auto name = value->getStringAttribute(nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* inner = value->getFirstChildElement();
        values.set(name, inner != nullptr ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : value->getStringAttribute(valueAttribute));
    }
    // An empty state is no state to the framework's reader.
    const auto state = values[stateKey].toStdString();
    if (! state.empty() && ! isRestorableState(state))
        return Contents::bad;
    return Contents::ok;
}

Contents readSettings(const fs::path& file, juce::StringPairArray& values, StandaloneSettings::StateCheck isRestorableState)
{
    values.clear();
    std::string text;
    switch (fileio::readWholeFile(file, text, maximumSettingsSize))
    {
        case fileio::ReadStatus::missing: return Contents::missing;
        case fileio::ReadStatus::failed: return Contents::bad;
        case fileio::ReadStatus::ok: break;
    }
    auto contents = Contents::bad;
    try
    {
        contents = parseSettings(text, values, isRestorableState);
    }
    catch (const std::exception&)
    {
        // Out of memory: nothing of it is taken.
    }
    if (contents == Contents::bad)
        values.clear();
    return contents;
}

// The text the framework's writer makes of the values: a value that parses as XML is kept as an element.
std::string serialise(const juce::StringPairArray& values)
{
    juce::XmlElement document(fileTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement(valueTag);
        element->setAttribute(nameAttribute, values.getAllKeys()[i]);
        if (auto inner = juce::parseXML(values.getAllValues()[i]))
            element->addChildElement(inner.release());
        else
            element->setAttribute(valueAttribute, values.getAllValues()[i]);
    }
    return document.toString().toStdString();
}

bool holds(const juce::StringPairArray& values, const juce::String& key)
{
    return values.getAllKeys().contains(key);
}

fs::path lockFileOf(const fs::path& file)
{
    return file.parent_path() / ("." + file.filename().string() + ".lock");
}
} // namespace

StandaloneSettings::StandaloneSettings(fs::path settingsFile, StateCheck check)
    : PropertySet(false), file(std::move(settingsFile)), isRestorableState(check)
{
    // A link that leads nowhere (or round in a circle) reads as no file, and is left for the user to mend.
    fs::path target;
    if (file.empty() || fileio::writeTarget(file, target) != 0)
        return;
    // A file that is not the program's settings reads as empty; it is kept aside when something is written.
    juce::StringPairArray values(false);
    readSettings(target, values, isRestorableState);

    const juce::ScopedLock guard(getLock());
    getAllProperties() = values;
    unchanged = values;
    keysInFile = values.getAllKeys();
}

StandaloneSettings::~StandaloneSettings()
{
    stopTimer();
    if (changedSinceSave)
        save();
}

fs::path StandaloneSettings::fileIn(const fs::path& home, const std::string& programName)
{
    if (home.empty())
        return {};
    return home / ".config" / (programName + ".settings");
}

void StandaloneSettings::takeAsUnchanged()
{
    stopTimer();
    changedSinceSave = false;
    const juce::ScopedLock guard(getLock());
    unchanged = getAllProperties();
}

void StandaloneSettings::propertyChanged()
{
    changedSinceSave = true;
    startTimer(saveDelayMilliseconds);
}

void StandaloneSettings::timerCallback()
{
    stopTimer();
    save();
}

bool StandaloneSettings::save()
{
    stopTimer();
    changedSinceSave = false;
    const auto fail = [this](const char* reason) {
        lastFailure = reason + file.string();
        std::cerr << lastFailure << "\n";
        return false;
    };

    juce::StringPairArray current(false);
    {
        const juce::ScopedLock guard(getLock());
        current = getAllProperties();
    }
    // What this program changed: values it set anew, and values it removed.
    juce::StringArray changed;
    for (const auto& key : current.getAllKeys())
        if (! holds(unchanged, key) || unchanged[key] != current[key])
            changed.add(key);
    for (const auto& key : unchanged.getAllKeys())
        if (! holds(current, key))
            changed.add(key);

    if (file.empty())
        return true;
    try
    {
        std::error_code ignored;
        fs::create_directories(file.parent_path(), ignored);

        // Every program locks beside the path they all know, wherever a link there leads.
        fileio::ExclusiveFileLock fileLock(lockFileOf(file));
        if (! fileLock.isHeld())
            return fail(fileLock.error() == EWOULDBLOCK ? settingsInUse : settingsWriteFailed);

        fs::path target;
        if (const int code = fileio::writeTarget(file, target); code != 0)
            return fail(code == ENOENT ? settingsDanglingLink : code == ELOOP ? settingsLinkLoop : settingsWriteFailed);

        // Read again under the lock: another program may have written since this one started.
        juce::StringPairArray merged(false);
        const auto contents = readSettings(target, merged, isRestorableState);
        bool differs = false;
        for (const auto& key : changed)
        {
            if (holds(current, key))
            {
                differs = differs || ! holds(merged, key) || merged[key] != current[key];
                merged.set(key, current[key]);
            }
            else if (holds(merged, key))
            {
                differs = true;
                merged.remove(juce::StringRef(key));
            }
        }
        // What no program has written yet (in a file that is gone or was kept aside, nothing has been); a value
        // another program removed since stays removed.
        for (const auto& key : current.getAllKeys())
            if (! holds(merged, key) && (contents != Contents::ok || ! keysInFile.contains(key)))
            {
                differs = true;
                merged.set(key, current[key]);
            }

        if (differs)
        {
            if (fileio::isReadOnlyFile(target))
                return fail(settingsReadOnly);
            if (contents == Contents::bad && ! fileio::keepAside(target))
                return fail(settingsWriteFailed);
            if (! fileio::replaceFileAtomically(target, fileio::temporaryBeside(target), serialise(merged)))
                return fail(settingsWriteFailed);
        }
        keysInFile = merged.getAllKeys();
    }
    catch (const std::exception&)
    {
        // Out of memory: nothing was written.
        return fail(settingsWriteFailed);
    }

    // The changes are in the file: from now on they are this program's unchanged values.
    for (const auto& key : changed)
    {
        if (holds(current, key))
            unchanged.set(key, current[key]);
        else
            unchanged.remove(juce::StringRef(key));
    }
    lastFailure.clear();
    return true;
}
} // namespace orv::plugin

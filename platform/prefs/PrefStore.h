#pragma once

#include "PrefValue.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orv::prefs
{

// Per-user preferences, one JSON file per application domain ("<folder>/<domain>.json").
//
// Several plug-in instances and several of the maker's products read and write the same domains. Reads see
// the domain file as another process last synchronised it, with this process's own writes on top; writes are
// pending until synchronise() takes the domain's inter-process lock, reads what others wrote, lays the
// pending writes over it and replaces the file atomically, so concurrent writers of different keys never
// lose each other's values. A file that cannot be read or parsed reads as empty; before anything is written
// over it, it is moved aside to "<file>.bad" (or "<file>.bad.N" when that exists already).
//
// Nothing here throws or reports store failures to callers beyond a bool: preferences are best-effort.
class PrefStore
{
public:
    explicit PrefStore(std::filesystem::path folder);
    ~PrefStore();

    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // "$XDG_CONFIG_HOME/Tavrosine", or "~/.config/Tavrosine" when that variable is unset, empty or relative.
    static std::filesystem::path defaultFolder();

    // The store every preference of the process goes through; it starts in defaultFolder().
    static PrefStore& shared();

    // Points the store at another folder and forgets everything read or pending (tests use temporary folders).
    void setFolder(std::filesystem::path folder);
    std::filesystem::path folder() const;

    // Domains become file names and must stay inside the folder; keys follow the same rule.
    static bool isValidDomain(std::string_view domain);
    static bool isValidKey(std::string_view key);

    std::filesystem::path fileFor(std::string_view domain) const;

    std::optional<PrefValue> read(std::string_view domain, std::string_view key);

    // Makes the value visible to this process's reads at once, and to other processes after synchronise().
    // Refuses invalid names and values of kind other.
    bool write(std::string_view domain, std::string_view key, const PrefValue& value);

    // True when the domain's pending writes (if any) reached the disk and the in-memory copy was refreshed.
    // On failure pending writes are kept for the next attempt.
    bool synchronise(std::string_view domain);

private:
    struct Domain;

    Domain& domainEntry(const std::string& domain);
    Domain& loadedDomain(const std::string& domain);

    mutable std::mutex mutex;
    std::filesystem::path root;
    std::map<std::string, std::unique_ptr<Domain>, std::less<>> domains;
};

} // namespace orv::prefs

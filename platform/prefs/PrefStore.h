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
// The files are shared with the user too: a symbolic link at a domain's path (to a folder of dotfiles, say) is
// written through, the file it leads to being replaced in its own folder while the link stays. A link that leads
// nowhere or round in a circle, a read-only file and a file in which a key stands twice in one object (written
// back, it would keep only one of the two) are left exactly as they are; their values read as usual, and the
// writes stay pending.
//
// Nothing here throws; a failed synchronise() says why, and the caller decides whether the user hears of it.
class PrefStore
{
public:
    // Why synchronise() left a domain's file as it was.
    enum class SyncFailure
    {
        none,
        noStore,          // an invalid domain, or a store without a folder
        lockInUse,        // another holder kept the domain's lock for the whole patience
        lockFileUnusable, // the lock file cannot be opened: another user's, read-only, a link or no file at all
        danglingLink,     // the path is a symbolic link to a file that does not exist
        linkLoop,         // symbolic links that lead round in a circle
        readOnlyFile,     // the file (the one the links lead to) is read-only
        doubledKey,       // the file holds a key written twice in one object
        writeFailed,      // the folder could not be made or written, the disk is full, ...
    };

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
    // On failure pending writes are kept for the next attempt, and why says what stood in the way.
    bool synchronise(std::string_view domain, SyncFailure* why = nullptr);

private:
    struct Domain;

    Domain& domainEntry(const std::string& domain);
    Domain& loadedDomain(const std::string& domain);

    mutable std::mutex mutex;
    std::filesystem::path root;
    std::map<std::string, std::unique_ptr<Domain>, std::less<>> domains;
};

} // namespace orv::prefs

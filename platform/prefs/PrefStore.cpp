/*
 * Keeps each domain's JSON object in memory and carries it to and from disk. A read compares the
 * file's stamp with the remembered one, parses the file on first use or when they differ, and lays
 * the unsynchronised writes on top. A write changes memory only. When writes are pending,
 * synchronise() rereads the file under an inter-process lock, merges them in and replaces the
 * file. One mutex guards the folder and the domain map, and the private look-up helpers expect it
 * to be held already.
 */
#include "PrefStore.h"

#include "parseJson.h"
#include "SharedFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace orv::prefs
{

namespace
{

constexpr const char* makerFolderName = "Tavrosine";

// Anything larger is not a preference file of ours; it is treated like a malformed one (kept aside, not read).
constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

// Identifies one version of a domain file: every replacement is a new file (rename), so a change of any of
// these means someone else has written the domain since we last read it.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    // Two failed stats compare equal, so a domain without a file is not read again on every
    // access.
    bool operator==(const FileStamp&) const = default;
};

// stat() follows symbolic links, so the stamp describes the file a link leads to. Any failure
// gives the default stamp, the same as for a missing file.
FileStamp stampOf(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return {};
    return { true, info.st_dev, info.st_ino, info.st_size,
             static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

enum class FileState
{
    missing,
    ok,
    bad,
};

struct FileContents
{
    FileState state = FileState::missing;
    json object = json::object();
    // The object lost the earlier value of a key the file holds twice: read, but never written back.
    bool doubledKey = false;
};

fs::path domainFile(const fs::path& root, std::string_view domain)
{
    return root / (std::string(domain) + ".json");
}

fs::path hiddenSibling(const fs::path& root, std::string_view domain, const char* suffix)
{
    std::string name(1, '.');
    name.append(domain).append(suffix);
    return root / name;
}

FileContents readDomainFile(const fs::path& file)
{
    FileContents contents;
    // Starts as bad so that a failed read, a parse exception or JSON that is not an object needs
    // no further assignment; ok is set last, once the object is in place.
    contents.state = FileState::bad;
    try
    {
        std::string text;
        switch (fileio::readWholeFile(file, text, maximumFileSize))
        {
            case fileio::ReadStatus::missing:
                contents.state = FileState::missing;
                return contents;
            case fileio::ReadStatus::failed:
                return contents;
            case fileio::ReadStatus::ok:
                break;
        }

        bool doubledKey = false;
        json parsed = nesting::parseJson(text, &doubledKey);
        if (! parsed.is_object())
            return contents;

        contents.object = std::move(parsed);
        contents.doubledKey = doubledKey;
        contents.state = FileState::ok;
    }
    catch (const std::exception&)
    {
        // Not JSON, or out of memory while parsing: the file reads as empty.
    }
    return contents;
}

std::optional<json> toJson(const PrefValue& value)
{
    switch (value.kind())
    {
        case PrefValue::Kind::text:
            return json(value.text());

        case PrefValue::Kind::number:
        {
            const double n = value.number();
            // JSON cannot express NaN or infinity, so write() refuses them through this empty
            // result.
            if (! std::isfinite(n))
                return std::nullopt;
            // Whole numbers are stored as integers: 3.0 becomes 3, while 2.5 stays a double. The
            // bound lies just under 2^63 (about 9.223e18), since casting a double beyond the int64
            // range is undefined.
            if (n == std::trunc(n) && n >= -9.2e18 && n <= 9.2e18)
                return json(static_cast<std::int64_t>(n));
            return json(n);
        }

        case PrefValue::Kind::other:
            break;
    }
    return std::nullopt;
}

PrefValue fromJson(const json& value)
{
    if (value.is_number())
        return PrefValue::fromNumber(value.get<double>());
    if (value.is_string())
        return PrefValue::fromText(value.get<std::string>());
    return {};
}

std::string serialise(const json& object)
{
    // Texts that are not UTF-8 are stored with replacement characters rather than making the file unreadable.
    return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool isAbsoluteDirectoryVariable(const char* value)
{
    return value != nullptr && value[0] == '/';
}

} // namespace

// Between calls, values is the object last read from the file with pending laid over it, so a
// pending key also stands in values.
struct PrefStore::Domain
{
    bool loaded = false;
    FileStamp stamp;
    json values = json::object();
    std::map<std::string, json> pending;

    // Files are only ever replaced by rename, so an unlocked read sees one whole version or none. This
    // process's unsynchronised writes stay on top of what is read.
    void refresh(const fs::path& file)
    {
        // The stamp is taken before the read. If the file is replaced in between, the old stamp no
        // longer matches and the next access reads again; the other order could pair a new stamp
        // with old contents and hide the change.
        stamp = stampOf(file);
        FileContents contents = readDomainFile(file);
        values = contents.state == FileState::ok ? std::move(contents.object) : json::object();
        for (const auto& [key, value] : pending)
            values[key] = value;
        loaded = true;
    }
};

PrefStore::PrefStore(fs::path folder) : root(std::move(folder)) {}

PrefStore::~PrefStore() = default;

fs::path PrefStore::defaultFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); isAbsoluteDirectoryVariable(config))
        return fs::path(config) / makerFolderName;

    if (const char* home = std::getenv("HOME"); isAbsoluteDirectoryVariable(home))
        return fs::path(home) / ".config" / makerFolderName;

    // getpwuid_r() puts the strings of entry into buffer, which must therefore outlive the use of
    // pw_dir. It returns 0 with found null when the user has no entry.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && isAbsoluteDirectoryVariable(found->pw_dir))
        return fs::path(found->pw_dir) / ".config" / makerFolderName;

    // No home at all: an empty folder makes every write fail rather than land somewhere unexpected.
    return {};
}

PrefStore& PrefStore::shared()
{
    static PrefStore store(defaultFolder());
    return store;
}

void PrefStore::setFolder(fs::path folder)
{
    std::lock_guard<std::mutex> guard(mutex);
    root = std::move(folder);
    domains.clear();
}

fs::path PrefStore::folder() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return root;
}

bool PrefStore::isValidDomain(std::string_view domain)
{
    if (domain.empty() || domain.size() > 200 || domain.front() == '.' || domain.find("..") != std::string_view::npos)
        return false;

    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, compare
    // below 0x20 and be refused.
    for (const char c : domain)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

bool PrefStore::isValidKey(std::string_view key)
{
    return ! key.empty() && key.size() <= 1024 && key.find('/') == std::string_view::npos
        && key.find('\0') == std::string_view::npos && key.find("..") == std::string_view::npos;
}

fs::path PrefStore::fileFor(std::string_view domain) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return domainFile(root, domain);
}

// Creates the entry on first use, not yet loaded. The caller holds the mutex and must keep holding
// it while using the reference, because setFolder() destroys the entries.
PrefStore::Domain& PrefStore::domainEntry(const std::string& domain)
{
    auto it = domains.find(domain);
    if (it == domains.end())
        it = domains.emplace(domain, std::make_unique<Domain>()).first;
    return *it->second;
}

PrefStore::Domain& PrefStore::loadedDomain(const std::string& domain)
{
    Domain& d = domainEntry(domain);
    // Without a folder there is nothing to read, so values holds just this process's writes, which
    // stay readable.
    if (root.empty())
    {
        d.loaded = true;
        return d;
    }

    const fs::path file = domainFile(root, domain);
    if (! d.loaded || stampOf(file) != d.stamp)
        d.refresh(file);
    return d;
}

std::optional<PrefValue> PrefStore::read(std::string_view domain, std::string_view key)
{
    if (! isValidDomain(domain) || ! isValidKey(key))
        return std::nullopt;

    std::lock_guard<std::mutex> guard(mutex);
    const Domain& d = loadedDomain(std::string(domain));
    const auto it = d.values.find(std::string(key));
    if (it == d.values.end())
        return std::nullopt;
    return fromJson(*it);
}

bool PrefStore::write(std::string_view domain, std::string_view key, const PrefValue& value)
{
    if (! isValidDomain(domain) || ! isValidKey(key))
        return false;

    std::optional<json> stored = toJson(value);
    if (! stored)
        return false;

    std::lock_guard<std::mutex> guard(mutex);
    Domain& d = loadedDomain(std::string(domain));
    const std::string name(key);
    // values serves reads at once; pending is what refresh() and synchronise() lay over the file's
    // contents, so the write survives a reload.
    d.values[name] = *stored;
    d.pending[name] = std::move(*stored);
    return true;
}

bool PrefStore::synchronise(std::string_view domain, SyncFailure* why)
{
    SyncFailure unused = SyncFailure::none;
    SyncFailure& failure = why != nullptr ? *why : unused;
    failure = SyncFailure::none;
    const auto fail = [&failure](SyncFailure reason) {
        failure = reason;
        return false;
    };

    if (! isValidDomain(domain))
        return fail(SyncFailure::noStore);

    std::lock_guard<std::mutex> guard(mutex);
    if (root.empty())
        return fail(SyncFailure::noStore);

    const std::string name(domain);
    Domain& d = domainEntry(name);
    const fs::path file = domainFile(root, name);

    if (d.pending.empty())
    {
        d.refresh(file);
        return true;
    }

    std::error_code error;
    fs::create_directories(root, error);
    if (error)
        return fail(SyncFailure::writeFailed);

    // Every writer locks beside the path they all know, wherever a link there leads.
    fileio::ExclusiveFileLock lock(hiddenSibling(root, name, ".lock"));
    // The lock lives until the function returns, so reading, merging and replacing form one step
    // for other holders of it.
    if (! lock.isHeld())
        return fail(lock.error() == EWOULDBLOCK ? SyncFailure::lockInUse : SyncFailure::lockFileUnusable);

    fs::path target;
    if (const int code = fileio::writeTarget(file, target); code != 0)
        return fail(code == ENOENT ? SyncFailure::danglingLink
                    : code == ELOOP ? SyncFailure::linkLoop
                                    : SyncFailure::writeFailed);
    if (fileio::isReadOnlyFile(target))
        return fail(SyncFailure::readOnlyFile);

    // The merge starts from the file as it is now, not from d.values, which may predate another
    // process's write. File {a:1, b:2} with pending {a:3} becomes {a:3, b:2}.
    FileContents contents = readDomainFile(target);
    if (contents.doubledKey)
        return fail(SyncFailure::doubledKey);
    if (contents.state == FileState::bad && ! fileio::keepAside(target))
        return fail(SyncFailure::writeFailed);

    json merged = contents.state == FileState::ok ? std::move(contents.object) : json::object();
    for (const auto& [key, value] : d.pending)
        merged[key] = value;

    if (! fileio::replaceFileAtomically(target, fileio::temporaryBeside(target), serialise(merged)))
        return fail(SyncFailure::writeFailed);

    // Pending writes are dropped only now that the file is replaced; the earlier failures leave
    // them for another attempt. The stamp is taken while the lock is still held, so the next read
    // finds it unchanged and need not reload.
    d.pending.clear();
    d.stamp = stampOf(file);
    d.values = std::move(merged);
    d.loaded = true;
    return true;
}

} // namespace orv::prefs

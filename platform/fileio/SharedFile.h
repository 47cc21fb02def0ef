#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv::fileio
{

// An exclusive lock on a lock file, held from construction until destruction; the lock file is created when
// missing and left in place afterwards.
//
// flock() rather than the framework's inter-process lock: flock locks belong to the open file, so two
// holders in one process exclude each other as two processes do, and the lock file lives next to the file
// it guards (a store pointed at a temporary folder shares nothing with the real one).
//
// Taking it is tried for a bounded time only: the message thread must never hang on another process that
// holds the lock (or on a lock file nobody can take); after that the caller reports the file as in use.
class ExclusiveFileLock
{
public:
    static constexpr std::chrono::milliseconds defaultPatience {2000};

    explicit ExclusiveFileLock(const std::filesystem::path& lockFile,
                               std::chrono::milliseconds patience = defaultPatience);
    ~ExclusiveFileLock();

    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool isHeld() const noexcept { return held; }
    // Why the lock is not held: the error of creating or opening the lock file (a read-only folder, a full
    // disk), or EWOULDBLOCK when another holder kept it for the whole patience. 0 while held.
    int error() const noexcept { return failure; }

private:
    int fd = -1;
    bool held = false;
    int failure = 0;
};

enum class ReadStatus
{
    missing,  // no file at the path
    ok,       // the whole file is in the text
    failed,   // there is something at the path that could not be read whole (not a regular file, too large,
              // no permission, read error)
};

// Why a read failed, for the user.
enum class ReadFailure
{
    none,
    notAFile,   // a folder, a device, a FIFO or a socket: nothing a reader should drain
    tooLarge,   // above the reader's limit
    linkLoop,   // symbolic links that lead round in a circle
    denied,     // no permission
    readError,  // the disk failed while reading
};

// Reads the whole regular file. Anything above maximumSize bytes fails rather than being read in part; nothing
// but a regular file is read at all, so a link to a device never blocks or runs on. The reason of a failure
// goes to why when given.
ReadStatus readWholeFile(const std::filesystem::path& file, std::string& text, std::size_t maximumSize,
                         ReadFailure* why = nullptr);

// The file a write to the path must replace so that what the path names changes: the path itself, or, when it
// is a symbolic link, the file the links lead to (a link replaced by a new file would cut the path off from
// the file it was made to share). 0, or ENOENT for a link whose target does not exist, ELOOP for links that
// go round in a circle, another errno when the links cannot be followed.
int writeTarget(const std::filesystem::path& file, std::filesystem::path& target);

// An existing file whose mode forbids this process to write it, or that has no write permission for anyone (a
// file its owner made read-only stays read-only, even for an administrator). False for a missing file.
bool isReadOnlyFile(const std::filesystem::path& file);

// Moves a file that could not be read out of the way, to "<file>.bad", or "<file>.bad.N" when that exists
// already: every earlier copy is kept. False when nothing could be moved.
bool keepAside(const std::filesystem::path& file);

// The temporary path every writer of the file replaces it through: ".<name>.tmp" in the file's own folder, so
// that the rename stays within one file system.
std::filesystem::path temporaryBeside(const std::filesystem::path& file);

// Writes the text to the temporary path, flushes it to the disk and renames it over the file, so a reader
// sees either the old or the new file whole. The new file keeps the mode of the one it replaces, and its
// owner and group as far as the process may set them. The temporary path must lie in the file's folder. The
// temporary file is removed on failure, and the errno of the failing step goes to error when given. Callers
// that can race each other for the same temporary path hold a lock around the call.
bool replaceFileAtomically(const std::filesystem::path& file, const std::filesystem::path& temporary,
                           std::string_view text, int* error = nullptr);

} // namespace orv::fileio

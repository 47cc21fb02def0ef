#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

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

private:
    int fd = -1;
    bool held = false;
};

enum class ReadStatus
{
    missing,  // no file at the path
    ok,       // the whole file is in the text
    failed,   // there is something at the path that could not be read whole (not a regular file, too large,
              // no permission, read error)
};

// Reads the whole regular file. Anything above maximumSize bytes fails rather than being read in part.
ReadStatus readWholeFile(const std::filesystem::path& file, std::string& text, std::size_t maximumSize);

// Moves a file that could not be read out of the way, to "<file>.bad", or "<file>.bad.N" when that exists
// already: every earlier copy is kept. False when nothing could be moved.
bool keepAside(const std::filesystem::path& file);

// Writes the text to the temporary path, flushes it to the disk and renames it over the file, so a reader
// sees either the old or the new file whole. The temporary file is removed on failure. Callers that can
// race each other for the same temporary path hold a lock around the call.
bool replaceFileAtomically(const std::filesystem::path& file, const std::filesystem::path& temporary,
                           const std::string& text);

} // namespace orv::fileio

#include "SharedFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace orv::fileio
{

namespace
{

class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) noexcept : fd(descriptor) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd; }
    bool valid() const noexcept { return fd >= 0; }

    // A failing close can be the first report of a failed write, so writers check it.
    bool close() noexcept
    {
        const int result = ::close(std::exchange(fd, -1));
        return result == 0;
    }

private:
    int fd;
};

bool writeAll(int fd, std::string_view text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0)
    {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void syncFolder(const fs::path& folder)
{
    FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

} // namespace

ExclusiveFileLock::ExclusiveFileLock(const fs::path& lockFile, std::chrono::milliseconds patience)
    : fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644))
{
    if (fd < 0)
    {
        failure = errno;
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            failure = errno;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            failure = EWOULDBLOCK;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    // Closing the descriptor releases the lock.
    if (fd >= 0)
        ::close(fd);
}

ReadStatus readWholeFile(const fs::path& file, std::string& text, std::size_t maximumSize, ReadFailure* why)
{
    text.clear();
    const auto fail = [why](ReadFailure reason) {
        if (why != nullptr)
            *why = reason;
        return ReadStatus::failed;
    };
    if (why != nullptr)
        *why = ReadFailure::none;

    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; the type is checked on the open
    // descriptor, so nothing can swap the file between the check and the read.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (! fd.valid())
    {
        switch (errno)
        {
            case ENOENT: return ReadStatus::missing;
            case ELOOP: return fail(ReadFailure::linkLoop);
            case EACCES:
            case EPERM: return fail(ReadFailure::denied);
            case ENXIO: return fail(ReadFailure::notAFile); // a socket
            default: return fail(ReadFailure::readError);
        }
    }

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail(ReadFailure::readError);
    if (! S_ISREG(info.st_mode))
        return fail(ReadFailure::notAFile);
    if (static_cast<std::size_t>(info.st_size) > maximumSize)
        return fail(ReadFailure::tooLarge);

    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
        if (n == 0)
            return ReadStatus::ok;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            text.clear();
            return fail(ReadFailure::readError);
        }
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > maximumSize)
        {
            text.clear();
            return fail(ReadFailure::tooLarge);
        }
    }
}

int writeTarget(const fs::path& file, fs::path& target)
{
    target = file;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (! S_ISLNK(info.st_mode))
        return 0;

    char* resolved = ::realpath(file.c_str(), nullptr);
    if (resolved == nullptr)
        return errno;
    target = resolved;
    std::free(resolved);
    return 0;
}

bool isReadOnlyFile(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

bool keepAside(const fs::path& file)
{
    for (int n = 1; n <= 1000; ++n)
    {
        fs::path target = file;
        target += n == 1 ? std::string(".bad") : ".bad." + std::to_string(n);
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 && errno == ENOENT)
            return ::rename(file.c_str(), target.c_str()) == 0;
    }
    return false;
}

fs::path temporaryBeside(const fs::path& file)
{
    return file.parent_path() / ("." + file.filename().string() + ".tmp");
}

bool replaceFileAtomically(const fs::path& file, const fs::path& temporary, std::string_view text, int* error)
{
    const auto fail = [error](int code) {
        if (error != nullptr)
            *error = code;
        return false;
    };
    if (error != nullptr)
        *error = 0;

    struct stat previous {};
    const bool replacing = ::stat(file.c_str(), &previous) == 0 && S_ISREG(previous.st_mode);

    // Whatever is left at the temporary path is ours from an earlier failed write, or something that is no file
    // of ours (a FIFO there would block the open): it goes, and the file is made new.
    ::unlink(temporary.c_str());
    FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (! out.valid())
        return fail(errno);

    int code = writeAll(out.get(), text) && ::fsync(out.get()) == 0 ? 0 : errno;
    if (code == 0 && replacing)
    {
        // The file stays as private (or as shared) as its owner made it. Owner first: changing it may clear
        // mode bits. A file system without owners or modes refuses these, and then keeps none to lose.
        const bool foreign = previous.st_uid != ::geteuid() || previous.st_gid != ::getegid();
        if (foreign && ::fchown(out.get(), previous.st_uid, previous.st_gid) != 0
            && ::fchown(out.get(), static_cast<uid_t>(-1), previous.st_gid) != 0)
        {
            // Neither could be given: the file becomes the process's own.
        }
        if (::fchmod(out.get(), previous.st_mode & 07777) != 0)
        {
            // Kept as created.
        }
    }
    if (! out.close() && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        code = errno;
    if (code != 0)
    {
        ::unlink(temporary.c_str());
        return fail(code);
    }

    syncFolder(file.parent_path());
    return true;
}

} // namespace orv::fileio

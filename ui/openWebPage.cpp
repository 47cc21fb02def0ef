#include "openWebPage.h"

#include "KDProductConstants.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string_view>
#include <system_error>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orv
{
namespace
{
constexpr std::size_t longestAddress = 2048;

bool isAllowedCharacter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~:/?#&=+%").find(c) != std::string_view::npos;
}

// Children we started and have not reaped yet. A thread looks for the ended ones while there are any and
// then ends itself; it never blocks on a child, so it can be joined at once when the module goes (a browser
// that xdg-open keeps waiting for may run far longer than the host keeps us loaded).
class ChildReaper
{
public:
    ~ChildReaper()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    void add(pid_t child)
    {
        std::unique_lock<std::mutex> lock(mutex);
        children.push_back(child);
        if (running)
            return;
        // The last worker found nothing left and has ended or is about to: a new one takes over.
        std::thread finished = std::move(worker);
        try
        {
            worker = std::thread([this] { run(); });
            running = true;
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the next start tries again, and the child waits until then.
        }
        lock.unlock();
        if (finished.joinable())
            finished.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            for (auto it = children.begin(); it != children.end();)
            {
                const pid_t result = ::waitpid(*it, nullptr, WNOHANG);
                // Ended and reaped, or no longer ours to reap (the host reaps its children itself).
                if (result == *it || (result == -1 && errno != EINTR))
                    it = children.erase(it);
                else
                    ++it;
            }
            if (children.empty() || stopping)
            {
                running = false;
                return;
            }
            wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping; });
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<pid_t> children;
    std::thread worker;
    bool running = false;
    bool stopping = false;
};

ChildReaper& reaper()
{
    static ChildReaper instance;
    return instance;
}

bool realLauncher(const std::vector<std::string>& arguments)
{
    return startReapedProcess(arguments) > 0;
}

ProcessLauncher& launcherSlot()
{
    static ProcessLauncher launcher;
    return launcher;
}

void logRefusal(const char* why, const juce::String& url)
{
    // The address itself stays out of the log: it may hold line breaks or anything else.
    juce::Logger::writeToLog(juce::String("openWebPage: ") + why + " (" + juce::String(url.length())
                             + " characters); nothing opened");
}
} // namespace

bool isOpenableWebPage(const juce::String& url)
{
    const std::string text = url.toStdString();
    if (text == copyPasteHelpAddress)
        return true;
    const std::string_view page(productPageAddress);
    if (text.size() > longestAddress || !text.starts_with(page))
        return false;
    // The page itself or something below it, not a longer name that merely begins the same way.
    if (text.size() > page.size() && std::string_view("/?#").find(text[page.size()]) == std::string_view::npos)
        return false;
    for (const char c : text)
        if (!isAllowedCharacter(c))
            return false;
    return true;
}

bool openWebPage(const juce::String& url)
{
    if (!isOpenableWebPage(url))
    {
        logRefusal("refused an address that is not one of the product's pages", url);
        return false;
    }
    const std::vector<std::string> arguments {"xdg-open", url.toStdString()};
    const auto& launcher = launcherSlot();
    const bool started = launcher ? launcher(arguments) : realLauncher(arguments);
    if (!started)
        logRefusal("could not start xdg-open", url);
    return started;
}

ProcessLauncher setWebPageLauncher(ProcessLauncher launcher)
{
    std::swap(launcherSlot(), launcher);
    return launcher;
}

int startReapedProcess(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments.front().empty())
        return -1;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&files) != 0)
        return -1;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&files);
        return -1;
    }

    // Nothing for the browser to read from the host's input, and none of the host's files, sockets or
    // devices left open in it.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
#endif
    // The host's thread may block signals or ignore some; the child starts with neither.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const int error = posix_spawnp(&child, argv.front(), &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0)
        return -1;
    reaper().add(child);
    return static_cast<int>(child);
}
} // namespace orv

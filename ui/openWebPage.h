#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace orv
{
// Starts a program with exactly these arguments (the first names the program, looked up on PATH); true when
// it started.
using ProcessLauncher = std::function<bool(const std::vector<std::string>& arguments)>;

// Opens one of the product's own pages in the user's browser. An address is opened only when it lies under
// the product page and has at most 2048 characters, each one of A-Z a-z 0-9 - . _ ~ : / ? # & = + %: then
// nothing in it can reach a shell or be read as an option, and no other site is reached through us.
// It is handed to xdg-open as its only argument. False, with a line in the log, when the address is refused
// or the launcher could not start; nothing else happens then. Message thread.
bool openWebPage(const juce::String& url);

// Whether openWebPage would hand the address on.
bool isOpenableWebPage(const juce::String& url);

// Puts another launcher in place of the real one (tests); an empty one brings the real one back. Returns the
// launcher it replaced (empty for the real one).
ProcessLauncher setWebPageLauncher(ProcessLauncher launcher);

// The real launcher's work: starts the program without a shell (posix_spawnp), with no standard input and
// none of the host's other open files, and reaps it once it ends, so no finished child stays behind in the
// host. The process id, or -1 when it could not be started.
int startReapedProcess(const std::vector<std::string>& arguments);
} // namespace orv

// Opening the product's pages: which addresses may reach the browser, how they are handed over, and that a
// started program is reaped.
#include "KDProductConstants.h"
#include "openWebPage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace web_page_test
{
// Records what would have been started instead of starting it.
class RecordingLauncher
{
public:
    explicit RecordingLauncher(bool starts = true)
    {
        previous = orv::setWebPageLauncher([this, starts](const std::vector<std::string>& arguments) {
            calls.push_back(arguments);
            return starts;
        });
    }
    ~RecordingLauncher() { orv::setWebPageLauncher(previous); }

    std::vector<std::vector<std::string>> calls;

private:
    orv::ProcessLauncher previous;
};

const std::string page = productPageAddress;

TEST(WebPage, OurPagesGoToXdgOpenAsItsOnlyArgument)
{
    const std::string accepted[] = {
        manualAddress,
        std::string(manualAddress) + "#VerbDecay",
        prereleasePageAddress(),
        page + "/3.15.0?vd=4.5&gtt=250",
        page + "/3.15.0?vd=1.23457e+06&lfa=-30",
        page + "/3.15.0?vd:10/vpd:40",
        page,
        page + "/docs/a%20b_c~d",
        page + "/" + std::string(2048 - page.size() - 1, 'x'), // the longest address taken
        copyPasteHelpAddress,                                  // the forms' help, on the maker's site
    };
    for (const auto& url : accepted)
    {
        RecordingLauncher launcher;
        EXPECT_TRUE(orv::openWebPage(juce::String(url))) << url;
        ASSERT_EQ(launcher.calls.size(), 1u) << url;
        EXPECT_EQ(launcher.calls[0], (std::vector<std::string> {"xdg-open", url}));
    }
}

TEST(WebPage, RefusesAnythingElseAndStartsNothing)
{
    const std::string refused[] = {
        "",
        "https://elsewhere.example/orvalume",
        "http://tavrosine.example/orvalume",
        page + ".elsewhere.example/",  // our page's name continued into another host name
        page + "s",                    // a page that only begins like ours
        "xdg-open " + page,
        page + "/\"",
        page + "/'",
        page + "/$(reboot)",
        page + "/`reboot`",
        page + "/a b",
        page + "/a;b",
        page + "/a\nb",
        page + "/a\tb",
        page + "/a|b",
        page + "/a\\b",
        page + "/a@b",
        page + "/caf\xc3\xa9",
        page + "/" + std::string(2048 - page.size(), 'x'), // one character too many
        std::string(makerSiteAddress) + "/faq",              // the maker's site beyond the one help page
        std::string(copyPasteHelpAddress) + "x",
    };
    for (const auto& url : refused)
    {
        RecordingLauncher launcher;
        EXPECT_FALSE(orv::openWebPage(juce::String::fromUTF8(url.c_str()))) << url;
        EXPECT_TRUE(launcher.calls.empty()) << url;
    }
}

TEST(WebPage, ALauncherThatCannotStartIsReportedAsNotOpened)
{
    RecordingLauncher launcher(false);
    EXPECT_FALSE(orv::openWebPage(manualAddress));
    EXPECT_EQ(launcher.calls.size(), 1u);
}

// What /proc says of a process: gone, or its state letter ('Z' for a finished child nobody reaped).
char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return 0;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST(WebPage, AStartedProgramIsReapedOnceItEnds)
{
    const int pid = orv::startReapedProcess({"true"});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (processState(pid) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(processState(pid), 0) << "the child is still there, state " << processState(pid);

    EXPECT_EQ(orv::startReapedProcess({"orv-no-such-program-anywhere"}), -1);
    EXPECT_EQ(orv::startReapedProcess({}), -1);
}
} // namespace web_page_test
} // namespace

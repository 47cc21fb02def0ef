#pragma once

// The screenshot host run from a test, waited for picture by picture.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orv::test
{
// Runs the screenshot host, which writes its pictures into `folder`, to its end. A loaded machine stretches a
// run of many pictures to minutes, and the host bounds each step of a picture itself (a view that does not
// show fails that picture): what is bounded here is the time from one picture to the next, generously, so
// that only a host that hangs is stopped. A failure carries what the host wrote to its error output.
inline ::testing::AssertionResult runScreenshotHost(const juce::StringArray& arguments, const juce::File& folder)
{
    constexpr auto boundPerPicture = std::chrono::minutes(5);
    juce::ChildProcess host;
    // Only the error output comes through the pipe: a few lines, far below what it holds unread.
    if (!host.start(arguments, juce::ChildProcess::wantStdErr))
        return ::testing::AssertionFailure() << "cannot start " << arguments[0];
    int pictures = 0;
    auto lastPicture = std::chrono::steady_clock::now();
    while (host.isRunning())
    {
        if (const int written = folder.getNumberOfChildFiles(juce::File::findFiles, "*.png"); written != pictures)
        {
            pictures = written;
            lastPicture = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - lastPicture > boundPerPicture)
        {
            host.kill();
            return ::testing::AssertionFailure() << "no picture for five minutes after picture " << pictures
                                                 << "; the host said:\n"
                                                 << host.readAllProcessOutput();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto said = host.readAllProcessOutput();
    if (host.getExitCode() != 0)
        return ::testing::AssertionFailure() << "the host failed (exit code " << host.getExitCode() << ") after "
                                             << pictures << " pictures:\n"
                                             << said;
    return ::testing::AssertionSuccess();
}
} // namespace orv::test

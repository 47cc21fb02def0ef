#include "EditorHost.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
// A host's setup for plug-in windows, and a home folder of the run's own: the plug-ins and the programs the
// tests start read their preferences from it, and the tests write those preferences first.
class EditorHostEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-editor-e2e-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        home = pattern;
        std::filesystem::create_directories(home / ".config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        // The plug-ins note how each OpenGL context fared here when it closes.
        ::setenv("ORV_GL_REPORT", (home / "gl-report.txt").c_str(), 1);
        orv::host::prepareXlibLikeAHost();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

private:
    std::filesystem::path home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EditorHostEnvironment);
} // namespace

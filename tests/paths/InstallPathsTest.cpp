/*
 * Checks how absolute paths below the macOS support folder are mapped onto the folders of the
 * running installation. The fixture gives each test its own temporary tree, and most lookups
 * receive that tree's two locations explicitly, so the result depends on files the test creates.
 * Candidate lists are expected without any file on disk, while resolving yields a path only once
 * the file exists. The last test swaps environment variables to see where the default locations
 * land.
 */
#include "InstallPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
namespace install_paths_test
{
constexpr const char* fontFile = "/Library/Application Support/Tavrosine/.assets/.textv.1";
constexpr const char* overlayFile = "/Library/Application Support/Tavrosine/v3.15.0/0417_i18n.gz";

class InstallPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's tree;
        // the removal below clears leftovers of a run that never reached TearDown.
        root = fs::temp_directory_path() / ("orv-paths-" + std::to_string (::getpid()));
        fs::remove_all (root);
        // Only the paths are set here. Neither folder exists until touch() puts a file in it, so a
        // first lookup finds nothing.
        locations = { root / "bundle" / "Contents" / "Resources", root / "data" / "Tavrosine" };
    }

    void TearDown() override { fs::remove_all (root); }

    static void touch (const fs::path& file)
    {
        fs::create_directories (file.parent_path());
        // The temporary stream closes at the end of the statement, so the file is there before the
        // next lookup.
        std::ofstream (file) << "x";
    }

    fs::path root;
    orv::InstallLocations locations;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv (const char* variable, const char* value) : name (variable)
    {
        // Copied before the change below, because setenv may invalidate the pointer getenv
        // returned. An unset variable leaves previous empty, which differs from one set to "".
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnv()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Not copied: the string must outlive this object, as the literals used here do.
    const char* name;
    std::optional<std::string> previous;
};

TEST_F (InstallPaths, BundleResourcesComeBeforeTheUserDataFolder)
{
    EXPECT_EQ (orv::resolveInstallPath (fontFile, locations), std::nullopt);

    touch (locations.userData / ".assets" / ".textv.1");
    EXPECT_EQ (orv::resolveInstallPath (fontFile, locations), locations.userData / ".assets" / ".textv.1");

    // The user data copy still exists, so this shows precedence and not just a second hit.
    touch (locations.bundleResources / ".assets" / ".textv.1");
    EXPECT_EQ (orv::resolveInstallPath (fontFile, locations), locations.bundleResources / ".assets" / ".textv.1");

    EXPECT_EQ (orv::resolveInstallPath (overlayFile, locations), std::nullopt);
    touch (locations.userData / "v3.15.0" / "0417_i18n.gz");
    EXPECT_EQ (orv::resolveInstallPath (overlayFile, locations), locations.userData / "v3.15.0" / "0417_i18n.gz");
}

TEST_F (InstallPaths, Candidates)
{
    EXPECT_EQ (orv::installPathCandidates (overlayFile, locations),
               (std::vector<fs::path> { locations.bundleResources / "v3.15.0/0417_i18n.gz",
                                        locations.userData / "v3.15.0/0417_i18n.gz" }));

    // Unknown locations are skipped; paths outside the support folder are their own candidate; nothing
    // climbs out of the folder.
    EXPECT_EQ (orv::installPathCandidates (fontFile, { {}, locations.userData }).size(), 1u);
    EXPECT_EQ (orv::installPathCandidates ("/etc/hostname", locations), (std::vector<fs::path> { "/etc/hostname" }));
    EXPECT_TRUE (orv::installPathCandidates ("/Library/Application Support/Tavrosine/../secret", locations).empty());
    // Nothing follows the folder prefix, so there is no file to look for.
    EXPECT_TRUE (orv::installPathCandidates ("/Library/Application Support/Tavrosine/", locations).empty());
}

TEST_F (InstallPaths, UserDataFolderFollowsTheEnvironment)
{
    {
        ScopedEnv xdg ("XDG_DATA_HOME", (root / "xdg").c_str());
        EXPECT_EQ (orv::defaultInstallLocations().userData, root / "xdg" / "Tavrosine");

        touch (root / "xdg" / "Tavrosine" / ".assets" / ".text2v.1");
        EXPECT_EQ (orv::resolveInstallPath ("/Library/Application Support/Tavrosine/.assets/.text2v.1"),
                   root / "xdg" / "Tavrosine" / ".assets" / ".text2v.1");
    }
    {
        // A relative value counts as unset, so the result falls back to .local/share under HOME.
        ScopedEnv xdg ("XDG_DATA_HOME", "relative/is/ignored");
        ScopedEnv home ("HOME", root.c_str());
        EXPECT_EQ (orv::defaultInstallLocations().userData, root / ".local" / "share" / "Tavrosine");
    }
    {
        ScopedEnv xdg ("XDG_DATA_HOME", nullptr);
        ScopedEnv home ("HOME", nullptr);
        EXPECT_TRUE (orv::defaultInstallLocations().userData.empty());
    }

    // This test program is not in a bundle: its resources sit beside it.
    EXPECT_EQ (orv::defaultInstallLocations().bundleResources.filename(), "Resources");
}
} // namespace install_paths_test
} // namespace

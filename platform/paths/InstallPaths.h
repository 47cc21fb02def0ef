#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orv
{
// The product's tables name installed files by their macOS install location under
// "/Library/Application Support/Tavrosine/". On this platform the same files live in the plug-in bundle's
// resources or in the user's data folder.
inline constexpr std::string_view macSupportFolder = "/Library/Application Support/Tavrosine/";

struct InstallLocations
{
    // The running plug-in bundle's resource folder; empty when unknown.
    std::filesystem::path bundleResources;
    // $XDG_DATA_HOME/Tavrosine (by default ~/.local/share/Tavrosine); empty when neither variable is set.
    std::filesystem::path userData;
};

// The locations of this process: the resources of the bundle that holds this code, and the data folder
// that the environment names.
InstallLocations defaultInstallLocations();

// Where a file of the macOS support folder may be found here, in search order: the bundle's resources
// first, then the user's data folder. A path outside the support folder is its own only candidate; one that
// climbs out of the folder ("..") has none.
std::vector<std::filesystem::path> installPathCandidates (std::string_view macPath, const InstallLocations& locations);

// The first candidate that exists, or nothing.
std::optional<std::filesystem::path> resolveInstallPath (std::string_view macPath, const InstallLocations& locations);
std::optional<std::filesystem::path> resolveInstallPath (std::string_view macPath);
} // namespace orv

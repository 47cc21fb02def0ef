/*
 * Maps a macOS install path to places on this system. A path under macSupportFolder is rebased
 * onto the module's resources and the user's data folder, and resolveInstallPath returns the first
 * candidate that exists.
 */
#include "InstallPaths.h"

#include <cstdlib>
#include <dlfcn.h>
#include <system_error>

namespace orv
{
namespace
{
    std::filesystem::path thisModule()
    {
        // Looking up an address inside this code finds the shared library that holds it, even when
        // another program has loaded it.
        Dl_info info {};
        if (dladdr (reinterpret_cast<const void*> (&thisModule), &info) == 0 || info.dli_fname == nullptr)
            return {};
        std::error_code ec;
        auto path = std::filesystem::weakly_canonical (info.dli_fname, ec);
        return ec ? std::filesystem::path (info.dli_fname) : path;
    }

    // A VST3 bundle keeps its binary in Contents/<architecture>/ and its resources in Contents/Resources;
    // the other formats keep a Resources folder beside the binary.
    std::filesystem::path resourcesBeside (const std::filesystem::path& module)
    {
        if (module.empty())
            return {};
        const auto folder = module.parent_path();
        // For X/Contents/arch/plugin.so the result is X/Contents/Resources; for lib/plugin.so it
        // is lib/Resources.
        if (folder.parent_path().filename() == "Contents")
            return folder.parent_path() / "Resources";
        return folder / "Resources";
    }

    std::filesystem::path userDataFolder()
    {
        // A relative XDG_DATA_HOME is invalid and ignored.
        if (const char* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
            return std::filesystem::path (xdg) / "Tavrosine";
        if (const char* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
            return std::filesystem::path (home) / ".local" / "share" / "Tavrosine";
        // An empty path means no folder is known, and installPathCandidates leaves it out.
        return {};
    }
} // namespace

InstallLocations defaultInstallLocations()
{
    return { resourcesBeside (thisModule()), userDataFolder() };
}

std::vector<std::filesystem::path> installPathCandidates (std::string_view macPath, const InstallLocations& locations)
{
    if (! macPath.starts_with (macSupportFolder))
        return { std::filesystem::path (macPath) };

    const auto relative = std::filesystem::path (macPath.substr (macSupportFolder.size())).lexically_normal();
    // Normalizing first exposes a climb out of the base folder: "a/../../b" becomes "../b" and
    // yields no candidate, while "a/../b" becomes "b" and is kept.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        return {};

    std::vector<std::filesystem::path> candidates;
    // The order matters: a bundled file wins over one of the same name in the user's folder.
    for (const auto& base : { locations.bundleResources, locations.userData })
        if (! base.empty())
            candidates.push_back (base / relative);
    return candidates;
}

std::optional<std::filesystem::path> resolveInstallPath (std::string_view macPath, const InstallLocations& locations)
{
    for (const auto& candidate : installPathCandidates (macPath, locations))
    {
        std::error_code ec;
        // With ec given, a failed lookup counts as not found instead of throwing, and the next
        // candidate is tried.
        if (std::filesystem::exists (candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> resolveInstallPath (std::string_view macPath)
{
    return resolveInstallPath (macPath, defaultInstallLocations());
}
} // namespace orv

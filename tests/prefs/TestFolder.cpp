/*
 * Gives tests a unique temporary folder that lives as long as its object, with helpers to read and
 * write files in it. It also redirects the configuration folder during static initialisation,
 * before main starts a test.
 */
#include "TestFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{

// Whatever a test forgets, the process-wide store must never find the user's real configuration folder.
const bool configurationRedirected = [] {
    const fs::path redirect = fs::temp_directory_path() / "orv-prefs-tests-never-used";
    return ::setenv("XDG_CONFIG_HOME", redirect.c_str(), 1) == 0;
}();

} // namespace

TestFolder::TestFolder()
{
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // is the real path only afterwards.
    std::string pattern = (fs::temp_directory_path() / "orv-prefs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    folder = pattern;
}

TestFolder::~TestFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::optional<nlohmann::json> readJson(const fs::path& file)
{
    if (! fs::exists(file))
        return std::nullopt;
    // With exceptions turned off, bad JSON comes back as a discarded value.
    auto parsed = nlohmann::json::parse(readText(file), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

#pragma once

#include <cstddef>
#include <fstream>
#include <limits>
#include <string>

namespace orv::e2e
{
// The process's memory in use ("VmRSS") or the most it has used ("VmHWM"), in bytes, from the kernel's account;
// 0 where it cannot be read.
inline std::size_t residentBytes(const std::string& field = "VmRSS")
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoul(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Rates a host may announce, and whether the product takes them: rates that are no rates, and one it is built for.
struct AnnouncedRate
{
    double rate;
    bool accepted;
};
inline constexpr AnnouncedRate announcedRates[] {{-48000.0, false},
                                                 {0.0, false},
                                                 {1e-300, false},
                                                 {std::numeric_limits<double>::quiet_NaN(), false},
                                                 {std::numeric_limits<double>::infinity(), false},
                                                 {44100.0, true}};
} // namespace orv::e2e

#pragma once

#include <cstddef>
#include <fstream>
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
} // namespace orv::e2e

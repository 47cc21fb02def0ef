#pragma once

#include "gfx/Face.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace gfx {

// Faces from the system's font configuration for characters the chosen face lacks; each file is opened
// once per process. Thread-safe.
class FontFallback {
public:
    static FontFallback& instance();
    // A face that has the character, preferring the weight (CSS scale, 400 regular, 700 bold); null if none.
    std::shared_ptr<const Face> faceFor(char32_t c, int weight = 400);
    // A face for a family name (any face when the name is not known).
    std::shared_ptr<const Face> faceForFamily(const std::string& family, int weight = 400);

private:
    FontFallback() = default;
    std::shared_ptr<const Face> open(const std::string& path, int index);

    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Face>> files_;
    std::unordered_map<uint64_t, std::shared_ptr<const Face>> byChar_;
    std::unordered_map<std::string, std::shared_ptr<const Face>> byFamily_;
};

} // namespace gfx

#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace juce
{
// A small colour table whose set of ids is fixed when it is built; only the colours change afterwards,
// each with one atomic store, so the render thread reads it without a lock while the message thread
// recolours it.
class KDJColorPalette
{
public:
    using Entry = std::pair<std::int32_t, std::uint32_t>;

    // An id given twice is kept once, with the later colour.
    explicit KDJColorPalette(const std::vector<Entry>& entries);
    KDJColorPalette(const KDJColorPalette&) = delete;
    KDJColorPalette& operator=(const KDJColorPalette&) = delete;

    // Every (id, ARGB colour) pair, in id order.
    std::vector<Entry> getEntries() const;
    std::optional<std::uint32_t> find(std::int32_t id) const;
    bool contains(std::int32_t id) const { return indexOf(id) >= 0; }
    // Stores the colour of an id the palette holds; returns false (and changes nothing) for another id.
    bool store(std::int32_t id, std::uint32_t argb);
    size_t size() const { return ids.size(); }

private:
    std::ptrdiff_t indexOf(std::int32_t id) const;

    std::vector<std::int32_t> ids;
    std::vector<std::atomic<std::uint32_t>> colours;
};
} // namespace juce

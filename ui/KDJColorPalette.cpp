#include "KDJColorPalette.h"

#include <algorithm>

namespace juce
{
KDJColorPalette::KDJColorPalette(const std::vector<Entry>& entries)
{
    ids.reserve(entries.size());
    for (const auto& entry : entries)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    // A second copy of an id could never be found, and rebuilding the palette from its entries (as adding
    // an id does) would let that copy's empty colour win: keep each id once.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    colours = std::vector<std::atomic<std::uint32_t>>(ids.size());
    for (auto& colour : colours)
        colour.store(0, std::memory_order_relaxed);
    for (const auto& entry : entries)
        colours[static_cast<size_t>(indexOf(entry.first))].store(entry.second, std::memory_order_relaxed);
}

std::ptrdiff_t KDJColorPalette::indexOf(std::int32_t id) const
{
    const auto found = std::lower_bound(ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id ? found - ids.begin() : -1;
}

std::vector<KDJColorPalette::Entry> KDJColorPalette::getEntries() const
{
    std::vector<Entry> entries;
    entries.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        entries.emplace_back(ids[i], colours[i].load(std::memory_order_relaxed));
    return entries;
}

std::optional<std::uint32_t> KDJColorPalette::find(std::int32_t id) const
{
    const auto index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return colours[static_cast<size_t>(index)].load(std::memory_order_relaxed);
}

bool KDJColorPalette::store(std::int32_t id, std::uint32_t argb)
{
    const auto index = indexOf(id);
    if (index < 0)
        return false;
    auto& colour = colours[static_cast<size_t>(index)];
    if (colour.load(std::memory_order_relaxed) != argb)
        colour.store(argb, std::memory_order_relaxed);
    return true;
}
} // namespace juce

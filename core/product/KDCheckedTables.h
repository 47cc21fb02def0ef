#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <stdexcept>

// The product tables are read by index or key from outside data (MIDI map entries, stored states, menu
// ids). A bad index must fail the same way on every platform, with the texts that callers and tests rely
// on; the standard library's own messages differ between implementations.

inline constexpr const char* kArrayAtError = "array::at";
inline constexpr const char* kMapAtError = "map::at:  key not found";

template <typename T, std::size_t N>
struct KDCheckedArray
{
    std::array<T, N> items;

    const T& at (std::size_t i) const
    {
        if (i >= N)
            throw std::out_of_range (kArrayAtError);
        return items[i];
    }

    T& at (std::size_t i)
    {
        if (i >= N)
            throw std::out_of_range (kArrayAtError);
        return items[i];
    }

    const T& operator[] (std::size_t i) const noexcept { return items[i]; }
    T& operator[] (std::size_t i) noexcept { return items[i]; }

    static constexpr std::size_t size() noexcept { return N; }
    auto begin() const noexcept { return items.begin(); }
    auto end() const noexcept { return items.end(); }
    auto begin() noexcept { return items.begin(); }
    auto end() noexcept { return items.end(); }
};

template <typename K, typename V>
struct KDCheckedMap
{
    std::map<K, V> items;

    const V& at (const K& key) const
    {
        const auto found = items.find (key);
        if (found == items.end())
            throw std::out_of_range (kMapAtError);
        return found->second;
    }

    bool contains (const K& key) const { return items.find (key) != items.end(); }
    std::size_t size() const noexcept { return items.size(); }
    auto begin() const noexcept { return items.begin(); }
    auto end() const noexcept { return items.end(); }
};

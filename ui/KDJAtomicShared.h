#pragma once

#include <memory>

namespace juce
{
// A shared pointer that one thread replaces while another reads it: only atomic loads, stores and exchanges, no
// other access. (The standard's atomic free functions rather than std::atomic<std::shared_ptr>: the
// thread sanitizer cannot follow the latter's lock bit and reports races that are not there.)
template <typename T>
class KDJAtomicShared
{
public:
    std::shared_ptr<T> load() const { return std::atomic_load(&pointer); }
    void store(std::shared_ptr<T> value) { std::atomic_store(&pointer, std::move(value)); }
    std::shared_ptr<T> exchange(std::shared_ptr<T> value) { return std::atomic_exchange(&pointer, std::move(value)); }

private:
    std::shared_ptr<T> pointer;
};
} // namespace juce

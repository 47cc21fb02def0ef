#pragma once

#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <utility>

namespace juce
{
// Every GL call of the GPU objects goes through here, so a test can prove that a path makes no GL call at
// all (a context that is gone must never be touched).
namespace KDJGL
{
// GL calls made on this thread so far.
inline thread_local std::uint64_t callCount = 0;

template <typename Function, typename... Args>
decltype(auto) call(Function& function, Args&&... args)
{
    ++callCount;
    return function(std::forward<Args>(args)...);
}
} // namespace KDJGL
} // namespace juce

#pragma once

#include <utility>

namespace orv::plugin
{
// Whatever the framework throws ends at our entry points: a host hears the call refused, or the quantity it asked
// for as none, never an exception, which no plug-in format lets a plug-in throw at its host.
template <typename Result, typename Call>
Result guarded(Result refused, Call&& call) noexcept
{
    try
    {
        return std::forward<Call>(call)();
    }
    catch (...)
    {
        return refused;
    }
}

// The same for a call that answers nothing: what it throws is dropped.
template <typename Call>
void guarded(Call&& call) noexcept
{
    try
    {
        std::forward<Call>(call)();
    }
    catch (...)
    {
    }
}
} // namespace orv::plugin

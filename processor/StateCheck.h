#pragma once

#include <cstddef>

namespace orv::state
{
// Whether the processor restores this state blob (the framework's binary XML of our state) whole. It refuses
// anything else, keeping every value it has. For the plug-in layers, which must refuse a state before the
// framework applies any part of it (the VST3 wrapper sets the bypass before it hands the processor the rest).
bool isRestorable(const void* data, std::size_t size) noexcept;
} // namespace orv::state

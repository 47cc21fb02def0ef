#pragma once

namespace orv::vecmath::detail
{
// Whether the processor (and the operating system) run AVX code. Safe to call from static initialisers.
bool processorHasAvx();
} // namespace orv::vecmath::detail

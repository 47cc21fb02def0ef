#pragma once

// A bit-exact comparison of a kernel's operations with a scalar oracle. One table of cases (operation ×
// element type × scalar operands or fixed tables) is run over every element count, alignment, in-place pairing
// of outputs with inputs, with guard elements around every array that must stay untouched. Each kernel
// class instantiates it with its own parameters: lanes, block sizes, fused multiply-add.

#include "vector/QRVSIMD.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orv::test
{
struct OracleParams
{
    std::string kernelName;
    std::function<QRVSIMD*()> make;
    unsigned floatLanes = 8;
    unsigned doubleLanes = 4;
    // Multiply-adds round once (std::fma in the oracle) instead of twice.
    bool fused = false;
    // The exact forms of the fused-multiply-add kernel family: fused multiply-subtracts and crossfade,
    // fused accumulation in reductions, filters and polynomials, fused table lookups and interpolation, complex
    // products that round the imaginary-part products first, and sign splits and signed thresholds by bit
    // selection.
    bool fmaForms = false;
    // Block size {float, double} per operation name; operations not listed take one vector. The counts
    // tested are built around it, operations whose tail computes differently use it to know where the tail
    // begins, and the reductions divide it by the lanes for their number of partial sums. Lanes are summed
    // as a pairwise tree.
    std::map<std::string, std::array<unsigned, 2>> blocks;
};

// Runs every case; reports each mismatch (up to a limit) as a test failure naming the case.
void runKernelOracle(const OracleParams& params);
} // namespace orv::test

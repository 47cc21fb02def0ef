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
    // Block size {float, double} per operation name; operations not listed take one vector. The counts
    // tested are built around it, operations whose tail computes differently use it to know where the tail
    // begins, and the reductions divide it by the lanes for their number of partial sums. Lanes are summed
    // as a pairwise tree.
    std::map<std::string, std::array<unsigned, 2>> blocks;
    // Beyond the multiply-adds above, every product that meets an addition is fused the way the classes
    // with FMA3 of the second kernel family do it: the subtracting forms, the crossfade, the reductions,
    // the biquad, the FIR filters, the polynomial, the table lookups and the complex products.
    bool fusedEverywhere = false;
    // The whole-vector part of vThreshSignedConst tests x <= t (so x = t gives -c, NaN gives c), that of
    // vSignedThreshold takes max(|x|, t) and XORs in the sign of x; the element-at-a-time part of
    // vSignedThreshold keeps |x| for a NaN threshold. NaN and signed-zero thresholds join the cases.
    bool thresholdsByPart = false;
    // vSignSplit reads x again after writing pos in its element-at-a-time part: pos is never x.
    bool signSplitRereadsInput = false;
    // Runs every case a second time with denormals-are-zero and flush-to-zero set in MXCSR.
    bool alsoFlushingDenormals = false;
};

// Runs every case; reports each mismatch (up to a limit) as a test failure naming the case.
void runKernelOracle(const OracleParams& params);
} // namespace orv::test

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
    // Multiply-adds round once (std::fma in the oracle) instead of twice, in the forms the FMA kernels share:
    // the multiply-add and multiply-subtract operations, the crossfade, the reductions, the biquad, the FIR
    // filters, the polynomial, the table lookups and interpolation, and the complex products (the
    // imaginary-part products rounded first).
    bool fused = false;
    // Block size {float, double} per operation name; operations not listed take one vector. The counts
    // tested are built around it, operations whose tail computes differently use it to know where the tail
    // begins, and the reductions divide it by the lanes for their number of partial sums. Lanes are summed
    // as a pairwise tree.
    std::map<std::string, std::array<unsigned, 2>> blocks;

    // Optional, for kernels that differ from the reference beyond lanes, blocks and fusing; the defaults are
    // the reference kernel's behaviour.
    // Lanes {float, double} of an operation's vectors where they are not the kernel's widest (reductions and
    // filters named as in `blocks`). Lanes above 8 floats or 4 doubles are summed by adding the upper half onto
    // the lower one until 8 or 4 remain, then pairwise.
    std::map<std::string, std::array<unsigned, 2>> lanes;
    // vSignSplit {float, double}: the whole blocks compute neg by subtraction (NaN for +inf) rather than by
    // the selection the remainder makes. Where neither part subtracts, neg is selected in both (+0, x or -x,
    // NaN bits included).
    std::array<bool, 2> signSplitSubtracts{true, true};
    // vSignSplit reads x again after writing pos in its element-at-a-time part: pos is never x.
    bool signSplitRereadsInput = false;
    // vThreshSignedConst {float, double}: the whole blocks give -c where x <= t (so x = t and NaN differ from
    // the remainder's rule, +c where t <= x).
    std::array<bool, 2> threshSignedConstAtOrBelow{false, false};
    // vSignedThreshold: the whole blocks give max(|x|, t) with its sign bit XOR the sign of x.
    bool signedThresholdXor = false;
    // {float, double}: NaN and -0 thresholds join the threshold cases; for a NaN threshold the
    // element-at-a-time part of vSignedThreshold keeps |x| (with the sign of x).
    std::array<bool, 2> nanThresholds{false, false};
    // Runs every case a second time with denormals-are-zero and flush-to-zero set in MXCSR.
    bool alsoFlushingDenormals = false;
};

// Runs every case; reports each mismatch (up to a limit) as a test failure naming the case.
void runKernelOracle(const OracleParams& params);
} // namespace orv::test

#pragma once

// Private to the library: one table of array functions per instruction set. The baseline table (SSE2, every
// x86-64 processor) and the AVX table live in their own translation units, each compiled with its own
// instruction-set flags; nothing inline is shared between them.

#include <cstddef>

namespace orv::vecmath::detail
{
template <typename T>
struct MathKernels
{
    using Unary = void (*)(const T*, T*, std::size_t);
    using Binary = void (*)(const T*, const T*, T*, std::size_t);
    Unary sqrt, reciprocalSqrt, exp, log, sin, cos, atan, floor, roundToNearest;
    void (*sinCos)(const T*, T*, T*, std::size_t);
    Binary atan2, pow, copySign;
};

const MathKernels<float>& baselineFloatKernels();
const MathKernels<double>& baselineDoubleKernels();
const MathKernels<float>* avxFloatKernels();   // null when the build has no AVX table
const MathKernels<double>* avxDoubleKernels();

// The table for the running processor, chosen once.
const MathKernels<float>& selectFloatKernels();
const MathKernels<double>& selectDoubleKernels();
} // namespace orv::vecmath::detail

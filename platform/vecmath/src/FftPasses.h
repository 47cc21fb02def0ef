#pragma once

// Private to the library: the passes that move FFT data between interleaved (re, im) pairs and split arrays,
// with a factor. They are the layer's whole cost on top of the planner's transforms, so each instruction set
// has its own translation unit (SSE2 baseline, AVX), chosen once while the library loads.

#include <cstddef>

namespace orv::vecmath::detail
{
template <typename T>
struct PairPasses
{
    // re[k] = z[2k] * factor, im[k] = z[2k+1] * factor; z must not overlap re or im.
    void (*split)(const T* z, T* re, T* im, std::size_t count, T factor) noexcept;
    // z[2k] = re[k] * factor, z[2k+1] = im[k] * factor; z must not overlap re or im.
    void (*join)(const T* re, const T* im, T* z, std::size_t count, T factor) noexcept;
};

const PairPasses<float>& baselineFloatPasses();
const PairPasses<double>& baselineDoublePasses();
const PairPasses<float>& avxFloatPasses();
const PairPasses<double>& avxDoublePasses();

// The passes for the running processor.
const PairPasses<float>& floatPasses();
const PairPasses<double>& doublePasses();
} // namespace orv::vecmath::detail

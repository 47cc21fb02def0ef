#pragma once

// Power-of-two FFTs on split (real part / imaginary part) data, single and double precision.
//
// Conventions the audio code relies on:
//  - A real signal of N samples has a packed spectrum of two arrays re, im of N/2 values each:
//    re[0] = DC, im[0] = Nyquist (both real), re[k] + i*im[k] = bin k for 1 <= k < N/2.
//  - The forward real transform yields 2*X (twice the unnormalised DFT); the inverse real transform of a
//    packed spectrum X yields N*x (the unnormalised inverse sum). Forward then inverse thus gives 2N*x.
//  - Complex transforms are unnormalised in both directions (forward e^-i, inverse e^+i).
//  - Every transform takes an extra factor `scale` that is applied in the same pass that packs or unpacks
//    the data, so normalising costs nothing extra.
//
// A setup is made on the preparing path (it plans and allocates, under a process-wide lock); running a
// transform allocates nothing, takes no lock and may run on any thread, as long as concurrent transforms
// use distinct scratch arrays. Inputs and outputs may be the same arrays (in-place use) for every
// transform: data always goes through the caller's scratch area, which must not overlap any input or output.

#include <cstddef>

namespace orv::vecmath
{
enum class FftKind
{
    real,    // packed real-signal transforms
    complex  // split complex transforms
};

enum class FftDirection
{
    forward,
    inverse
};

// How hard the planner searches. `estimate` always picks the same algorithm, so results are reproducible
// to the bit from run to run; `measure` times candidates while planning and may pick differently each run.
enum class FftPlanning
{
    estimate,
    measure
};

// Two arrays of equal length; used for split complex data and for the transforms' scratch area.
template <typename T>
struct SplitPointers
{
    T* re = nullptr;
    T* im = nullptr;
};

template <typename T>
class FftSetup
{
public:
    // Transforms of 2^log2Length points. Throws std::length_error for log2Length above maxLog2Length and
    // std::runtime_error when the planner fails. A real setup of length 1 has no packed values and its
    // transforms do nothing.
    FftSetup(unsigned log2Length, FftKind kind, FftPlanning planning = FftPlanning::estimate);
    ~FftSetup();

    FftSetup(FftSetup&& other) noexcept;
    FftSetup& operator=(FftSetup&& other) noexcept;
    FftSetup(const FftSetup&) = delete;
    FftSetup& operator=(const FftSetup&) = delete;

    static constexpr unsigned maxLog2Length = 28;

    std::size_t length() const noexcept { return n; }
    FftKind kind() const noexcept { return transformKind; }

    // Elements each of the two scratch arrays must hold: N + 2 for real, 2N for complex transforms.
    // The planner's fastest code runs when the arrays it touches (the scratch arrays, and the samples x of
    // realForward and realInverse) are aligned to 16 bytes; other alignments take slower but equal code.
    std::size_t scratchLength() const noexcept { return scratchLength(transformKind, n); }
    static std::size_t scratchLength(FftKind kind, std::size_t length) noexcept;

    // Real setups only. x has N contiguous samples; re and im receive N/2 packed values: scale * 2X.
    void realForward(const T* x, T* re, T* im, T scale, SplitPointers<T> scratch) const noexcept;

    // Real setups only. The input is the signal split into even samples (evenIn[j] = x[2j]) and odd samples
    // (oddIn[j] = x[2j + 1]); re and im receive scale * 2X packed. re, im may be evenIn, oddIn.
    void realForwardSplit(const T* evenIn, const T* oddIn, T* re, T* im, T scale,
                          SplitPointers<T> scratch) const noexcept;

    // Real setups only. From the packed spectrum Y (N/2 values per array) into N contiguous samples:
    // x = scale * S, S the unnormalised inverse sum (N*x for the spectrum X of x).
    void realInverse(const T* re, const T* im, T* x, T scale, SplitPointers<T> scratch) const noexcept;

    // Real setups only. As realInverse, the samples left split: evenOut[j] = x[2j], oddOut[j] = x[2j + 1].
    void realInverseSplit(const T* re, const T* im, T* evenOut, T* oddOut, T scale,
                          SplitPointers<T> scratch) const noexcept;

    // Complex setups only. N values per array; out = scale * (unnormalised DFT of in) in the direction given.
    void complexTransform(FftDirection direction, const T* inRe, const T* inIm, T* outRe, T* outIm, T scale,
                          SplitPointers<T> scratch) const noexcept;

private:
    void release() noexcept;
    // A transform of the other kind, or on a setup that was moved from, does nothing.
    bool runs(FftKind wanted) const noexcept { return transformKind == wanted && plans[0] != nullptr; }

    std::size_t n = 0;
    FftKind transformKind = FftKind::real;
    // Planner handles, kept opaque so that users do not see the FFT library's header:
    // [0] forward aligned, [1] forward unaligned, [2] inverse aligned, [3] inverse unaligned.
    void* plans[4] = {};
};

extern template class FftSetup<float>;
extern template class FftSetup<double>;
} // namespace orv::vecmath

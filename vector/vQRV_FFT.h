#pragma once

// Power-of-two FFTs of real and complex signals, float and double.
//
// Layouts (N = length):
//  - real signal: N contiguous samples;
//  - complex signal or spectrum: real parts and imaginary parts, N values each;
//  - packed real spectrum: re and im of N/2 values each, re[0] = DC, im[0] = Nyquist (both real),
//    re[k] + i·im[k] = bin k for 1 <= k < N/2; bins above N/2 are the conjugates of the ones below.
//
// With X the unnormalised forward DFT and S the unnormalised inverse sum, the plans give:
//
//   plan       execute   executeRaw   executeTrue
//   Fwd_RtoC   X         X            X / N
//   Inv_CtoR   S / N     S            S
//   Fwd_CtoC   X         X            X / N
//   Inv_CtoC   S / N     S            S
//
// so execute/execute and executeTrue/executeTrue round trips return the input, executeRaw/executeRaw gives N
// times it. Everything is allocated (and the transforms planned) by the constructors; running a transform
// allocates nothing, takes no lock and may run on the audio thread. One FFTData must not run two transforms
// at once: they share its `split` and `temp` arrays.

#include "vector/QRVArray.h"
#include "vector/QRVSIMD.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace orv::vecmath
{
template <typename T>
class FftSetup;
}

namespace vQRV_FFT
{
enum DataType
{
    Real = 0,
    Complex = 1
};

// Only ScaleExecute (1) is told apart from every other value.
enum Scaling
{
    ScaleTrue = 0,
    ScaleExecute = 1
};

extern const char* const lengthNotPowerOfTwoMessage;

template <typename T>
class FFTDataBase
{
public:
    virtual ~FFTDataBase() = default;
};

namespace detail
{
struct NoBuffer
{
};
} // namespace detail

// The transform length with its setup and work arrays. Kind is a DataType value (0 real, 1 complex).
template <int Kind, typename T>
class FFTData : public FFTDataBase<T>
{
    static_assert(Kind == Real || Kind == Complex);
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    // Throws std::runtime_error (lengthNotPowerOfTwoMessage) for 0 and for lengths that are not powers of two,
    // before allocating anything; std::length_error for lengths above 2^28; std::bad_alloc when memory runs out.
    explicit FFTData(unsigned n);
    ~FFTData() override;
    FFTData(const FFTData&) = delete;
    FFTData& operator=(const FFTData&) = delete;

    // Replaces the setup by a new one for 2^log2Length points; the old one is released and the other fields
    // stay. The arrays are kept, so a setup longer than the length the data was built for throws
    // std::length_error and changes nothing.
    void init(unsigned log2Length);

    // Elements in each of the two `split` and the two `temp` arrays for a length n.
    static unsigned splitLength(unsigned n) { return (n & ~1u) + 2u; }
    static unsigned tempLength(unsigned n);

    std::uint32_t log2Length = 0;
    std::uint32_t length = 0;
    QRVSplitComplex<T> split{nullptr, nullptr};
    QRVSplitComplex<T> temp{nullptr, nullptr};
    orv::vecmath::FftSetup<T>* setup = nullptr;
    // Real data only: N zeroed elements for the data's users; the transforms never touch it.
    [[no_unique_address]] std::conditional_t<Kind == Real, QRVArray<T>, detail::NoBuffer> buffer;

private:
    void release() noexcept;

    std::uint32_t builtLength = 0;
};

template <typename T>
class Fwd_RtoC
{
public:
    explicit Fwd_RtoC(unsigned n) : data(std::make_unique<FFTData<Real, T>>(n)) {}
    ~Fwd_RtoC() { data.reset(); }

    void execute(const T* x, T* re, T* im);
    void executeRaw(const T* x, T* re, T* im);
    void executeTrue(const T* x, T* re, T* im);
    // Leaves the packed spectrum in data->split, unscaled by the plan: 2·X.
    void execute(const T* x);
    T getScale(Scaling s) const;

    std::unique_ptr<FFTData<Real, T>> data;
};

template <typename T>
class Inv_CtoR
{
public:
    explicit Inv_CtoR(unsigned n) : data(std::make_unique<FFTData<Real, T>>(n)) {}
    ~Inv_CtoR() { data.reset(); }

    void execute(const T* re, const T* im, T* x);
    void executeRaw(const T* re, const T* im, T* x);
    void executeTrue(const T* re, const T* im, T* x);
    // The packed spectrum held in one array, re in in[0, N/2) and im in in[N/2, N); out = S / N, as execute.
    void execute(const T* in, T* out);
    T getScale(Scaling s) const;

    std::unique_ptr<FFTData<Real, T>> data;
};

template <typename T>
class Fwd_CtoC
{
public:
    explicit Fwd_CtoC(unsigned n) : data(std::make_unique<FFTData<Complex, T>>(n)) {}
    ~Fwd_CtoC() { data.reset(); }

    void execute(const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm);
    T getScale(Scaling s) const;

    std::unique_ptr<FFTData<Complex, T>> data;
};

template <typename T>
class Inv_CtoC
{
public:
    explicit Inv_CtoC(unsigned n) : data(std::make_unique<FFTData<Complex, T>>(n)) {}
    ~Inv_CtoC() { data.reset(); }

    void execute(const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm);
    T getScale(Scaling s) const;

    std::unique_ptr<FFTData<Complex, T>> data;
};

// The transforms on bare data, for code that keeps its own FFTData objects.
// Forward real: re, im = X (as Fwd_RtoC::execute).
template <typename T>
void Fwd_RtoC_execute(FFTData<Real, T>* d, const T* x, T* re, T* im);
// Inverse real: x = S, unscaled (as Inv_CtoR::executeRaw).
template <typename T>
void Inv_CtoR_execute(FFTData<Real, T>* d, const T* re, const T* im, T* x);
// Inverse real with the samples left split in d->split: split.re[j] = S[2j], split.im[j] = S[2j + 1].
template <typename T>
void Inv_CtoR_executeSplit(FFTData<Real, T>* d, const T* re, const T* im);
// Complex transforms, unscaled in both directions (X forward, S inverse).
template <typename T>
void Fwd_CtoC_execute(FFTData<Complex, T>* d, const T* inRe, const T* inIm, T* outRe, T* outIm);
template <typename T>
void Inv_CtoC_execute(FFTData<Complex, T>* d, const T* inRe, const T* inIm, T* outRe, T* outIm);

extern template class FFTData<Real, float>;
extern template class FFTData<Real, double>;
extern template class FFTData<Complex, float>;
extern template class FFTData<Complex, double>;
extern template class Fwd_RtoC<float>;
extern template class Fwd_RtoC<double>;
extern template class Inv_CtoR<float>;
extern template class Inv_CtoR<double>;
extern template class Fwd_CtoC<float>;
extern template class Fwd_CtoC<double>;
extern template class Inv_CtoC<float>;
extern template class Inv_CtoC<double>;
} // namespace vQRV_FFT

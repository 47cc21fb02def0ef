/*
 * Wraps a library FFT setup in data objects that own the setup and its work arrays, and in plan
 * classes that run real or complex transforms on them. The constructor checks the length and
 * allocates everything, so the transforms here work on memory that already exists. Each plan
 * method or free function picks a scale factor and ends in one library call, to which the data
 * object's scratch is passed. Because that scratch is shared, one data object should run one
 * transform at a time.
 */
#include "vector/vQRV_FFT.h"

#include "orv/vecmath/Fft.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace vm = orv::vecmath;

namespace vQRV_FFT
{
const char* const lengthNotPowerOfTwoMessage = "vQRV_FFT: FFT length is not a power of two";

namespace
{
// The smallest power of two not below n in 32-bit arithmetic; 0 stays 0.
std::uint32_t nextPowerOfTwo(std::uint32_t n)
{
    // Subtracting 1 first keeps exact powers unchanged. The shifts copy the highest set bit into
    // all lower ones: 5 gives 4 (100), then 7 (111), then 8. For 0 the subtraction wraps to all
    // ones and the final addition wraps back to 0; inputs above 2^31 also end at 0.
    std::uint32_t v = n - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1u;
}

// Returns uninitialised memory that has to be released with std::free, as release() does. A null
// result becomes an exception, which lets the constructor clean up in one place.
template <typename T>
T* allocateWork(unsigned count)
{
    auto* p = static_cast<T*>(std::malloc(std::size_t(count) * sizeof(T)));
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

template <typename T>
vm::SplitPointers<T> scratchOf(const QRVSplitComplex<T>& temp)
{
    // Copies the two pointers only; the data object keeps ownership of the arrays.
    return {temp.realp, temp.imagp};
}

template <typename T>
void realForward(FFTData<Real, T>& d, const T* x, T* re, T* im, T scale)
{
    d.setup->realForward(x, re, im, scale, scratchOf(d.temp));
}

// A real transform of length 1 has no packed values: the sum over an empty spectrum is 0.
template <typename T>
void realInverse(FFTData<Real, T>& d, const T* re, const T* im, T* x, T scale)
{
    if (d.length == 1)
        x[0] = T(0);
    else
        d.setup->realInverse(re, im, x, scale, scratchOf(d.temp));
}

template <typename T>
void complexTransform(FFTData<Complex, T>& d, vm::FftDirection direction, const T* inRe, const T* inIm, T* outRe,
                      T* outIm, T scale)
{
    d.setup->complexTransform(direction, inRe, inIm, outRe, outIm, scale, scratchOf(d.temp));
}

template <typename T>
T reciprocalLength(std::uint32_t length)
{
    return T(1) / T(length);
}
} // namespace

template <int Kind, typename T>
unsigned FFTData<Kind, T>::tempLength(unsigned n)
{
    // Four values per point up to 16384 points, where 4 · 16384 reaches 65536, and constant from
    // there on. The larger of this and the library's own requirement is returned.
    const unsigned classic = n < 16385u ? 4u * n : 65536u;
    // Above 32768 points the transforms need more scratch than the classic sizes give.
    const auto needed = unsigned(
        vm::FftSetup<T>::scratchLength(Kind == Real ? vm::FftKind::real : vm::FftKind::complex, std::size_t(n)));
    return classic < needed ? needed : classic;
}

// The length is checked before anything is allocated. For a length such as 6, log2Length is
// truncated to 2 and length becomes 8, so the comparison with n fails and the constructor throws.
template <int Kind, typename T>
FFTData<Kind, T>::FFTData(unsigned n)
    : log2Length(n == 0 ? 0u : std::uint32_t(std::log2(double(n)))), length(nextPowerOfTwo(n))
{
    // Length 0 would pass the power-of-two test but can run no transform.
    if (length != n || n == 0)
        throw std::runtime_error(lengthNotPowerOfTwoMessage);
    builtLength = n;
    try
    {
        if constexpr (Kind == Real)
        {
            buffer.allocateArray(n);
            buffer.clear();
        }
        setup = new vm::FftSetup<T>(log2Length, Kind == Real ? vm::FftKind::real : vm::FftKind::complex);
        const unsigned t = tempLength(n);
        temp.realp = allocateWork<T>(t);
        temp.imagp = allocateWork<T>(t);
        const unsigned s = splitLength(n);
        split.realp = allocateWork<T>(s);
        split.imagp = allocateWork<T>(s);
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so whatever was
        // allocated so far is released here. Pointers not reached yet must be null for this to
        // work.
        release();
        throw;
    }
}

template <int Kind, typename T>
FFTData<Kind, T>::~FFTData()
{
    release();
}

template <int Kind, typename T>
void FFTData<Kind, T>::release() noexcept
{
    std::free(split.realp);
    std::free(split.imagp);
    std::free(temp.realp);
    std::free(temp.imagp);
    // Cleared pointers make a repeated call harmless, since std::free and delete both accept null.
    split = {nullptr, nullptr};
    temp = {nullptr, nullptr};
    delete setup;
    setup = nullptr;
    if constexpr (Kind == Real)
        buffer.freeArray();
}

// Exchanges the setup for one of another size that still fits the arrays: data built for 1024
// points accepts up to 10 and rejects 11. Only the setup changes; length, which the scale factors
// are computed from, is left alone.
template <int Kind, typename T>
void FFTData<Kind, T>::init(unsigned newLog2Length)
{
    // The test against 32 comes first because shifting a 32-bit value by 32 or more is undefined.
    if (newLog2Length >= 32 || (std::uint32_t(1) << newLog2Length) > builtLength)
        throw std::length_error("vQRV_FFT: setup longer than the data's work arrays");
    // The new setup is built before the old one is deleted, so an exception here leaves the object
    // usable as it was.
    auto* replacement =
        new vm::FftSetup<T>(newLog2Length, Kind == Real ? vm::FftKind::real : vm::FftKind::complex);
    delete setup;
    setup = replacement;
}

// ---- real plans ----------------------------------------------------------------------------------------------

template <typename T>
void Fwd_RtoC<T>::execute(const T* x, T* re, T* im)
{
    realForward(*data, x, re, im, T(0.5));
}

template <typename T>
void Fwd_RtoC<T>::executeRaw(const T* x, T* re, T* im)
{
    realForward(*data, x, re, im, T(0.5));
}

template <typename T>
void Fwd_RtoC<T>::executeTrue(const T* x, T* re, T* im)
{
    // Moves the 1 / length factor to the forward side. With 8 points the scale is 0.5 / 8 =
    // 0.0625, and the inverse executeTrue then applies 1, so this pair has the same overall factor
    // as the two execute calls.
    realForward(*data, x, re, im, T(0.5) * reciprocalLength<T>(data->length));
}

template <typename T>
void Fwd_RtoC<T>::execute(const T* x)
{
    // Writes to the data object's own split arrays, overwriting their last contents, and with
    // scale 1 its values are twice those of the three-argument execute.
    realForward(*data, x, data->split.realp, data->split.imagp, T(1));
}

// Gives the length-dependent part of the factor; the constant 0.5 of the real forward calls is not
// included. Every value other than ScaleExecute yields 1 / length.
template <typename T>
T Fwd_RtoC<T>::getScale(Scaling s) const
{
    return s == ScaleExecute ? T(1) : reciprocalLength<T>(data->length);
}

template <typename T>
void Inv_CtoR<T>::execute(const T* re, const T* im, T* x)
{
    // Carries the 1 / length that the forward execute leaves out.
    realInverse(*data, re, im, x, reciprocalLength<T>(data->length));
}

template <typename T>
void Inv_CtoR<T>::executeRaw(const T* re, const T* im, T* x)
{
    // No length factor on either side, so a raw forward and inverse pair comes out length times
    // larger than an execute pair.
    realInverse(*data, re, im, x, T(1));
}

template <typename T>
void Inv_CtoR<T>::executeTrue(const T* re, const T* im, T* x)
{
    realInverse(*data, re, im, x, T(1));
}

template <typename T>
void Inv_CtoR<T>::execute(const T* in, T* out)
{
    // The input is one array with the real parts first and the imaginary parts from length / 2 on:
    // for 8 points, in[0…3] and in[4…7].
    const unsigned half = data->length / 2;
    realInverse(*data, in, in + half, out, reciprocalLength<T>(data->length));
}

template <typename T>
T Inv_CtoR<T>::getScale(Scaling s) const
{
    // Mirrors the forward plan: the length factor belongs to execute here and to the other
    // scalings there.
    return s == ScaleExecute ? reciprocalLength<T>(data->length) : T(1);
}

// ---- complex plans -------------------------------------------------------------------------------------------

template <typename T>
void Fwd_CtoC<T>::execute(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, vm::FftDirection::forward, inRe, inIm, outRe, outIm, T(1));
}

template <typename T>
void Fwd_CtoC<T>::executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, vm::FftDirection::forward, inRe, inIm, outRe, outIm, T(1));
}

template <typename T>
void Fwd_CtoC<T>::executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    // The complex plans divide by the length in the forward executeTrue or in the inverse execute,
    // so methods of the same name must be paired. Mixing a forward executeTrue with an inverse
    // execute would divide by it twice.
    complexTransform(*data, vm::FftDirection::forward, inRe, inIm, outRe, outIm, reciprocalLength<T>(data->length));
}

template <typename T>
T Fwd_CtoC<T>::getScale(Scaling s) const
{
    return s == ScaleExecute ? T(1) : reciprocalLength<T>(data->length);
}

template <typename T>
void Inv_CtoC<T>::execute(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, vm::FftDirection::inverse, inRe, inIm, outRe, outIm, reciprocalLength<T>(data->length));
}

template <typename T>
void Inv_CtoC<T>::executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, vm::FftDirection::inverse, inRe, inIm, outRe, outIm, T(1));
}

template <typename T>
void Inv_CtoC<T>::executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, vm::FftDirection::inverse, inRe, inIm, outRe, outIm, T(1));
}

template <typename T>
T Inv_CtoC<T>::getScale(Scaling s) const
{
    return s == ScaleExecute ? reciprocalLength<T>(data->length) : T(1);
}

// ---- transforms on bare data ---------------------------------------------------------------------------------

template <typename T>
void Fwd_RtoC_execute(FFTData<Real, T>* d, const T* x, T* re, T* im)
{
    // These free functions use the same factors as the executeRaw methods, so a caller who wants
    // the original level back has to divide by the length.
    realForward(*d, x, re, im, T(0.5));
}

template <typename T>
void Inv_CtoR_execute(FFTData<Real, T>* d, const T* re, const T* im, T* x)
{
    realInverse(*d, re, im, x, T(1));
}

template <typename T>
void Inv_CtoR_executeSplit(FFTData<Real, T>* d, const T* re, const T* im)
{
    // Length 1 has an empty spectrum, as in realInverse, so the single output value is set
    // directly and the library is not called.
    if (d->length == 1)
        d->split.realp[0] = T(0);
    else
        d->setup->realInverseSplit(re, im, d->split.realp, d->split.imagp, T(1), scratchOf(d->temp));
}

template <typename T>
void Fwd_CtoC_execute(FFTData<Complex, T>* d, const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*d, vm::FftDirection::forward, inRe, inIm, outRe, outIm, T(1));
}

template <typename T>
void Inv_CtoC_execute(FFTData<Complex, T>* d, const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*d, vm::FftDirection::inverse, inRe, inIm, outRe, outIm, T(1));
}

// The template bodies are defined in this unit, so each type that other units use has to be
// instantiated explicitly. A new free function template needs its own line here, or its callers
// will not link.
#define ORV_INSTANTIATE_FFT(T)                                                                                      \
    template class FFTData<Real, T>;                                                                                \
    template class FFTData<Complex, T>;                                                                             \
    template class Fwd_RtoC<T>;                                                                                     \
    template class Inv_CtoR<T>;                                                                                     \
    template class Fwd_CtoC<T>;                                                                                     \
    template class Inv_CtoC<T>;                                                                                     \
    template void Fwd_RtoC_execute<T>(FFTData<Real, T>*, const T*, T*, T*);                                         \
    template void Inv_CtoR_execute<T>(FFTData<Real, T>*, const T*, const T*, T*);                                   \
    template void Inv_CtoR_executeSplit<T>(FFTData<Real, T>*, const T*, const T*);                                  \
    template void Fwd_CtoC_execute<T>(FFTData<Complex, T>*, const T*, const T*, T*, T*);                            \
    template void Inv_CtoC_execute<T>(FFTData<Complex, T>*, const T*, const T*, T*, T*);

ORV_INSTANTIATE_FFT(float)
ORV_INSTANTIATE_FFT(double)
#undef ORV_INSTANTIATE_FFT
} // namespace vQRV_FFT

/*
 * Provides elementary functions over arrays of float or double by forwarding each call to a table
 * of function pointers. kernels<T>() finds the table for the element type, and the table is picked
 * once per type and then reused for the life of the process. Single-precision pow is the
 * exception: it loops over std::pow and never reaches the table. The template bodies stay in this
 * source file, so callers link against the float and double instantiations at its end.
 */
#include "orv/vecmath/MathFunctions.h"

#include "MathKernels.h"

#include <cmath>
#include <type_traits>

namespace orv::vecmath
{
namespace
{
using detail::MathKernels;

// The pointer argument only selects the overload by its type; its value is never read, which is
// why kernels<T>() can pass null.
const MathKernels<float>& kernelsFor(const float*)
{
    // A function-local static is initialised on the first call, under the language's thread-safe
    // guard. Later calls only test that guard and return the stored reference.
    static const MathKernels<float>& k = detail::selectFloatKernels();
    return k;
}

const MathKernels<double>& kernelsFor(const double*)
{
    static const MathKernels<double>& k = detail::selectDoubleKernels();
    return k;
}

template <typename T>
const MathKernels<T>& kernels()
{
    // The cast gives the null pointer its element type, so overload resolution picks the float or
    // double table at compile time.
    return kernelsFor(static_cast<const T*>(nullptr));
}

// Choose the tables while the library loads, so that no audio thread ever runs the one-time initialisation.
[[maybe_unused]] const bool tablesChosen = (kernels<float>(), kernels<double>(), true);
} // namespace

template <Real T>
void sqrt(const T* x, T* y, std::size_t n)
{
    kernels<T>().sqrt(x, y, n);
}

template <Real T>
void reciprocalSqrt(const T* x, T* y, std::size_t n)
{
    kernels<T>().reciprocalSqrt(x, y, n);
}

template <Real T>
void exp(const T* x, T* y, std::size_t n)
{
    kernels<T>().exp(x, y, n);
}

template <Real T>
void log(const T* x, T* y, std::size_t n)
{
    kernels<T>().log(x, y, n);
}

template <Real T>
void sin(const T* x, T* y, std::size_t n)
{
    kernels<T>().sin(x, y, n);
}

template <Real T>
void cos(const T* x, T* y, std::size_t n)
{
    kernels<T>().cos(x, y, n);
}

template <Real T>
void sinCos(const T* x, T* sine, T* cosine, std::size_t n)
{
    kernels<T>().sinCos(x, sine, cosine, n);
}

template <Real T>
void atan(const T* x, T* y, std::size_t n)
{
    kernels<T>().atan(x, y, n);
}

template <Real T>
void floor(const T* x, T* y, std::size_t n)
{
    kernels<T>().floor(x, y, n);
}

template <Real T>
void roundToNearest(const T* x, T* y, std::size_t n)
{
    kernels<T>().roundToNearest(x, y, n);
}

// The ordinate comes first, as in std::atan2: ordinate 1 with abscissa 0 gives pi/2, while the
// swapped order gives 0.
template <Real T>
void atan2(const T* ordinate, const T* abscissa, T* y, std::size_t n)
{
    kernels<T>().atan2(ordinate, abscissa, y, n);
}

template <Real T>
void pow(const T* base, const T* exponent, T* y, std::size_t n)
{
    // The branch is settled at compile time, so the float instantiation contains no table call. A
    // change to the float table's pow entry therefore does not alter this function's results.
    if constexpr (std::is_same_v<T, float>)
    {
        // The C library's single-precision power works in double internally and outruns the vector code
        // (which needs double-float arithmetic for its 1-ulp bound), so it does the work element by element.
        for (std::size_t i = 0; i < n; ++i)
            y[i] = std::pow(base[i], exponent[i]);
    }
    else
    {
        kernels<T>().pow(base, exponent, y, n);
    }
}

template <Real T>
void copySign(const T* magnitude, const T* sign, T* y, std::size_t n)
{
    kernels<T>().copySign(magnitude, sign, y, n);
}

// A new function template in this file needs a line in this list, or callers in other source files
// fail to link.
#define ORV_VECMATH_INSTANTIATE(T)                                                                                \
    template void sqrt<T>(const T*, T*, std::size_t);                                                            \
    template void reciprocalSqrt<T>(const T*, T*, std::size_t);                                                  \
    template void exp<T>(const T*, T*, std::size_t);                                                             \
    template void log<T>(const T*, T*, std::size_t);                                                             \
    template void sin<T>(const T*, T*, std::size_t);                                                             \
    template void cos<T>(const T*, T*, std::size_t);                                                             \
    template void sinCos<T>(const T*, T*, T*, std::size_t);                                                      \
    template void atan<T>(const T*, T*, std::size_t);                                                            \
    template void floor<T>(const T*, T*, std::size_t);                                                           \
    template void roundToNearest<T>(const T*, T*, std::size_t);                                                  \
    template void atan2<T>(const T*, const T*, T*, std::size_t);                                                 \
    template void pow<T>(const T*, const T*, T*, std::size_t);                                                   \
    template void copySign<T>(const T*, const T*, T*, std::size_t);

ORV_VECMATH_INSTANTIATE(float)
ORV_VECMATH_INSTANTIATE(double)
#undef ORV_VECMATH_INSTANTIATE
} // namespace orv::vecmath

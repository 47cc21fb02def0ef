#pragma once

// Elementary functions over arrays, y[k] = f(x[k]), float and double, accurate to about one unit in the last
// place (the vector code is the SLEEF library's 1-ulp family). Outputs may be the very same arrays as inputs.
// The vector code picks its argument reduction per vector, so a result may differ by one unit in the last
// place depending on the values processed alongside it; for a given array it is always the same.
// Values outside a function's domain give what the function gives in IEEE arithmetic (log 0 = -inf,
// sqrt(-1) = NaN). Nothing allocates, locks or throws.

#include "orv/vecmath/VectorOps.h"

namespace orv::vecmath
{
template <Real T> void sqrt(const T* x, T* y, std::size_t n);
template <Real T> void reciprocalSqrt(const T* x, T* y, std::size_t n); // 1 / sqrt(x)
template <Real T> void exp(const T* x, T* y, std::size_t n);
template <Real T> void log(const T* x, T* y, std::size_t n);
template <Real T> void sin(const T* x, T* y, std::size_t n);
template <Real T> void cos(const T* x, T* y, std::size_t n);
template <Real T> void sinCos(const T* x, T* sine, T* cosine, std::size_t n);
template <Real T> void atan(const T* x, T* y, std::size_t n);
template <Real T> void floor(const T* x, T* y, std::size_t n);
// Nearest integer as T; halves go to the even neighbour.
template <Real T> void roundToNearest(const T* x, T* y, std::size_t n);
// y = atan2(ordinate, abscissa): the angle of the point (abscissa, ordinate).
template <Real T> void atan2(const T* ordinate, const T* abscissa, T* y, std::size_t n);
// y = base to the power exponent.
template <Real T> void pow(const T* base, const T* exponent, T* y, std::size_t n);
// y = |magnitude| with the sign bit of sign.
template <Real T> void copySign(const T* magnitude, const T* sign, T* y, std::size_t n);
} // namespace orv::vecmath

#pragma once

// Conversions between element types and strided copies. Strides count elements and may be negative
// (element k is p[k * stride]). Integer results out of the target's range saturate; not-a-number converts
// to the most negative value. 16-bit values are integers, never fixed-point fractions: no scaling anywhere.

#include "orv/vecmath/VectorOps.h"

namespace orv::vecmath
{
// Integers to floating point (float rounds to nearest where it cannot hold the value).
void convert(const std::int32_t* x, float* y, std::size_t n);
void convert(const std::int32_t* x, double* y, std::size_t n);
void convert(const std::int32_t* x, std::ptrdiff_t strideX, float* y, std::ptrdiff_t strideY, std::size_t n);
void convert(const std::int32_t* x, std::ptrdiff_t strideX, double* y, std::ptrdiff_t strideY, std::size_t n);
void convert(const std::int16_t* x, float* y, std::size_t n);
void convert(const std::int16_t* x, double* y, std::size_t n);

// Between floating-point types (double to float rounds to nearest).
void convert(const double* x, float* y, std::size_t n);
void convert(const float* x, double* y, std::size_t n);

// Floating point to integers, toward zero or to the nearest integer (halves to even).
template <Real T> void truncateToInt32(const T* x, std::int32_t* y, std::size_t n);
template <Real T>
void truncateToInt32(const T* x, std::ptrdiff_t strideX, std::int32_t* y, std::ptrdiff_t strideY, std::size_t n);
template <Real T> void roundToInt32(const T* x, std::int32_t* y, std::size_t n);
template <Real T> void truncateToInt16(const T* x, std::int16_t* y, std::size_t n);
template <Real T> void roundToInt16(const T* x, std::int16_t* y, std::size_t n);

// y[k*sy] = x[k*sx]; x and y must not overlap.
template <Real T>
void copyStrided(const T* x, std::ptrdiff_t strideX, T* y, std::ptrdiff_t strideY, std::size_t n);
} // namespace orv::vecmath

// Compiled for AVX and FMA3 without AVX2: 256-bit floating-point vectors, integer work in 128-bit halves.
// Everything below except the members of QRVAVXFMA has internal linkage; no standard-library template is
// instantiated here.

#include "vector/QRVAVXFMA.h"

#include "vector/QRVSortIndex.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

// Gives the 256-bit AVX and FMA3 intrinsics one set of overloaded names for float and double, so
// the same generic text can be written once for both precisions, and then includes
// vector/QRVKernelFamily.inc with those names in scope. Vec<T> ties an element type to its
// register, lane count, loads and stores, and the free functions compute on those registers. The
// two members at the end turn a section count known only at run time into a template argument and
// run two or four biquad cascades side by side. Filter state travels through the caller's delay
// arrays. The macro and helpers must stay ahead of the include.
#define ORV_KERNEL QRVAVXFMA

namespace
{
constexpr unsigned kernelAlignment = 32;

// Declared without a body, so using an element type other than float or double fails to compile.
template <typename T>
struct Vec;

template <>
struct Vec<float>
{
    using R = __m256;
    static constexpr unsigned lanes = 8;
    template <bool A>
    static R load(const float* p)
    {
        // A selects the instruction at compile time, so the choice costs nothing in a loop. With A
        // true, p must be a multiple of 32, or the load faults.
        if constexpr (A)
            return _mm256_load_ps(p);
        else
            return _mm256_loadu_ps(p);
    }
    template <bool A>
    static void store(float* p, R v)
    {
        if constexpr (A)
            _mm256_store_ps(p, v);
        else
            _mm256_storeu_ps(p, v);
    }
    static R splat(float v) { return _mm256_set1_ps(v); }
};

template <>
struct Vec<double>
{
    using R = __m256d;
    static constexpr unsigned lanes = 4;
    template <bool A>
    static R load(const double* p)
    {
        if constexpr (A)
            return _mm256_load_pd(p);
        else
            return _mm256_loadu_pd(p);
    }
    template <bool A>
    static void store(double* p, R v)
    {
        if constexpr (A)
            _mm256_store_pd(p, v);
        else
            _mm256_storeu_pd(p, v);
    }
    static R splat(double v) { return _mm256_set1_pd(v); }
};

inline __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
inline __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256d sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
inline __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
inline __m256 div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
inline __m256d div(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }
// Operand order matters: the instruction returns b when either lane is NaN or both are zeros, so
// vmax(NaN, 1) is 1 but vmax(1, NaN) is NaN. vmin behaves alike.
inline __m256 vmax(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline __m256d vmax(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
inline __m256 vmin(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
inline __m256d vmin(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }

// One rounding for the product and the addition.
inline __m256 madd(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
// With float a = b = 1 + 2^-12 and c = -(1 + 2^-11), the fused result is 2^-24; rounding the
// product first would give 0.
inline __m256d madd(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
// The builtins compile to single scalar FMA instructions here (the unit is built with FMA3), never to calls.
inline float madd(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
inline double madd(double a, double b, double c) { return __builtin_fma(a, b, c); }
// c - a * b with one rounding: nmadd(2, 3, 10) is 4. The scalar forms negate a, which is exact, so
// they agree with the vector instruction.
inline __m256 nmadd(__m256 a, __m256 b, __m256 c) { return _mm256_fnmadd_ps(a, b, c); }
inline __m256d nmadd(__m256d a, __m256d b, __m256d c) { return _mm256_fnmadd_pd(a, b, c); }
inline float nmadd(float a, float b, float c) { return __builtin_fmaf(-a, b, c); }
inline double nmadd(double a, double b, double c) { return __builtin_fma(-a, b, c); }

inline __m256 bitAnd(__m256 a, __m256 b) { return _mm256_and_ps(a, b); }
inline __m256d bitAnd(__m256d a, __m256d b) { return _mm256_and_pd(a, b); }
inline __m256 bitOr(__m256 a, __m256 b) { return _mm256_or_ps(a, b); }
inline __m256d bitOr(__m256d a, __m256d b) { return _mm256_or_pd(a, b); }
inline __m256 bitXor(__m256 a, __m256 b) { return _mm256_xor_ps(a, b); }
inline __m256d bitXor(__m256d a, __m256d b) { return _mm256_xor_pd(a, b); }
// ~a & b
inline __m256 bitAndNot(__m256 a, __m256 b) { return _mm256_andnot_ps(a, b); }
// The complement falls on the first argument: with only sign bits set in a, the result is b
// without its signs, so -2.5 becomes 2.5.
inline __m256d bitAndNot(__m256d a, __m256d b) { return _mm256_andnot_pd(a, b); }

// a <= b, false for NaN; blend takes t where the mask is set.
inline __m256 lessEqual(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
inline __m256d lessEqual(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
// Only the top bit of each mask lane is examined, so a comparison result works as it is, and so
// does a mask holding nothing but sign bits.
inline __m256 blend(__m256 f, __m256 t, __m256 mask) { return _mm256_blendv_ps(f, t, mask); }
inline __m256d blend(__m256d f, __m256d t, __m256d mask) { return _mm256_blendv_pd(f, t, mask); }

// The Raising forms leave the inexact exception enabled, so a lane with a fraction sets that
// status flag; the Quiet forms and nearestEven suppress it. The values don't depend on this: floor
// takes -2.7 to -3, truncation to -2.
inline __m256 floorRaising(__m256 x) { return _mm256_round_ps(x, _MM_FROUND_TO_NEG_INF); }
inline __m256d floorRaising(__m256d x) { return _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF); }
inline __m256 truncRaising(__m256 x) { return _mm256_round_ps(x, _MM_FROUND_TO_ZERO); }
inline __m256d truncRaising(__m256d x) { return _mm256_round_pd(x, _MM_FROUND_TO_ZERO); }
inline __m256 truncQuiet(__m256 x) { return _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline __m256d truncQuiet(__m256d x) { return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
// Halves go to the even neighbour whatever rounding mode is set: 2.5 becomes 2 and 3.5 becomes 4.
inline __m256 nearestEven(__m256 x) { return _mm256_round_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
inline __m256d nearestEven(__m256d x) { return _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }

// Truncating conversion of every lane (integral values here), INT_MIN for NaN and out of range. The 256-bit
// integer result is only stored, which AVX allows.
inline void toInts(__m256 v, int* out) { _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm256_cvttps_epi32(v)); }
// Four doubles narrow to four ints, so out needs 16-byte alignment here, whereas the float
// overload writes eight ints and needs 32.
inline void toInts(__m256d v, int* out) { _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(v)); }

// Lanes in reverse order.
inline __m256 reversed(__m256 v) { return _mm256_permute_ps(_mm256_permute2f128_ps(v, v, 1), _MM_SHUFFLE(0, 1, 2, 3)); }
// AVX shuffles stay within 128-bit halves, so the halves are swapped first and each is then
// reversed: 0 1 2 3 becomes 2 3 0 1, then 3 2 1 0.
inline __m256d reversed(__m256d v) { return _mm256_permute_pd(_mm256_permute2f128_pd(v, v, 1), 0x5); }

// Interleaved complex values, real parts in the even lanes: the imaginary products rounded first, then one
// fused multiply with alternating subtract and add.
inline __m256 complexProduct(__m256 a, __m256 b)
{
    // Holds ai * bi in the even lanes and ai * br in the odd ones. For (1 + 2i)(3 + 4i) that is 8
    // and 6.
    const __m256 q = _mm256_mul_ps(_mm256_movehdup_ps(a), _mm256_permute_ps(b, _MM_SHUFFLE(2, 3, 0, 1)));
    // Even lanes subtract q and odd lanes add it: 1 * 3 - 8 = -5 and 1 * 4 + 6 = 10, giving -5 +
    // 10i.
    return _mm256_fmaddsub_ps(_mm256_moveldup_ps(a), b, q);
}
inline __m256d complexProduct(__m256d a, __m256d b)
{
    const __m256d q = _mm256_mul_pd(_mm256_permute_pd(a, 0xF), _mm256_permute_pd(b, 0x5));
    return _mm256_fmaddsub_pd(_mm256_movedup_pd(a), b, q);
}
} // namespace

#include "vector/QRVKernelFamily.inc"

namespace
{
#include "vector/vQRV_biquadLanesBody.inc"

// The lanes hold the two cascades; the upper two run on zeros.
template <unsigned S>
void fusedPair(float* x0, float* x1, unsigned n, const float* c0, float* d0, const float* c1, float* d1)
{
    // S is a compile-time constant, so each section count gets its own instantiation.
    pairInLanes<FusedStep, S>(x0, x1, n, c0, d0, c1, d1);
}
} // namespace

// Both cascades must have the same number of sections, as one count drives both lanes. A count
// outside 1 to 8 returns with samples and delays untouched.
void QRVAVXFMA::biquadProcessPair(float* x0, float* x1, unsigned n, const float* c0, float* d0, const float* c1,
                                  float* d1, unsigned numSections)
{
    switch (numSections)
    {
        case 1: return fusedPair<1>(x0, x1, n, c0, d0, c1, d1);
        case 2: return fusedPair<2>(x0, x1, n, c0, d0, c1, d1);
        case 3: return fusedPair<3>(x0, x1, n, c0, d0, c1, d1);
        case 4: return fusedPair<4>(x0, x1, n, c0, d0, c1, d1);
        case 5: return fusedPair<5>(x0, x1, n, c0, d0, c1, d1);
        case 6: return fusedPair<6>(x0, x1, n, c0, d0, c1, d1);
        case 7: return fusedPair<7>(x0, x1, n, c0, d0, c1, d1);
        case 8: return fusedPair<8>(x0, x1, n, c0, d0, c1, d1);
        default: break;
    }
}

namespace
{
template <unsigned S>
void fusedFour(float* const* x, unsigned n, const float* const* c, float* const* d, const unsigned* count)
{
    fourInLanes<FusedStep, S>(x, n, c, d, count);
}
} // namespace

void QRVAVXFMA::biquadProcessFour(float* const* x, unsigned n, const float* const* c, float* const* d,
                                  const unsigned* sections)
{
    // The first two cascades share one count and the last two another, so comparing entries 0 and
    // 2 finds the longest. Counts of 2, 2, 4, 4 select the four-section instantiation, which also
    // receives the individual counts. If the larger is 0 or above 4, no cascade runs, not even a
    // shorter pair.
    switch (sections[0] > sections[2] ? sections[0] : sections[2])
    {
        case 1: return fusedFour<1>(x, n, c, d, sections);
        case 2: return fusedFour<2>(x, n, c, d, sections);
        case 3: return fusedFour<3>(x, n, c, d, sections);
        case 4: return fusedFour<4>(x, n, c, d, sections);
        default: break;
    }
}

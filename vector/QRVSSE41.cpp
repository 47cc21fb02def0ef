// Compiled for SSE4.1 in the legacy encoding, for processors without AVX. Everything below except the
// members of QRVSSE41 has internal linkage; no standard-library template is instantiated here.

#include "vector/QRVSSE41.h"

#include "vector/QRVSortIndex.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

// Builds the 128-bit counterpart of the helper set for processors limited to SSE4.1, then includes
// vector/QRVKernelFamily.inc with it in scope. Vec<T> maps float to four lanes and double to two,
// and the overloaded functions hide which intrinsic each precision needs. Multiply-add is done in
// two rounded steps, so results can differ in the last bits from a kernel that fuses them. The
// macro and helpers must stay ahead of the include.
#define ORV_KERNEL QRVSSE41

namespace
{
// The size of one 128-bit register in bytes, which is also what the aligned loads and stores below
// demand of an address.
constexpr unsigned kernelAlignment = 16;

template <typename T>
struct Vec;

template <>
struct Vec<float>
{
    using R = __m128;
    static constexpr unsigned lanes = 4;
    template <bool A>
    static R load(const float* p)
    {
        // The aligned form faults unless p is a multiple of 16, so A may be true only where that
        // is guaranteed; the other form takes any address.
        if constexpr (A)
            return _mm_load_ps(p);
        else
            return _mm_loadu_ps(p);
    }
    template <bool A>
    static void store(float* p, R v)
    {
        if constexpr (A)
            _mm_store_ps(p, v);
        else
            _mm_storeu_ps(p, v);
    }
    static R splat(float v) { return _mm_set1_ps(v); }
};

template <>
struct Vec<double>
{
    using R = __m128d;
    static constexpr unsigned lanes = 2;
    template <bool A>
    static R load(const double* p)
    {
        if constexpr (A)
            return _mm_load_pd(p);
        else
            return _mm_loadu_pd(p);
    }
    template <bool A>
    static void store(double* p, R v)
    {
        if constexpr (A)
            _mm_store_pd(p, v);
        else
            _mm_storeu_pd(p, v);
    }
    static R splat(double v) { return _mm_set1_pd(v); }
};

inline __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128d add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
inline __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128d sub(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
inline __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128d mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
inline __m128 div(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
inline __m128d div(__m128d a, __m128d b) { return _mm_div_pd(a, b); }
// Not symmetric: b is returned when either lane is NaN or both are zeros, so swapping the
// arguments can change the result.
inline __m128 vmax(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128d vmax(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
inline __m128 vmin(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128d vmin(__m128d a, __m128d b) { return _mm_min_pd(a, b); }

// Nothing is fused: the product is rounded, then added.
inline __m128 madd(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
inline __m128d madd(__m128d a, __m128d b, __m128d c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
// Rounds twice like the vector forms, so an element gets the same value from either. With a = b =
// 1 + 2^-12 and c = -(1 + 2^-11), the product rounds to 1 + 2^-11 and the sum is 0, where a fused
// step would keep 2^-24.
inline float madd(float a, float b, float c) { return a * b + c; }
inline double madd(double a, double b, double c) { return a * b + c; }
// The rounded product is subtracted from c, so the order of the first two arguments is free but c
// must come last: nmadd(2, 3, 10) is 4.
inline __m128 nmadd(__m128 a, __m128 b, __m128 c) { return _mm_sub_ps(c, _mm_mul_ps(a, b)); }
inline __m128d nmadd(__m128d a, __m128d b, __m128d c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
inline float nmadd(float a, float b, float c) { return c - a * b; }
inline double nmadd(double a, double b, double c) { return c - a * b; }

inline __m128 bitAnd(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
inline __m128d bitAnd(__m128d a, __m128d b) { return _mm_and_pd(a, b); }
inline __m128 bitOr(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
inline __m128d bitOr(__m128d a, __m128d b) { return _mm_or_pd(a, b); }
inline __m128 bitXor(__m128 a, __m128 b) { return _mm_xor_ps(a, b); }
inline __m128d bitXor(__m128d a, __m128d b) { return _mm_xor_pd(a, b); }
// ~a & b
inline __m128 bitAndNot(__m128 a, __m128 b) { return _mm_andnot_ps(a, b); }
// It is a that gets inverted, so the mask of bits to clear goes first and the value second.
inline __m128d bitAndNot(__m128d a, __m128d b) { return _mm_andnot_pd(a, b); }

// a <= b, false for NaN; blend takes t where the mask is set.
inline __m128 lessEqual(__m128 a, __m128 b) { return _mm_cmple_ps(a, b); }
inline __m128d lessEqual(__m128d a, __m128d b) { return _mm_cmple_pd(a, b); }
// Reads just the top bit of each mask lane; the all-ones or all-zeros lanes from lessEqual satisfy
// that.
inline __m128 blend(__m128 f, __m128 t, __m128 mask) { return _mm_blendv_ps(f, t, mask); }
inline __m128d blend(__m128d f, __m128d t, __m128d mask) { return _mm_blendv_pd(f, t, mask); }

// Raising means that a lane with a fraction sets the inexact status flag, which the Quiet forms
// and nearestEven avoid. Floor and truncation part ways below zero: -1.5 gives -2 here and -1 from
// truncRaising.
inline __m128 floorRaising(__m128 x) { return _mm_round_ps(x, _MM_FROUND_TO_NEG_INF); }
inline __m128d floorRaising(__m128d x) { return _mm_round_pd(x, _MM_FROUND_TO_NEG_INF); }
inline __m128 truncRaising(__m128 x) { return _mm_round_ps(x, _MM_FROUND_TO_ZERO); }
inline __m128d truncRaising(__m128d x) { return _mm_round_pd(x, _MM_FROUND_TO_ZERO); }
inline __m128 truncQuiet(__m128 x) { return _mm_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline __m128d truncQuiet(__m128d x) { return _mm_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline __m128 nearestEven(__m128 x) { return _mm_round_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
inline __m128d nearestEven(__m128d x) { return _mm_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }

// Truncating conversion of every lane (integral values here), INT_MIN for NaN and out of range.
inline void toInts(__m128 v, int* out) { _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(v)); }
// Two doubles yield two ints in the low half of the register, so only 8 bytes are written and no
// alignment is needed. The float overload writes 16 bytes to an address that must be a multiple of
// 16.
inline void toInts(__m128d v, int* out) { _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvttpd_epi32(v)); }

// Lanes in reverse order.
inline __m128 reversed(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
inline __m128d reversed(__m128d v) { return _mm_shuffle_pd(v, v, 1); }

// Interleaved complex values, real parts in the even lanes: (ar·br − ai·bi, ar·bi + ai·br) with every
// product rounded.
inline __m128 complexProduct(__m128 a, __m128 b)
{
    // Pairs the imaginary part of a with b swapped, giving ai * bi in even lanes and ai * br in
    // odd ones. For (2 + i)(1 + 3i) that is 3 and 1.
    const __m128 q = _mm_mul_ps(_mm_movehdup_ps(a), _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
    // Subtracts in even lanes and adds in odd ones: 2 * 1 - 3 = -1 and 2 * 3 + 1 = 7, so the
    // product is -1 + 7i.
    return _mm_addsub_ps(_mm_mul_ps(_mm_moveldup_ps(a), b), q);
}
inline __m128d complexProduct(__m128d a, __m128d b)
{
    // A register holds a single complex double, so unpackhi duplicates ai and the shuffle swaps br
    // with bi.
    const __m128d q = _mm_mul_pd(_mm_unpackhi_pd(a, a), _mm_shuffle_pd(b, b, 1));
    return _mm_addsub_pd(_mm_mul_pd(_mm_movedup_pd(a), b), q);
}
} // namespace

#include "vector/QRVKernelFamily.inc"

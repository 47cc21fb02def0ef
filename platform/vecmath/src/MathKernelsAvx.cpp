// AVX table of the elementary functions: 256-bit vectors. Compiled with -mavx and used only after the
// processor reported AVX; SLEEF's 256-bit entry points move on to AVX2 with FMA where the processor has it.

#include "MathKernels.h"

#include <immintrin.h>
#include <sleef.h>

#include <cstring>

namespace orv::vecmath::detail
{
namespace
{
// Describes one vector format through static members: element type, register type, width and
// operations. makeKernels takes such a type as its template argument, so Float8 and Double4 must
// offer the same names and signatures to share one set of loops.
struct Float8
{
    using T = float;
    using V = __m256;
    // Must equal the number of T elements in V: 256 bits hold eight 32-bit floats.
    static constexpr std::size_t width = 8;
    // The unaligned load and store forms let arrays start at any element, with no 32-byte
    // alignment required of callers.
    static V load(const T* p) { return _mm256_loadu_ps(p); }
    static void store(T* p, V v) { _mm256_storeu_ps(p, v); }
    static V sqrt(V v) { return _mm256_sqrt_ps(v); }
    // Uses a full square root and division because the rsqrt instruction gives only about 12
    // correct bits. An input of 4 gives 0.5, and +0 gives infinity.
    static V rsqrt(V v) { return _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(v)); }
    static V exp(V v) { return Sleef_expf8_u10(v); }
    static V log(V v) { return Sleef_logf8_u10(v); }
    static V sin(V v) { return Sleef_sinf8_u10(v); }
    static V cos(V v) { return Sleef_cosf8_u10(v); }
    static V atan(V v) { return Sleef_atanf8_u10(v); }
    static V floor(V v) { return _mm256_floor_ps(v); }
    // Ties go to the even integer, so 2.5 becomes 2 and 3.5 becomes 4. The mode is fixed in the
    // instruction and does not follow the thread's rounding setting.
    static V rint(V v) { return _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V atan2(V a, V b) { return Sleef_atan2f8_u10(a, b); }
    static V pow(V a, V b) { return Sleef_powf8_u10(a, b); }
    static V copySign(V a, V b)
    {
        // Negative zero has only the sign bit set, so it serves as a mask: andnot keeps the
        // magnitude bits of a, and the sign bit comes from b. With a = 3 and b = -2 the result is
        // -3.
        const V sign = _mm256_set1_ps(-0.0f);
        return _mm256_or_ps(_mm256_andnot_ps(sign, a), _mm256_and_ps(sign, b));
    }
    static void sinCos(V v, V& s, V& c)
    {
        // SLEEF returns the pair with the sine in x and the cosine in y.
        const Sleef___m256_2 r = Sleef_sincosf8_u10(v);
        s = r.x;
        c = r.y;
    }
};

struct Double4
{
    using T = double;
    using V = __m256d;
    static constexpr std::size_t width = 4;
    static V load(const T* p) { return _mm256_loadu_pd(p); }
    static void store(T* p, V v) { _mm256_storeu_pd(p, v); }
    static V sqrt(V v) { return _mm256_sqrt_pd(v); }
    // As for Float8, a correctly rounded root followed by a division; AVX has no reciprocal-root
    // estimate for doubles.
    static V rsqrt(V v) { return _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_sqrt_pd(v)); }
    static V exp(V v) { return Sleef_expd4_u10(v); }
    static V log(V v) { return Sleef_logd4_u10(v); }
    static V sin(V v) { return Sleef_sind4_u10(v); }
    static V cos(V v) { return Sleef_cosd4_u10(v); }
    static V atan(V v) { return Sleef_atand4_u10(v); }
    static V floor(V v) { return _mm256_floor_pd(v); }
    static V rint(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V atan2(V a, V b) { return Sleef_atan2d4_u10(a, b); }
    static V pow(V a, V b) { return Sleef_powd4_u10(a, b); }
    static V copySign(V a, V b)
    {
        const V sign = _mm256_set1_pd(-0.0);
        return _mm256_or_pd(_mm256_andnot_pd(sign, a), _mm256_and_pd(sign, b));
    }
    static void sinCos(V v, V& s, V& c)
    {
        const Sleef___m256d_2 r = Sleef_sincosd4_u10(v);
        s = r.x;
        c = r.y;
    }
};

#include "MathKernelsLoops.inc"
} // namespace

const MathKernels<float>* avxFloatKernels()
{
    // Built on the first call and kept in static storage, so the returned pointer stays valid for
    // callers that hold on to it.
    static const MathKernels<float> k = makeKernels<Float8>();
    return &k;
}

const MathKernels<double>* avxDoubleKernels()
{
    static const MathKernels<double> k = makeKernels<Double4>();
    return &k;
}
} // namespace orv::vecmath::detail

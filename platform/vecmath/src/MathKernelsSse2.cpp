// Baseline table of the elementary functions: 128-bit vectors, SSE2, which every x86-64 processor has.
// SLEEF's 128-bit entry points pick their best variant for the running processor themselves.

#include "MathKernels.h"

#include "Cpu.h"

#include <emmintrin.h>
#include <sleef.h>

#include <cstring>

namespace orv::vecmath::detail
{
namespace
{
// The 128-bit counterpart of the AVX vector types, with the same member names so that the shared
// loops compile against it unchanged. It sits in an unnamed namespace, as do the loops included
// below, so each translation unit keeps its own copy built with its own instruction-set flags.
struct Float4
{
    using T = float;
    using V = __m128;
    static constexpr std::size_t width = 4;
    static V load(const T* p) { return _mm_loadu_ps(p); }
    static void store(T* p, V v) { _mm_storeu_ps(p, v); }
    static V sqrt(V v) { return _mm_sqrt_ps(v); }
    // Avoids the low-precision rsqrt estimate, at the cost of a root and a division per vector.
    static V rsqrt(V v) { return _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(v)); }
    static V exp(V v) { return Sleef_expf4_u10(v); }
    static V log(V v) { return Sleef_logf4_u10(v); }
    static V sin(V v) { return Sleef_sinf4_u10(v); }
    static V cos(V v) { return Sleef_cosf4_u10(v); }
    static V atan(V v) { return Sleef_atanf4_u10(v); }
    // SSE2 has no floor or round instruction (they arrived with SSE4.1), so this and rint go
    // through SLEEF.
    static V floor(V v) { return Sleef_floorf4(v); }
    static V rint(V v) { return Sleef_rintf4(v); }
    static V atan2(V a, V b) { return Sleef_atan2f4_u10(a, b); }
    static V pow(V a, V b) { return Sleef_powf4_u10(a, b); }
    static V copySign(V a, V b)
    {
        // The mask holds just the sign bit, so the bitwise steps also handle zeros and
        // not-a-number values without a branch.
        const V sign = _mm_set1_ps(-0.0f);
        return _mm_or_ps(_mm_andnot_ps(sign, a), _mm_and_ps(sign, b));
    }
    static void sinCos(V v, V& s, V& c)
    {
        const Sleef___m128_2 r = Sleef_sincosf4_u10(v);
        s = r.x;
        c = r.y;
    }
};

struct Double2
{
    using T = double;
    using V = __m128d;
    // Two 64-bit doubles fill one 128-bit register.
    static constexpr std::size_t width = 2;
    static V load(const T* p) { return _mm_loadu_pd(p); }
    static void store(T* p, V v) { _mm_storeu_pd(p, v); }
    static V sqrt(V v) { return _mm_sqrt_pd(v); }
    static V rsqrt(V v) { return _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(v)); }
    static V exp(V v) { return Sleef_expd2_u10(v); }
    static V log(V v) { return Sleef_logd2_u10(v); }
    static V sin(V v) { return Sleef_sind2_u10(v); }
    static V cos(V v) { return Sleef_cosd2_u10(v); }
    static V atan(V v) { return Sleef_atand2_u10(v); }
    static V floor(V v) { return Sleef_floord2(v); }
    static V rint(V v) { return Sleef_rintd2(v); }
    static V atan2(V a, V b) { return Sleef_atan2d2_u10(a, b); }
    static V pow(V a, V b) { return Sleef_powd2_u10(a, b); }
    static V copySign(V a, V b)
    {
        const V sign = _mm_set1_pd(-0.0);
        return _mm_or_pd(_mm_andnot_pd(sign, a), _mm_and_pd(sign, b));
    }
    static void sinCos(V v, V& s, V& c)
    {
        const Sleef___m128d_2 r = Sleef_sincosd2_u10(v);
        s = r.x;
        c = r.y;
    }
};

#include "MathKernelsLoops.inc"
} // namespace

const MathKernels<float>& baselineFloatKernels()
{
    // Building the table on first use makes it available even when the request comes from another
    // source file's static initialiser, whatever order those run in.
    static const MathKernels<float> k = makeKernels<Float4>();
    return k;
}

const MathKernels<double>& baselineDoubleKernels()
{
    static const MathKernels<double> k = makeKernels<Double2>();
    return k;
}

// Picks the widest table that both the build and the processor support, falling back to the
// baseline, which always exists.
const MathKernels<float>& selectFloatKernels()
{
    // The processor test must come before the call, because avxFloatKernels() itself is compiled
    // with AVX enabled and could execute such instructions while building its table.
    const auto* avx = processorHasAvx() ? avxFloatKernels() : nullptr;
    return avx != nullptr ? *avx : baselineFloatKernels();
}

const MathKernels<double>& selectDoubleKernels()
{
    // Null here means either no AVX on the processor or no AVX table in the build; both lead to
    // the baseline.
    const auto* avx = processorHasAvx() ? avxDoubleKernels() : nullptr;
    return avx != nullptr ? *avx : baselineDoubleKernels();
}
} // namespace orv::vecmath::detail

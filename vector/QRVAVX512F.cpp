// Compiled with AVX-512F, AVX2 and FMA3 enabled, and without AVX-512VL: 128- and 256-bit work stays in the
// AVX encoding. Everything below except the members of QRVAVX512F has internal linkage, and no standard-library
// template is instantiated here: an inline function emitted from this unit could be picked by the linker for
// callers that run on processors without AVX-512F.
//
// The float and double halves take their vector widths and blocks one operation at a time: where a block
// boundary decides which formula an element gets (the crossfade, the table lookups, the multiply-accumulates),
// the block is part of the result, and the halves match the 256-bit kernels wherever their blocks agree.

#include "vector/QRVAVX512F.h"
#include "vector/vQRV_LibmTables.h"

#include <cstdint>
#include <cstring>
// The compiler's own AVX-512 headers start some intrinsics from a deliberately undefined register.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace
{
// The alignment that getAlignment reports and getIsAligned tests. The loops below test for the
// width they really use: the 256-bit ones ask for 32 bytes, so a buffer that getIsAligned refuses
// can still take their aligned path, and no loop depends on the caller having asked first.
constexpr unsigned classAlignment = 64;

// Folds the addresses together with OR, so a low bit set in one pointer survives into the result
// and a single remainder tests them together. A has to be a power of two for this to hold. With
// 0x1000 and 0x1020 the OR is 0x1020: a multiple of 32 but not of 64, so A = 32 gives true and A =
// 64 gives false.
template <unsigned A, typename... P>
bool allAligned(const P*... p)
{
    return ((reinterpret_cast<std::uintptr_t>(p) | ...) % A) == 0;
}

// The first value for float, the second for double.
template <typename T>
constexpr unsigned pick(unsigned forFloat, unsigned forDouble)
{
    // Decides by size alone, so T has to be float or double; another four-byte type would be given
    // the float value.
    return sizeof(T) == sizeof(float) ? forFloat : forDouble;
}

// ---- Vectors of 256 and 512 bits and scalars share one set of operations, so that a formula written once
// serves the vector blocks and the scalar remainder alike.

template <typename T, unsigned Bits>
struct Vec;

// The four specialisations offer the same names (R, lanes, load, store, splat), which lets a loop
// be written once for a width and an element type. The flag A picks the aligned instructions,
// which fault on an address that is not a multiple of the vector size, so it may be true only
// after allAligned has passed for that width.
template <>
struct Vec<float, 256>
{
    using R = __m256;
    static constexpr unsigned lanes = 8;
    template <bool A>
    static R load(const float* p)
    {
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
struct Vec<double, 256>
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

// The 512-bit forms need addresses that are multiples of 64 when A is true, twice what the 256-bit
// forms ask for. A loop that changes its width therefore has to change the number it hands to
// allAligned as well; mapInto derives it as Bits / 8.
template <>
struct Vec<float, 512>
{
    using R = __m512;
    static constexpr unsigned lanes = 16;
    template <bool A>
    static R load(const float* p)
    {
        if constexpr (A)
            return _mm512_load_ps(p);
        else
            return _mm512_loadu_ps(p);
    }
    template <bool A>
    static void store(float* p, R v)
    {
        if constexpr (A)
            _mm512_store_ps(p, v);
        else
            _mm512_storeu_ps(p, v);
    }
    static R splat(float v) { return _mm512_set1_ps(v); }
};

template <>
struct Vec<double, 512>
{
    using R = __m512d;
    static constexpr unsigned lanes = 8;
    template <bool A>
    static R load(const double* p)
    {
        if constexpr (A)
            return _mm512_load_pd(p);
        else
            return _mm512_loadu_pd(p);
    }
    template <bool A>
    static void store(double* p, R v)
    {
        if constexpr (A)
            _mm512_store_pd(p, v);
        else
            _mm512_storeu_pd(p, v);
    }
    static R splat(double v) { return _mm512_set1_pd(v); }
};

// Overloads on the operand type carry each arithmetic step, so one generic lambda compiles to
// 512-bit, 256-bit or scalar code depending on what it is called with. A formula that needs two
// roundings calls mul and then add; one that needs a single rounding calls fma, and swapping the
// two changes last bits.
inline __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
inline __m512 add(__m512 a, __m512 b) { return _mm512_add_ps(a, b); }
inline __m512d add(__m512d a, __m512d b) { return _mm512_add_pd(a, b); }
inline float add(float a, float b) { return a + b; }
inline double add(double a, double b) { return a + b; }

inline __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256d sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
inline __m512 sub(__m512 a, __m512 b) { return _mm512_sub_ps(a, b); }
inline __m512d sub(__m512d a, __m512d b) { return _mm512_sub_pd(a, b); }
inline float sub(float a, float b) { return a - b; }
inline double sub(double a, double b) { return a - b; }

inline __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
inline __m512 mul(__m512 a, __m512 b) { return _mm512_mul_ps(a, b); }
inline __m512d mul(__m512d a, __m512d b) { return _mm512_mul_pd(a, b); }
inline float mul(float a, float b) { return a * b; }
inline double mul(double a, double b) { return a * b; }

inline __m256 div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
inline __m256d div(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }
inline __m512 div(__m512 a, __m512 b) { return _mm512_div_ps(a, b); }
inline __m512d div(__m512d a, __m512d b) { return _mm512_div_pd(a, b); }
inline float div(float a, float b) { return a / b; }
inline double div(double a, double b) { return a / b; }

// a × b + c with one rounding.
inline __m256 fma(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
inline __m256d fma(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
inline __m512 fma(__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); }
inline __m512d fma(__m512d a, __m512d b, __m512d c) { return _mm512_fmadd_pd(a, b, c); }
// The scalar forms go through the fused builtins and not through a * b + c, so that an element in
// the remainder is rounded once, just as its neighbours in the vector blocks are.
inline float fma(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
inline double fma(double a, double b, double c) { return __builtin_fma(a, b, c); }

// c − a × b with one rounding.
inline __m256 fnma(__m256 a, __m256 b, __m256 c) { return _mm256_fnmadd_ps(a, b, c); }
inline __m256d fnma(__m256d a, __m256d b, __m256d c) { return _mm256_fnmadd_pd(a, b, c); }
inline __m512 fnma(__m512 a, __m512 b, __m512 c) { return _mm512_fnmadd_ps(a, b, c); }
inline __m512d fnma(__m512d a, __m512d b, __m512d c) { return _mm512_fnmadd_pd(a, b, c); }
// Negating a is exact, so (−a) × b + c is c − a × b with the one rounding of the vector
// instruction.
inline float fnma(float a, float b, float c) { return __builtin_fmaf(-a, b, c); }
inline double fnma(double a, double b, double c) { return __builtin_fma(-a, b, c); }

// a × b − c with one rounding.
inline __m256 fms(__m256 a, __m256 b, __m256 c) { return _mm256_fmsub_ps(a, b, c); }
inline __m256d fms(__m256d a, __m256d b, __m256d c) { return _mm256_fmsub_pd(a, b, c); }
// There is no 512-bit overload of this one. The 512-bit versions of product call the intrinsic
// themselves for that reason, and a new 512-bit caller of fms would not compile without adding
// one.
inline float fms(float a, float b, float c) { return __builtin_fmaf(a, b, -c); }
inline double fms(double a, double b, double c) { return __builtin_fma(a, b, -c); }

// a > b ? a : b, and a < b ? a : b: the second operand wins ties and NaNs, as the vector instructions do.
inline __m256 greater(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline __m256d greater(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
inline __m512 greater(__m512 a, __m512 b) { return _mm512_max_ps(a, b); }
inline __m512d greater(__m512d a, __m512d b) { return _mm512_max_pd(a, b); }
// The operand order carries meaning. greater(NaN, t) compares false and gives t, while greater(t,
// NaN) gives NaN. vClip and the table lookups put the data first and the limit second, so a NaN
// input turns into the limit.
inline float greater(float a, float b) { return a > b ? a : b; }
inline double greater(double a, double b) { return a > b ? a : b; }

inline __m256 lesser(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
inline __m256d lesser(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }
inline __m512 lesser(__m512 a, __m512 b) { return _mm512_min_ps(a, b); }
inline __m512d lesser(__m512d a, __m512d b) { return _mm512_min_pd(a, b); }
// Clipping calls this on the result of greater. With limits −1 and 1, an input of NaN first
// becomes −1 and then stays −1; with the operands swapped in greater the NaN would pass through
// both steps.
inline float lesser(float a, float b) { return a < b ? a : b; }
inline double lesser(double a, double b) { return a < b ? a : b; }

// Ordered comparisons as all-ones lanes, and the selection by them: the AVX compare-and-blend gives the
// values that a comparison into a mask register and a masked move would.
inline __m256 ifLE(__m256 p, __m256 q, __m256 t, __m256 f) { return _mm256_blendv_ps(f, t, _mm256_cmp_ps(p, q, _CMP_LE_OQ)); }
inline __m256d ifLE(__m256d p, __m256d q, __m256d t, __m256d f) { return _mm256_blendv_pd(f, t, _mm256_cmp_pd(p, q, _CMP_LE_OQ)); }
// A NaN on either side makes the comparison false, so f is chosen. Which value a caller passes as
// f therefore decides what NaN inputs turn into.
inline float ifLE(float p, float q, float t, float f) { return p <= q ? t : f; }
inline double ifLE(double p, double q, double t, double f) { return p <= q ? t : f; }

// Sign-bit operations: exact on every value, NaN payloads included.
inline std::uint32_t bits(float v) { return __builtin_bit_cast(std::uint32_t, v); }
inline std::uint64_t bits(double v) { return __builtin_bit_cast(std::uint64_t, v); }
inline float fromBits(std::uint32_t b) { return __builtin_bit_cast(float, b); }
inline double fromBits(std::uint64_t b) { return __builtin_bit_cast(double, b); }
constexpr std::uint32_t signF = 0x80000000u;
constexpr std::uint64_t signD = 0x8000000000000000ull;

// The argument is there only to choose the overload; its value is not read. Negative zero has the
// sign bit set and the other bits clear, which makes it the mask the next helpers need.
inline __m256 signMask(__m256) { return _mm256_set1_ps(-0.0f); }
inline __m256d signMask(__m256d) { return _mm256_set1_pd(-0.0); }

// andnot inverts its first operand, so this keeps every bit except the sign. No arithmetic takes
// place: a NaN stays the same NaN with its sign cleared, and −0 becomes +0.
inline __m256 magnitude(__m256 x) { return _mm256_andnot_ps(signMask(x), x); }
inline __m256d magnitude(__m256d x) { return _mm256_andnot_pd(signMask(x), x); }
inline float magnitude(float x) { return fromBits(bits(x) & ~signF); }
inline double magnitude(double x) { return fromBits(bits(x) & ~signD); }

// Toggles the sign bit, which differs from 0 − x at zero: flipping +0 gives −0, while the
// subtraction would give +0.
inline __m256 flipSign(__m256 x) { return _mm256_xor_ps(signMask(x), x); }
inline __m256d flipSign(__m256d x) { return _mm256_xor_pd(signMask(x), x); }
inline float flipSign(float x) { return fromBits(bits(x) ^ signF); }
inline double flipSign(double x) { return fromBits(bits(x) ^ signD); }

inline __m256 signOf(__m256 x) { return _mm256_and_ps(signMask(x), x); }
inline __m256d signOf(__m256d x) { return _mm256_and_pd(signMask(x), x); }
inline float signOf(float x) { return fromBits(bits(x) & signF); }
inline double signOf(double x) { return fromBits(bits(x) & signD); }

inline __m256 bitXor(__m256 a, __m256 b) { return _mm256_xor_ps(a, b); }
inline __m256d bitXor(__m256d a, __m256d b) { return _mm256_xor_pd(a, b); }
inline float bitXor(float a, float b) { return fromBits(bits(a) ^ bits(b)); }
inline double bitXor(double a, double b) { return fromBits(bits(a) ^ bits(b)); }

// The magnitude bits of m with the sign bit of s.
inline __m256 withSignOf(__m256 m, __m256 s) { return _mm256_or_ps(magnitude(m), signOf(s)); }
inline __m256d withSignOf(__m256d m, __m256d s) { return _mm256_or_pd(magnitude(m), signOf(s)); }
// Clears the sign of m before taking that of s, so a negative m does no harm: withSignOf(−3, 2) is
// 3 and withSignOf(3, −2) is −3. A zero s counts by its sign bit, so −0 makes the result negative.
inline float withSignOf(float m, float s) { return fromBits((bits(m) & ~signF) | (bits(s) & signF)); }
inline double withSignOf(double m, double s) { return fromBits((bits(m) & ~signD) | (bits(s) & signD)); }

// The no-exception flag keeps the rounding from setting the inexact flag in the control register.
// The direction is part of the instruction, so these results do not depend on the rounding mode
// that setCSR may have installed.
constexpr int toNegInf = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int toZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
constexpr int toNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

inline __m256 roundDown(__m256 x) { return _mm256_round_ps(x, toNegInf); }
inline __m256d roundDown(__m256d x) { return _mm256_round_pd(x, toNegInf); }
// Scalars round as the low lane of a 128-bit vector: the scalar form would take the EVEX encoding here.
inline float roundDown(float x) { return _mm_cvtss_f32(_mm_round_ps(_mm_set_ss(x), toNegInf)); }
inline double roundDown(double x) { return _mm_cvtsd_f64(_mm_round_pd(_mm_set_sd(x), toNegInf)); }

inline __m256 roundToZero(__m256 x) { return _mm256_round_ps(x, toZero); }
inline __m256d roundToZero(__m256d x) { return _mm256_round_pd(x, toZero); }
// roundscale takes the number of fraction bits to keep from the upper four bits of its immediate.
// They are zero in toZero, so it rounds to whole numbers and matches the 256-bit instruction.
inline __m512 roundToZero(__m512 x) { return _mm512_roundscale_ps(x, toZero); }
inline __m512d roundToZero(__m512d x) { return _mm512_roundscale_pd(x, toZero); }
inline float roundToZero(float x) { return _mm_cvtss_f32(_mm_round_ps(_mm_set_ss(x), toZero)); }
inline double roundToZero(double x) { return _mm_cvtsd_f64(_mm_round_pd(_mm_set_sd(x), toZero)); }

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The scalar remainders of the
// triangle waves use roundHalfAway instead, which gives 3 and 4.
inline __m256 roundNearestEven(__m256 x) { return _mm256_round_ps(x, toNearest); }
inline __m256d roundNearestEven(__m256d x) { return _mm256_round_pd(x, toNearest); }

// The conversion instruction is called directly because a C++ cast is undefined for NaN and for
// values beyond int, while the instruction returns INT_MIN for them. mulIntImpl passes that value
// on, and interpQuadElement relies on it being below 2.
inline int truncToInt(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
inline int truncToInt(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

// The count as T through a signed 64-bit value: the same number, without the unsigned conversion that
// AVX-512F would encode in EVEX.
template <typename T>
T countAs(unsigned n)
{
    // Every unsigned 32-bit count fits the signed 64-bit type exactly, so the only rounding is the
    // one to T: 16777217 becomes 16777216 as a float and stays exact as a double.
    return static_cast<T>(static_cast<std::int64_t>(n));
}

// A scalar operand in every shape; `as(c, x)` gives the shape that matches x.
template <typename T>
struct Splat
{
    // The broadcasts are built once per call, outside the loop. A lambda holds one Splat by
    // reference and asks `as` for the shape it needs in each instantiation.
    explicit Splat(T value) : s(value), v256(Vec<T, 256>::splat(value)), v512(Vec<T, 512>::splat(value)) {}
    T s;
    typename Vec<T, 256>::R v256;
    typename Vec<T, 512>::R v512;
};
// The second argument serves only to select the overload, so writing as(c, v) gives c in the shape
// of v without naming a width. A lambda that has several operands can pass any one of them, as
// they share a shape.
inline float as(const Splat<float>& c, float) { return c.s; }
inline double as(const Splat<double>& c, double) { return c.s; }
inline __m256 as(const Splat<float>& c, __m256) { return c.v256; }
inline __m256d as(const Splat<double>& c, __m256d) { return c.v256; }
inline __m512 as(const Splat<float>& c, __m512) { return c.v512; }
inline __m512d as(const Splat<double>& c, __m512d) { return c.v512; }

// ---- The loop shape: whole blocks of B elements with vector instructions (aligned or unaligned access as the
// OR of all addresses allows), then the remaining elements one at a time. The block count comes from the
// count read as a signed 32-bit value; the second form rounds the unsigned count down and skips the blocks
// when fewer than B elements come. Both split every count below 2^31 the same way.

enum class Form
{
    first,
    second
};

// W is the number of elements one call of step handles, B the number that have to be left for
// another block to start. With W = 8, B = 32 and n = 45, step runs at 0, 8, 16 and 24 and tail
// runs for 32 to 44: elements 32 to 39 would fill a vector but still take the scalar formula.
// Changing B therefore changes results wherever step and tail round or treat NaN differently.
template <unsigned W, unsigned B, Form F = Form::first, typename Step, typename Tail>
inline void blocked(unsigned n, bool aligned, Step step, Tail tail)
{
    // Without this the last step of a block could reach past the block, overlapping the next one
    // or running off the end of the arrays.
    static_assert(B % W == 0);
    // A count of 2^31 or more turns negative here. Both forms then arrive at no blocks at all, and
    // every element goes through tail.
    const int m = static_cast<int>(n);
    int blocks;
    // The first form divides with truncation towards zero, so 45 gives 32 × 1 and 20 gives 0. The
    // second clears the low bits with a mask, which works only because each B in use is a power of
    // two.
    if constexpr (F == Form::first)
        blocks = static_cast<int>(B) * (m / static_cast<int>(B));
    else
        blocks = m < static_cast<int>(B) ? 0 : static_cast<int>(n & ~(B - 1));
    const unsigned vectorEnd = blocks > 0 ? static_cast<unsigned>(blocks) : 0;
    // The choice is made once for the call, so the loops themselves carry no test. One unaligned
    // array among several sends all of them down the unaligned path, which changes the
    // instructions and not the values.
    if (aligned)
    {
        for (unsigned i = 0; i < vectorEnd; i += B)
            for (unsigned j = 0; j < B; j += W)
                step.template operator()<true>(i + j);
    }
    else
    {
        for (unsigned i = 0; i < vectorEnd; i += B)
            for (unsigned j = 0; j < B; j += W)
                step.template operator()<false>(i + j);
    }
    // vectorEnd is at most n, so this starts right behind the last block, and with n = 0 nothing
    // runs at all.
    for (unsigned k = vectorEnd; k < n; ++k)
        tail(k);
}

// y[k] = f(in0[k], in1[k], ...) on vectors of Bits bits in blocks of B, the same formula in the remainder.
template <unsigned Bits, unsigned B, Form F = Form::first, typename T, typename Fn, typename... In>
inline void mapInto(T* y, unsigned n, Fn f, const In*... in)
{
    using V = Vec<T, Bits>;
    // The pack expansion loads one vector from each input at i and then stores the result at i.
    // Since the loads come before the store, y may be the same array as one of the inputs; a y
    // that overlaps an input at a shift would feed new values into later elements.
    blocked<V::lanes, B, F>(
        n, allAligned<Bits / 8>(y, in...),
        [&]<bool A>(unsigned i) { V::template store<A>(y + i, f(V::template load<A>(in + i)...)); },
        [&](unsigned k) { y[k] = f(in[k]...); });
}

// Widths and blocks that differ between the halves: {bits, block} for float, then for double.
struct Shape
{
    // A template parameter of this type carries all four numbers, so a member states its shape for
    // both element types in one place. {512, 16, 256, 4} means that float runs 16 at a time in
    // 512-bit vectors and double 4 at a time in 256-bit ones.
    unsigned floatBits, floatBlock, doubleBits, doubleBlock;
};

template <typename T, Shape S>
constexpr unsigned bitsOf = pick<T>(S.floatBits, S.doubleBits);
template <typename T, Shape S>
constexpr unsigned blockOf = pick<T>(S.floatBlock, S.doubleBlock);

template <Shape S, Form F = Form::first, typename T, typename Fn, typename... In>
inline void mapShaped(T* y, unsigned n, Fn f, const In*... in)
{
    // Only the two numbers that belong to T reach mapInto. With the shape wideFloat, T = float
    // becomes mapInto<512, 16> and T = double becomes mapInto<256, 4>.
    mapInto<bitsOf<T, S>, blockOf<T, S>, F>(y, n, f, in...);
}

// ---- Element-wise operations, written once for float and double.

template <typename T>
void fillImpl(T* y, T v, unsigned n)
{
    using V = Vec<T, 512>;
    const typename V::R value = V::splat(v);
    // The block and the remainder store the same value, so for fills the split has no influence on
    // the result. Passing −0 or a NaN keeps its sign, since v is only copied.
    blocked<V::lanes, V::lanes>(
        n, allAligned<64>(y), [&]<bool A>(unsigned i) { V::template store<A>(y + i, value); },
        [&](unsigned k) { y[k] = v; });
}

// The platform routine zeroes the whole blocks and then the rest.
template <typename T>
void clearImpl(T* y, unsigned n)
{
    constexpr unsigned B = Vec<T, 512>::lanes;
    const int m = static_cast<int>(n);
    // Same split as in blocked: a count of 2^31 or more is negative as int and gives no whole
    // blocks, which leaves the second memset to clear everything.
    const unsigned blocks = m > 0 ? static_cast<unsigned>(B * (m / static_cast<int>(B))) : 0;
    // All bits zero is +0 in both formats, which is what makes memset usable. The count is widened
    // to size_t before multiplying by sizeof(T), as the number of bytes can exceed 32 bits.
    if (blocks > 0)
        std::memset(y, 0, std::size_t{blocks} * sizeof(T));
    if (n > blocks)
        std::memset(y + blocks, 0, std::size_t{n - blocks} * sizeof(T));
}

// Block formula fma(−b, mix, fma(a, mix, b)); the remainder b + fma(mix, a, −(mix × b)).
template <typename T>
void crossfadeImpl(const T* a, const T* b, const T* mix, T* y, unsigned n)
{
    using V = Vec<T, 256>;
    blocked<V::lanes, pick<T>(16, 8)>(
        n, allAligned<32>(a, b, mix, y),
        [&]<bool A>(unsigned i) {
            const auto va = V::template load<A>(a + i);
            const auto vb = V::template load<A>(b + i);
            const auto vm = V::template load<A>(mix + i);
            // Computes b + a × m first and then takes b × m away, each step fused. With a = 10, b
            // = 2 and m = 0.25 that is 4.5 and then 4. The remainder forms 2.5 − 0.5 = 2 first and
            // adds it to 2: the same value here, but the roundings fall in different places, so
            // the last bit can differ between a block and the tail.
            V::template store<A>(y + i, fnma(vb, vm, fma(va, vm, vb)));
        },
        [&](unsigned k) { y[k] = b[k] + fms(mix[k], a[k], mix[k] * b[k]); });
}

template <typename T>
void midSideImpl(const T* a, const T* b, T* y1, T* y2, unsigned n, bool halve)
{
    using V = Vec<T, 512>;
    const Splat<T> half(T(0.5));
    // Works on vectors and scalars alike and writes to its references only after reading va and
    // vb. The callers pass locals and store them afterwards, which is what lets y1 or y2 be the
    // same array as a or b.
    auto both = [&](auto va, auto vb, auto& sum, auto& diff) {
        sum = add(va, vb);
        diff = sub(va, vb);
        // The scaling follows the addition, so 3 and 1 give 4 and 2 and then 2 and 1. A sum that
        // overflows is already infinite at this point and halving does not bring it back.
        if (halve)
        {
            sum = mul(sum, as(half, va));
            diff = mul(diff, as(half, va));
        }
    };
    blocked<V::lanes, pick<T>(32, 16)>(
        n, allAligned<64>(a, b, y1, y2),
        [&]<bool A>(unsigned i) {
            typename V::R sum, diff;
            both(V::template load<A>(a + i), V::template load<A>(b + i), sum, diff);
            V::template store<A>(y1 + i, sum);
            V::template store<A>(y2 + i, diff);
        },
        [&](unsigned k) {
            T sum, diff;
            both(a[k], b[k], sum, diff);
            y1[k] = sum;
            y2[k] = diff;
        });
}

// Float: one rule everywhere, a non-negative x (+inf and −0 included) gives neg = +0 and the rest −x or x.
void signSplitFloat(const float* x, float* pos, float* neg, unsigned n, bool negate)
{
    using V = Vec<float, 256>;
    const __m256 zero = _mm256_setzero_ps();
    blocked<V::lanes, 32>(
        n, allAligned<32>(x, pos, neg),
        [&]<bool A>(unsigned i) {
            const __m256 vx = V::template load<A>(x + i);
            // Zero is compared with x and not the reverse, as an ordered test: −0 counts as
            // non-negative and NaN does not.
            const __m256 nonNegative = _mm256_cmp_ps(zero, vx, _CMP_LE_OQ);
            // The comparison mask decides lane by lane. For x = −3 it is zero, so pos gets +0 and
            // neg gets −3, or 3 when negate is set. For −0 it is all ones, so pos keeps −0. A NaN
            // lands in neg, with its sign flipped when negate is set, and leaves pos at +0.
            V::template store<A>(pos + i, _mm256_and_ps(nonNegative, vx));
            V::template store<A>(neg + i, _mm256_andnot_ps(nonNegative, negate ? flipSign(vx) : vx));
        },
        [&](unsigned k) {
            const float v = x[k];
            // Branches on the same comparison as the mask above, so −0 and NaN end up in the same
            // output as they do in a block.
            if (0.0f <= v)
            {
                pos[k] = v;
                neg[k] = 0.0f;
            }
            else
            {
                pos[k] = 0.0f;
                neg[k] = negate ? flipSign(v) : v;
            }
        });
}

// Double: the blocks subtract (so +inf gives neg = NaN there), the remainder decides by branch.
void signSplitDouble(const double* x, double* pos, double* neg, unsigned n, bool negate)
{
    using V = Vec<double, 256>;
    const __m256d zero = _mm256_setzero_pd();
    blocked<V::lanes, 16>(
        n, allAligned<32>(x, pos, neg),
        [&]<bool A>(unsigned i) {
            const __m256d vx = V::template load<A>(x + i);
            // p is x where 0 <= x and +0 elsewhere. The other output is then the difference of the
            // two: for x = −3, p is 0 and x − p is −3, or p − x is 3 when negate is set; for x = 5
            // both orders give 0.
            const __m256d p = ifLE(zero, vx, vx, zero);
            V::template store<A>(pos + i, p);
            V::template store<A>(neg + i, negate ? sub(p, vx) : sub(vx, p));
        },
        [&](unsigned k) {
            const double v = x[k];
            // Here neg is a stored zero and not a difference, so +inf gives pos = +inf and neg = 0
            // in the last n mod 16 elements, unlike in the blocks.
            if (0.0 <= v)
            {
                pos[k] = v;
                neg[k] = 0.0;
            }
            else
            {
                pos[k] = 0.0;
                neg[k] = negate ? flipSign(v) : v;
            }
        });
}

// Float: +c where x >= t, else −c, in blocks and remainder alike.
void threshSignedConstFloat(const float* x, float t, float c, float* y, unsigned n)
{
    // The negative constant comes from flipping the sign bit, so c = 0 gives −0 below the
    // threshold, and a NaN c only changes its sign.
    const Splat<float> ct(t), pc(c), nc(flipSign(c));
    // NaN fails the comparison and yields −c. With t = 0.5 and c = 2, inputs 0.5, 0.4 and NaN give
    // 2, −2 and −2 wherever they stand in the array.
    mapInto<256, 32, Form::second>(y, n, [&](auto e) { return ifLE(as(ct, e), e, as(pc, e), as(nc, e)); }, x);
}

// Double: the blocks give −c where x <= t, the remainder +c where t <= x; they part at x = t and at NaN.
void threshSignedConstDouble(const double* x, double t, double c, double* y, unsigned n)
{
    using V = Vec<double, 256>;
    const Splat<double> ct(t), pc(c), nc(flipSign(c));
    blocked<V::lanes, 16>(
        n, allAligned<32>(x, y),
        [&]<bool A>(unsigned i) {
            // The comparison is turned round compared with the float version: x <= t selects −c,
            // so NaN falls through to +c. With n = 20 and every x equal to t, elements 0 to 15
            // become −c and elements 16 to 19 become +c.
            V::template store<A>(y + i, ifLE(V::template load<A>(x + i), ct.v256, nc.v256, pc.v256));
        },
        [&](unsigned k) { y[k] = t <= x[k] ? c : nc.s; });
}

// Blocks: max(|x|, t) with its sign bit XOR the sign of x. Remainder: the magnitude of the larger with the
// sign of x; the float remainder keeps t unless |x| > t, the double one keeps |x| unless it is NaN or t > |x|.
template <typename T>
void signedThresholdImpl(const T* x, T t, T* y, unsigned n)
{
    using V = Vec<T, 256>;
    const Splat<T> c(t);
    blocked<V::lanes, pick<T>(8, 4), Form::second>(
        n, allAligned<32>(x, y),
        [&]<bool A>(unsigned i) {
            const auto v = V::template load<A>(x + i);
            // Works on the magnitude and puts the sign back with XOR. With t = 0.5, an input of
            // −0.2 gives 0.5 and then −0.5, while −0.8 stays −0.8. A NaN input is replaced by t,
            // because greater returns its second operand.
            V::template store<A>(y + i, bitXor(greater(magnitude(v), c.v256), signOf(v)));
        },
        [&](unsigned k) {
            const T v = x[k];
            const T m = magnitude(v);
            T larger;
            // Both branches give t for a NaN x. They part when t itself is NaN: the float form
            // then returns NaN, as the blocks do, and the double form returns |x|.
            if constexpr (sizeof(T) == sizeof(float))
                larger = m > t ? m : t;
            else
                larger = (m != m || t > m) ? t : m;
            y[k] = withSignOf(larger, v);
        });
}

// Plain loops: each element on its own, for any count, no alignment test.
template <typename T>
void mulIntImpl(const int* a, const T* b, int* y, unsigned n)
{
    // The truncating conversion gives INT_MIN for NaN and out-of-range values.
    for (unsigned k = 0; k < n; ++k)
        y[k] = truncToInt(static_cast<T>(a[k]) * b[k]);
}

// The product is not rounded on its own, so a × b − c keeps the low bits that a separate
// multiplication would lose when c nearly cancels it. Element k is read before it is written, so y
// may be one of the inputs.
template <typename T>
void mulSubImpl(const T* a, const T* b, const T* c, T* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = fms(a[k], b[k], c[k]);
}

template <typename T>
void mulMulSubImpl(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n)
{
    // c × d is rounded first and then subtracted from the exact a × b. With a = c and b = d the
    // result is therefore the rounding error of the product and not necessarily zero.
    for (unsigned k = 0; k < n; ++k)
        y[k] = fms(a[k], b[k], c[k] * d[k]);
}

template <typename T>
void swapImpl(T* a, T* b, unsigned n)
{
    // Exchanges through a local copy, one index at a time. The arrays have to be separate for this
    // to be a swap; with a equal to b each element is written back unchanged.
    for (unsigned k = 0; k < n; ++k)
    {
        const T t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

// 32-bit integers on 256-bit AVX2 vectors, blocks of four vectors.
template <typename Op, typename ScalarOp>
void intScalarImpl(const int* x, int s, int* y, unsigned n, Op op, ScalarOp scalarOp)
{
    // op receives the vector of x first and the broadcast scalar second, and scalarOp takes its
    // arguments in the same order. The two have to agree on every input, overflow included, or the
    // result would depend on which side of a block boundary an element falls.
    const __m256i vs = _mm256_set1_epi32(s);
    blocked<8, 32>(
        n, allAligned<32>(x, y),
        [&]<bool A>(unsigned i) {
            const __m256i* src = reinterpret_cast<const __m256i*>(x + i);
            __m256i* dst = reinterpret_cast<__m256i*>(y + i);
            if constexpr (A)
                _mm256_store_si256(dst, op(_mm256_load_si256(src), vs));
            else
                _mm256_storeu_si256(dst, op(_mm256_loadu_si256(src), vs));
        },
        [&](unsigned k) { y[k] = scalarOp(x[k], s); });
}

// Wrapping arithmetic without signed overflow.
inline int wrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
// Unsigned multiplication keeps the low 32 bits, which is also what the vector multiply in vsMul
// keeps: 65536 × 65536 gives 0 in both. The same product in int would be undefined behaviour.
inline int wrapMul(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }

// The register is 32 bits wide and comes back zero-extended, so the value is never negative. It
// belongs to the calling thread, and a change made through writeCSR affects that thread alone.
std::int64_t readCSR() { return static_cast<std::int64_t>(_mm_getcsr()); }
// Keeps the low 32 bits only. The processor faults when a reserved bit is set, so the value should
// come from readCSR with known bits changed.
void writeCSR(std::int64_t value) { _mm_setcsr(static_cast<unsigned>(value)); }
// Bit 6 makes the processor read subnormal operands as zero; bit 15, below, makes it write zero in
// place of a subnormal result. They work independently, which is why setDAZFTZ handles both.
constexpr std::int64_t dazBit = 0x40;
constexpr std::int64_t ftzBit = 0x8000;

// Vector shapes of the element-wise members: {float bits, float block, double bits, double block}.
constexpr Shape wide{512, 16, 512, 8};
// Several operations stay at 256 bits although wider vectors are available. With blocks of 8
// floats or 4 doubles, at most 7 floats or 3 doubles are left to the scalar formula.
constexpr Shape narrow{256, 8, 256, 4};
// Used for s / x and 1 / x, where float divides sixteen at a time and double four.
constexpr Shape wideFloat{512, 16, 256, 4};
} // namespace

// ---- Getters and processor control

QRVAVX512F::~QRVAVX512F() = default;

unsigned QRVAVX512F::getAlignment() const { return classAlignment; }
// Tests against the full 64 bytes for either type. A null pointer passes, since its address is
// zero.
bool QRVAVX512F::getIsAligned(const float* p) const { return allAligned<classAlignment>(p); }
bool QRVAVX512F::getIsAligned(const double* p) const { return allAligned<classAlignment>(p); }
// The pointer is not read; it only tells float from double. The numbers are the lanes of one
// 512-bit vector, even for those members that work at 256 bits.
unsigned QRVAVX512F::getNumParallel(const float*) const { return 16; }
unsigned QRVAVX512F::getNumParallel(const double*) const { return 8; }

// 0x8000 | 0x40 = 0x8040, the two bits that setDAZFTZ switches. A caller can save getCSR() & mask
// and put just these bits back later.
std::int64_t QRVAVX512F::getDAZFTZMask() const { return dazBit | ftzBit; }
std::int64_t QRVAVX512F::getCSR() const { return readCSR(); }
void QRVAVX512F::setCSR(std::int64_t value) const { writeCSR(value); }

void QRVAVX512F::setDAZFTZ(bool on) const
{
    // Each write starts from a fresh read, so the rounding mode, the exception masks and the
    // sticky flags keep their values and only the named bit moves. Between the two writes one of
    // the bits is already switched and the other is not.
    if (on)
    {
        writeCSR(readCSR() | dazBit);
        writeCSR(readCSR() | ftzBit);
    }
    else
    {
        writeCSR(readCSR() & ~dazBit);
        writeCSR(readCSR() & ~ftzBit);
    }
}

// ---- Element-wise operations

#define ORV_BOTH_TYPES(body) \
    body(float)              \
    body(double)

// Each member hands a generic lambda to mapShaped, and the shape names the width and block for
// both types. The vAdd, vMul and vSq forms without a second input read y as well as write it.
// vFrac subtracts the part truncated towards zero, so the sign stays: −1.25 gives −0.25, and an
// infinity gives NaN. vFloor rounds down instead, so −1.25 becomes −2. vRec and the divisions use
// true division, with no approximation to refine: 1 / 0 is infinite.
#define ORV_ELEMENTWISE(T)                                                                                        \
    void QRVAVX512F::svDiv(T s, const T* x, T* y, unsigned n) const                                               \
    {                                                                                                             \
        const Splat<T> c(s);                                                                                      \
        mapShaped<wideFloat>(y, n, [&](auto v) { return div(as(c, v), v); }, x);                                  \
    }                                                                                                             \
    void QRVAVX512F::vAbs(const T* x, T* y, unsigned n) const                                                     \
    {                                                                                                             \
        mapShaped<narrow>(y, n, [](auto v) { return magnitude(v); }, x);                                          \
    }                                                                                                             \
    void QRVAVX512F::vAdd(const T* x, T* y, unsigned n) const                                                     \
    {                                                                                                             \
        mapShaped<wide>(y, n, [](auto a, auto b) { return add(a, b); }, x, static_cast<const T*>(y));             \
    }                                                                                                             \
    void QRVAVX512F::vAdd(const T* a, const T* b, T* y, unsigned n) const                                         \
    {                                                                                                             \
        mapShaped<wide>(y, n, [](auto p, auto q) { return add(p, q); }, a, b);                                    \
    }                                                                                                             \
    void QRVAVX512F::vCopySign(const T* a, const T* b, T* y, unsigned n) const                                    \
    {                                                                                                             \
        mapShaped<narrow, Form::second>(y, n, [](auto p, auto q) { return withSignOf(p, q); }, a, b);             \
    }                                                                                                             \
    void QRVAVX512F::vDiv(const T* a, const T* b, T* y, unsigned n) const                                         \
    {                                                                                                             \
        mapShaped<narrow>(y, n, [](auto p, auto q) { return div(p, q); }, a, b);                                  \
    }                                                                                                             \
    void QRVAVX512F::vClr(T* y, unsigned n) const { clearImpl(y, n); }                                            \
    void QRVAVX512F::vFill(T* y, T v, unsigned n) const { fillImpl(y, v, n); }                                    \
    void QRVAVX512F::vFloor(const T* x, T* y, unsigned n) const                                                   \
    {                                                                                                             \
        mapShaped<narrow>(y, n, [](auto v) { return roundDown(v); }, x);                                          \
    }                                                                                                             \
    void QRVAVX512F::vFrac(const T* x, T* y, unsigned n) const                                                    \
    {                                                                                                             \
        mapShaped<narrow>(y, n, [](auto v) { return sub(v, roundToZero(v)); }, x);                                \
    }                                                                                                             \
    void QRVAVX512F::vMul(const T* x, T* y, unsigned n) const                                                     \
    {                                                                                                             \
        mapShaped<wide>(y, n, [](auto p, auto q) { return mul(p, q); }, x, static_cast<const T*>(y));             \
    }                                                                                                             \
    void QRVAVX512F::vMul(const T* a, const T* b, T* y, unsigned n) const                                         \
    {                                                                                                             \
        mapShaped<wide>(y, n, [](auto p, auto q) { return mul(p, q); }, a, b);                                    \
    }                                                                                                             \
    void QRVAVX512F::vMul(const int* a, const T* b, int* y, unsigned n) const { mulIntImpl(a, b, y, n); }         \
    void QRVAVX512F::vNeg(const T* x, T* y, unsigned n) const                                                     \
    {                                                                                                             \
        mapShaped<narrow>(y, n, [](auto v) { return flipSign(v); }, x);                                           \
    }                                                                                                             \
    void QRVAVX512F::vRec(const T* x, T* y, unsigned n) const                                                     \
    {                                                                                                             \
        const Splat<T> one(T(1));                                                                                 \
        mapShaped<wideFloat>(y, n, [&](auto v) { return div(as(one, v), v); }, x);                                \
    }                                                                                                             \
    void QRVAVX512F::vsDiv(const T* x, T s, T* y, unsigned n) const                                               \
    {                                                                                                             \
        const Splat<T> c(s);                                                                                      \
        mapShaped<wide>(y, n, [&](auto v) { return div(v, as(c, v)); }, x);                                       \
    }                                                                                                             \
    void QRVAVX512F::vSub(const T* a, const T* b, T* y, unsigned n) const                                         \
    {                                                                                                             \
        mapShaped<wide>(y, n, [](auto p, auto q) { return sub(p, q); }, a, b);                                    \
    }                                                                                                             \
    void QRVAVX512F::vsAdd(const T* x, T s, T* y, unsigned n) const                                               \
    {                                                                                                             \
        const Splat<T> c(s);                                                                                      \
        mapShaped<Shape{512, 32, 256, 16}>(y, n, [&](auto v) { return add(v, as(c, v)); }, x);                    \
    }                                                                                                             \
    void QRVAVX512F::vsMul(const T* x, T s, T* y, unsigned n) const                                               \
    {                                                                                                             \
        const Splat<T> c(s);                                                                                      \
        mapShaped<Shape{512, 32, 512, 32}>(y, n, [&](auto v) { return mul(v, as(c, v)); }, x);                    \
    }                                                                                                             \
    void QRVAVX512F::vSq(T* y, unsigned n) const                                                                  \
    {                                                                                                             \
        mapShaped<wide>(y, n, [](auto v) { return mul(v, v); }, static_cast<const T*>(y));                        \
    }                                                                                                             \
    void QRVAVX512F::vSq(const T* x, T* y, unsigned n) const                                                      \
    {                                                                                                             \
        mapShaped<wide, Form::second>(y, n, [](auto v) { return mul(v, v); }, x);                                 \
    }                                                                                                             \
    void QRVAVX512F::vSwap(T* a, T* b, unsigned n) const { swapImpl(a, b, n); }
// Expands the list once for float and once for double. T is a macro parameter here and not a
// template one, because the members are separate overloads that override functions of the base
// class.
ORV_BOTH_TYPES(ORV_ELEMENTWISE)

void QRVAVX512F::vsAdd(const int* x, int s, int* y, unsigned n) const
{
    // The vector lambda wraps on overflow by nature of the instruction and wrapAdd is its scalar
    // twin: INT_MAX + 1 gives INT_MIN in a block and in the remainder.
    intScalarImpl(x, s, y, n, [](__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }, wrapAdd);
}

void QRVAVX512F::vsMul(const int* x, int s, int* y, unsigned n) const
{
    // mullo keeps the low half of each 64-bit product, and those bits are the same for signed and
    // unsigned factors. That is what lets wrapMul multiply as unsigned.
    intScalarImpl(x, s, y, n, [](__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }, wrapMul);
}

// ---- Multiply-add family

#define ORV_MULADD(T)                                                                                             \
    void QRVAVX512F::vMulAdd(const T* a, const T* b, const T* c, T* y, unsigned n) const                          \
    {                                                                                                             \
        mapShaped<narrow>(y, n, [](auto p, auto q, auto r) { return fma(p, q, r); }, a, b, c);                    \
    }                                                                                                             \
    void QRVAVX512F::vMulSub(const T* a, const T* b, const T* c, T* y, unsigned n) const                          \
    {                                                                                                             \
        mulSubImpl(a, b, c, y, n);                                                                                \
    }                                                                                                             \
    void QRVAVX512F::vMulMulAdd(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n) const           \
    {                                                                                                             \
        mapShaped<narrow>(y, n, [](auto p, auto q, auto r, auto s) { return fma(p, q, mul(r, s)); }, a, b, c, d); \
    }                                                                                                             \
    void QRVAVX512F::vMulMulSub(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n) const           \
    {                                                                                                             \
        mulMulSubImpl(a, b, c, d, y, n);                                                                          \
    }                                                                                                             \
    void QRVAVX512F::vMulMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                          \
    {                                                                                                             \
        mapShaped<Shape{256, 16, 256, 8}>(y, n, [](auto p, auto q, auto r) { return mul(mul(p, q), r); }, a, b, c); \
    }                                                                                                             \
    void QRVAVX512F::vAddMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                          \
    {                                                                                                             \
        mapShaped<wide>(y, n, [](auto p, auto q, auto r) { return mul(add(p, q), r); }, a, b, c);                 \
    }                                                                                                             \
    void QRVAVX512F::vSubMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                          \
    {                                                                                                             \
        mapShaped<Shape{256, 16, 256, 8}>(y, n, [](auto p, auto q, auto r) { return mul(sub(p, q), r); }, a, b, c); \
    }                                                                                                             \
    void QRVAVX512F::vSubsMul(const T* a, const T* b, T s, T* y, unsigned n) const                                \
    {                                                                                                             \
        const Splat<T> c(s);                                                                                      \
        mapShaped<narrow>(y, n, [&](auto p, auto q) { return mul(sub(p, q), as(c, p)); }, a, b);                  \
    }                                                                                                             \
    void QRVAVX512F::vsMulAdd(const T* x, T s, const T* b, T* y, unsigned n) const                                \
    {                                                                                                             \
        const Splat<T> c(s);                                                                                      \
        mapShaped<Shape{256, 16, 256, 4}>(y, n, [&](auto v, auto w) { return fma(as(c, v), v, w); }, x, b);       \
    }                                                                                                             \
    void QRVAVX512F::vsMulsAdd(const T* x, T s, T t, T* y, unsigned n) const                                      \
    {                                                                                                             \
        const Splat<T> cs(s), ct(t);                                                                              \
        mapShaped<narrow>(y, n, [&](auto v) { return fma(v, as(cs, v), as(ct, v)); }, x);                         \
    }                                                                                                             \
    void QRVAVX512F::vsMulsMulAdd(const T* a, T s, const T* b, T t, T* y, unsigned n) const                       \
    {                                                                                                             \
        const Splat<T> cs(s), ct(t);                                                                              \
        mapShaped<narrow>(y, n, [&](auto p, auto q) { return fma(as(cs, p), p, mul(as(ct, q), q)); }, a, b);      \
    }                                                                                                             \
    void QRVAVX512F::vCrossfade(const T* a, const T* b, const T* mix, T* y, unsigned n) const                     \
    {                                                                                                             \
        crossfadeImpl(a, b, mix, y, n);                                                                           \
    }
// In this family the products differ in how they are rounded. vMulMulAdd and vsMulsMulAdd round
// the second product on its own and fuse the first one into it, so exchanging the two pairs of
// operands can change the last bit. vMulMul multiplies from the left, (a × b) × c, so an overflow
// in a × b stays even when c is small. vsMulAdd treats s × x as the fused product and adds b.
ORV_BOTH_TYPES(ORV_MULADD)

// ---- Selections, thresholds, sign operations and mid/side

#define ORV_SELECTIONS(T)                                                                                         \
    void QRVAVX512F::vMax(const T* a, const T* b, T* y, unsigned n) const                                         \
    {                                                                                                             \
        mapShaped<narrow>(y, n, [](auto p, auto q) { return greater(p, q); }, a, b);                              \
    }                                                                                                             \
    void QRVAVX512F::vMaxMag(const T* a, const T* b, T* y, unsigned n) const                                      \
    {                                                                                                             \
        mapShaped<narrow, Form::second>(y, n, [](auto p, auto q) { return greater(magnitude(p), magnitude(q)); }, a, b); \
    }                                                                                                             \
    void QRVAVX512F::vClip(const T* x, T low, T high, T* y, unsigned n) const                                     \
    {                                                                                                             \
        const Splat<T> lo(low), hi(high);                                                                         \
        mapShaped<Shape{256, 32, 256, 16}>(y, n, [&](auto v) { return lesser(greater(v, as(lo, v)), as(hi, v)); }, x); \
    }                                                                                                             \
    void QRVAVX512F::vThreshold(const T* x, T t, T* y, unsigned n) const                                          \
    {                                                                                                             \
        const Splat<T> c(t);                                                                                      \
        mapShaped<narrow>(y, n, [&](auto v) { return ifLE(as(c, v), v, v, as(c, v)); }, x);                       \
    }                                                                                                             \
    void QRVAVX512F::vSignedThreshold(const T* x, T t, T* y, unsigned n) const { signedThresholdImpl(x, t, y, n); } \
    void QRVAVX512F::vMidSide(const T* a, const T* b, T* y1, T* y2, unsigned n, bool halve) const                 \
    {                                                                                                             \
        midSideImpl(a, b, y1, y2, n, halve);                                                                      \
    }
ORV_BOTH_TYPES(ORV_SELECTIONS)

void QRVAVX512F::vThreshSignedConst(const float* x, float t, float v, float* y, unsigned n) const
{
    // Float and double go to different helpers, not to one template, because their rules differ at
    // x = t and at NaN.
    threshSignedConstFloat(x, t, v, y, n);
}
void QRVAVX512F::vThreshSignedConst(const double* x, double t, double v, double* y, unsigned n) const
{
    threshSignedConstDouble(x, t, v, y, n);
}
void QRVAVX512F::vSignSplit(const float* x, float* pos, float* neg, unsigned n, bool negate) const
{
    // Here too the two types have helpers of their own: they disagree on what +inf leaves in neg.
    signSplitFloat(x, pos, neg, n, negate);
}
void QRVAVX512F::vSignSplit(const double* x, double* pos, double* neg, unsigned n, bool negate) const
{
    signSplitDouble(x, pos, neg, n, negate);
}

// ---- Reductions, filters, resampling, tables, sorting, triangle waves and complex operations

namespace
{
// Lane sums. 256-bit vectors: pairwise, ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)) for float and
// (l0 + l1) + (l2 + l3) for double. 512-bit vectors first add the upper half onto the lower one.
inline float horizontalSum(__m256 v)
{
    // The lanes go through memory so that the additions can be written out in a fixed order. A
    // different pairing would round differently, and convForward repeats exactly this order to
    // reach the same bits.
    alignas(32) float l[8];
    _mm256_store_ps(l, v);
    return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
}

inline double horizontalSum(__m256d v)
{
    alignas(32) double l[4];
    _mm256_store_pd(l, v);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

inline float horizontalSum(__m512 v)
{
    const __m256 low = _mm512_castps512_ps256(v);
    // The upper half is extracted as four doubles because the form that extracts eight floats
    // belongs to AVX-512DQ, which is not among the extensions this unit is compiled for. The casts
    // only relabel the bits.
    const __m256 high = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
    // Lane 0 meets lane 8 first, lane 1 meets lane 9 and so on; the eight sums are then added in
    // the 256-bit order. A value in lane 15 is thus rounded together with lane 7 before it meets
    // any other.
    return horizontalSum(_mm256_add_ps(low, high));
}

inline double horizontalSum(__m512d v)
{
    return horizontalSum(_mm256_add_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1)));
}

template <typename T, unsigned Bits>
typename Vec<T, Bits>::R zeroVec()
{
    // Accumulators start at +0, so an empty sum is +0, and adding −0 to it leaves +0.
    return Vec<T, Bits>::splat(T(0));
}

// Keeps one running vector, so lane l sums elements l, l + lanes, l + 2 × lanes and so on. For ten
// floats the vector takes the first eight, their lane sum comes next, and x[8] and x[9] are added
// to it in turn before the division. With n = 0 the result is 0 / 0, a NaN.
template <typename T>
void meanImpl(const T* x, T* result, unsigned n)
{
    using V = Vec<T, 256>;
    constexpr unsigned B = V::lanes;
    const int m = static_cast<int>(n);
    const unsigned end = m > 0 ? static_cast<unsigned>(B * (m / static_cast<int>(B))) : 0;
    typename V::R acc = zeroVec<T, 256>();
    if (allAligned<32>(x))
        for (unsigned i = 0; i < end; i += B)
            acc = add(acc, V::template load<true>(x + i));
    else
        for (unsigned i = 0; i < end; i += B)
            acc = add(acc, V::template load<false>(x + i));
    T s = horizontalSum(acc);
    // The leftover elements continue from the lane sum. productSum does it differently: there they
    // form a chain of their own that is added at the end.
    for (unsigned k = end; k < n; ++k)
        s = s + x[k];
    *result = s / countAs<T>(n);
}

// Sums of products over whole blocks of P accumulators of Bits bits, combined ((A0 + A1) + A2) + A3 and
// summed across the lanes; the remaining products fused into a chain from +0 that is added last.
template <typename T, unsigned Bits, unsigned P, typename VecTerm, typename ScalarTerm>
T productSum(unsigned n, bool aligned, VecTerm vecTerm, ScalarTerm scalarTerm)
{
    using V = Vec<T, Bits>;
    // A block is one vector for every accumulator. Several accumulators let multiply-adds overlap
    // in the pipeline instead of each waiting for the one before; their number is also part of the
    // result, since it fixes which products are summed together.
    constexpr unsigned B = P * V::lanes;
    const int m = static_cast<int>(n);
    const unsigned end = m > 0 ? static_cast<unsigned>(B * (m / static_cast<int>(B))) : 0;
    typename V::R acc[P];
    for (unsigned p = 0; p < P; ++p)
        acc[p] = zeroVec<T, Bits>();
    // Accumulator p takes the vectors at p × lanes within each block. With four accumulators of
    // eight floats, products 0 to 7, 32 to 39 and 64 to 71 all go into the first one.
    for (unsigned i = 0; i < end; i += B)
        for (unsigned p = 0; p < P; ++p)
            acc[p] = aligned ? vecTerm.template operator()<true>(i + p * V::lanes, acc[p])
                             : vecTerm.template operator()<false>(i + p * V::lanes, acc[p]);
    typename V::R total = acc[0];
    for (unsigned p = 1; p < P; ++p)
        total = add(total, acc[p]);
    const T h = horizontalSum(total);
    // Covers the empty input as well: with n = 0 the sum of the zeroed accumulators, +0, is
    // returned.
    if (end == n)
        return h;
    T t = T(0);
    // The tail products are fused into t from zero and meet the vector part only at the very end.
    // With blocks of 32 and n = 35, products 32, 33 and 34 make up t. For n below 32 the vector
    // part is zero and t is the whole sum.
    for (unsigned k = end; k < n; ++k)
        t = scalarTerm(k, t);
    return t + h;
}

template <typename T>
void sumSqImpl(const T* x, T* result, unsigned n)
{
    using V = Vec<T, 256>;
    *result = productSum<T, 256, 4>(
        n, allAligned<32>(x),
        [&]<bool A>(unsigned i, typename V::R acc) {
            // Loading once and using the register for both factors leaves x read a single time per
            // element. Each square enters its accumulator exactly, with one rounding for the sum.
            const auto v = V::template load<A>(x + i);
            return fma(v, v, acc);
        },
        [&](unsigned k, T t) { return fma(x[k], x[k], t); });
}

// Dot products on 512-bit vectors: two accumulators of 16 floats, four of 8 doubles.
template <typename T>
constexpr unsigned dotPartials = sizeof(T) == sizeof(float) ? 2 : 4;

// Both types end up with blocks of 32 elements, 2 × 16 floats or 4 × 8 doubles, so they share the
// point at which the scalar chain begins.
template <typename T>
void dotImpl(const T* a, const T* b, T* result, unsigned n)
{
    using V = Vec<T, 512>;
    *result = productSum<T, 512, dotPartials<T>>(
        n, allAligned<64>(a, b),
        [&]<bool A>(unsigned i, typename V::R acc) { return fma(V::template load<A>(a + i), V::template load<A>(b + i), acc); },
        [&](unsigned k, T t) { return fma(a[k], b[k], t); });
}

// Both sums in one pass, each loaded vector of c used for both; each result keeps its own accumulators and
// its own remainder chain, so the results equal two separate dot products.
template <typename T>
void dot2Impl(const T* a, const T* b, const T* c, T* result1, T* result2, unsigned n)
{
    using V = Vec<T, 512>;
    constexpr unsigned P = dotPartials<T>;
    constexpr unsigned B = P * V::lanes;
    const int m = static_cast<int>(n);
    const unsigned end = m > 0 ? static_cast<unsigned>(B * (m / static_cast<int>(B))) : 0;
    // The test covers three arrays, while a separate dotProduct would test two. The two calls may
    // thus pick different load instructions, which has no effect on the values.
    const bool aligned = allAligned<64>(a, b, c);
    typename V::R s1[P], s2[P];
    for (unsigned p = 0; p < P; ++p)
        s1[p] = s2[p] = zeroVec<T, 512>();
    // Keeping the accumulators of the two sums apart is what makes each result equal to its own
    // dot product; mixing them would alter the order of the additions.
    const auto step = [&]<bool A>(unsigned i) {
        for (unsigned p = 0; p < P; ++p)
        {
            const unsigned at = i + p * V::lanes;
            const auto vc = V::template load<A>(c + at);
            s1[p] = fma(V::template load<A>(a + at), vc, s1[p]);
            s2[p] = fma(V::template load<A>(b + at), vc, s2[p]);
        }
    };
    for (unsigned i = 0; i < end; i += B)
    {
        if (aligned)
            step.template operator()<true>(i);
        else
            step.template operator()<false>(i);
    }
    typename V::R t1 = s1[0], t2 = s2[0];
    for (unsigned p = 1; p < P; ++p)
    {
        t1 = add(t1, s1[p]);
        t2 = add(t2, s2[p]);
    }
    const T h1 = horizontalSum(t1), h2 = horizontalSum(t2);
    // The results are written only once all the reading is done, here or at the end, so neither
    // pointer disturbs the sums even if it points into an input.
    if (end == n)
    {
        *result1 = h1;
        *result2 = h2;
        return;
    }
    T r1 = T(0), r2 = T(0);
    for (unsigned k = end; k < n; ++k)
    {
        // Both chains advance together over the leftover elements, each starting from its own zero
        // and added to its own lane sum below, the same order that productSum uses.
        r1 = fma(a[k], c[k], r1);
        r2 = fma(b[k], c[k], r2);
    }
    *result1 = r1 + h1;
    *result2 = r2 + h2;
}

// One sample through one section; u becomes the section's output.
template <typename T>
inline void biquadSection(T& u, const T* c, T& s1, T& s2)
{
    // A transposed direct form II section: the output needs only the input and s1. c[0] to c[2]
    // weight the input and c[4] and c[5] the output; c[3] is not read, so the set has to be scaled
    // for a leading feedback coefficient of 1. With c[0] = 1, c[1] = 0.5, c[4] = −0.5, the rest 0
    // and an input 1, 0, 0 from zero states, the outputs are 1, 1 and 0.5.
    const T y = fma(u, c[0], s1);
    // Uses the s2 left by the previous sample, so it has to run before the next line overwrites
    // s2. Both products are fused in turn: c[1] × u into s2, then c[4] × y out of that.
    s1 = fnma(y, c[4], fma(u, c[1], s2));
    // y × c[5] is rounded by itself and then subtracted from the exact c[2] × u. The lane-parallel
    // cascades have to round in this order too if they are to give the same bits.
    s2 = fms(c[2], u, y * c[5]);
    u = y;
}

// Up to eight sections keep their states in registers for the whole block; the recursion runs the sections
// of one sample before the next sample either way, so the results do not depend on where the states live.
template <unsigned S, typename T>
void biquadFixed(T* x, unsigned n, const T* coefficients, T* delays)
{
    // Each section owns two neighbouring values in delays. Working on local copies matters because
    // x and delays have the same element type: the compiler could not otherwise rule out that
    // writing x[k] changes a state, and would have to go back to memory for every sample.
    T s1[S], s2[S];
    for (unsigned j = 0; j < S; ++j)
    {
        s1[j] = delays[2 * j];
        s2[j] = delays[2 * j + 1];
    }
    for (unsigned k = 0; k < n; ++k)
    {
        T u = x[k];
        // Sections run in series: u leaves one section as its output and enters the next as its
        // input. Each section's six coefficients follow those of the section before.
        for (unsigned j = 0; j < S; ++j)
            biquadSection(u, coefficients + 6 * j, s1[j], s2[j]);
        x[k] = u;
    }
    // Writing the states back lets the next call carry on where this one stopped, so a signal may
    // be cut into calls of any length with the same outcome.
    for (unsigned j = 0; j < S; ++j)
    {
        delays[2 * j] = s1[j];
        delays[2 * j + 1] = s2[j];
    }
}

template <typename T>
void biquadImpl(T* x, unsigned n, const T* coefficients, T* delays, unsigned numSections)
{
    // Nothing to do leaves both the samples and the states as they are; no section at all means
    // the signal passes through.
    if (n == 0 || numSections == 0)
        return;
    // Each case compiles a version with a fixed number of sections, so its inner loop can be
    // unrolled. The cases have to be listed because the count is a template argument there.
    switch (numSections)
    {
        case 1: return biquadFixed<1>(x, n, coefficients, delays);
        case 2: return biquadFixed<2>(x, n, coefficients, delays);
        case 3: return biquadFixed<3>(x, n, coefficients, delays);
        case 4: return biquadFixed<4>(x, n, coefficients, delays);
        case 5: return biquadFixed<5>(x, n, coefficients, delays);
        case 6: return biquadFixed<6>(x, n, coefficients, delays);
        case 7: return biquadFixed<7>(x, n, coefficients, delays);
        case 8: return biquadFixed<8>(x, n, coefficients, delays);
        default: break;
    }
    // More than eight sections update their states directly in delays. The arithmetic and its
    // order are those of biquadFixed.
    for (unsigned k = 0; k < n; ++k)
    {
        T u = x[k];
        for (unsigned j = 0; j < numSections; ++j)
            biquadSection(u, coefficients + 6 * j, delays[2 * j], delays[2 * j + 1]);
        x[k] = u;
    }
}

// FIR outputs y[c][i] = sum over j of src(c, i, j) × tap j for C channels: outputs in groups of W, one
// accumulator vector per output and channel over the first taps in chunks of W (each chunk of taps loaded
// once for all of them), the lanes summed, then the remaining taps fused in one at a time; the outputs after
// the groups as single fused chains from +0. Both counts are read as signed 32-bit values.
template <typename T, unsigned Bits, unsigned C, typename Source, typename TapChunk, typename Tap>
void firImpl(unsigned n, unsigned taps, T* const* y, Source src, TapChunk tapChunk, Tap tap)
{
    using V = Vec<T, Bits>;
    constexpr unsigned W = V::lanes;
    // An empty sum is zero, so the outputs are cleared without src or tap being called; the filter
    // pointer is not read in this case.
    if (taps == 0)
    {
        for (unsigned i = 0; i < n; ++i)
            for (unsigned c = 0; c < C; ++c)
                y[c][i] = T(0);
        return;
    }
    // Read as signed, a masked count of 2^31 or more is negative and is taken as no groups, or no
    // chunks, below. All the work then falls to the scalar chains.
    const int groupsSigned = static_cast<int>(n & ~(W - 1));
    const int chunkedSigned = static_cast<int>(taps & ~(W - 1));
    const unsigned groupsEnd = groupsSigned > 0 ? static_cast<unsigned>(groupsSigned) : 0;
    const unsigned chunked = chunkedSigned > 0 ? static_cast<unsigned>(chunkedSigned) : 0;
    for (unsigned i = 0; i < groupsEnd; i += W)
    {
        // Output i + o sums its taps across the lanes of its own vector. For 16 lanes and two
        // channels that makes 32 accumulators.
        typename V::R acc[C][W];
        for (unsigned c = 0; c < C; ++c)
            for (unsigned o = 0; o < W; ++o)
                acc[c][o] = zeroVec<T, Bits>();
        for (unsigned j = 0; j < chunked; j += W)
        {
            // Fetched once per chunk and used for every output and channel of the group. For a
            // backward filter this is where the copying happens, so doing it per output would
            // repeat that work W times.
            const auto f = tapChunk(j);
            for (unsigned c = 0; c < C; ++c)
                for (unsigned o = 0; o < W; ++o)
                    acc[c][o] = fma(V::template load<false>(src(c, i + o, j)), f, acc[c][o]);
        }
        // The partial sums already go into y here, and the loop below reads src again while adding
        // to them. The outputs must therefore not overlap the inputs.
        for (unsigned o = 0; o < W; ++o)
            for (unsigned c = 0; c < C; ++c)
                y[c][i + o] = horizontalSum(acc[c][o]);
        // With 11 taps and 8 lanes, tap 0 to 7 form the chunk and taps 8, 9 and 10 are fused on
        // afterwards, in that order. Starting from the lane sum, and not from a separate zero, is
        // part of the rounding that convForward reproduces.
        for (unsigned j = chunked; j < taps; ++j)
            for (unsigned o = 0; o < W; ++o)
                for (unsigned c = 0; c < C; ++c)
                    y[c][i + o] = fma(*src(c, i + o, j), tap(j), y[c][i + o]);
    }
    // These outputs add their products strictly from tap 0 upwards, with no lane sums, so the same
    // input window can give a different last bit here than it does inside a group. Where n is cut
    // into calls therefore matters to the last bit.
    for (unsigned i = groupsEnd; i < n; ++i)
    {
        T sum[C];
        for (unsigned c = 0; c < C; ++c)
            sum[c] = T(0);
        for (unsigned j = 0; j < taps; ++j)
            for (unsigned c = 0; c < C; ++c)
                sum[c] = fma(*src(c, i, j), tap(j), sum[c]);
        for (unsigned c = 0; c < C; ++c)
            y[c][i] = sum[c];
    }
}

// Correlation on 256-bit vectors: 8 float or 4 double lanes.
template <typename T>
void convImpl(const T* x, const T* filter, int filterStride, T* y, unsigned n, unsigned taps)
{
    using V = Vec<T, 256>;
    T* const out[1] = {y};
    // Output i reads x[i] to x[i + taps − 1], so x has to hold n + taps − 1 values. The filter is
    // not reversed: x = 1, 2, 3 and taps 1, 10 give 1 + 20 = 21 and 2 + 30 = 32.
    const auto src = [&](unsigned, unsigned i, unsigned j) { return x + i + j; };
    // Only the sign of the stride is looked at; the taps are taken as adjacent in either
    // direction.
    if (filterStride >= 0)
    {
        firImpl<T, 256, 1>(n, taps, out, src, [&](unsigned c) { return V::template load<false>(filter + c); },
                           [&](unsigned j) { return filter[j]; });
        return;
    }
    // A backward filter is read from the tap the pointer names downwards.
    firImpl<T, 256, 1>(
        n, taps, out, src,
        [&](unsigned c) {
            // Builds the chunk in reading order: for c = 8, lane 3 holds the value eleven places
            // before the pointer. The offset becomes signed before it is applied, as an unsigned
            // one would have to be negated with wrap-around. The buffer is aligned, which is what
            // permits the aligned load after the loop.
            alignas(32) T chunk[V::lanes];
            for (unsigned t = 0; t < V::lanes; ++t)
                chunk[t] = *(filter - static_cast<long>(c + t));
            return V::template load<true>(chunk);
        },
        [&](unsigned j) { return *(filter - static_cast<long>(j)); });
}

// Decimation on 512-bit vectors: 16 float or 8 double lanes; the two-channel form shares each tap chunk.
template <typename T, unsigned C>
void downsampleImpl(const T* const* x, int factor, const T* filter, unsigned taps, T* const* y, unsigned n)
{
    using V = Vec<T, 512>;
    // Output i starts at x + i × factor and reads taps values from there: with factor 4, output 3
    // and tap 2 read x[14]. The multiplication is done in 64 bits, because i × factor can exceed
    // 32 bits on long signals. The filter is read forwards.
    firImpl<T, 512, C>(
        n, taps, y,
        [&](unsigned c, unsigned i, unsigned j) { return x[c] + static_cast<std::int64_t>(i) * factor + j; },
        [&](unsigned j) { return V::template load<false>(filter + j); }, [&](unsigned j) { return filter[j]; });
}

// Powers by repeated multiplication, each term fused into the running sum from the constant upward. The
// blocks read the coefficients broadcast once per call.
template <typename T>
void polyImpl(const T* x, const T* coefficients, unsigned numCoefficients, T* y, unsigned n)
{
    using V = Vec<T, 512>;
    // No coefficient at all is outside the callers' limits; an empty polynomial is zero.
    if (numCoefficients == 0)
    {
        fillImpl(y, T(0), n);
        return;
    }
    // The coefficients run from the highest power down to the constant, which stands last. With
    // that one alone the result does not depend on x, so x is not read and a NaN there does not
    // come through.
    const unsigned last = numCoefficients - 1;
    if (last == 0)
    {
        fillImpl(y, coefficients[0], n);
        return;
    }
    constexpr unsigned slots = 64;
    typename V::R broadcast[slots];
    // Up to 64 coefficients are broadcast beforehand; a longer polynomial broadcasts each one
    // where it is needed, giving the same values at more cost. Slots beyond the coefficient count
    // stay unset and are not read.
    const bool buffered = numCoefficients <= slots;
    for (unsigned j = 0; buffered && j < numCoefficients; ++j)
        broadcast[j] = V::splat(coefficients[j]);
    // The second argument tells a scalar from a vector by its size, so the remainder reads the
    // plain coefficient and a block reads the prepared broadcast.
    const auto coefficient = [&](unsigned j, auto shape) {
        if constexpr (sizeof(shape) == sizeof(T))
            return coefficients[j];
        else
            return buffered ? broadcast[j] : V::splat(coefficients[j]);
    };
    mapInto<512, V::lanes>(
        y, n,
        [&](auto v) {
            auto acc = coefficient(last, v);
            auto pw = v;
            // Starts from the constant and adds one power at a time. Coefficients 2, 3, 4 at x = 2
            // give 4, then 4 + 2 × 3 = 10, then 10 + 4 × 2 = 18. Horner's scheme would reach the
            // same value through other roundings, so the two cannot be exchanged without changing
            // last bits. The loop condition lowers j before the body runs, which is how it reaches
            // 0 with an unsigned index.
            for (unsigned j = last; j-- > 0;)
            {
                acc = fma(pw, coefficient(j, v), acc);
                pw = mul(v, pw);
            }
            return acc;
        },
        x);
}

// ---- Table lookups. Position p = fma(x, scale, offset). Blocks clamp p to [0, L − 1] (NaN to 0) and
// interpolate fma(f, hi − lo, lo), the upper entry held at the last one; the remainder branches and
// interpolates fma(1 − f, lo, f × hi).

template <typename T>
struct TableEdges
{
    // The table needs at least one entry: for a length of 0, tableLength − 1 wraps round and the
    // last entry would be read far outside. With one entry top is 0 and every position maps to
    // that entry.
    TableEdges(const T* table, unsigned tableLength)
        : top(countAs<T>(tableLength - 1)), topIndex(static_cast<int>(tableLength - 1)), first(table[0]),
          last(table[tableLength - 1])
    {
    }
    // The same limit in two types: top clamps positions in floating point, topIndex bounds the
    // index of the upper neighbour in integers.
    T top;
    int topIndex;
    T first, last;
};

// For 0 <= p < L − 1 the integer part converts exactly both ways.
template <typename T>
T tabiInside(const T* table, T p)
{
    // p is below L − 1 here, so j + 1 is at most L − 1 and both reads stay inside the table. For
    // entries 10 and 20 and p = 0.25 the result is 0.75 × 10 + 5 = 12.5.
    const int j = truncToInt(p);
    const T f = p - static_cast<T>(j);
    return fma(T(1) - f, table[j], f * table[j + 1]);
}

template <typename T>
T tabiElement(const T* table, const TableEdges<T>& e, T p)
{
    // A NaN position fails both comparisons and ends at the last entry. In the vector blocks NaN
    // is clamped to 0 and gives the first entry, so the answer for NaN depends on where the
    // element stands.
    if (p < T(0))
        return e.first;
    if (p < e.top)
        return tabiInside(table, p);
    return e.last;
}

template <typename T>
T tabiExtrpElement(const T* table, const TableEdges<T>& e, T dLow, T dHigh, T p)
{
    // Continues the line through the first two entries; p is negative here. With a table 10, 20,
    // 40 the lower slope is 10, so p = −0.5 gives 5.
    if (p < T(0))
        return fma(p, dLow, e.first);
    if (p < e.top)
        return tabiInside(table, p);
    // The distance past the end times the last slope: with the table 10, 20, 40, p = 3 lies 1 past
    // top = 2 and gives 40 + 20 = 60. A NaN position also ends up here and stays NaN.
    return fma(p - e.top, dHigh, e.last);
}

// Float blocks: two 16-lane vectors a step, entries fetched with gathers.
template <bool Extrapolate>
void tabiFloat(const float* x, float scale, float offset, const float* table, unsigned tableLength, float* y,
               unsigned n)
{
    using V = Vec<float, 512>;
    const TableEdges<float> e(table, tableLength);
    // The slopes read a second entry at each end, so extrapolation needs a table of at least two.
    // Without extrapolation these reads are left out and a table of one is enough.
    const float dLow = Extrapolate ? table[1] - table[0] : 0.0f;
    const float dHigh = Extrapolate ? table[tableLength - 1] - table[tableLength - 2] : 0.0f;
    const __m512 vScale = V::splat(scale), vOffset = V::splat(offset), zero = V::splat(0.0f), top = V::splat(e.top);
    const __m512 vLow = V::splat(dLow), vHigh = V::splat(dHigh);
    const __m512i one = _mm512_set1_epi32(1), topIndex = _mm512_set1_epi32(e.topIndex);
    blocked<16, 32>(
        n, allAligned<64>(x, y),
        [&]<bool A>(unsigned i) {
            const __m512 p = fma(V::template load<A>(x + i), vScale, vOffset);
            // p goes first, so that a NaN yields zero. The index made from it further down is then
            // inside the table; a NaN that reached the conversion would become INT_MIN and the
            // gather would read at that index.
            const __m512 low = greater(p, zero);
            const __m512 u = lesser(low, top);
            // u is not negative, so truncation is the same as rounding down and u − at lies in [0,
            // 1).
            const __m512 at = roundToZero(u);
            const __m512i j = _mm512_cvttps_epi32(at);
            // At u = top the lower index is already the last entry. Holding the upper index there
            // makes hi − lo zero and keeps the gather from reading one entry past the end.
            const __m512i j1 = _mm512_min_epi32(_mm512_add_epi32(j, one), topIndex);
            const __m512 lo = _mm512_i32gather_ps(j, table, 4);
            const __m512 hi = _mm512_i32gather_ps(j1, table, 4);
            const __m512 f = sub(u, at);
            __m512 base = lo;
            // Handles both ends without a branch. p − low is p for negative positions and 0
            // otherwise; p − min(p, top) is the distance past the end or 0. With the table 10, 20,
            // 40 and p = 3, lo is 40, the overshoot is 1 and base becomes 60; for p = −0.5, lo is
            // 10 and base becomes 5. Inside the table both terms vanish. A NaN p makes base NaN
            // even though the indices were clamped.
            if constexpr (Extrapolate)
                base = add(lo, fma(vHigh, sub(p, lesser(p, top)), mul(vLow, sub(p, low))));
            V::template store<A>(y + i, fma(f, sub(hi, lo), base));
        },
        [&](unsigned k) {
            // Each remaining element forms its position with the same fused step as the blocks, so
            // the two can part only in how they clamp and interpolate.
            const float p = fma(x[k], scale, offset);
            y[k] = Extrapolate ? tabiExtrpElement(table, e, dLow, dHigh, p) : tabiElement(table, e, p);
        });
}

// Double blocks: four 8-lane vectors a step, entries fetched lane by lane into buffers.
template <bool Extrapolate>
void tabiDouble(const double* x, double scale, double offset, const double* table, unsigned tableLength,
                double* y, unsigned n)
{
    using V = Vec<double, 512>;
    constexpr unsigned B = 32;
    const TableEdges<double> e(table, tableLength);
    const double dLow = Extrapolate ? table[1] - table[0] : 0.0;
    const double dHigh = Extrapolate ? table[tableLength - 1] - table[tableLength - 2] : 0.0;
    const __m512d vScale = V::splat(scale), vOffset = V::splat(offset), zero = V::splat(0.0), top = V::splat(e.top);
    const __m512d vLow = V::splat(dLow), vHigh = V::splat(dHigh);
    const auto step = [&]<bool A>(unsigned i) {
        // The whole-number positions go through memory so that scalar code can fetch the entries.
        // The buffers are 64-byte aligned for the aligned stores and loads; only the accesses to x
        // and y depend on A.
        alignas(64) double at[B], lo[B], hi[B];
        __m512d p[4], low[4], u[4];
        for (unsigned v = 0; v < 4; ++v)
        {
            p[v] = fma(V::template load<A>(x + i + 8 * v), vScale, vOffset);
            low[v] = greater(p[v], zero);
            u[v] = lesser(low[v], top);
            V::template store<true>(at + 8 * v, roundToZero(u[v]));
        }
        for (unsigned k = 0; k < B; ++k)
        {
            // at holds whole numbers between 0 and L − 1, because u was clamped before truncation.
            // The conversion is therefore exact and needs no check.
            const int j = truncToInt(at[k]);
            lo[k] = table[j];
            // At the last entry the upper neighbour is that entry itself, the same rule as the
            // integer minimum in tabiFloat.
            hi[k] = table[j < e.topIndex ? j + 1 : j];
        }
        for (unsigned v = 0; v < 4; ++v)
        {
            const __m512d vlo = V::template load<true>(lo + 8 * v);
            const __m512d f = sub(u[v], V::template load<true>(at + 8 * v));
            __m512d base = vlo;
            // The sum is built as in tabiFloat, from the unclamped p that was kept beside low and
            // u for this purpose.
            if constexpr (Extrapolate)
                base = add(vlo, fma(vHigh, sub(p[v], lesser(p[v], top)), mul(vLow, sub(p[v], low[v]))));
            V::template store<A>(y + i + 8 * v, fma(f, sub(V::template load<true>(hi + 8 * v), vlo), base));
        }
    };
    // One call of step handles all 32 elements, so the step width equals the block size here.
    blocked<B, B>(n, allAligned<64>(x, y), step, [&](unsigned k) {
        const double p = fma(x[k], scale, offset);
        y[k] = Extrapolate ? tabiExtrpElement(table, e, dLow, dHigh, p) : tabiElement(table, e, p);
    });
}

// Quadratic interpolation at k = max(trunc(x), 1): blocks fma(0.5, s, T[k] − q × T[k]), the remainder
// fma(s, 0.5, (1 − q) × T[k]), with s = fma(q − f, T[k − 1], (f + q) × T[k + 1]) and q = f².
template <typename T>
T interpQuadElement(const T* table, T x)
{
    // Parabola through the entries at k − 1, k and k + 1. With squares 0, 1, 4, 9 and x = 2.5, k
    // is 2, f is 0.5 and q is 0.25: s = −0.25 × 1 + 0.75 × 9 = 6.5, and 3.25 + 0.75 × 4 = 6.25,
    // which is 2.5 squared.
    int k = truncToInt(x);
    // Keeps k − 1 inside the table. Positions below 1 then have a negative f and use the first
    // three entries; NaN converts to INT_MIN and lands here too, with a NaN result through f.
    // Nothing limits k from above, so the caller has to keep trunc(x) + 1 within the table.
    if (k < 2)
        k = 1;
    const T f = x - static_cast<T>(k);
    const T q = f * f;
    const T s = fma(q - f, table[k - 1], (f + q) * table[k + 1]);
    return fma(s, T(0.5), (T(1) - q) * table[k]);
}

template <typename R>
inline R interpQuadVector(R x, R kf, R prev, R here, R next, R half)
{
    // kf was held at 1 or more before this, so f is the distance from the middle entry and not
    // always the fractional part: x = 0.25 gives f = −0.75.
    const R f = sub(x, kf);
    const R q = mul(f, f);
    const R s = fma(sub(q, f), prev, mul(add(f, q), next));
    // here − q × here is fused, while the scalar version rounds 1 − q first and multiplies
    // afterwards. The two agree mathematically and may differ in the last bit.
    return fma(half, s, fnma(q, here, here));
}

// Float: four 8-lane vectors a step, entries fetched with AVX2 gathers.
void interpQuadFloat(const float* table, const float* positions, float* y, unsigned n)
{
    using V = Vec<float, 256>;
    const __m256 one = V::splat(1.0f), half = V::splat(0.5f);
    const __m256i indexOne = _mm256_set1_epi32(1);
    // The table takes part in the alignment test although it is only read by gathers. An unaligned
    // table merely selects the unaligned loads for the positions and stores for y.
    blocked<8, 32>(
        n, allAligned<32>(table, positions, y),
        [&]<bool A>(unsigned i) {
            const __m256 x = V::template load<A>(positions + i);
            // The limit is applied as a float before the conversion. NaN becomes 1 because it is
            // the first operand, so the three gathers stay at entries 0, 1 and 2 for it.
            const __m256 kf = greater(roundToZero(x), one);
            const __m256i k = _mm256_cvttps_epi32(kf);
            const __m256 prev = _mm256_i32gather_ps(table, _mm256_sub_epi32(k, indexOne), 4);
            const __m256 here = _mm256_i32gather_ps(table, k, 4);
            const __m256 next = _mm256_i32gather_ps(table, _mm256_add_epi32(k, indexOne), 4);
            V::template store<A>(y + i, interpQuadVector(x, kf, prev, here, next, half));
        },
        [&](unsigned k) { y[k] = interpQuadElement(table, positions[k]); });
}

// Double: four 4-lane vectors a step, entries fetched lane by lane into buffers.
void interpQuadDouble(const double* table, const double* positions, double* y, unsigned n)
{
    using V = Vec<double, 256>;
    // Four vectors of four. As in tabiDouble, the positions are spilled, the entries are fetched
    // by scalar code and the interpolation runs on vectors again.
    constexpr unsigned B = 16;
    const __m256d one = V::splat(1.0), half = V::splat(0.5);
    const auto step = [&]<bool A>(unsigned i) {
        alignas(32) double kf[B], prev[B], here[B], next[B];
        __m256d x[4];
        for (unsigned v = 0; v < 4; ++v)
        {
            x[v] = V::template load<A>(positions + i + 4 * v);
            V::template store<true>(kf + 4 * v, greater(roundToZero(x[v]), one));
        }
        for (unsigned k = 0; k < B; ++k)
        {
            // kf is at least 1 and whole, so j − 1 is not negative. The upper neighbour j + 1 has
            // no such guard, as in the scalar form.
            const int j = truncToInt(kf[k]);
            prev[k] = table[j - 1];
            here[k] = table[j];
            next[k] = table[j + 1];
        }
        for (unsigned v = 0; v < 4; ++v)
            V::template store<A>(y + i + 4 * v,
                                 interpQuadVector(x[v], V::template load<true>(kf + 4 * v), V::template load<true>(prev + 4 * v),
                                                  V::template load<true>(here + 4 * v),
                                                  V::template load<true>(next + 4 * v), half));
    };
    // step covers a full block of 16 per call, so width and block are equal and the last n mod 16
    // positions use the scalar formula.
    blocked<B, B>(n, allAligned<32>(table, positions, y), step,
                  [&](unsigned k) { y[k] = interpQuadElement(table, positions[k]); });
}

// An unstable in-place heap sort of the indices by their values.
template <typename T, typename Before>
void siftDown(int* idx, const T* x, unsigned root, unsigned size, Before before)
{
    // Moves the entry at root down until neither child has to come after it. Each pass at least
    // doubles the index, so it ends after about log2(size) steps even when NaNs make every
    // comparison false.
    for (;;)
    {
        unsigned child = 2 * root + 1;
        if (child >= size)
            return;
        // Picks whichever child comes later in the final order. The bounds test comes first, since
        // a node at the end of the heap may have a left child only.
        if (child + 1 < size && before(x[idx[child]], x[idx[child + 1]]))
            ++child;
        // Equal values stop the descent. This saves exchanges and is one reason that equal
        // elements do not keep their original order.
        if (!before(x[idx[root]], x[idx[child]]))
            return;
        const int t = idx[root];
        idx[root] = idx[child];
        idx[child] = t;
        root = child;
    }
}

template <typename T>
void sortIndexImpl(const T* x, int* indices, unsigned n, bool ascending)
{
    // Starts from the identity, so indices needs no preparation by the caller, and only its
    // entries move; x is left as it is. Each index fits an int for counts up to 2^31.
    for (unsigned k = 0; k < n; ++k)
        indices[k] = static_cast<int>(k);
    const auto sort = [&](auto before) {
        // Builds the heap from the last node that has a child, n / 2 − 1, back to the root. For n
        // = 0 or 1 there is none and the loop does not run.
        for (unsigned r = n / 2; r-- > 0;)
            siftDown(indices, x, r, n, before);
        // The root holds the element that comes last among those left, so it goes to position end
        // − 1 and the heap shrinks by one. For 3, 1, 2 ascending, the indices 0, 1, 2 become 2, 1,
        // 0 and then 1, 2, 0, which reads the values 1, 2, 3.
        for (unsigned end = n; end > 1; --end)
        {
            const int t = indices[0];
            indices[0] = indices[end - 1];
            indices[end - 1] = t;
            siftDown(indices, x, 0, end - 1, before);
        }
    };
    // The heap keeps the element that must come last at the root.
    if (ascending)
        sort([](T p, T q) { return p < q; });
    else
        sort([](T p, T q) { return p > q; });
}

// Nearest integer with ties away from zero, exactly: truncate, then step when the remainder reaches one half.
template <typename T>
T roundHalfAway(T h)
{
    // h − t is exact, so the test against one half is too. Adding 0.5 and truncating would fail
    // just below one half, where the sum rounds up to 1. 2.5 gives 3 and −2.5 gives −3. For an
    // infinity the difference is NaN, the test fails and t, the infinity, is returned.
    const T t = roundToZero(h);
    const T rest = h - t;
    if (magnitude(rest) >= T(0.5))
        return t + withSignOf(T(1), h);
    return t;
}

template <typename T>
void triImpl(const T* x, T s1, T s2, T* y, unsigned n)
{
    using V = Vec<T, 256>;
    // Doubling is exact unless it overflows, so 2 × s1 is formed once and the loop multiplies a
    // single time.
    const T twice = s1 + s1;
    const Splat<T> ts(twice), vs2(s2);
    blocked<V::lanes, V::lanes>(
        n, allAligned<32>(x, y),
        [&]<bool A>(unsigned i) {
            const auto h = mul(vs2.v256, V::template load<A>(x + i));
            // Twice s1 times the distance from h to the nearest whole number, a triangle between 0
            // and s1 with period 1 / s2. With s1 = s2 = 1, x = 0.25 gives 0.5 and x = 0.5 gives 1.
            V::template store<A>(y + i, mul(ts.v256, magnitude(sub(roundNearestEven(h), h))));
        },
        [&](unsigned k) {
            const T h = s2 * x[k];
            // This rounding sends ties away from zero and the blocks send them to even, but at a
            // tie both neighbours are one half away, so the result is the same.
            y[k] = twice * magnitude(roundHalfAway(h) - h);
        });
}

template <typename T>
void triNormImpl(const T* x, T* y, unsigned n)
{
    using V = Vec<T, 256>;
    const Splat<T> half(T(0.5)), two(T(2));
    blocked<V::lanes, V::lanes>(
        n, allAligned<32>(x, y),
        [&]<bool A>(unsigned i) {
            const auto v = V::template load<A>(x + i);
            // Subtracts floor(x + 0.5), the nearest whole number, and doubles the distance: x =
            // 0.75 gives floor(1.25) = 1 and |2 × −0.25| = 0.5. The sum x + 0.5 is rounded before
            // the floor is taken, a step that the remainder avoids by truncating first.
            V::template store<A>(y + i, magnitude(mul(two.v256, sub(v, roundDown(add(v, half.v256))))));
        },
        [&](unsigned k) { y[k] = magnitude(T(2) * (roundHalfAway(x[k]) - x[k])); });
}

template <typename T>
void complexToRealImpl(const T* z, T* re, T* im, unsigned n)
{
    // Pairs lie as real, imaginary. Element k is written after the pair at 2k is reached, so re
    // may start at z itself as long as im lies elsewhere: the places written have been read by
    // then.
    for (unsigned k = 0; k < n; ++k)
    {
        re[k] = z[2 * k];
        im[k] = z[2 * k + 1];
    }
}

template <typename T>
void zAddImpl(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)
{
    using V = Vec<T, 512>;
    // Six arrays enter the alignment test, so all of them have to start on 64 bytes for the
    // aligned path. Both sums are finished before either is stored, which lets the outputs be one
    // of the inputs.
    blocked<V::lanes, V::lanes>(
        n, allAligned<64>(aRe, aIm, bRe, bIm, yRe, yIm),
        [&]<bool A>(unsigned i) {
            const auto re = add(V::template load<A>(aRe + i), V::template load<A>(bRe + i));
            const auto im = add(V::template load<A>(aIm + i), V::template load<A>(bIm + i));
            V::template store<A>(yRe + i, re);
            V::template store<A>(yIm + i, im);
        },
        [&](unsigned k) {
            const T re = aRe[k] + bRe[k];
            const T im = aIm[k] + bIm[k];
            yRe[k] = re;
            yIm[k] = im;
        });
}

// The complex product: re = fma(ar, br, −(ai × bi)), im = fma(ar, bi, ai × br), both products of ai rounded.
template <typename R>
inline void product(R ar, R ai, R br, R bi, R& re, R& im)
{
    // Takes its factors by value and writes to references, so a result may share a variable with a
    // factor. (1 + 2i)(3 + 4i) gives re = 3 − 8 = −5 and im = 4 + 6 = 10. When the factors are
    // exchanged the other cross product is the rounded one, so the order of the arguments matters
    // to the last bit.
    re = fms(ar, br, mul(ai, bi));
    im = fma(ar, bi, mul(ai, br));
}

inline void product(__m512 ar, __m512 ai, __m512 br, __m512 bi, __m512& re, __m512& im)
{
    // An overload for this width that wins over the template, because it is an exact match without
    // deduction. It performs the same two roundings per part as the template.
    re = _mm512_fmsub_ps(ar, br, mul(ai, bi));
    im = fma(ar, bi, mul(ai, br));
}
inline void product(__m512d ar, __m512d ai, __m512d br, __m512d bi, __m512d& re, __m512d& im)
{
    re = _mm512_fmsub_pd(ar, br, mul(ai, bi));
    im = fma(ar, bi, mul(ai, br));
}

// Split products on vectors of Bits bits in blocks of one vector.
template <unsigned Bits, typename T>
void zMulSplitImpl(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)
{
    using V = Vec<T, Bits>;
    blocked<V::lanes, V::lanes>(
        n, allAligned<Bits / 8>(aRe, aIm, bRe, bIm, yRe, yIm),
        [&]<bool A>(unsigned i) {
            typename V::R re, im;
            // The results go to locals and are stored after all four loads. The in-place zvMul
            // depends on this: it passes y as the first factor and as the destination.
            product(V::template load<A>(aRe + i), V::template load<A>(aIm + i), V::template load<A>(bRe + i),
                    V::template load<A>(bIm + i), re, im);
            V::template store<A>(yRe + i, re);
            V::template store<A>(yIm + i, im);
        },
        [&](unsigned k) {
            T re, im;
            product(aRe[k], aIm[k], bRe[k], bIm[k], re, im);
            yRe[k] = re;
            yIm[k] = im;
        });
}

// Interleaved products on 256-bit vectors: a's imaginary parts duplicated across each pair times b with its
// pairs swapped, rounded; then a's real parts duplicated times b, minus that in the real lanes and plus it in
// the imaginary ones, in one fused step.
inline __m256 dupReal(__m256 v) { return _mm256_moveldup_ps(v); }
inline __m256d dupReal(__m256d v) { return _mm256_movedup_pd(v); }
inline __m256 dupImag(__m256 v) { return _mm256_movehdup_ps(v); }
// The mask has one bit for each lane; all ones selects the upper double of every pair, which is
// the imaginary part.
inline __m256d dupImag(__m256d v) { return _mm256_permute_pd(v, 0xF); }
// 0xB1 picks elements 1, 0, 3, 2 within each half of the vector, so each real part trades places
// with its imaginary part.
inline __m256 swapPairs(__m256 v) { return _mm256_permute_ps(v, 0xB1); }
inline __m256d swapPairs(__m256d v) { return _mm256_permute_pd(v, 0x5); }
// Subtracts c in the even lanes and adds it in the odd ones, which matches real parts in even
// lanes and imaginary parts in odd ones.
inline __m256 fmaddsub(__m256 a, __m256 b, __m256 c) { return _mm256_fmaddsub_ps(a, b, c); }
inline __m256d fmaddsub(__m256d a, __m256d b, __m256d c) { return _mm256_fmaddsub_pd(a, b, c); }

template <typename R>
inline R interleavedProduct(R a, R b)
{
    // For a = 1 + 2i and b = 3 + 4i: the rounded part is (2 × 4, 2 × 3) = (8, 6), and the fused
    // step gives 1 × 3 − 8 = −5 and 1 × 4 + 6 = 10. These are the same roundings as in product, so
    // blocks and remainder agree.
    return fmaddsub(dupReal(a), b, mul(dupImag(a), swapPairs(b)));
}

// Element formula of every accumulating form: re = fma(−ai, bi, fma(ar, br, yr)),
// im = fma(ar, bi, ai × br) + yi.
template <typename T>
inline void mulAddElement(T ar, T ai, T br, T bi, T& yr, T& yi)
{
    // re is kept in a local until im is computed, so that both parts come from the old yr and yi.
    // The two parts are rounded differently: re fuses both products into the old value, while im
    // finishes the product first and then adds yi in a separate rounding.
    const T re = fnma(ai, bi, fma(ar, br, yr));
    const T im = fma(ar, bi, ai * br) + yi;
    yr = re;
    yi = im;
}

template <typename T, bool Accumulate>
void zMulInterleavedImpl(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n)
{
    using V = Vec<T, 256>;
    // The array of pairs is read as a flat array of 2n values, which requires real and imag to lie
    // next to each other without padding. A value k starts at 2k.
    const T* pa = &a->real;
    const T* pb = &b->real;
    T* py = &y->real;
    // Blocks count complex values; each vector holds half as many as it has lanes, two vectors a step.
    blocked<V::lanes / 2, V::lanes>(
        n, allAligned<32>(pa, pb, py),
        [&]<bool A>(unsigned i) {
            // The index counts complex values and is doubled for the arrays. For float a step
            // takes 4 values in one vector and a block takes 8.
            auto p = interleavedProduct(V::template load<A>(pa + 2 * i), V::template load<A>(pb + 2 * i));
            // Adds the old y to the finished product, so both parts carry an extra rounding in the
            // blocks; in the remainder mulAddElement fuses the products into the real part
            // instead.
            if constexpr (Accumulate)
                p = add(p, V::template load<A>(py + 2 * i));
            V::template store<A>(py + 2 * i, p);
        },
        [&](unsigned k) {
            // All four parts are copied out before y is written, so y may be a or b.
            const T ar = a[k].real, ai = a[k].imag, br = b[k].real, bi = b[k].imag;
            if constexpr (Accumulate)
            {
                T yr = y[k].real, yi = y[k].imag;
                mulAddElement(ar, ai, br, bi, yr, yi);
                y[k].real = yr;
                y[k].imag = yi;
            }
            else
            {
                T re, im;
                product(ar, ai, br, bi, re, im);
                y[k].real = re;
                y[k].imag = im;
            }
        });
}

// Block formula of the split accumulating forms: re = fma(ar, br, fma(−ai, bi, yr)),
// im = fma(ar, bi, fma(ai, br, yi)).
template <typename R>
inline void mulAddBlock(R ar, R ai, R br, R bi, R& yr, R& yi)
{
    // Starts from the old value and takes the product with ai first, then the one with ar, both
    // fused, for either part. mulAddElement goes the other way round for re, so blocks and
    // remainder can differ in the last bit.
    const R re = fma(ar, br, fnma(ai, bi, yr));
    const R im = fma(ar, bi, fma(ai, br, yi));
    yr = re;
    yi = im;
}

template <typename T>
void zMulAddSplitImpl(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)
{
    using V = Vec<T, 512>;
    // Blocks of 16 for both types: one vector for float, two for double. With n = 24 doubles, 8
    // are left for the scalar formula although they would fill a vector.
    blocked<V::lanes, 16>(
        n, allAligned<64>(aRe, aIm, bRe, bIm, yRe, yIm),
        [&]<bool A>(unsigned i) {
            auto yr = V::template load<A>(yRe + i);
            auto yi = V::template load<A>(yIm + i);
            mulAddBlock(V::template load<A>(aRe + i), V::template load<A>(aIm + i), V::template load<A>(bRe + i),
                        V::template load<A>(bIm + i), yr, yi);
            V::template store<A>(yRe + i, yr);
            V::template store<A>(yIm + i, yi);
        },
        [&](unsigned k) {
            // Reads y into locals and writes it back after both parts are done, since the helper
            // updates its arguments in place.
            T yr = yRe[k], yi = yIm[k];
            mulAddElement(aRe[k], aIm[k], bRe[k], bIm[k], yr, yi);
            yRe[k] = yr;
            yIm[k] = yi;
        });
}

template <typename T>
void zMulAdd2Impl(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe, const T* cIm, T* y1Re,
                  T* y1Im, T* y2Re, T* y2Im, unsigned n)
{
    using V = Vec<T, 512>;
    // Ten arrays have to be aligned to 64 bytes before the aligned path is taken; a single one
    // that is not sends the entire call down the other path.
    blocked<V::lanes, V::lanes>(
        n, allAligned<64>(aRe, aIm, bRe, bIm, cRe, cIm, y1Re, y1Im, y2Re, y2Im),
        [&]<bool A>(unsigned i) {
            // Everything is loaded before anything is stored, so within a vector neither result
            // can influence the other. The factor c is loaded once and serves both products.
            const auto ar = V::template load<A>(aRe + i), ai = V::template load<A>(aIm + i);
            const auto br = V::template load<A>(bRe + i), bi = V::template load<A>(bIm + i);
            const auto cr = V::template load<A>(cRe + i), ci = V::template load<A>(cIm + i);
            auto y1r = V::template load<A>(y1Re + i), y1i = V::template load<A>(y1Im + i);
            auto y2r = V::template load<A>(y2Re + i), y2i = V::template load<A>(y2Im + i);
            mulAddBlock(ar, ai, cr, ci, y1r, y1i);
            mulAddBlock(br, bi, cr, ci, y2r, y2i);
            V::template store<A>(y1Re + i, y1r);
            V::template store<A>(y1Im + i, y1i);
            V::template store<A>(y2Re + i, y2r);
            V::template store<A>(y2Im + i, y2i);
        },
        // y1's element is written before b, c and y2 are read for y2's.
        [&](unsigned k) {
            // The scalar path stores the first result before it reads the operands of the second.
            // If y1 overlapped b or y2, the second result would use the new value here and the old
            // one in the blocks, so these arrays should be kept apart.
            T yr = y1Re[k], yi = y1Im[k];
            mulAddElement(aRe[k], aIm[k], cRe[k], cIm[k], yr, yi);
            y1Re[k] = yr;
            y1Im[k] = yi;
            yr = y2Re[k];
            yi = y2Im[k];
            mulAddElement(bRe[k], bIm[k], cRe[k], cIm[k], yr, yi);
            y2Re[k] = yr;
            y2Im[k] = yi;
        });
}
} // namespace

// The members map the interface onto the helpers above. meanSq obtains its sum through the
// base-class interface and divides it in place, so n = 0 gives NaN. The single and double
// decimation share one template by wrapping their pointers in arrays of one or two channels. The
// three zvMul forms differ in width: interleaved and separate split products use 256 bits, the
// in-place split product 512. The in-place one passes y as the first factor, which fixes which
// cross product is rounded.
#define ORV_REDUCTIONS(T)                                                                                          \
    void QRVAVX512F::vBiquadProcess(T* x, unsigned n, const T* coefficients, T* delays, unsigned numSections) const \
    {                                                                                                              \
        biquadImpl(x, n, coefficients, delays, numSections);                                                       \
    }                                                                                                              \
    void QRVAVX512F::mean(const T* x, T* result, unsigned n) const { meanImpl(x, result, n); }                    \
    void QRVAVX512F::meanSq(const T* x, T* result, unsigned n) const                                               \
    {                                                                                                              \
        static_cast<const QRVSIMD*>(this)->sumSq(x, result, n);                                                    \
        *result = *result / countAs<T>(n);                                                                         \
    }                                                                                                              \
    void QRVAVX512F::sumSq(const T* x, T* result, unsigned n) const { sumSqImpl(x, result, n); }                  \
    void QRVAVX512F::dotProduct(const T* a, const T* b, T* result, unsigned n) const { dotImpl(a, b, result, n); } \
    void QRVAVX512F::dotProduct2(const T* a, const T* b, const T* c, T* result1, T* result2, unsigned n) const     \
    {                                                                                                              \
        dot2Impl(a, b, c, result1, result2, n);                                                                    \
    }                                                                                                              \
    void QRVAVX512F::vConv(const T* x, int, const T* filter, int filterStride, T* y, int, unsigned n,             \
                           unsigned filterLength) const                                                            \
    {                                                                                                              \
        convImpl(x, filter, filterStride, y, n, filterLength);                                                     \
    }                                                                                                              \
    void QRVAVX512F::vDownsample(const T* x, int factor, const T* filter, unsigned filterLength, T* y,             \
                                 unsigned n) const                                                                 \
    {                                                                                                              \
        const T* const in[1] = {x};                                                                                \
        T* const out[1] = {y};                                                                                     \
        downsampleImpl<T, 1>(in, factor, filter, filterLength, out, n);                                            \
    }                                                                                                              \
    void QRVAVX512F::vDownsample2(const T* x1, const T* x2, int factor, const T* filter, unsigned filterLength,   \
                                  T* y1, T* y2, unsigned n) const                                                  \
    {                                                                                                              \
        const T* const in[2] = {x1, x2};                                                                           \
        T* const out[2] = {y1, y2};                                                                                \
        downsampleImpl<T, 2>(in, factor, filter, filterLength, out, n);                                            \
    }                                                                                                              \
    void QRVAVX512F::vPoly(const T* x, const T* coefficients, unsigned numCoefficients, T* y, unsigned n) const   \
    {                                                                                                              \
        polyImpl(x, coefficients, numCoefficients, y, n);                                                          \
    }                                                                                                              \
    void QRVAVX512F::vSortIndex(const T* x, int* indices, unsigned n, bool ascending) const                        \
    {                                                                                                              \
        sortIndexImpl(x, indices, n, ascending);                                                                   \
    }                                                                                                              \
    void QRVAVX512F::vTri(const T* x, T s1, T s2, T* y, unsigned n) const { triImpl(x, s1, s2, y, n); }           \
    void QRVAVX512F::vTriNorm(const T* x, T* y, unsigned n) const { triNormImpl(x, y, n); }                       \
    void QRVAVX512F::vComplexToReal(const T* z, T* re, T* im, unsigned n) const { complexToRealImpl(z, re, im, n); } \
    void QRVAVX512F::vComplexToReal(const QRVComplex<T>* z, T* re, T* im, unsigned n) const                        \
    {                                                                                                              \
        complexToRealImpl(&z->real, re, im, n);                                                                    \
    }                                                                                                              \
    void QRVAVX512F::zvAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)    \
        const                                                                                                      \
    {                                                                                                              \
        zAddImpl(aRe, aIm, bRe, bIm, yRe, yIm, n);                                                                 \
    }                                                                                                              \
    void QRVAVX512F::zvMul(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n) const    \
    {                                                                                                              \
        zMulInterleavedImpl<T, false>(a, b, y, n);                                                                 \
    }                                                                                                              \
    void QRVAVX512F::zvMul(const QRVSplitComplex<T>* a, const QRVSplitComplex<T>* b,                              \
                           const QRVSplitComplex<T>* y, unsigned n) const                                          \
    {                                                                                                              \
        zMulSplitImpl<256>(a->realp, a->imagp, b->realp, b->imagp, y->realp, y->imagp, n);                         \
    }                                                                                                              \
    void QRVAVX512F::zvMul(QRVSplitComplex<T>* y, const QRVSplitComplex<T>* a, unsigned n) const                  \
    {                                                                                                              \
        zMulSplitImpl<512>(y->realp, y->imagp, a->realp, a->imagp, y->realp, y->imagp, n);                         \
    }                                                                                                              \
    void QRVAVX512F::zvMulAdd(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n) const \
    {                                                                                                              \
        zMulInterleavedImpl<T, true>(a, b, y, n);                                                                  \
    }                                                                                                              \
    void QRVAVX512F::zvMulAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n) \
        const                                                                                                      \
    {                                                                                                              \
        zMulAddSplitImpl(aRe, aIm, bRe, bIm, yRe, yIm, n);                                                         \
    }                                                                                                              \
    void QRVAVX512F::zvMulAdd2(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe,              \
                               const T* cIm, T* y1Re, T* y1Im, T* y2Re, T* y2Im, unsigned n) const                 \
    {                                                                                                              \
        zMulAdd2Impl(aRe, aIm, bRe, bIm, cRe, cIm, y1Re, y1Im, y2Re, y2Im, n);                                     \
    }
ORV_BOTH_TYPES(ORV_REDUCTIONS)

void QRVAVX512F::vInterpQuad(const float* table, const float* positions, float* y, unsigned n) const
{
    // The index limits are the caller's to keep: positions have to lie below the last index of the
    // table, since only the lower end is held.
    interpQuadFloat(table, positions, y, n);
}
void QRVAVX512F::vInterpQuad(const double* table, const double* positions, double* y, unsigned n) const
{
    interpQuadDouble(table, positions, y, n);
}
void QRVAVX512F::vTabi(const float* x, float scale, float offset, const float* table, unsigned tableLength,
                       float* y, unsigned n) const
{
    // The false argument leaves out the slopes, so positions outside the table hold the end
    // entries.
    tabiFloat<false>(x, scale, offset, table, tableLength, y, n);
}
void QRVAVX512F::vTabi(const double* x, double scale, double offset, const double* table, unsigned tableLength,
                       double* y, unsigned n) const
{
    tabiDouble<false>(x, scale, offset, table, tableLength, y, n);
}
void QRVAVX512F::vTabiExtrp(const float* x, float scale, float offset, const float* table, unsigned tableLength,
                            float* y, unsigned n) const
{
    // The true argument continues the end slopes, which needs at least two table entries.
    tabiFloat<true>(x, scale, offset, table, tableLength, y, n);
}
void QRVAVX512F::vTabiExtrp(const double* x, double scale, double offset, const double* table,
                            unsigned tableLength, double* y, unsigned n) const
{
    tabiDouble<true>(x, scale, offset, table, tableLength, y, n);
}

namespace
{
// The eight lane accumulators of convImpl's chunked taps, one register per lane, outputs across the register:
// register t holds lane t of every output's accumulator. Summed in the order of horizontalSum.
template <typename R, typename Load, typename Splat, typename Fma, typename Add>
R laneSums(const float* x, const float* filter, unsigned chunked, Load load, Splat splat, Fma fused, Add add)
{
    // The arrangement is turned round compared with firImpl: there one register belongs to one
    // output and its lanes are groups of taps, here one register belongs to one group of taps and
    // its lanes are outputs. Since lane t of output o still collects taps t, t + 8, t + 16 in the
    // same order, the chains are the same ones.
    R a[8];
    for (unsigned t = 0; t < 8; ++t)
        a[t] = splat(0.0f);
    // Register t adds x[o + c + t] × filter[c + t] for output o. One broadcast tap and one
    // unaligned load thus serve every output of the register.
    for (unsigned c = 0; c < chunked; c += 8)
        for (unsigned t = 0; t < 8; ++t)
            a[t] = fused(load(x + c + t), splat(filter[c + t]), a[t]);
    // Written in the pairing that horizontalSum uses for eight lanes. Adding the registers from
    // left to right would be just as correct mathematically but would break the bitwise match with
    // convImpl.
    return add(add(add(a[0], a[1]), add(a[2], a[3])), add(add(a[4], a[5]), add(a[6], a[7])));
}
} // namespace

namespace
{
// Four registers of sixteen outputs at a time, one lane of taps at a time: each broadcast tap serves four
// multiply-adds. The lane accumulators wait in memory for the pairwise sum.
// between(t) runs after lane t's chains: work of the caller's own that can wait beside them.
template <typename Between>
void convGroup64(const float* x, const float* filter, float* y, unsigned i, unsigned chunked, unsigned taps,
                 Between&& between)
{
    // Indexed by lane of taps, register of outputs and output. Four accumulators for each of the
    // eight lanes would take 32 registers by themselves, leaving none for loads and taps, so
    // finished lanes are parked here.
    alignas(64) float lanes[8][4][16];
    for (unsigned t = 0; t < 8; ++t)
    {
        __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        // Lane t uses taps t, t + 8, t + 16 and so on, hence inputs starting t places into the
        // group.
        const float* p = x + i + t;
        // Register g at tap c reads the inputs at c + 16 g, which register g + 1 read two taps of the lane
        // earlier: the even and the odd taps each pass their loads along a window, one new load per tap
        // instead of four (the loads, mostly across cache lines, bounded the loop).
        __m512 e0, e1 = _mm512_loadu_ps(p), e2 = _mm512_loadu_ps(p + 16), e3 = _mm512_loadu_ps(p + 32);
        // e0 and o0 have no value yet; the first step fills them from their neighbours before they
        // are read. The early loads reach at most x[i + 62], for t = 7 and the load at p + 40, and
        // output i + 63 needs x[i + 63] even with one tap, so they stay within the input the group
        // uses anyway.
        __m512 o0, o1 = _mm512_loadu_ps(p + 8), o2 = _mm512_loadu_ps(p + 24), o3 = _mm512_loadu_ps(p + 40);
        // Shifts the window down by one register and loads only the top one. In the even window at
        // c = 0 the registers hold p, p + 16, p + 32 and p + 48; at c = 16 they hold p + 16 to p +
        // 64. This works only if each window is advanced by exactly 16 taps between calls.
        const auto step = [&](unsigned c, __m512& v0, __m512& v1, __m512& v2, __m512& v3) {
            v0 = v1;
            v1 = v2;
            v2 = v3;
            v3 = _mm512_loadu_ps(p + c + 48);
            const __m512 f = _mm512_set1_ps(filter[c + t]);
            a0 = _mm512_fmadd_ps(v0, f, a0);
            a1 = _mm512_fmadd_ps(v1, f, a1);
            a2 = _mm512_fmadd_ps(v2, f, a2);
            a3 = _mm512_fmadd_ps(v3, f, a3);
        };
        unsigned c = 0;
        // Chunks are handled in pairs, the first through the even window and the second through
        // the odd one, so each window moves by 16 taps per round.
        for (; c + 16 <= chunked; c += 16)
        {
            step(c, e0, e1, e2, e3);
            step(c + 8, o0, o1, o2, o3);
        }
        // An odd number of chunks leaves one over. Its c is a multiple of 16, so it belongs to the
        // even window: with chunked = 24, chunks 0 and 8 go through the loop and chunk 16 comes
        // here.
        if (c < chunked)
            step(c, e0, e1, e2, e3);
        _mm512_store_ps(lanes[t][0], a0);
        _mm512_store_ps(lanes[t][1], a1);
        _mm512_store_ps(lanes[t][2], a2);
        _mm512_store_ps(lanes[t][3], a3);
        // Called eight times per group, once lane t is stored. The accumulators are dead at this
        // point, so the caller's work can use the registers without spilling any of them. It must
        // leave x, and the outputs of this group, alone.
        between(t);
    }
    for (unsigned g = 0; g < 4; ++g)
    {
        const auto lane = [&](unsigned t) { return _mm512_load_ps(lanes[t][g]); };
        // The pairing of horizontalSum again, spelled out over the stored lanes. It has to stay
        // identical in every group size, or an output would change its last bits with its place in
        // the block.
        __m512 sum = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(lane(0), lane(1)), _mm512_add_ps(lane(2), lane(3))),
                                   _mm512_add_ps(_mm512_add_ps(lane(4), lane(5)), _mm512_add_ps(lane(6), lane(7))));
        // The taps past the last whole chunk are fused onto the lane sum one by one, in rising
        // order, as firImpl does after its own lane sums.
        for (unsigned j = chunked; j < taps; ++j)
            sum = _mm512_fmadd_ps(_mm512_loadu_ps(x + i + 16 * g + j), _mm512_set1_ps(filter[j]), sum);
        _mm512_storeu_ps(y + i + 16 * g, sum);
    }
}
} // namespace

void QRVAVX512F::convForward(const float* x, const float* filter, float* y, unsigned n, unsigned taps)
{
    // With no taps each output is zero, and neither x nor filter is read.
    if (taps == 0)
    {
        for (unsigned i = 0; i < n; ++i)
            y[i] = 0.0f;
        return;
    }
    // The grouping of convImpl: outputs below groupsEnd take the chunked form with its lane sums, the rest one
    // fused chain each.
    const int groupsSigned = static_cast<int>(n & ~7u);
    // Clears the low three bits of the number of taps: 13 taps give one chunk of eight and five
    // single ones. Below eight taps there is no chunk, the lane sums are zero and the single taps
    // do all the work.
    const int chunkedSigned = static_cast<int>(taps & ~7u);
    const unsigned groupsEnd = groupsSigned > 0 ? static_cast<unsigned>(groupsSigned) : 0;
    const unsigned chunked = chunkedSigned > 0 ? static_cast<unsigned>(chunkedSigned) : 0;
    // One index runs through ever smaller groups. For n = 125, groupsEnd is 120: a group of 64
    // brings i to 64, one of 32 to 96, one of 16 to 112, one of 8 to 120, and the last five
    // outputs are single chains.
    unsigned i = 0;
    // The empty function means that no other work is interleaved; convPairThenCascades passes its
    // filters there.
    for (; i + 64 <= groupsEnd; i += 64)
        convGroup64(x, filter, y, i, chunked, taps, [](unsigned) {});
    // Two registers of sixteen outputs (a block of 32, say), the loads passed along as above: register 1 at tap c
    // reads what register 0 reads sixteen taps later.
    for (; i + 32 <= groupsEnd; i += 32)
    {
        alignas(64) float lanes[8][2][16];
        for (unsigned t = 0; t < 8; ++t)
        {
            // Two accumulators per lane in place of four. The smaller group also needs a shorter
            // window, of two registers.
            __m512 a0 = _mm512_setzero_ps(), a1 = a0;
            const float* p = x + i + t;
            __m512 e0, e1 = _mm512_loadu_ps(p);
            __m512 o0, o1 = _mm512_loadu_ps(p + 8);
            // After the shift v0 holds the inputs at c and v1 those at c + 16. Called again 16
            // taps later, v1 is exactly what v0 needs, so each tap costs one load.
            const auto step = [&](unsigned c, __m512& v0, __m512& v1) {
                v0 = v1;
                v1 = _mm512_loadu_ps(p + c + 16);
                const __m512 f = _mm512_set1_ps(filter[c + t]);
                a0 = _mm512_fmadd_ps(v0, f, a0);
                a1 = _mm512_fmadd_ps(v1, f, a1);
            };
            unsigned c = 0;
            for (; c + 16 <= chunked; c += 16)
            {
                step(c, e0, e1);
                step(c + 8, o0, o1);
            }
            // As in the larger group, a single chunk left over has a c that is a multiple of 16
            // and continues the even window.
            if (c < chunked)
                step(c, e0, e1);
            _mm512_store_ps(lanes[t][0], a0);
            _mm512_store_ps(lanes[t][1], a1);
        }
        for (unsigned g = 0; g < 2; ++g)
        {
            const auto lane = [&](unsigned t) { return _mm512_load_ps(lanes[t][g]); };
            __m512 sum = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(lane(0), lane(1)), _mm512_add_ps(lane(2), lane(3))),
                                       _mm512_add_ps(_mm512_add_ps(lane(4), lane(5)), _mm512_add_ps(lane(6), lane(7))));
            // Register g covers outputs i + 16 g onwards, so its inputs for tap j start at the
            // same distance from x + i.
            for (unsigned j = chunked; j < taps; ++j)
                sum = _mm512_fmadd_ps(_mm512_loadu_ps(x + i + 16 * g + j), _mm512_set1_ps(filter[j]), sum);
            _mm512_storeu_ps(y + i + 16 * g, sum);
        }
    }
    for (; i + 16 <= groupsEnd; i += 16)
    {
        // From here on no loads are passed along: a single register would need each loaded vector
        // only once per tap. laneSums gets the operations as lambdas so that the same code serves
        // 512 and 256 bits.
        __m512 sum = laneSums<__m512>(
            x + i, filter, chunked, [](const float* p) { return _mm512_loadu_ps(p); },
            [](float v) { return _mm512_set1_ps(v); }, [](__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); },
            [](__m512 a, __m512 b) { return _mm512_add_ps(a, b); });
        for (unsigned j = chunked; j < taps; ++j)
            sum = _mm512_fmadd_ps(_mm512_loadu_ps(x + i + j), _mm512_set1_ps(filter[j]), sum);
        _mm512_storeu_ps(y + i, sum);
    }
    // Runs at most once, as the loop above leaves fewer than 16 outputs below groupsEnd.
    for (; i < groupsEnd; i += 8)
    {
        __m256 sum = laneSums<__m256>(
            x + i, filter, chunked, [](const float* p) { return _mm256_loadu_ps(p); },
            [](float v) { return _mm256_set1_ps(v); }, [](__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); },
            [](__m256 a, __m256 b) { return _mm256_add_ps(a, b); });
        for (unsigned j = chunked; j < taps; ++j)
            sum = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + j), _mm256_set1_ps(filter[j]), sum);
        _mm256_storeu_ps(y + i, sum);
    }
    // The last n mod 8 outputs. They have to stay single chains from +0 without lane sums, since
    // this is how convImpl computes them; widening the vector loops over them would change their
    // bits.
    for (; i < n; ++i)
    {
        float sum = 0.0f;
        for (unsigned j = 0; j < taps; ++j)
            sum = fma(x[i + j], filter[j], sum);
        y[i] = sum;
    }
}

namespace
{
// The 32-output groups of convForward for two signals through one filter at once: each broadcast tap serves four
// multiply-adds, two per signal, every accumulator taking its taps in the same order.
void convGroup32Pair(const float* x0, const float* x1, const float* filter, float* y0, float* y1, unsigned i,
                     unsigned chunked, unsigned taps)
{
    // Indexed by signal, lane of taps, register and output. The two signals share the broadcast
    // taps and nothing else, so each gets the values it would get alone.
    alignas(64) float lanes[2][8][2][16];
    for (unsigned t = 0; t < 8; ++t)
    {
        __m512 a0 = _mm512_setzero_ps(), a1 = a0, b0 = a0, b1 = a0;
        const float* p = x0 + i + t;
        const float* q = x1 + i + t;
        // Each signal has an even and an odd window of its own: e and o follow the first signal, f
        // and g the second. The members with index 0 are filled by the first step.
        __m512 e0, e1 = _mm512_loadu_ps(p), o0, o1 = _mm512_loadu_ps(p + 8);
        __m512 f0, f1 = _mm512_loadu_ps(q), g0, g1 = _mm512_loadu_ps(q + 8);
        // Advances the windows of both signals for one tap. Four accumulators keep four
        // multiply-adds in flight, twice as many as a group of 32 outputs has for one signal.
        const auto step = [&](unsigned c, __m512& v0, __m512& v1, __m512& w0, __m512& w1) {
            v0 = v1;
            v1 = _mm512_loadu_ps(p + c + 16);
            w0 = w1;
            w1 = _mm512_loadu_ps(q + c + 16);
            const __m512 f = _mm512_set1_ps(filter[c + t]);
            a0 = _mm512_fmadd_ps(v0, f, a0);
            a1 = _mm512_fmadd_ps(v1, f, a1);
            b0 = _mm512_fmadd_ps(w0, f, b0);
            b1 = _mm512_fmadd_ps(w1, f, b1);
        };
        unsigned c = 0;
        for (; c + 16 <= chunked; c += 16)
        {
            // The pairs of windows have to be passed together: a call with the even window of one
            // signal and the odd one of the other would multiply inputs from the wrong distance.
            step(c, e0, e1, f0, f1);
            step(c + 8, o0, o1, g0, g1);
        }
        if (c < chunked)
            step(c, e0, e1, f0, f1);
        _mm512_store_ps(lanes[0][t][0], a0);
        _mm512_store_ps(lanes[0][t][1], a1);
        _mm512_store_ps(lanes[1][t][0], b0);
        _mm512_store_ps(lanes[1][t][1], b1);
    }
    // The final sums are formed signal by signal, with the pairing and the order of the single
    // taps that convForward uses.
    for (unsigned s = 0; s < 2; ++s)
    {
        const float* x = s == 0 ? x0 : x1;
        float* y = s == 0 ? y0 : y1;
        for (unsigned g = 0; g < 2; ++g)
        {
            const auto lane = [&](unsigned t) { return _mm512_load_ps(lanes[s][t][g]); };
            __m512 sum = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(lane(0), lane(1)), _mm512_add_ps(lane(2), lane(3))),
                                       _mm512_add_ps(_mm512_add_ps(lane(4), lane(5)), _mm512_add_ps(lane(6), lane(7))));
            for (unsigned j = chunked; j < taps; ++j)
                sum = _mm512_fmadd_ps(_mm512_loadu_ps(x + i + 16 * g + j), _mm512_set1_ps(filter[j]), sum);
            _mm512_storeu_ps(y + i + 16 * g, sum);
        }
    }
}
} // namespace

namespace
{
#include "vector/vQRV_biquadLanesBody.inc"

// The cascades wait on their own last results, the convolution on the processor's multiply-adds: each group of
// 64 outputs of both signals is convolved while the cascades filter the group before it, four samples after
// each lane of taps.
template <unsigned S>
void convPairThenCascades(const float* x0, const float* x1, const float* filter, float* y0, float* y1, unsigned n,
                          unsigned taps, const float* c0, float* d0, const float* c1, float* d1)
{
    // Fused, as QRVAVXFMA::biquadProcessPair runs the cascades.
    CascadePair<FusedStep, S> cascades(c0, d0, c1, d1);
    // Same grouping as in convForward for counts below 2^31, so that an output takes the same
    // formula whichever route computes it.
    const unsigned groupsEnd = n & ~7u;
    const unsigned chunked = taps & ~7u;
    unsigned i = 0;
    // The number of leading outputs that the cascades have already processed. It trails i, because
    // a cascade may only run over outputs whose convolution is complete.
    unsigned filtered = 0;
    // Without a whole chunk of taps the interleaving is skipped: i stays 0, convForward computes
    // everything and the cascades run once at the end.
    if (chunked > 0)
        for (; i + 64 <= groupsEnd; i += 64)
        {
            const unsigned from = filtered;
            // False for the first group, when there is nothing finished to filter yet, and true
            // from the second on.
            const bool behind = i > filtered;
            // Eight calls of four samples cover the first 32 outputs of the previous group, and
            // the eight calls in the second convolution cover the other 32. The cascades advance
            // both signals together, which is possible because both have finished that group.
            convGroup64(x0, filter, y0, i, chunked, taps, [&](unsigned t) {
                if (behind)
                    cascades.run(y0, y1, from + 4 * t, 4);
            });
            // Continues at from + 32, so the samples reach the cascades in strictly rising order.
            // The recursion carries its state from sample to sample, so none may be skipped or
            // repeated.
            convGroup64(x1, filter, y1, i, chunked, taps, [&](unsigned t) {
                if (behind)
                    cascades.run(y0, y1, from + 32 + 4 * t, 4);
            });
            // i is the start of the group just convolved, and everything before it is now
            // filtered. At i = 64 the cascades handled 0 to 63 and filtered becomes 64; with two
            // groups in all, the run after the loops begins there.
            filtered = i;
        }
    if (chunked > 0)
        for (; i + 32 <= groupsEnd; i += 32)
            convGroup32Pair(x0, x1, filter, y0, y1, i, chunked, taps);
    // i is a multiple of 32 here, so splitting the call at this point leaves the groups of eight
    // where they were and the last n mod 8 outputs still become single chains.
    if (i < n)
    {
        QRVAVX512F::convForward(x0 + i, filter, y0 + i, n - i, taps);
        QRVAVX512F::convForward(x1 + i, filter, y1 + i, n - i, taps);
    }
    // Filters what is left: the last group of 64, if there was one, and all the outputs computed
    // after it. It has to follow the convolutions above, which write those outputs.
    cascades.run(y0, y1, filtered, n - filtered);
    // Hands the states back through d0 and d1 once every sample has passed, so the next block can
    // continue from them.
    cascades.store(d0, d1);
}
} // namespace

void QRVAVX512F::convForwardPairThenBiquad(const float* x0, const float* x1, const float* filter, float* y0,
                                           float* y1, unsigned n, unsigned taps, const float* c0, float* d0,
                                           const float* c1, float* d1, unsigned sections)
{
    // The number of sections is a template argument, so each supported count is listed. For a
    // count outside 1 to 4 the function returns without writing anything, so callers have to stay
    // within that range.
    switch (sections)
    {
        case 1: return convPairThenCascades<1>(x0, x1, filter, y0, y1, n, taps, c0, d0, c1, d1);
        case 2: return convPairThenCascades<2>(x0, x1, filter, y0, y1, n, taps, c0, d0, c1, d1);
        case 3: return convPairThenCascades<3>(x0, x1, filter, y0, y1, n, taps, c0, d0, c1, d1);
        case 4: return convPairThenCascades<4>(x0, x1, filter, y0, y1, n, taps, c0, d0, c1, d1);
        default: break;
    }
}

namespace
{
// The library is reached through the builtins (see QRVAVX2FMA's forms, whose steps these take eight at a time).
__m512d splatBits(std::uint64_t bits)
{
    // Takes the bit pattern and not a decimal constant, so that the coefficient is the library's
    // to the last bit.
    return _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<long long>(bits)));
}

// Lanes k of a table of 8 x rows entries of 64 bits, with stride between entries counted in 64-bit words.
template <unsigned Rows>
struct Table64
{
    __m512i part[Rows];
    // Spreads the entries over registers in order. With stride 2, register 1 and lane 3 take
    // entries[(8 + 3) × 2] = entries[22], so starting at the first or the second word of an array
    // of pairs collects one column of it.
    Table64(const std::uint64_t* entries, unsigned stride)
    {
        alignas(64) std::uint64_t v[8];
        for (unsigned r = 0; r < Rows; ++r)
        {
            for (unsigned j = 0; j < 8; ++j)
                v[j] = entries[(8 * r + j) * stride];
            part[r] = _mm512_load_si512(v);
        }
    }
};
} // namespace

void QRVAVX512F::libmLog(const float* x, float* y, unsigned n)
{
    using namespace vQRV_libm;
    // The sixteen pairs {1/c, log c} in registers: a permutation across two of them takes the place of the
    // gather, with the same entries.
    const Table64<2> invcTable(&logTable[0][0], 2);
    // Starts one word later than the table above, so with the same stride it collects the second
    // column.
    const Table64<2> logcTable(&logTable[0][1], 2);
    const __m512d ln2 = splatBits(logLn2);
    const __m512d a0 = splatBits(logA[0]);
    const __m512d a1 = splatBits(logA[1]);
    const __m512d a2 = splatBits(logA[2]);
    const __m512d minusOne = _mm512_set1_pd(-1.0);
    const __m256i one = _mm256_set1_epi32(0x3f800000);
    // AVX2 compares only signed integers. Toggling the top bit of both sides turns the unsigned
    // order into the signed one.
    const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i specialFrom = _mm256_set1_epi32(static_cast<int>((0x7f800000u - 0x00800000u - 1u) ^ 0x80000000u));
    unsigned k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const __m256i ix = _mm256_castps_si256(_mm256_loadu_ps(x + k));
        // Subtracting the smallest normal number's bits lets one unsigned comparison catch several
        // cases. Zero and subnormals wrap round to huge values, and infinities, NaNs and negative
        // numbers are large already. The largest finite float, 0x7f7fffff, gives 0x7effffff and
        // still passes; infinity gives 0x7f000000 and does not.
        const __m256i shifted = _mm256_xor_si256(_mm256_sub_epi32(ix, _mm256_set1_epi32(0x00800000)), flip);
        const __m256i special =
            _mm256_or_si256(_mm256_cmpeq_epi32(ix, one), _mm256_cmpgt_epi32(shifted, specialFrom));
        // One such value sends all eight to the library. The other seven lose nothing by it, since
        // the vector path is meant to agree with the library to the bit.
        if (_mm256_movemask_epi8(special) != 0)
        {
            for (unsigned j = k; j < k + 8; ++j)
                y[j] = __builtin_logf(x[j]);
            continue;
        }
        // Splits x into 2^k × z with z from about 0.699 up to 1.398, so that x near 1 gives k = 0
        // and no cancellation between k × ln 2 and the table value. For x = 8 the bits are
        // 0x41000000 and tmp is 0x01cd0000.
        const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x3f330000));
        // The four bits below the exponent field pick one of sixteen intervals for z: tmp =
        // 0x01cd0000 gives 57 after the shift and 9 after the mask.
        const __m512i i = _mm512_cvtepu32_epi64(_mm256_and_si256(_mm256_srli_epi32(tmp, 19), _mm256_set1_epi32(15)));
        // The arithmetic shift keeps the sign, so numbers below the range of z get a negative k.
        // For x = 8 it gives 3.
        const __m512d kd = _mm512_cvtepi32_pd(_mm256_srai_epi32(tmp, 23));
        // Takes k off the exponent and leaves the mantissa alone, so no rounding occurs:
        // 0x41000000 − 0x01800000 = 0x3f800000, which is 1.0, and 8 = 2^3 × 1.0.
        const __m256i iz =
            _mm256_sub_epi32(ix, _mm256_and_si256(tmp, _mm256_set1_epi32(static_cast<int>(0xff800000u))));
        // The permutation reads four bits of each index: three choose the lane and the fourth
        // chooses between the two registers, which makes sixteen entries without touching memory.
        const __m512d invc = _mm512_castsi512_pd(_mm512_permutex2var_epi64(invcTable.part[0], i, invcTable.part[1]));
        const __m512d logc = _mm512_castsi512_pd(_mm512_permutex2var_epi64(logcTable.part[0], i, logcTable.part[1]));
        const __m512d z = _mm512_cvtps_pd(_mm256_castsi256_ps(iz));
        // The large part of the result, k × ln 2 plus the logarithm belonging to the interval.
        // What remains is the logarithm of 1 + r for a small r.
        const __m512d y0 = _mm512_fmadd_pd(kd, ln2, logc);
        // z times the tabulated 1/c is close to 1, so the subtraction cancels most of it. Fusing
        // keeps the low bits of the product, which are what r consists of.
        const __m512d r = _mm512_fmadd_pd(z, invc, minusOne);
        // Evaluates r + r² × (a2 + a1 × r + a0 × r²). The order of these steps and which of them
        // are fused follow the library; regrouping them could change the double and, in rare
        // cases, the float it rounds to.
        __m512d p = _mm512_fmadd_pd(r, a1, a2);
        const __m512d r2 = _mm512_mul_pd(r, r);
        const __m512d t = _mm512_add_pd(r, y0);
        p = _mm512_fmadd_pd(r2, a0, p);
        _mm256_storeu_ps(y + k, _mm512_cvtpd_ps(_mm512_fmadd_pd(r2, p, t)));
    }
    // Up to seven values remain and go to the library one at a time.
    for (; k < n; ++k)
        y[k] = __builtin_logf(x[k]);
}

void QRVAVX512F::libmExp(const float* x, float* y, unsigned n)
{
    using namespace vQRV_libm;
    // The 32 entries in four registers: a permutation across two of them for each half, the index's fifth bit
    // choosing the half.
    const Table64<4> table(expTable, 1);
    // A multiplier, a shift and three polynomial coefficients drive the reduction x → k + r, with
    // k whole, and the series for the small remainder r.
    const __m512d invLn2N = splatBits(expInvLn2N);
    const __m512d c0 = splatBits(expC[0]);
    const __m512d c1 = splatBits(expC[1]);
    const __m512d c2 = splatBits(expC[2]);
    const __m512d shift = splatBits(expShift);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m256i topLimit = _mm256_set1_epi32(0x42a);
    unsigned k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const __m256 xf = _mm256_loadu_ps(x + k);
        // Drops the sign and keeps the exponent and the top three mantissa bits, so one integer
        // comparison tests the magnitude. 88.0f is 0x42b00000 and gives 0x42b, just above the
        // limit: magnitudes from 88 upwards, infinities and NaN take the library's path, and
        // everything below stays here.
        const __m256i abstop =
            _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(xf), 20), _mm256_set1_epi32(0x7ff));
        // As in libmLog, a single such lane hands over the whole group; the loop then continues
        // with the next eight.
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(abstop, topLimit)) != 0)
        {
            for (unsigned j = k; j < k + 8; ++j)
                y[j] = __builtin_expf(x[j]);
            continue;
        }
        const __m512d xd = _mm512_cvtps_pd(xf);
        // Adding the large shift pushes the fraction out of the mantissa, so kd is the scaled
        // input rounded to a whole number, and that number can be read from its low bits. This
        // relies on the processor rounding to nearest.
        __m512d kd = _mm512_fmadd_pd(invLn2N, xd, shift);
        const __m512i ki = _mm512_castpd_si512(kd);
        // Taking the shift off again leaves k as an ordinary double. ki must be copied before
        // this, since the subtraction removes the integer from the low bits.
        kd = _mm512_sub_pd(kd, shift);
        // Multiplies once more inside a fused step, so that r is the exact scaled input minus k
        // with one rounding. Reusing a rounded product would lose the low bits of r.
        const __m512d r = _mm512_fmsub_pd(invLn2N, xd, kd);
        // The permutation looks at the low four bits of ki and ignores the rest, so the index
        // needs no masking. Both halves of the table are looked up for every lane.
        const __m512i low = _mm512_permutex2var_epi64(table.part[0], ki, table.part[1]);
        const __m512i high = _mm512_permutex2var_epi64(table.part[2], ki, table.part[3]);
        // Bit 4 of k tells entries 16 to 31 from 0 to 15; the blend takes the upper half where it
        // is set.
        const __mmask8 upper = _mm512_test_epi64_mask(ki, _mm512_set1_epi64(16));
        const __m512i entry = _mm512_mask_blend_epi64(upper, low, high);
        // Builds 2^(k/32) from k = 32 m + i: the shift by 47 = 52 − 5 puts m into the exponent
        // field, five bits higher than the index. For k = 70, m is 2 and the entry is number 6.
        // The low five bits of k land just below the exponent, and the library's table entries
        // already allow for them.
        const __m512d s = _mm512_castsi512_pd(_mm512_add_epi64(entry, _mm512_slli_epi64(ki, 47)));
        // The polynomial 1 + c2 × r + (c1 + c0 × r) × r² is evaluated in two halves that meet in a
        // fused step before the scaling by s. The grouping is the library's and has to stay as it
        // is for the bits to agree.
        const __m512d z = _mm512_fmadd_pd(r, c0, c1);
        const __m512d r2 = _mm512_mul_pd(r, r);
        const __m512d p = _mm512_fmadd_pd(r, c2, one);
        const __m512d e = _mm512_mul_pd(_mm512_fmadd_pd(z, r2, p), s);
        // Rounds from double to float in this one place. Any earlier rounding to float would break
        // the agreement with the library.
        _mm256_storeu_ps(y + k, _mm512_cvtpd_ps(e));
    }
    // The last n mod 8 values go to the library itself, so no separate scalar version of the steps
    // is needed.
    for (; k < n; ++k)
        y[k] = __builtin_expf(x[k]);
}

// Compiled with AVX2 and FMA enabled. Everything below except the members of QRVAVX2FMA has internal linkage,
// and the one standard-library template instantiated here (the index sort) takes a comparison type of this
// unit's own, so its copy is private too: an inline function emitted from this unit could otherwise be picked
// by the linker for callers that run on processors without these instruction sets.

#include "vector/QRVAVX2FMA.h"
#include "vector/vQRV_LibmTables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace
{
// The width in bytes of one 256-bit register. The aligned load and store instructions fault on an
// address that is not a multiple of it, so this one constant backs both the run-time test in
// allAligned and the value getAlignment reports to callers who allocate buffers.
constexpr unsigned avxAlignment = 32;

// ORs the addresses together, so one remainder tests them at once: a low bit set in one address
// stays set in the result. For example 0x1000 | 0x2010 = 0x3010, which leaves 16 modulo 32, so the
// unaligned path is taken for the whole call. At least one pointer must be passed, because a fold
// over | has no value for an empty pack.
template <typename... P>
bool allAligned(const P*... p)
{
    return ((reinterpret_cast<std::uintptr_t>(p) | ...) % avxAlignment) == 0;
}

// Block size per element type: the first value for float, the second for double.
template <typename T>
constexpr unsigned pick(unsigned forFloat, unsigned forDouble)
{
    // The result is a compile-time constant, so it can serve as the block-size argument of
    // blocked. pick<float>(16, 8) is 16 and pick<double>(16, 8) is 8: two vectors to a block in
    // either type. Whatever pair is passed, each value has to be a multiple of that type's lane
    // count.
    return sizeof(T) == sizeof(float) ? forFloat : forDouble;
}

// ---- One set of operations for 8-float vectors, 4-double vectors and scalars, so that a formula written once
// serves the vector blocks and the scalar tail alike.

template <typename T>
struct Vec;

// The float side of the traits that the templates below are written against. The flag A is a
// template argument, so aligned or unaligned access is settled at compile time in the loop body;
// load<true> and store<true> require a 32-byte-aligned address.
template <>
struct Vec<float>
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

// The same member names with four lanes, so code that says V::lanes, V::load and V::splat works
// for both element types. A member added to one specialisation and used by a template has to be
// added here too.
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

// The overload sets from here on let a generic lambda call add, mul or fma without knowing its
// argument type: overload resolution takes the vector form in the blocks and the scalar form in
// the tail. The four overloads of an operation must therefore round and treat special values
// alike, or results would change where the blocks end.
inline __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
inline float add(float a, float b) { return a + b; }
inline double add(double a, double b) { return a + b; }

inline __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256d sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
inline float sub(float a, float b) { return a - b; }
inline double sub(double a, double b) { return a - b; }

inline __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
inline float mul(float a, float b) { return a * b; }
inline double mul(double a, double b) { return a * b; }

// fma(a, b, c) = a × b + c rounded once. Written out for scalars too: the standard library's std::fma is an
// inline function that this unit must not emit.
inline __m256 fma(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
inline __m256d fma(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
inline float fma(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
inline double fma(double a, double b, double c) { return __builtin_fma(a, b, c); }

inline __m256 div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
inline __m256d div(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }
inline float div(float a, float b) { return a / b; }
inline double div(double a, double b) { return a / b; }

// a > b ? a : b, and a < b ? a : b: the second operand wins ties and NaNs, as the vector instructions do.
inline __m256 greater(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline __m256d greater(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
// The comparison has to keep this form. greater(NaN, 0) gives 0 while greater(0, NaN) gives NaN,
// and greater(-0, +0) gives +0. std::max(a, b) would return its first operand in those cases and
// part from the vector instruction. The clamps in the table look-ups depend on which operand comes
// second.
inline float greater(float a, float b) { return a > b ? a : b; }
inline double greater(double a, double b) { return a > b ? a : b; }

inline __m256 lesser(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
inline __m256d lesser(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }
// With a NaN first operand the comparison is false and b is returned, so lesser(NaN, high) is
// high. In vClip a NaN has already been replaced by the lower bound in the preceding greater, and
// the outcome is the lower bound whenever that is below the upper one.
inline float lesser(float a, float b) { return a < b ? a : b; }
inline double lesser(double a, double b) { return a < b ? a : b; }

// p <= q ? t : f and p >= q ? t : f, false when either comparand is NaN.
inline __m256 ifLE(__m256 p, __m256 q, __m256 t, __m256 f) { return _mm256_blendv_ps(f, t, _mm256_cmp_ps(p, q, _CMP_LE_OQ)); }
// The blend takes its second source where the mask's top bit is set, which is why f is passed
// before t. The comparison fills a lane with ones when it holds and with zeros otherwise; the
// ordered predicate makes an unordered pair choose f, as the scalar <= does.
inline __m256d ifLE(__m256d p, __m256d q, __m256d t, __m256d f) { return _mm256_blendv_pd(f, t, _mm256_cmp_pd(p, q, _CMP_LE_OQ)); }
inline float ifLE(float p, float q, float t, float f) { return p <= q ? t : f; }
inline double ifLE(double p, double q, double t, double f) { return p <= q ? t : f; }

// Not the complement of a "less than" selection: a NaN goes to f here, and it would go the other
// way if the test were inverted and the operands exchanged. signSplitImpl relies on this to send
// NaN to the negative output.
inline __m256 ifGE(__m256 p, __m256 q, __m256 t, __m256 f) { return _mm256_blendv_ps(f, t, _mm256_cmp_ps(p, q, _CMP_GE_OQ)); }
inline __m256d ifGE(__m256d p, __m256d q, __m256d t, __m256d f) { return _mm256_blendv_pd(f, t, _mm256_cmp_pd(p, q, _CMP_GE_OQ)); }
inline float ifGE(float p, float q, float t, float f) { return p >= q ? t : f; }
inline double ifGE(double p, double q, double t, double f) { return p >= q ? t : f; }

// Sign-bit operations: exact on every value, NaN payloads included.
inline std::uint32_t bits(float v) { return __builtin_bit_cast(std::uint32_t, v); }
// The bit copy goes through the compiler builtin, which leaves no library function instantiated in
// this unit. An ordinary conversion would change the value instead of exposing its bits.
inline std::uint64_t bits(double v) { return __builtin_bit_cast(std::uint64_t, v); }
inline float fromBits(std::uint32_t b) { return __builtin_bit_cast(float, b); }
inline double fromBits(std::uint64_t b) { return __builtin_bit_cast(double, b); }
// Bit 31 of a float and bit 63 of a double. The complement of the constant keeps exponent and
// mantissa, so the scalar helpers below clear, flip or copy the sign with one integer operation,
// like the vector forms.
constexpr std::uint32_t signF = 0x80000000u;
constexpr std::uint64_t signD = 0x8000000000000000ull;

// andnot computes (not first) and second, and -0.0 has just the sign bit set, so this clears the
// sign and leaves the other bits. Exchanging the operands would return something else entirely.
inline __m256 magnitude(__m256 x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x); }
inline __m256d magnitude(__m256d x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
inline float magnitude(float x) { return fromBits(bits(x) & ~signF); }
inline double magnitude(double x) { return fromBits(bits(x) & ~signD); }

// An XOR rather than a subtraction from zero: 0 - (+0) would give +0, while flipping the bit gives
// -0. The products that feed an fma with a flipped operand keep their exact magnitude, so a
// subtraction still rounds once.
inline __m256 flipSign(__m256 x) { return _mm256_xor_ps(_mm256_set1_ps(-0.0f), x); }
inline __m256d flipSign(__m256d x) { return _mm256_xor_pd(_mm256_set1_pd(-0.0), x); }
inline float flipSign(float x) { return fromBits(bits(x) ^ signF); }
inline double flipSign(double x) { return fromBits(bits(x) ^ signD); }

// m with its sign bit XORed with that of s.
inline __m256 signXor(__m256 s, __m256 m) { return _mm256_xor_ps(_mm256_and_ps(_mm256_set1_ps(-0.0f), s), m); }
// Equal to withSignOf as long as m's sign bit is clear. When the sign bits of m and s are both set
// they cancel here, whereas withSignOf discards the one from m.
inline __m256d signXor(__m256d s, __m256d m) { return _mm256_xor_pd(_mm256_and_pd(_mm256_set1_pd(-0.0), s), m); }

// The magnitude bits of m with the sign bit of s.
inline __m256 withSignOf(__m256 m, __m256 s)
{
    // The mask -0.0 splits each lane into two parts that do not overlap, the magnitude from m and
    // the sign from s, so an OR joins them exactly. withSignOf(3, -0.0) is -3: a negative zero
    // counts as negative, which a comparison with zero would miss.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    return _mm256_or_ps(_mm256_andnot_ps(sign, m), _mm256_and_ps(sign, s));
}
inline __m256d withSignOf(__m256d m, __m256d s)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    return _mm256_or_pd(_mm256_andnot_pd(sign, m), _mm256_and_pd(sign, s));
}
inline float withSignOf(float m, float s) { return fromBits((bits(m) & ~signF) | (bits(s) & signF)); }
inline double withSignOf(double m, double s) { return fromBits((bits(m) & ~signD) | (bits(s) & signD)); }

// The direction is part of the instruction, so the rounding mode held in the control register does
// not affect it, and the second flag keeps the inexact exception from being raised. The values are
// constexpr because the intrinsics need an immediate operand.
constexpr int toNegInf = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int toZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;

inline __m256 roundDown(__m256 x) { return _mm256_round_ps(x, toNegInf); }
inline __m256d roundDown(__m256d x) { return _mm256_round_pd(x, toNegInf); }
// The scalar form runs the same instruction with the same immediate in the lowest lane, so the
// tail agrees with the blocks without calling the library. The first operand only supplies the
// upper lanes, which are then dropped. -0.5 becomes -1.
inline float roundDown(float x) { const __m128 v = _mm_set_ss(x); return _mm_cvtss_f32(_mm_round_ss(v, v, toNegInf)); }
inline double roundDown(double x) { const __m128d v = _mm_set_sd(x); return _mm_cvtsd_f64(_mm_round_sd(v, v, toNegInf)); }

// Drops the fraction and keeps the sign, so -0.75 becomes -0. A value too large to have a fraction
// comes back unchanged. The table look-ups use it ahead of the conversion to an integer so that
// position minus result is the fraction.
inline __m256 roundToZero(__m256 x) { return _mm256_round_ps(x, toZero); }
inline __m256d roundToZero(__m256d x) { return _mm256_round_pd(x, toZero); }
inline float roundToZero(float x) { const __m128 v = _mm_set_ss(x); return _mm_cvtss_f32(_mm_round_ss(v, v, toZero)); }
inline double roundToZero(double x) { const __m128d v = _mm_set_sd(x); return _mm_cvtsd_f64(_mm_round_sd(v, v, toZero)); }

// A scalar operand in both shapes; `as(c, x)` gives the shape that matches x.
template <typename T>
struct Splat
{
    // The broadcast happens once here, ahead of the loop, instead of in each step. Both shapes are
    // built from the same value, so blocks and tail cannot see different operands.
    explicit Splat(T value) : s(value), v(Vec<T>::splat(value)) {}
    T s;
    typename Vec<T>::R v;
};
// The second parameter is there for overload resolution alone and its value is ignored. It lets
// one lambda body write as(c, v) and receive a scalar when v is a scalar and a register when v is
// a register.
inline float as(const Splat<float>& c, float) { return c.s; }
inline double as(const Splat<double>& c, double) { return c.s; }
inline __m256 as(const Splat<float>& c, __m256) { return c.v; }
inline __m256d as(const Splat<double>& c, __m256d) { return c.v; }

// ---- The loop shape: whole blocks of B elements with vector instructions (aligned or unaligned access as the
// OR of all addresses allows), then the remaining elements one at a time. The block count comes from the
// count read as a signed 32-bit value; the second form rounds the unsigned count down and skips the blocks
// when fewer than B elements come. Both split every count below 2^31 the same way.

enum class Form
{
    // Names the two ways of finding where the vector blocks end. The mask used by the second is
    // correct just for block sizes that are powers of two, which holds for the sizes used with it
    // in this unit (4, 8, 16 and 32).
    first,
    second
};

// Calls step at offsets 0, W, 2W and so on up to the end of the last whole block, then tail once
// for each index left, both in ascending order. With n = 21, W = 8 and B = 16, step runs at 0 and
// 8 and tail handles 16 to 20. Operations whose tail rounds differently depend on B for their
// results, so changing a block size can change last bits.
template <unsigned W, unsigned B, Form F = Form::first, typename Step, typename Tail>
inline void blocked(unsigned n, bool aligned, Step step, Tail tail)
{
    // The inner loop moves by W until it reaches B. A block that was not a whole number of vectors
    // would make the last step run past the block's end and overlap the next one.
    static_assert(B % W == 0);
    const int m = static_cast<int>(n);
    int blocks;
    // For n = 35 and B = 16, the first form gives 16 * (35 / 16) = 32 and the second 35 & ~15 =
    // 32. Form::first needs a count below 2^31, so that m is not negative and the product is n
    // rounded down.
    if constexpr (F == Form::first)
        blocks = static_cast<int>(B) * (m / static_cast<int>(B));
    else
        blocks = m < static_cast<int>(B) ? 0 : static_cast<int>(n & ~(B - 1));
    // Kept unsigned so the loops compare like with like. A count smaller than B gives zero here,
    // both vector loops are skipped and the tail processes the whole range.
    const unsigned vectorEnd = blocks > 0 ? static_cast<unsigned>(blocks) : 0;
    // The choice is made once for the call, not per access. step is a lambda with a template
    // parameter for the alignment, and the explicit operator()<true> call is how that argument is
    // supplied. One misaligned address sends all the blocks through the unaligned form, which
    // yields the same values.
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
    // Starts exactly where the blocks stopped, so no index is processed twice; this matters for
    // in-place and accumulating operations, where a second pass over an element would change its
    // value again.
    for (unsigned k = static_cast<unsigned>(blocks); k < n; ++k)
        tail(k);
}

// y[k] = f(in0[k], in1[k], ...) with the same formula in blocks and tail.
template <unsigned B, Form F = Form::first, typename T, typename Fn, typename... In>
inline void mapInto(T* y, unsigned n, Fn f, const In*... in)
{
    using V = Vec<T>;
    // f is instantiated with registers for the blocks and with plain elements for the tail, so it
    // has to be written in terms of the overloaded helpers. The inputs of one step are loaded
    // before its result is stored; y may therefore be the very same buffer as an input, as in the
    // two-pointer vAdd, vMul and vSq. A buffer shifted by a few elements against y is a different
    // matter: a later step could read values already overwritten.
    blocked<V::lanes, B, F>(
        n, allAligned(y, in...), [&]<bool A>(unsigned i) { V::template store<A>(y + i, f(V::template load<A>(in + i)...)); },
        [&](unsigned k) { y[k] = f(in[k]...); });
}

// ---- The operations, written once for float and double.

template <typename T>
void fillImpl(T* y, T v, unsigned n)
{
    using V = Vec<T>;
    // Holds the broadcast value for the blocks; the tail stores v itself, so both write the same
    // bits. polyImpl also uses this function for polynomials without an x term.
    const Splat<T> value(v);
    blocked<V::lanes, pick<T>(8, 4)>(
        n, allAligned(y), [&]<bool A>(unsigned i) { V::template store<A>(y + i, value.v); }, [&](unsigned k) { y[k] = v; });
}

// Computes b + mix × (a - b) without forming a - b: mix = 0 selects b and mix = 1 selects a up to
// rounding. mix is not limited to that range, so values outside it extrapolate.
template <typename T>
void crossfadeImpl(const T* a, const T* b, const T* mix, T* y, unsigned n)
{
    using V = Vec<T>;
    blocked<V::lanes, pick<T>(16, 8)>(
        n, allAligned(a, b, mix, y),
        [&]<bool A>(unsigned i) {
            const auto va = V::template load<A>(a + i);
            const auto vb = V::template load<A>(b + i);
            const auto vm = V::template load<A>(mix + i);
            // The inner step forms a × mix + b and the outer one takes b × mix away, with one
            // rounding each. For a = 10, b = 2, mix = 0.25 that is 4.5 and then 4.5 - 0.5 = 4. The
            // tail reaches the same 4 as 2 + (2.5 - 0.5). The three inputs are loaded beforehand,
            // so y may be one of them.
            V::template store<A>(y + i, fma(flipSign(vb), vm, fma(va, vm, vb)));
        },
        // The tail groups differently: its last bits differ from the blocks', and callers see where the
        // blocks end.
        [&](unsigned k) { y[k] = b[k] + fma(mix[k], a[k], -(mix[k] * b[k])); });
}

template <typename T>
void midSideImpl(const T* a, const T* b, T* y1, T* y2, unsigned n, bool halve)
{
    using V = Vec<T>;
    const Splat<T> half(T(0.5));
    // Written once for registers and elements. The results go into separate variables supplied by
    // the caller and not straight into the outputs, because an output may be the same buffer as an
    // input.
    auto both = [&](auto va, auto vb, auto& sum, auto& diff) {
        sum = add(va, vb);
        diff = sub(va, vb);
        // The flag is a run-time argument and is looked at in each step. With a = 3 and b = 1 the
        // outputs are 4 and 2, or 2 and 1 when halving. Halving comes after the sum, so a sum that
        // overflows to infinity stays infinite.
        if (halve)
        {
            sum = mul(sum, as(half, va));
            diff = mul(diff, as(half, va));
        }
    };
    blocked<V::lanes, pick<T>(16, 8)>(
        n, allAligned(a, b, y1, y2),
        [&]<bool A>(unsigned i) {
            typename V::R sum, diff;
            // Both results exist before the first store. If y1 is a, storing the sum before the
            // difference had been computed would feed the sum into the difference.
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

// Pure selection: x when 0 <= x (-0 and +inf included), else +0 in the positive output; the negative output
// takes x (or x with its sign flipped) where the positive one does not, NaN included.
template <typename T>
void signSplitImpl(const T* x, T* pos, T* neg, unsigned n, bool negate)
{
    using V = Vec<T>;
    // A +0 that serves both as the comparand and as the filler for the output that does not
    // receive the value. For x = -3 the outputs are 0 and -3, or 0 and 3 with negate; for x = 3
    // they are 3 and 0.
    const Splat<T> zero(T(0));
    blocked<V::lanes, pick<T>(32, 16)>(
        n, allAligned(x, pos, neg),
        [&]<bool A>(unsigned i) {
            const auto vx = V::template load<A>(x + i);
            // The flip applies to what may go into the negative output; the comparison and the
            // positive output use the unflipped value. Comparing the flipped value instead would
            // swap the two sides.
            const auto v = negate ? flipSign(vx) : vx;
            V::template store<A>(pos + i, ifGE(vx, zero.v, vx, zero.v));
            V::template store<A>(neg + i, ifGE(vx, zero.v, zero.v, v));
        },
        [&](unsigned k) {
            const T v = x[k];
            // Tests for "not below zero" by >= and not by negating <, since a NaN fails both
            // comparisons and has to land on the negative side as in the blocks. The element was
            // copied first, so one of the outputs may be x.
            const bool nonNegative = v >= T(0);
            pos[k] = nonNegative ? v : T(0);
            neg[k] = nonNegative ? T(0) : negate ? flipSign(v) : v;
        });
}

// A plain C++ cast is undefined for NaN and for values outside the range of int, while this
// instruction has a fixed result for them. interpQuadImpl depends on that: INT_MIN falls into its
// "below 2" branch.
inline int truncToInt(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
inline int truncToInt(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

// Plain loops: each element on its own, for any count, no alignment test.
template <typename T>
void mulIntImpl(const int* a, const T* b, int* y, unsigned n)
{
    // The truncating conversion gives INT_MIN for NaN and out-of-range values.
    for (unsigned k = 0; k < n; ++k)
        y[k] = truncToInt(static_cast<T>(a[k]) * b[k]);
}

// Negating c is exact, so a × b - c is rounded a single time. When the rounded product equals c,
// the result is the product's rounding error and not zero, which a separate multiplication and
// subtraction would give.
template <typename T>
void mulSubImpl(const T* a, const T* b, const T* c, T* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = fma(a[k], b[k], -c[k]);
}

// The pairs are not treated alike: c × d is rounded on its own and a × b enters the fused step
// exactly. Exchanging the two pairs is thus more than a change of sign and can alter the last
// bits.
template <typename T>
void mulMulSubImpl(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = fma(a[k], b[k], -(c[k] * d[k]));
}

// Reads both values of an element before writing either, so passing the same buffer twice leaves
// it as it was.
template <typename T>
void swapImpl(T* a, T* b, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
    {
        const T t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

// 32-bit integers, 8 to a vector, four vectors a block.
template <typename Op, typename ScalarOp>
void intScalarImpl(const int* x, int s, int* y, unsigned n, Op op, ScalarOp scalarOp)
{
    // s is broadcast once for the vector operation, while the tail hands the plain integer to
    // scalarOp. The two operations have to agree in every bit, including on overflow, or results
    // would depend on an element's distance from the end.
    const __m256i vs = _mm256_set1_epi32(s);
    blocked<8, 32>(
        n, allAligned(x, y),
        [&]<bool A>(unsigned i) {
            // The integer load and store intrinsics take pointers to the register type, so the int
            // addresses are cast. The offset i counts ints, not vectors, and must be added before
            // the cast.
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
// Unsigned multiplication keeps the low 32 bits, which are the same for signed and unsigned
// operands and are what _mm256_mullo_epi32 keeps. 0x40000000 × 4 is 2^32 and gives 0 in blocks and
// tail alike.
inline int wrapMul(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }

// Widened from unsigned, so the upper half of the result is zero and a later mask test or restore
// sees no sign extension.
std::int64_t readCSR() { return static_cast<std::int64_t>(_mm_getcsr()); }
// Takes the low 32 bits of the value. The register belongs to the calling thread, and setting a
// reserved bit faults, so pass a value that was read with readCSR and changed just in known bits.
void writeCSR(std::int64_t value) { _mm_setcsr(static_cast<unsigned>(value)); }
// Bit 6 of the SSE control register: denormal operands are read as zero. It acts on inputs,
// separately from the next bit, which acts on results.
constexpr std::int64_t dazBit = 0x40;
// Bit 15 of the same register: a result that would be denormal is replaced by zero. Neither bit
// affects x87 arithmetic.
constexpr std::int64_t ftzBit = 0x8000;
} // namespace

// ---- Getters and processor control

QRVAVX2FMA::~QRVAVX2FMA() = default;

unsigned QRVAVX2FMA::getAlignment() const { return avxAlignment; }
// A single pointer is the simplest use of the fold in allAligned; the answer concerns the start of
// a buffer and says nothing about its length.
bool QRVAVX2FMA::getIsAligned(const float* p) const { return allAligned(p); }
bool QRVAVX2FMA::getIsAligned(const double* p) const { return allAligned(p); }
// The unnamed pointer picks the overload by type and is not read, so a null pointer of the right
// type is enough to ask for the lane count.
unsigned QRVAVX2FMA::getNumParallel(const float*) const { return 8; }
unsigned QRVAVX2FMA::getNumParallel(const double*) const { return 4; }

// The two bits together, 0x8040, in the same positions as in the value getCSR returns, so the two
// can be combined with & directly.
std::int64_t QRVAVX2FMA::getDAZFTZMask() const { return dazBit | ftzBit; }
// Read this before setDAZFTZ and hand the value back to setCSR afterwards to restore the former
// state exactly. setDAZFTZ(false) would instead clear bits that may have been set before.
std::int64_t QRVAVX2FMA::getCSR() const { return readCSR(); }
void QRVAVX2FMA::setCSR(std::int64_t value) const { writeCSR(value); }

// A read, change and write of the whole register, so the rounding mode and the exception masks
// stay as they were. The setting lasts for the thread until changed again and applies to the
// arithmetic of other code too.
void QRVAVX2FMA::setDAZFTZ(bool on) const
{
    if (on)
    {
        // The next line reads the register again and so keeps the bit written here. If both lines
        // started from one earlier read, the second write would undo the first.
        writeCSR(readCSR() | dazBit);
        writeCSR(readCSR() | ftzBit);
    }
    else
    {
        // Clears by complement: with the register at 0x9FC0 this leaves 0x9F80, and the following
        // step leaves 0x1F80. The other bits are carried over.
        writeCSR(readCSR() & ~dazBit);
        writeCSR(readCSR() & ~ftzBit);
    }
}

// ---- Element-wise operations

#define ORV_BOTH_TYPES(body) \
    body(float)              \
    body(double)

// The scalar is the dividend. A zero element gives an infinity with the sign of the quotient, or
// NaN when s is zero as well. The lambda captures the Splat by reference, which is sound because
// mapInto has finished before the function returns.
#define ORV_SVDIV(T)                                                                  \
    void QRVAVX2FMA::svDiv(T s, const T* x, T* y, unsigned n) const                       \
    {                                                                                 \
        const Splat<T> c(s);                                                          \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return div(as(c, v), v); }, x);    \
    }
// The members are ordinary overloads for float and double, so a macro expanded twice writes both
// from one body. In the macros that follow, a change therefore affects both types, with pick
// keeping the block sizes apart.
ORV_BOTH_TYPES(ORV_SVDIV)

#define ORV_VABS(T) \
    void QRVAVX2FMA::vAbs(const T* x, T* y, unsigned n) const { mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return magnitude(v); }, x); }
ORV_BOTH_TYPES(ORV_VABS)

#define ORV_VADD(T)                                                                                                  \
    void QRVAVX2FMA::vAdd(const T* x, T* y, unsigned n) const                                                            \
    {                                                                                                                \
        mapInto<pick<T>(8, 4)>(y, n, [](auto a, auto b) { return add(a, b); }, x, static_cast<const T*>(y));         \
    }                                                                                                                \
    void QRVAVX2FMA::vAdd(const T* a, const T* b, T* y, unsigned n) const                                                \
    {                                                                                                                \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return add(p, q); }, a, b);                                \
    }
ORV_BOTH_TYPES(ORV_VADD)

#define ORV_VADDMUL(T)                                                                                  \
    void QRVAVX2FMA::vAddMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                    \
    {                                                                                                   \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q, auto r) { return mul(add(p, q), r); }, a, b, c); \
    }
ORV_BOTH_TYPES(ORV_VADDMUL)

#define ORV_VCOPYSIGN(T)                                                                                        \
    void QRVAVX2FMA::vCopySign(const T* a, const T* b, T* y, unsigned n) const                                      \
    {                                                                                                           \
        mapInto<pick<T>(8, 4), Form::second>(y, n, [](auto p, auto q) { return withSignOf(p, q); }, a, b);      \
    }
ORV_BOTH_TYPES(ORV_VCOPYSIGN)

#define ORV_VCROSSFADE(T) \
    void QRVAVX2FMA::vCrossfade(const T* a, const T* b, const T* mix, T* y, unsigned n) const { crossfadeImpl(a, b, mix, y, n); }
ORV_BOTH_TYPES(ORV_VCROSSFADE)

#define ORV_VDIV(T)                                                                             \
    void QRVAVX2FMA::vDiv(const T* a, const T* b, T* y, unsigned n) const                           \
    {                                                                                           \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return div(p, q); }, a, b);           \
    }
ORV_BOTH_TYPES(ORV_VDIV)

#define ORV_VCLIP(T)                                                                                         \
    void QRVAVX2FMA::vClip(const T* x, T low, T high, T* y, unsigned n) const                                    \
    {                                                                                                        \
        const Splat<T> lo(low), hi(high);                                                                    \
        mapInto<pick<T>(32, 16)>(y, n, [&](auto v) { return lesser(greater(v, as(lo, v)), as(hi, v)); }, x); \
    }
ORV_BOTH_TYPES(ORV_VCLIP)

// The platform's zeroing routine, whole blocks first and then the rest.
#define ORV_VCLR(T)                                                          \
    void QRVAVX2FMA::vClr(T* y, unsigned n) const                            \
    {                                                                        \
        const unsigned blocks = n & ~(pick<T>(8, 4) - 1);                    \
        std::memset(y, 0, sizeof(T) * blocks);                               \
        std::memset(y + blocks, 0, sizeof(T) * (n - blocks));                \
    }
ORV_BOTH_TYPES(ORV_VCLR)

#define ORV_VFILL(T) \
    void QRVAVX2FMA::vFill(T* y, T v, unsigned n) const { fillImpl(y, v, n); }
ORV_BOTH_TYPES(ORV_VFILL)

#define ORV_VFLOOR(T) \
    void QRVAVX2FMA::vFloor(const T* x, T* y, unsigned n) const { mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return roundDown(v); }, x); }
ORV_BOTH_TYPES(ORV_VFLOOR)

#define ORV_VFRAC(T)                                                                                  \
    void QRVAVX2FMA::vFrac(const T* x, T* y, unsigned n) const                                            \
    {                                                                                                 \
        mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return sub(v, roundToZero(v)); }, x);              \
    }
ORV_BOTH_TYPES(ORV_VFRAC)

#define ORV_VMAX(T)                                                                                    \
    void QRVAVX2FMA::vMax(const T* a, const T* b, T* y, unsigned n) const                                  \
    {                                                                                                  \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return greater(p, q); }, a, b);              \
    }                                                                                                  \
    void QRVAVX2FMA::vMaxMag(const T* a, const T* b, T* y, unsigned n) const                               \
    {                                                                                                  \
        mapInto<pick<T>(8, 4), Form::second>(                                                          \
            y, n, [](auto p, auto q) { return greater(magnitude(p), magnitude(q)); }, a, b);           \
    }
ORV_BOTH_TYPES(ORV_VMAX)

#define ORV_VMIDSIDE(T) \
    void QRVAVX2FMA::vMidSide(const T* a, const T* b, T* y1, T* y2, unsigned n, bool halve) const { midSideImpl(a, b, y1, y2, n, halve); }
ORV_BOTH_TYPES(ORV_VMIDSIDE)

#define ORV_VMUL(T)                                                                                             \
    void QRVAVX2FMA::vMul(const T* x, T* y, unsigned n) const                                                       \
    {                                                                                                           \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return mul(p, q); }, x, static_cast<const T*>(y));    \
    }                                                                                                           \
    void QRVAVX2FMA::vMul(const T* a, const T* b, T* y, unsigned n) const                                           \
    {                                                                                                           \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return mul(p, q); }, a, b);                           \
    }                                                                                                           \
    void QRVAVX2FMA::vMul(const int* a, const T* b, int* y, unsigned n) const { mulIntImpl(a, b, y, n); }
ORV_BOTH_TYPES(ORV_VMUL)

#define ORV_VMULADD(T)                                                                                          \
    void QRVAVX2FMA::vMulAdd(const T* a, const T* b, const T* c, T* y, unsigned n) const                            \
    {                                                                                                           \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q, auto r) { return fma(p, q, r); }, a, b, c);             \
    }                                                                                                           \
    void QRVAVX2FMA::vMulMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                            \
    {                                                                                                           \
        mapInto<pick<T>(16, 8)>(y, n, [](auto p, auto q, auto r) { return mul(mul(p, q), r); }, a, b, c);       \
    }                                                                                                           \
    void QRVAVX2FMA::vMulMulAdd(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n) const             \
    {                                                                                                           \
        mapInto<pick<T>(8, 4)>(                                                                                 \
            y, n, [](auto p, auto q, auto r, auto s) { return fma(p, q, mul(r, s)); }, a, b, c, d);             \
    }                                                                                                           \
    void QRVAVX2FMA::vMulMulSub(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n) const             \
    {                                                                                                           \
        mulMulSubImpl(a, b, c, d, y, n);                                                                        \
    }                                                                                                           \
    void QRVAVX2FMA::vMulSub(const T* a, const T* b, const T* c, T* y, unsigned n) const { mulSubImpl(a, b, c, y, n); }
ORV_BOTH_TYPES(ORV_VMULADD)

#define ORV_VNEG(T)                                                                                  \
    void QRVAVX2FMA::vNeg(const T* x, T* y, unsigned n) const                                            \
    {                                                                                                \
        mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return flipSign(v); }, x);                        \
    }                                                                                                \
    void QRVAVX2FMA::vRec(const T* x, T* y, unsigned n) const                                            \
    {                                                                                                \
        const Splat<T> one(T(1));                                                                    \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return div(as(one, v), v); }, x);                \
    }                                                                                                \
    void QRVAVX2FMA::vsDiv(const T* x, T s, T* y, unsigned n) const                                      \
    {                                                                                                \
        const Splat<T> c(s);                                                                         \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return div(v, as(c, v)); }, x);                  \
    }
ORV_BOTH_TYPES(ORV_VNEG)

#define ORV_VSIGNSPLIT(T) \
    void QRVAVX2FMA::vSignSplit(const T* x, T* pos, T* neg, unsigned n, bool negate) const { signSplitImpl(x, pos, neg, n, negate); }
ORV_BOTH_TYPES(ORV_VSIGNSPLIT)

#define ORV_VSUB(T)                                                                                    \
    void QRVAVX2FMA::vSub(const T* a, const T* b, T* y, unsigned n) const                                  \
    {                                                                                                  \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return sub(p, q); }, a, b);                  \
    }
ORV_BOTH_TYPES(ORV_VSUB)

#define ORV_VSADD(T)                                                                                  \
    void QRVAVX2FMA::vsAdd(const T* x, T s, T* y, unsigned n) const                                       \
    {                                                                                                 \
        const Splat<T> c(s);                                                                          \
        mapInto<16>(y, n, [&](auto v) { return add(v, as(c, v)); }, x);                               \
    }                                                                                                 \
    void QRVAVX2FMA::vsMul(const T* x, T s, T* y, unsigned n) const                                       \
    {                                                                                                 \
        const Splat<T> c(s);                                                                          \
        mapInto<pick<T>(32, 16)>(y, n, [&](auto v) { return mul(v, as(c, v)); }, x);                 \
    }
ORV_BOTH_TYPES(ORV_VSADD)

void QRVAVX2FMA::vsAdd(const int* x, int s, int* y, unsigned n) const
{
    // The lambda handles whole registers and wrapAdd the remaining ints. _mm256_add_epi32 wraps on
    // overflow, so INT_MAX + 1 is INT_MIN at either place; a plain signed addition in the tail
    // would be undefined there.
    intScalarImpl(x, s, y, n, [](__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }, wrapAdd);
}

void QRVAVX2FMA::vsMul(const int* x, int s, int* y, unsigned n) const
{
    // mullo keeps the low half of each 64-bit product, so this is multiplication modulo 2^32 and
    // not a saturating one. A caller who needs the exact product has to keep the operands small
    // enough.
    intScalarImpl(x, s, y, n, [](__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }, wrapMul);
}

// Three scaled sums: s·x + b, x·s + t, and s·a + t·b. The last one rounds t·b first and fuses s·a
// with it: for a = 2, s = 3, b = 4, t = 5 that is 20 and then 26. Blocks and tail share one
// formula in each, so the differing block sizes do not show in the results.
#define ORV_VSMULADD(T)                                                                                          \
    void QRVAVX2FMA::vsMulAdd(const T* x, T s, const T* b, T* y, unsigned n) const                                   \
    {                                                                                                            \
        const Splat<T> c(s);                                                                                     \
        mapInto<pick<T>(16, 4)>(y, n, [&](auto v, auto w) { return fma(as(c, v), v, w); }, x, b);               \
    }                                                                                                            \
    void QRVAVX2FMA::vsMulsAdd(const T* x, T s, T t, T* y, unsigned n) const                                         \
    {                                                                                                            \
        const Splat<T> cs(s), ct(t);                                                                             \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return fma(v, as(cs, v), as(ct, v)); }, x);                 \
    }                                                                                                            \
    void QRVAVX2FMA::vsMulsMulAdd(const T* a, T s, const T* b, T t, T* y, unsigned n) const                          \
    {                                                                                                            \
        const Splat<T> cs(s), ct(t);                                                                             \
        mapInto<pick<T>(8, 4)>(                                                                                  \
            y, n, [&](auto p, auto q) { return fma(as(cs, p), p, mul(as(ct, q), q)); }, a, b);                  \
    }
ORV_BOTH_TYPES(ORV_VSMULADD)

#define ORV_VSUBMUL(T)                                                                                           \
    void QRVAVX2FMA::vSubMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                             \
    {                                                                                                            \
        mapInto<pick<T>(16, 8)>(y, n, [](auto p, auto q, auto r) { return mul(sub(p, q), r); }, a, b, c);       \
    }                                                                                                            \
    void QRVAVX2FMA::vSubsMul(const T* a, const T* b, T s, T* y, unsigned n) const                                   \
    {                                                                                                            \
        const Splat<T> c(s);                                                                                     \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto p, auto q) { return mul(sub(p, q), as(c, p)); }, a, b);           \
    }
ORV_BOTH_TYPES(ORV_VSUBMUL)

#define ORV_VSQ(T)                                                                                               \
    void QRVAVX2FMA::vSq(T* y, unsigned n) const                                                                     \
    {                                                                                                            \
        mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return mul(v, v); }, static_cast<const T*>(y));               \
    }                                                                                                            \
    void QRVAVX2FMA::vSq(const T* x, T* y, unsigned n) const                                                         \
    {                                                                                                            \
        mapInto<pick<T>(8, 4), Form::second>(y, n, [](auto v) { return mul(v, v); }, x);                        \
    }                                                                                                            \
    void QRVAVX2FMA::vSwap(T* a, T* b, unsigned n) const { swapImpl(a, b, n); }
ORV_BOTH_TYPES(ORV_VSQ)

#define ORV_VTHRESHOLD(T)                                                                                        \
    void QRVAVX2FMA::vThreshold(const T* x, T t, T* y, unsigned n) const                                             \
    {                                                                                                            \
        const Splat<T> c(t);                                                                                     \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return ifLE(as(c, v), v, v, as(c, v)); }, x);                \
    }                                                                                                            \
    void QRVAVX2FMA::vThreshSignedConst(const T* x, T t, T v, T* y, unsigned n) const                                \
    {                                                                                                            \
        const Splat<T> ct(t), pv(v), nv(flipSign(v));                                                            \
        mapInto<pick<T>(32, 16), Form::second>(                                                                  \
            y, n, [&](auto e) { return ifGE(e, as(ct, e), as(pv, e), as(nv, e)); }, x);                         \
    }                                                                                                            \
    void QRVAVX2FMA::vSignedThreshold(const T* x, T t, T* y, unsigned n) const                                       \
    {                                                                                                            \
        const Splat<T> c(t);                                                                                     \
        blocked<Vec<T>::lanes, pick<T>(8, 4)>(                                                                   \
            n, allAligned(x, y),                                                                                 \
            [&]<bool A>(unsigned i) {                                                                            \
                const auto e = Vec<T>::template load<A>(x + i);                                                  \
                Vec<T>::template store<A>(y + i, signXor(e, greater(magnitude(e), c.v)));                        \
            },                                                                                                   \
            [&](unsigned k) { y[k] = withSignOf(greater(magnitude(x[k]), t), x[k]); });                         \
    }
ORV_BOTH_TYPES(ORV_VTHRESHOLD)

// ---- Reductions, filters, resampling, tables, sorting, triangle waves and complex operations

namespace
{
// Lane sums in the fixed pairwise order: ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)) for float,
// (l0 + l1) + (l2 + l3) for double.
inline float horizontalSum(__m256 v)
{
    // Floating-point addition is not associative, so this order is part of the result and other
    // code here reproduces it, such as convForward. With lanes 1 to 8 the steps are (3 + 7) + (11
    // + 15) = 36. A horizontal-add instruction sequence would be acceptable just if it kept this
    // pairing.
    alignas(32) float l[8];
    _mm256_store_ps(l, v);
    return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
}

inline double horizontalSum(__m256d v)
{
    // The aligned store requires the alignas on the buffer; without it the array might sit on a
    // smaller boundary and the store would fault.
    alignas(32) double l[4];
    _mm256_store_pd(l, v);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

// Lane 0 of the result comes from lane 7, lane 1 from lane 6 and so on. The permutation has to
// cross the 128-bit halves; an in-half shuffle would just reverse each group of four.
inline __m256 reverseLanes(__m256 v) { return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
// The immediate 0x1B holds the source lanes 3, 2, 1, 0 in two-bit fields, lowest result lane
// first.
inline __m256d reverseLanes(__m256d v) { return _mm256_permute4x64_pd(v, 0x1B); }

template <typename T>
typename Vec<T>::R zeroVec()
{
    return Vec<T>::splat(T(0));
}

// Sums one term per element over whole blocks of P partial-sum vectors, combines them ((S0 + S1) + S2) + S3
// and sums the lanes; returns that and where the blocks end.
template <typename T, unsigned P, typename Term>
T blockSum(unsigned n, bool aligned, unsigned& blocksEnd, Term term)
{
    using V = Vec<T>;
    // P vectors are consumed per block, each into a partial sum of its own, so consecutive
    // additions do not wait for one another. P influences the grouping and therefore the last bits
    // of the result.
    constexpr unsigned B = P * V::lanes;
    // Written for the caller, which has to add the elements from here on by itself. For n = 19
    // with P = 1 and eight lanes it is 16. With fewer than B elements it is 0 and the function
    // returns +0.
    blocksEnd = n - n % B;
    typename V::R partial[P];
    for (unsigned p = 0; p < P; ++p)
        partial[p] = zeroVec<T>();
    // Partial sum p receives vectors p, p + P, p + 2P and so on. term is handed the element offset
    // of the vector it should load, so a caller can sum an expression of the elements and not just
    // the elements.
    for (unsigned i = 0; i < blocksEnd; i += B)
        for (unsigned p = 0; p < P; ++p)
            partial[p] = aligned ? add(partial[p], term.template operator()<true>(i + p * V::lanes))
                                 : add(partial[p], term.template operator()<false>(i + p * V::lanes));
    // The partial sums are joined in ascending order starting from the first. Adding them pairwise
    // instead would be just as accurate in principle but could give other last bits.
    typename V::R total = partial[0];
    for (unsigned p = 1; p < P; ++p)
        total = add(total, partial[p]);
    return horizontalSum(total);
}

// The block sum comes first and the remaining elements are added to it one at a time in order,
// then a single division follows. For 10 floats, eight go through the vector sum and x[8] and x[9]
// are added after. A count of zero divides 0 by 0 and gives NaN.
template <typename T>
void meanImpl(const T* x, T* result, unsigned n)
{
    using V = Vec<T>;
    unsigned end = 0;
    T h = blockSum<T, 1>(n, allAligned(x), end, [&]<bool A>(unsigned i) { return V::template load<A>(x + i); });
    for (unsigned k = end; k < n; ++k)
        h = h + x[k];
    *result = h / static_cast<T>(n);
}

// Sums of products a[k] × b[k] for up to two first factors against one common second factor, in one pass:
// P accumulator vectors per sum over whole blocks of P vectors, each lane fused with its product; then the
// accumulators combined ((A0 + A1) + A2) + A3 and the lanes summed. The products after the blocks are fused
// one at a time, in ascending order, into a chain from +0 that is added last.
template <typename T, unsigned P, unsigned S>
void fusedDots(const T* const (&a)[S], const T* b, T* const (&result)[S], unsigned n)
{
    using V = Vec<T>;
    // The number of elements taken per block; for two accumulators of eight floats it is 16. With
    // n = 20 the blocks then cover 0 to 15 and the separate chain covers 16 to 19.
    constexpr unsigned B = P * V::lanes;
    const unsigned end = n - n % B;
    // One flag for the common factor and the S first factors together, because a step loads from
    // all of them with the same template argument. The result addresses are left out, as they are
    // written one value at a time.
    bool aligned = allAligned(b);
    for (unsigned s = 0; s < S; ++s)
        aligned = aligned && allAligned(a[s]);
    // A separate set of accumulators for each sum. Keeping P of them lets several fused operations
    // be in progress at once; each starts from +0, so an empty block range yields +0.
    typename V::R acc[S][P];
    for (unsigned s = 0; s < S; ++s)
        for (unsigned p = 0; p < P; ++p)
            acc[s][p] = zeroVec<T>();
    // One block. The order of the two inner loops lets a vector of b be loaded a single time and
    // used for all S sums, while accumulator p always sees the p-th vector of its block.
    const auto step = [&]<bool A>(unsigned i) {
        for (unsigned p = 0; p < P; ++p)
        {
            const unsigned at = i + p * V::lanes;
            const auto vb = V::template load<A>(b + at);
            // Each lane has its own chain of fused operations, so a product enters its sum
            // unrounded. Splitting this into a multiplication and an addition would change the
            // results.
            for (unsigned s = 0; s < S; ++s)
                acc[s][p] = fma(V::template load<A>(a[s] + at), vb, acc[s][p]);
        }
    };
    if (aligned)
        for (unsigned i = 0; i < end; i += B)
            step.template operator()<true>(i);
    else
        for (unsigned i = 0; i < end; i += B)
            step.template operator()<false>(i);
    // The sums are finished one after another, and result[0] is written before the second sum's
    // remaining elements are read. The results must therefore not lie inside the inputs.
    for (unsigned s = 0; s < S; ++s)
    {
        typename V::R total = acc[s][0];
        for (unsigned p = 1; p < P; ++p)
            total = add(total, acc[s][p]);
        const T h = horizontalSum(total);
        // No elements are left over, so the lane sum is the answer. A count of zero takes this way
        // too and stores +0.
        if (end == n)
        {
            *result[s] = h;
            continue;
        }
        // The leftover products get a chain of their own and the lane sum is added at the end.
        // Starting the chain from h instead would round at other magnitudes and alter the last
        // bits.
        T t = T(0);
        for (unsigned k = end; k < n; ++k)
            t = fma(a[s][k], b[k], t);
        *result[s] = t + h;
    }
}

// The same buffer is passed as both factors. Four accumulators are used for both types here,
// whereas the float dot product uses two, so dotProduct(x, x) on floats can differ from sumSq(x)
// in its last bits.
template <typename T>
void sumSqImpl(const T* x, T* result, unsigned n)
{
    const T* const first[1] = {x};
    T* const out[1] = {result};
    fusedDots<T, 4>(first, x, out, n);
}

// Two vectors of eight floats or four vectors of four doubles: 16 elements to a block either way.
// dotImpl and dot2Impl have to share this value, since the accumulator count decides the grouping
// and the two are meant to agree exactly.
template <typename T>
constexpr unsigned dotPartials = sizeof(T) == sizeof(float) ? 2 : 4;

template <typename T>
void dotImpl(const T* a, const T* b, T* result, unsigned n)
{
    const T* const first[1] = {a};
    T* const out[1] = {result};
    fusedDots<T, dotPartials<T>>(first, b, out, n);
}

// Each loaded vector of c serves both sums; each sum keeps its own accumulators and tail chain, so the results
// equal two separate dot products.
template <typename T>
void dot2Impl(const T* a, const T* b, const T* c, T* result1, T* result2, unsigned n)
{
    // a and b are the first factors and c is the common one, so result1 is a·c and result2 is b·c.
    // S is deduced as 2 from the array's length.
    const T* const first[2] = {a, b};
    T* const out[2] = {result1, result2};
    fusedDots<T, dotPartials<T>>(first, c, out, n);
}

// One sample through one section; u becomes the section's output.
template <typename T>
inline void biquadSection(T& u, const T* c, T& s1, T& s2)
{
    // Output first: c[0]·u plus the first state. Both state updates need this y as well as the old
    // input u, so u is replaced last. With c[0] = 0.5, c[1] = 0.25, c[2] = 0, c[4] = -0.5, c[5] =
    // 0, zero states and u = 1, y is 0.5, s1 becomes 0.25 + 0.25 = 0.5, s2 becomes 0, and a
    // following zero sample gives 0.5 again.
    const T y = fma(u, c[0], s1);
    // Uses the old s2, so it has to come before the line that overwrites s2. c[3] is not read: the
    // recursion takes the leading feedback coefficient as one, and the slot just keeps the stride
    // at six.
    s1 = fma(-y, c[4], fma(u, c[1], s2));
    s2 = fma(c[2], u, -(y * c[5]));
    u = y;
}

// Up to eight sections keep their states in registers for the whole block; the recursion runs the sections
// of one sample before the next sample either way, so the results do not depend on where the states live.
template <unsigned S, typename T>
void biquadFixed(T* x, unsigned n, const T* coefficients, T* delays)
{
    // Local copies of the states; S is a template argument, so the inner loop has a fixed length.
    // delays holds two values per section, the first state at 2j and the second at 2j + 1.
    T s1[S], s2[S];
    for (unsigned j = 0; j < S; ++j)
    {
        s1[j] = delays[2 * j];
        s2[j] = delays[2 * j + 1];
    }
    for (unsigned k = 0; k < n; ++k)
    {
        T u = x[k];
        // u carries the signal through the cascade: the output of section j is the input of
        // section j + 1. The order of the sections matters for rounding and for intermediate
        // magnitudes.
        for (unsigned j = 0; j < S; ++j)
            biquadSection(u, coefficients + 6 * j, s1[j], s2[j]);
        x[k] = u;
    }
    // Without this write-back the next call would continue from the states of the previous block
    // and the signal would jump at the seam.
    for (unsigned j = 0; j < S; ++j)
    {
        delays[2 * j] = s1[j];
        delays[2 * j + 1] = s2[j];
    }
}

template <typename T>
void biquadImpl(T* x, unsigned n, const T* coefficients, T* delays, unsigned numSections)
{
    // Returns with the samples and the states untouched. A cascade without sections passes the
    // signal through unchanged.
    if (n == 0 || numSections == 0)
        return;
    // Turns the run-time count into a template argument. A count above eight falls through to the
    // general loop below, which is slower but runs the same biquadSection in the same order.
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
    for (unsigned k = 0; k < n; ++k)
    {
        T u = x[k];
        // The states are passed as references into delays, so they are updated in memory with each
        // sample and no copy back is needed afterwards. Each section occupies six coefficients and
        // two states.
        for (unsigned j = 0; j < numSections; ++j)
            biquadSection(u, coefficients + 6 * j, delays[2 * j], delays[2 * j + 1]);
        x[k] = u;
    }
}

// FIR outputs y[i] = sum over taps j of src(i, j) × tap j, for S inputs through one filter at once. Outputs go in
// groups of W (while the count, its low bits cleared and read as a signed value, stays positive): per output
// one accumulator vector over the first taps in chunks of W, lane m fusing the taps with j mod W = m, each
// chunk of taps loaded once per group for all outputs of all inputs; then the lanes summed pairwise and the
// remaining taps fused one at a time. The outputs after the groups are single fused chains from +0.
template <typename T, unsigned S, typename Source, typename TapChunk, typename Tap>
void firImpl(unsigned n, unsigned taps, T* const (&y)[S], Source src, TapChunk tapChunk, Tap tap)
{
    using V = Vec<T>;
    constexpr unsigned W = V::lanes;
    // For n = 21, 11 taps and W = 8, the groups cover outputs 0 to 15 and the chunks cover taps 0
    // to 7. Taps 8 to 10 are then added singly to each grouped output, and outputs 16 to 20 run
    // through all 11 taps in one chain.
    const int groups = static_cast<int>(n & ~(W - 1));
    const int chunks = static_cast<int>(taps & ~(W - 1));
    const unsigned groupsEnd = groups > 0 ? static_cast<unsigned>(groups) : 0;
    const unsigned chunked = chunks > 0 ? static_cast<unsigned>(chunks) : 0;
    for (unsigned i = 0; i < groupsEnd; i += W)
    {
        // One register for each output o of the group and each input s. Its lanes are tap
        // positions modulo W and not outputs; convForward arranges the same sums the other way
        // round.
        typename V::R acc[S][W];
        for (unsigned s = 0; s < S; ++s)
            for (unsigned o = 0; o < W; ++o)
                acc[s][o] = zeroVec<T>();
        for (unsigned c = 0; c < chunked; c += W)
        {
            // Fetched once and used for W outputs of S inputs, which is the reason for working in
            // groups. tapChunk must return taps c to c + W - 1 with tap c in lane 0, whichever
            // direction they lie in memory.
            const auto f = tapChunk(c);
            for (unsigned s = 0; s < S; ++s)
                for (unsigned o = 0; o < W; ++o)
                    acc[s][o] = fma(V::template load<false>(src(s, i + o, c)), f, acc[s][o]);
        }
        for (unsigned s = 0; s < S; ++s)
            for (unsigned o = 0; o < W; ++o)
            {
                // With fewer than W taps the registers are still +0, so this starts from +0 and
                // the chain that follows equals the one used for the outputs after the groups.
                // From W taps on, the two kinds of output may differ in their last bits.
                T sum = horizontalSum(acc[s][o]);
                // The leftover taps are fused onto the lane sum, in contrast to fusedDots, where
                // the leftovers form a chain of their own. With no taps at all the output is 0.
                for (unsigned j = chunked; j < taps; ++j)
                    sum = fma(*src(s, i + o, j), tap(j), sum);
                y[s][i + o] = sum;
            }
    }
    // These outputs do not fill a group and take the taps strictly in order. They read no further
    // than src(s, i, taps - 1), so a source needs no padding beyond what the last output's taps
    // require.
    for (unsigned i = groupsEnd; i < n; ++i)
        for (unsigned s = 0; s < S; ++s)
        {
            T sum = T(0);
            for (unsigned j = 0; j < taps; ++j)
                sum = fma(*src(s, i, j), tap(j), sum);
            y[s][i] = sum;
        }
}

template <typename T>
void convImpl(const T* x, const T* filter, int filterStride, T* y, unsigned n, unsigned taps)
{
    using V = Vec<T>;
    T* const out[1] = {y};
    // Output i uses x[i] to x[i + taps - 1], so x must hold n + taps - 1 values. The first
    // parameter, the input number, is ignored because there is one input.
    const auto src = [&](unsigned, unsigned i, unsigned j) { return x + i + j; };
    // Just the sign of the stride is used, not its size: taps are taken as adjacent in memory. For
    // a negative stride, tap j is filter[-j]; the chunk at c = 0 with eight lanes loads filter[-7]
    // to filter[0] and reverses them, so lane 0 holds filter[0] and matches x[i].
    if (filterStride >= 0)
    {
        // The forward case loads taps c onwards as they lie, without an alignment requirement on
        // the filter.
        firImpl<T>(n, taps, out, src, [&](unsigned c) { return V::template load<false>(filter + c); },
                   [&](unsigned j) { return filter[j]; });
        return;
    }
    // A backward filter is read from the tap the pointer names downwards: each chunk loaded as one vector
    // ending at that tap, its lanes reversed.
    firImpl<T>(
        n, taps, out, src,
        [&](unsigned c) { return reverseLanes(V::template load<false>(filter - static_cast<long>(c + V::lanes - 1))); },
        [&](unsigned j) { return *(filter - static_cast<long>(j)); });
}

// The input of output i starts at i × factor, formed in 64 bits.
template <typename T, unsigned S>
void downsampleImpl(const T* const (&x)[S], int factor, const T* filter, unsigned taps, T* const (&y)[S], unsigned n)
{
    using V = Vec<T>;
    // With factor 3, output 5 starts at x[15] and output 6 at x[18]. A product such as
    // 1,000,000,000 × 3 would overflow 32 bits, hence the widening before the multiplication. The
    // furthest element read is (n - 1) × factor + taps - 1.
    firImpl<T>(
        n, taps, y, [&](unsigned s, unsigned i, unsigned j) { return x[s] + static_cast<std::int64_t>(i) * factor + j; },
        [&](unsigned c) { return V::template load<false>(filter + c); }, [&](unsigned j) { return filter[j]; });
}

// Powers of x by repeated multiplication, each term fused into the running sum from the constant term
// upwards. The coefficients are broadcast once per call.
template <typename T>
void polyImpl(const T* x, const T* c, unsigned m, T* y, unsigned n)
{
    using V = Vec<T>;
    // No coefficient at all is outside the callers' limits; an empty polynomial is zero.
    if (m <= 1)
    {
        // Taking these cases out first also keeps m - 1 below from wrapping round to a huge index
        // when m is 0. With one coefficient the result does not depend on x, so NaN in x does not
        // reach y.
        fillImpl(y, m == 0 ? T(0) : c[0], n);
        return;
    }
    // Room for 64 broadcast coefficients on the stack. Longer polynomials still work but do not
    // use the array.
    constexpr unsigned slots = 64;
    typename V::R broadcast[slots];
    // All or nothing: with m = 70 this is 0, no entry is filled and the lambda below broadcasts
    // from memory at each use. The uninitialised part of the array is not read in either case,
    // because the lambda checks against held.
    const unsigned held = m <= slots ? m : 0;
    for (unsigned j = 0; j < held; ++j)
        broadcast[j] = V::splat(c[j]);
    const auto coefficient = [&](unsigned j) { return j < held ? broadcast[j] : V::splat(c[j]); };
    const unsigned last = m - 1;
    blocked<V::lanes, pick<T>(8, 4)>(
        n, allAligned(x, y),
        [&]<bool A>(unsigned i) {
            const auto v = V::template load<A>(x + i);
            // The last coefficient is the constant term and c[0] belongs to the highest power.
            // With c = {2, 3, 4} and x = 5, acc starts at 4, becomes 4 + 5·3 = 19, then 19 + 25·2
            // = 69.
            auto acc = coefficient(last);
            auto w = v;
            // The test happens before the decrement, so the body sees last - 1 down to 0 and the
            // unsigned counter is not used after it wraps. A condition of j >= 0 would be true
            // forever.
            for (unsigned j = last; j-- > 0;)
            {
                // Adds low powers first, unlike Horner's scheme, whose last bits can differ. w
                // holds x to the power last - j at this point and is advanced afterwards; the
                // advance in the final round goes unused.
                acc = fma(w, coefficient(j), acc);
                w = mul(v, w);
            }
            V::template store<A>(y + i, acc);
        },
        [&](unsigned k) {
            const T v = x[k];
            T acc = c[last], w = v;
            // The same recurrence on plain numbers with the same roundings, so an element's value
            // does not depend on whether it falls into a block or the tail.
            for (unsigned j = last; j-- > 0;)
            {
                acc = fma(w, c[j], acc);
                w = v * w;
            }
            y[k] = acc;
        });
}

// Truncated positions to table indices, lane by lane into memory.
inline void storeIndices(__m256 t, int* out) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvttps_epi32(t)); }
// Four doubles shrink to four 32-bit integers, so this writes 16 bytes where the float form writes
// 32. The conversion gives INT_MIN for a value it cannot represent; the table functions clamp
// first and interpQuadImpl bounds its positions from below.
inline void storeIndices(__m256d t, int* out) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(t)); }

// The table lookups work in blocks of four vectors. Each vector computes the positions of its lanes, fetches
// the table entries lane by lane into buffers and then interpolates as a vector; the remaining elements take
// the element formula. Only the inputs and outputs decide the aligned access.
template <typename T, typename Step, typename Tail>
void lookupBlocks(const T* x, T* y, unsigned n, Step step, Tail tail)
{
    using V = Vec<T>;
    // step turns one register of inputs into one register of results and knows nothing of memory;
    // tail gets an index and writes its element itself. The table is read singly, so it needs no
    // alignment.
    blocked<V::lanes, pick<T>(32, 16)>(
        n, allAligned(x, y),
        [&]<bool A>(unsigned i) { V::template store<A>(y + i, step(V::template load<A>(x + i))); }, tail);
}

// The element formula inside the table: (1 − f)·T[k] fused with the rounded f·T[k + 1].
template <typename T>
T interpolateInside(const T* table, T p)
{
    // The caller must have checked that p is at least 0 and below the last index, because table[k
    // + 1] is read. For p = 2.25 with entries 10 and 14 the result is 0.75·10 + 0.25·14 = 11. The
    // blocks compute 10 + 0.25·(14 - 10) instead, so last bits may differ between the two.
    const T t = roundToZero(p);
    const int k = truncToInt(t);
    const T f = p - t;
    return fma(T(1) - f, table[k], f * table[k + 1]);
}

template <typename T>
void tabiImpl(const T* x, T scale, T offset, const T* table, unsigned tableLength, T* y, unsigned n)
{
    using V = Vec<T>;
    // The table needs at least one entry; with a length of 0 this would wrap to the largest
    // unsigned value.
    const unsigned lastIndex = tableLength - 1;
    const T top = static_cast<T>(lastIndex);
    // The position is x·scale + offset in entries. With scale 0.5 and offset 1, x = 3 lands at
    // 2.5, halfway between entries 2 and 3.
    const Splat<T> vs(scale), vo(offset), zero(T(0)), vtop(top);
    lookupBlocks(
        x, y, n,
        [&](typename V::R v) {
            // Clamped before the look-up: a NaN position lands on the first entry.
            const auto u = lesser(greater(fma(v, vs.v, vo.v), zero.v), vtop.v);
            // The whole part of the clamped position is kept as a floating-point value, for the
            // subtraction that gives the fraction, and also converted to integers for the look-up.
            // Both come from the same t, so they cannot disagree.
            const auto t = roundToZero(u);
            alignas(32) int k[V::lanes];
            alignas(32) T lo[V::lanes], hi[V::lanes];
            storeIndices(t, k);
            for (unsigned l = 0; l < V::lanes; ++l)
            {
                // The clamp has put the position between 0 and the last index, so the conversion
                // to unsigned does not meet a negative number.
                const unsigned j = static_cast<unsigned>(k[l]);
                lo[l] = table[j];
                // At the very end of the table the entry serves as its own neighbour. The
                // difference is then zero and nothing past the table is read, though the fraction
                // is zero there as well.
                hi[l] = table[j < lastIndex ? j + 1 : j];
            }
            const auto vlo = V::template load<true>(lo);
            return fma(sub(u, t), sub(V::template load<true>(hi), vlo), vlo);
        },
        [&](unsigned i) {
            // Fused like the position in the blocks. The branches below replace the clamp:
            // positions below 0 take the first entry, those from the last index on take the last,
            // so interpolateInside gets a position that has a right-hand neighbour.
            const T p = fma(x[i], scale, offset);
            if (p < T(0))
                y[i] = table[0];
            else if (p < top)
                y[i] = interpolateInside(table, p);
            else
                y[i] = table[lastIndex];
        });
}

template <typename T>
void tabiExtrpImpl(const T* x, T scale, T offset, const T* table, unsigned tableLength, T* y, unsigned n)
{
    using V = Vec<T>;
    // Two entries are the minimum here, since both edge slopes are differences of neighbours. With
    // exactly two entries the slopes coincide.
    const unsigned lastIndex = tableLength - 1;
    const T top = static_cast<T>(lastIndex);
    // The rise per entry at each end. Positions are counted in entries, so the slope times the
    // distance beyond the edge is the amount to add.
    const T dLow = table[1] - table[0];
    const T dHigh = table[lastIndex] - table[lastIndex - 1];
    const Splat<T> vs(scale), vo(offset), zero(T(0)), vtop(top), vLow(dLow), vHigh(dHigh);
    lookupBlocks(
        x, y, n,
        [&](typename V::R v) {
            const auto p = fma(v, vs.v, vo.v);
            // The lower clamp is kept apart from the upper one because p - h is wanted: it is 0
            // from entry 0 upwards and the negative distance below it. The distance above the end
            // is p minus the smaller of p and top.
            const auto h = greater(p, zero.v);
            const auto u = lesser(h, vtop.v);
            // Taken from the fully clamped position, so the look-up stays within the table
            // although the result may continue beyond it.
            const auto t = roundToZero(u);
            // Zero inside the table, the continued edge segment outside it; NaN for a NaN position.
            const auto beyond = fma(vHigh.v, sub(p, lesser(p, vtop.v)), mul(vLow.v, sub(p, h)));
            alignas(32) int k[V::lanes];
            alignas(32) T lo[V::lanes], hi[V::lanes];
            storeIndices(t, k);
            for (unsigned l = 0; l < V::lanes; ++l)
            {
                const unsigned j = static_cast<unsigned>(k[l]);
                lo[l] = table[j];
                // As in tabiImpl, the last entry stands in for its missing neighbour; positions
                // above the end rely on this, because they are clamped to exactly that entry.
                hi[l] = table[j < lastIndex ? j + 1 : j];
            }
            const auto vlo = V::template load<true>(lo);
            // For the table {1, 3, 4} and p = -1.5, the inside part is entry 0 and beyond is
            // 2·(-1.5) = -3, giving -2. For p = 4 it is entry 2 plus 1·(4 - 2), giving 6. Inside,
            // beyond is zero and plain interpolation remains.
            return fma(sub(u, t), sub(V::template load<true>(hi), vlo), add(vlo, beyond));
        },
        [&](unsigned i) {
            const T p = fma(x[i], scale, offset);
            // Entry 0 sits at position 0, so p itself is the signed distance; on the upper side,
            // the distance has to be formed as p - top. The same two examples give -2 and 6 here.
            if (p < T(0))
                y[i] = fma(p, dLow, table[0]);
            else if (p < top)
                y[i] = interpolateInside(table, p);
            else
                y[i] = fma(p - top, dHigh, table[lastIndex]);
        });
}

// The parabola through entries k − 1, k and k + 1 at offset f from entry k.
template <typename T>
void interpQuadImpl(const T* table, const T* positions, T* y, unsigned n)
{
    using V = Vec<T>;
    constexpr unsigned W = V::lanes;
    const Splat<T> one(T(1)), half(T(0.5));
    // The table's address takes part in the alignment test although its entries are read one by
    // one. An unaligned table merely selects the unaligned loads and stores, which give the same
    // values.
    blocked<W, pick<T>(32, 16)>(
        n, allAligned(table, positions, y),
        [&]<bool A>(unsigned i) {
            const auto p = V::template load<A>(positions + i);
            // At least entry 1; a NaN position takes it too.
            const auto kf = greater(roundToZero(p), one.v);
            // From position 1 on this lies between 0 and 1. Below it the offset is negative, as kf
            // is held at 1: position 0.25 gives -0.75, and the parabola through entries 0, 1 and 2
            // is evaluated to the left of its middle point.
            const auto f = sub(p, kf);
            const auto q = mul(f, f);
            alignas(32) int k[W];
            alignas(32) T prev[W], here[W], next[W];
            storeIndices(kf, k);
            for (unsigned l = 0; l < W; ++l)
            {
                // The lower limit of 1 makes this index valid. There is no upper limit, so the
                // caller has to keep the whole part of a position at or below the table's length
                // minus 2 for the read of entry k + 1.
                prev[l] = table[k[l] - 1];
                here[l] = table[k[l]];
                next[l] = table[k[l] + 1];
            }
            const auto h = V::template load<true>(here);
            // Twice the contribution of the outer entries: (q - f)·prev + (q + f)·next, halved in
            // the next line. With entries 0, 1, 4 and position 0.5, f is -0.5 and q is 0.25, so
            // this is 0.75·0 - 0.25·4 = -1.
            const auto side = fma(sub(q, f), V::template load<true>(prev), mul(add(f, q), V::template load<true>(next)));
            // Adds (1 - q)·h, written as h - q·h in one fused step. In the example that is 0.75,
            // and half of -1 brings it to 0.25, which is 0.5 squared, as expected for a table of
            // squares.
            V::template store<A>(y + i, fma(half.v, side, fma(flipSign(q), h, h)));
        },
        [&](unsigned i) {
            const T p = positions[i];
            int k = truncToInt(p);
            // Catches zero, negative positions and the INT_MIN that the conversion gives for a
            // NaN, all in one comparison; 1 stays 1. The NaN still shows in the result, because it
            // enters through f below.
            if (k < 2)
                k = 1;
            const T f = p - static_cast<T>(k);
            const T q = f * f;
            const T side = fma(q - f, table[k - 1], (f + q) * table[k + 1]);
            // The tail rounds (1 - q)·table[k] by itself and fuses the halved side term, where the
            // blocks fuse at other places, so the last bits can differ.
            y[i] = fma(side, T(0.5), (T(1) - q) * table[k]);
        });
}

// Comparison types of this unit's own, so that the sort's instantiations stay private to it.
template <typename T>
struct ValueBelow
{
    // Points at the values while the sort moves the indices. The pointer is all the object holds,
    // so copies made by the sort are cheap and the values must outlive the call.
    const T* x;
    // Strict, as std::sort requires: equal values must compare false both ways. The values must
    // also be free of NaN, since a NaN compares false with everything and the ordering would no
    // longer be consistent.
    bool operator()(int a, int b) const { return x[a] < x[b]; }
};

template <typename T>
struct ValueAbove
{
    const T* x;
    // The mirrored comparison and not the negation of ValueBelow: negating < gives >=, which is
    // true for equal values and would break the sort's requirement.
    bool operator()(int a, int b) const { return x[a] > x[b]; }
};

// The standard library's introspective sort: unstable, in place, O(n log n) even at worst.
template <typename T>
void sortIndexImpl(const T* x, int* indices, unsigned n, bool ascending)
{
    // Fills in 0 to n - 1 first, so the previous contents of indices do not matter. The values
    // themselves stay in place: x = {3, 1, 2} gives {1, 2, 0} ascending and {0, 2, 1} descending.
    // The order among equal values is unspecified.
    for (unsigned k = 0; k < n; ++k)
        indices[k] = static_cast<int>(k);
    if (ascending)
        std::sort(indices, indices + n, ValueBelow<T>{x});
    else
        std::sort(indices, indices + n, ValueAbove<T>{x});
}

// Ties go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. The mode is fixed in the
// instruction, whatever the control register says.
constexpr int toNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
inline __m256 roundNearestEven(__m256 x) { return _mm256_round_ps(x, toNearest); }
inline __m256d roundNearestEven(__m256d x) { return _mm256_round_pd(x, toNearest); }

// Nearest integer with ties away from zero, exactly: truncate, then step when the remainder reaches one half.
template <typename T>
T roundHalfAway(T h)
{
    // The remainder after truncation is exact, so the comparison with one half is too. Adding one
    // half and truncating would fail just below it: for the largest float under 0.5 the sum rounds
    // up to 1.
    const T t = roundToZero(h);
    const T rest = h - t;
    // The magnitude covers both signs in one test, and the step takes the sign of h: 2.5 becomes 3
    // and -2.5 becomes -3. A NaN fails the comparison and is returned by way of t.
    if (magnitude(rest) >= T(0.5))
        return t + withSignOf(T(1), h);
    return t;
}

// A triangle wave with period 1 in s2·x: the distance to the nearest integer, scaled by 2·s1. It
// is 0 at integers and reaches s1 halfway between them. With s1 = s2 = 1, x = 0.3 gives 0.6.
template <typename T>
void triImpl(const T* x, T s1, T s2, T* y, unsigned n)
{
    using V = Vec<T>;
    // Doubled once ahead of the loop and shared by blocks and tail, so both multiply by the
    // identical number.
    const T twice = T(2) * s1;
    const Splat<T> ts(twice), vs2(s2);
    blocked<V::lanes, pick<T>(8, 4)>(
        n, allAligned(x, y),
        [&]<bool A>(unsigned i) {
            const auto h = mul(vs2.v, V::template load<A>(x + i));
            // The distance to the nearest integer is at most one half. Sign is irrelevant because
            // of the magnitude, so the order of the subtraction is free, and the tail uses the
            // same one.
            V::template store<A>(y + i, mul(ts.v, magnitude(sub(roundNearestEven(h), h))));
        },
        [&](unsigned k) {
            const T h = s2 * x[k];
            // Ties are rounded by another rule here than in the blocks, which does not matter: at
            // 2.5 one gives 2 and the other 3, and both are one half away.
            y[k] = twice * magnitude(roundHalfAway(h) - h);
        });
}

template <typename T>
void triNormImpl(const T* x, T* y, unsigned n)
{
    using V = Vec<T>;
    // The same wave as triImpl with both scales equal to 1. Here the nearest integer is found as
    // the floor of v + 0.5 in the blocks.
    const Splat<T> half(T(0.5)), two(T(2));
    blocked<V::lanes, pick<T>(8, 4)>(
        n, allAligned(x, y),
        [&]<bool A>(unsigned i) {
            const auto v = V::template load<A>(x + i);
            // For v = 0.75 the floor of 1.25 is 1, the difference -0.25, doubled -0.5, and the
            // magnitude 0.5. Doubling is exact, so applying it before or after the magnitude makes
            // no difference.
            V::template store<A>(y + i, magnitude(mul(two.v, sub(v, roundDown(add(v, half.v))))));
        },
        [&](unsigned k) { y[k] = magnitude(T(2) * (roundHalfAway(x[k]) - x[k])); });
}

template <typename T>
void complexToRealImpl(const T* z, T* re, T* im, unsigned n)
{
    // Separates pairs stored as real, imaginary, real, imaginary. z must hold 2n numbers, while re
    // and im receive n each. The QRVComplex overload of vComplexToReal comes here as well, through
    // the address of its first real part.
    for (unsigned k = 0; k < n; ++k)
    {
        re[k] = z[2 * k];
        im[k] = z[2 * k + 1];
    }
}

template <typename T>
void zAddImpl(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)
{
    using V = Vec<T>;
    // The parts do not interact, so this is two additions side by side in one pass. Six addresses
    // share one alignment decision.
    blocked<V::lanes, pick<T>(8, 4)>(
        n, allAligned(aRe, aIm, bRe, bIm, yRe, yIm),
        [&]<bool A>(unsigned i) {
            // Both sums are formed before the first store, so the result may be written over a or
            // b. The tail keeps to the same order.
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

// Complex product of a × b: the products of a's imaginary part rounded first, those of its real part fused
// with them. Vectors and scalars alike.
template <typename R>
inline void splitProduct(R ar, R ai, R br, R bi, R& re, R& im)
{
    // (ar·br - ai·bi) and (ar·bi + ai·br). For (1 + 2i)(3 + 4i) that is 3 - 8 = -5 and 4 + 6 = 10.
    // The sign is flipped on the rounded product, which is exact. The factors are passed by value,
    // so re and im may refer to variables the factors came from.
    re = fma(ar, br, flipSign(mul(ai, bi)));
    im = fma(ar, bi, mul(ai, br));
}

template <typename T>
void zMulSplitImpl(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)
{
    using V = Vec<T>;
    blocked<V::lanes, pick<T>(8, 4)>(
        n, allAligned(aRe, aIm, bRe, bIm, yRe, yIm),
        [&]<bool A>(unsigned i) {
            typename V::R re, im;
            // The product goes to local registers before anything is stored. The two-argument
            // zvMul depends on this: it passes y both as a factor and as the result.
            splitProduct(V::template load<A>(aRe + i), V::template load<A>(aIm + i), V::template load<A>(bRe + i),
                         V::template load<A>(bIm + i), re, im);
            V::template store<A>(yRe + i, re);
            V::template store<A>(yIm + i, im);
        },
        [&](unsigned k) {
            T re, im;
            splitProduct(aRe[k], aIm[k], bRe[k], bIm[k], re, im);
            yRe[k] = re;
            yIm[k] = im;
        });
}

// Interleaved products: a's real and imaginary parts duplicated across each pair, b's parts swapped, the
// imaginary-part products rounded, and one alternating fused operation subtracts them in the real lanes and
// adds them in the imaginary lanes.
inline __m256 dupReal(__m256 v) { return _mm256_moveldup_ps(v); }
// Lanes 0, 0, 2, 2 of the source: the real part of each pair in both of its places.
inline __m256d dupReal(__m256d v) { return _mm256_movedup_pd(v); }
inline __m256 dupImag(__m256 v) { return _mm256_movehdup_ps(v); }
// Every selector bit is set, so each 128-bit half repeats its upper element, the imaginary part.
inline __m256d dupImag(__m256d v) { return _mm256_permute_pd(v, 0xF); }
// Lane order 1, 0, 3, 2 in each 128-bit half. The halves are not crossed, and need not be, because
// a pair lies wholly within one.
inline __m256 swapPairs(__m256 v) { return _mm256_permute_ps(v, 0xB1); }
inline __m256d swapPairs(__m256d v) { return _mm256_permute_pd(v, 0x5); }
// Lanes with an even index get p·q - r and odd ones p·q + r. This matches storage with the real
// part first; with the imaginary part first the signs would be wrong.
inline __m256 fmaddSub(__m256 p, __m256 q, __m256 r) { return _mm256_fmaddsub_ps(p, q, r); }
inline __m256d fmaddSub(__m256d p, __m256d q, __m256d r) { return _mm256_fmaddsub_pd(p, q, r); }

template <typename R>
inline R interleavedProduct(R a, R b)
{
    // For a = 1 + 2i and b = 3 + 4i: the swapped b times 2 is {8, 6}, and {1·3, 1·4} with the
    // alternating signs gives {-5, 10}. Which products are rounded first is the same as in
    // splitProduct, so the two agree.
    return fmaddSub(dupReal(a), b, mul(dupImag(a), swapPairs(b)));
}

// y += a × b. The blocks fuse a's imaginary-part products into y first and its real-part products into that;
// the remaining elements fuse the real part's first product into y and subtract the second in a second fused
// step, and add y's imaginary part last with a rounding of its own.
template <typename R>
inline void mulAddBlock(R ar, R ai, R br, R bi, R& yr, R& yi)
{
    // With the factors 1 + 2i and 3 + 4i added onto 1 + 1i: the inner step gives 1 - 8 = -7 and
    // the outer -7 + 3 = -4; the imaginary part goes 1 + 6 = 7, then 11. y is the start of the
    // chain, so there is no separately rounded product.
    const R re = fma(ar, br, fma(flipSign(ai), bi, yr));
    const R im = fma(ar, bi, fma(ai, br, yi));
    yr = re;
    yi = im;
}

template <typename T>
inline void mulAddTail(T ar, T ai, T br, T bi, T& yr, T& yi)
{
    // The same example goes 1 + 3 = 4, then 4 - 8 = -4, and for the imaginary part 10 + 1 = 11.
    // The sums are equal here, but for inexact values the order shows in the last bits, so
    // mulAddTail and mulAddBlock are not interchangeable.
    const T re = fma(-ai, bi, fma(ar, br, yr));
    const T im = fma(ar, bi, ai * br) + yi;
    yr = re;
    yi = im;
}

template <typename T, bool Accumulate>
void zMulInterleavedImpl(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n)
{
    using V = Vec<T>;
    // Treats the array of complex values as one run of numbers, which requires QRVComplex<T> to
    // consist of the real part followed by the imaginary part with no padding between elements.
    const T* pa = &a->real;
    const T* pb = &b->real;
    T* py = &y->real;
    // Whole blocks count complex values; each vector holds W / 2 of them.
    blocked<V::lanes / 2, pick<T>(8, 4)>(
        n, allAligned(pa, pb, py),
        [&]<bool A>(unsigned i) {
            // i counts complex values, so the offset into the numbers is doubled. A register holds
            // four complex floats or two complex doubles, and a block of 8 or 4 values is two
            // registers.
            auto p = interleavedProduct(V::template load<A>(pa + 2 * i), V::template load<A>(pb + 2 * i));
            // The finished, rounded product is added to y with another rounding. This is a
            // different grouping from zMulAddSplitImpl, so interleaved and split data can give
            // different last bits for the same numbers.
            if constexpr (Accumulate)
                p = add(p, V::template load<A>(py + 2 * i));
            V::template store<A>(py + 2 * i, p);
        },
        [&](unsigned k) {
            // The six numbers are copied before y is written, so y may be a or b. Without
            // accumulation, the old y copied in the next line is simply overwritten.
            const T ar = a[k].real, ai = a[k].imag, br = b[k].real, bi = b[k].imag;
            T yr = y[k].real, yi = y[k].imag;
            if constexpr (Accumulate)
                mulAddTail(ar, ai, br, bi, yr, yi);
            else
                splitProduct(ar, ai, br, bi, yr, yi);
            y[k].real = yr;
            y[k].imag = yi;
        });
}

template <typename T>
void zMulAddSplitImpl(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)
{
    using V = Vec<T>;
    // Eight elements for both types, that is one vector of floats or two vectors of doubles. Since
    // mulAddTail rounds differently from mulAddBlock, this number determines which elements get
    // which rounding.
    blocked<V::lanes, 8>(
        n, allAligned(aRe, aIm, bRe, bIm, yRe, yIm),
        [&]<bool A>(unsigned i) {
            // The old contents of y are part of the computation, so y must be initialised before
            // the first call. The two registers are updated in place by mulAddBlock and then
            // written back.
            auto yr = V::template load<A>(yRe + i);
            auto yi = V::template load<A>(yIm + i);
            mulAddBlock(V::template load<A>(aRe + i), V::template load<A>(aIm + i), V::template load<A>(bRe + i),
                        V::template load<A>(bIm + i), yr, yi);
            V::template store<A>(yRe + i, yr);
            V::template store<A>(yIm + i, yi);
        },
        [&](unsigned k) {
            T yr = yRe[k], yi = yIm[k];
            mulAddTail(aRe[k], aIm[k], bRe[k], bIm[k], yr, yi);
            yRe[k] = yr;
            yIm[k] = yi;
        });
}

template <typename T>
void zMulAdd2Impl(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe, const T* cIm, T* y1Re,
                  T* y1Im, T* y2Re, T* y2Im, unsigned n)
{
    using V = Vec<T>;
    // Adds a·c to y1 and b·c to y2 in one pass, with c loaded once for both. Ten addresses enter
    // the alignment test, and one misaligned buffer moves the whole call to unaligned access.
    blocked<V::lanes, pick<T>(8, 4)>(
        n, allAligned(aRe, aIm, bRe, bIm, cRe, cIm, y1Re, y1Im, y2Re, y2Im),
        [&]<bool A>(unsigned i) {
            const auto ar = V::template load<A>(aRe + i), ai = V::template load<A>(aIm + i);
            const auto br = V::template load<A>(bRe + i), bi = V::template load<A>(bIm + i);
            const auto cr = V::template load<A>(cRe + i), ci = V::template load<A>(cIm + i);
            // Both accumulators are read before either is written. y1 and y2 therefore have to be
            // separate buffers: if they were the same, the second pair of stores would drop what
            // the first had added.
            auto y1r = V::template load<A>(y1Re + i), y1i = V::template load<A>(y1Im + i);
            auto y2r = V::template load<A>(y2Re + i), y2i = V::template load<A>(y2Im + i);
            mulAddBlock(ar, ai, cr, ci, y1r, y1i);
            mulAddBlock(br, bi, cr, ci, y2r, y2i);
            V::template store<A>(y1Re + i, y1r);
            V::template store<A>(y1Im + i, y1i);
            V::template store<A>(y2Re + i, y2r);
            V::template store<A>(y2Im + i, y2i);
        },
        [&](unsigned k) {
            T yr = y1Re[k], yi = y1Im[k];
            mulAddTail(aRe[k], aIm[k], cRe[k], cIm[k], yr, yi);
            y1Re[k] = yr;
            y1Im[k] = yi;
            // The two scalars are reused for the second sum after the first has been stored. b and
            // c are read again at this point, so y1 must not overlap them.
            yr = y2Re[k];
            yi = y2Im[k];
            mulAddTail(bRe[k], bIm[k], cRe[k], cIm[k], yr, yi);
            y2Re[k] = yr;
            y2Im[k] = yi;
        });
}
} // namespace

// These members mostly hand over to the templates above. The single and double downsamplers wrap
// their pointers in arrays so that one template serves both, with S taken from the array length.
// vConv ignores its input and output strides. meanSq calls sumSq through the base class and then
// divides, so a count of zero yields 0/0, a NaN.
#define ORV_REDUCTIONS(T)                                                                                          \
    void QRVAVX2FMA::vBiquadProcess(T* x, unsigned n, const T* coefficients, T* delays, unsigned numSections) const    \
    {                                                                                                              \
        biquadImpl(x, n, coefficients, delays, numSections);                                                       \
    }                                                                                                              \
    void QRVAVX2FMA::mean(const T* x, T* result, unsigned n) const { meanImpl(x, result, n); }                        \
    void QRVAVX2FMA::meanSq(const T* x, T* result, unsigned n) const                                                   \
    {                                                                                                              \
        T sum;                                                                                                     \
        static_cast<const QRVSIMD*>(this)->sumSq(x, &sum, n);                                                      \
        *result = sum / static_cast<T>(n);                                                                         \
    }                                                                                                              \
    void QRVAVX2FMA::sumSq(const T* x, T* result, unsigned n) const { sumSqImpl(x, result, n); }                      \
    void QRVAVX2FMA::dotProduct(const T* a, const T* b, T* result, unsigned n) const { dotImpl(a, b, result, n); }    \
    void QRVAVX2FMA::dotProduct2(const T* a, const T* b, const T* c, T* result1, T* result2, unsigned n) const         \
    {                                                                                                              \
        dot2Impl(a, b, c, result1, result2, n);                                                                    \
    }                                                                                                              \
    void QRVAVX2FMA::vConv(const T* x, int, const T* filter, int filterStride, T* y, int, unsigned n,                 \
                       unsigned filterLength) const                                                                \
    {                                                                                                              \
        convImpl(x, filter, filterStride, y, n, filterLength);                                                     \
    }                                                                                                              \
    void QRVAVX2FMA::vDownsample(const T* x, int factor, const T* filter, unsigned filterLength, T* y, unsigned n)    \
        const                                                                                                      \
    {                                                                                                              \
        const T* const in[1] = {x};                                                                                \
        T* const out[1] = {y};                                                                                     \
        downsampleImpl(in, factor, filter, filterLength, out, n);                                                  \
    }                                                                                                              \
    void QRVAVX2FMA::vDownsample2(const T* x1, const T* x2, int factor, const T* filter, unsigned filterLength,       \
                              T* y1, T* y2, unsigned n) const                                                      \
    {                                                                                                              \
        const T* const in[2] = {x1, x2};                                                                           \
        T* const out[2] = {y1, y2};                                                                                \
        downsampleImpl(in, factor, filter, filterLength, out, n);                                                  \
    }                                                                                                              \
    void QRVAVX2FMA::vPoly(const T* x, const T* coefficients, unsigned numCoefficients, T* y, unsigned n) const       \
    {                                                                                                              \
        polyImpl(x, coefficients, numCoefficients, y, n);                                                          \
    }                                                                                                              \
    void QRVAVX2FMA::vInterpQuad(const T* table, const T* positions, T* y, unsigned n) const                          \
    {                                                                                                              \
        interpQuadImpl(table, positions, y, n);                                                                    \
    }                                                                                                              \
    void QRVAVX2FMA::vTabi(const T* x, T scale, T offset, const T* table, unsigned tableLength, T* y, unsigned n)     \
        const                                                                                                      \
    {                                                                                                              \
        tabiImpl(x, scale, offset, table, tableLength, y, n);                                                      \
    }                                                                                                              \
    void QRVAVX2FMA::vTabiExtrp(const T* x, T scale, T offset, const T* table, unsigned tableLength, T* y,            \
                            unsigned n) const                                                                      \
    {                                                                                                              \
        tabiExtrpImpl(x, scale, offset, table, tableLength, y, n);                                                 \
    }
ORV_BOTH_TYPES(ORV_REDUCTIONS)

#define ORV_COMPLEX(T)                                                                                              \
    void QRVAVX2FMA::vSortIndex(const T* x, int* indices, unsigned n, bool ascending) const                             \
    {                                                                                                               \
        sortIndexImpl(x, indices, n, ascending);                                                                    \
    }                                                                                                               \
    void QRVAVX2FMA::vTri(const T* x, T s1, T s2, T* y, unsigned n) const { triImpl(x, s1, s2, y, n); }                \
    void QRVAVX2FMA::vTriNorm(const T* x, T* y, unsigned n) const { triNormImpl(x, y, n); }                            \
    void QRVAVX2FMA::vComplexToReal(const T* z, T* re, T* im, unsigned n) const { complexToRealImpl(z, re, im, n); }   \
    void QRVAVX2FMA::vComplexToReal(const QRVComplex<T>* z, T* re, T* im, unsigned n) const                             \
    {                                                                                                               \
        complexToRealImpl(&z->real, re, im, n);                                                                     \
    }                                                                                                               \
    void QRVAVX2FMA::zvAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n) const   \
    {                                                                                                               \
        zAddImpl(aRe, aIm, bRe, bIm, yRe, yIm, n);                                                                  \
    }                                                                                                               \
    void QRVAVX2FMA::zvMul(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n) const         \
    {                                                                                                               \
        zMulInterleavedImpl<T, false>(a, b, y, n);                                                                  \
    }                                                                                                               \
    void QRVAVX2FMA::zvMul(const QRVSplitComplex<T>* a, const QRVSplitComplex<T>* b, const QRVSplitComplex<T>* y,      \
                       unsigned n) const                                                                            \
    {                                                                                                               \
        zMulSplitImpl<T>(a->realp, a->imagp, b->realp, b->imagp, y->realp, y->imagp, n);                            \
    }                                                                                                               \
    void QRVAVX2FMA::zvMul(QRVSplitComplex<T>* y, const QRVSplitComplex<T>* a, unsigned n) const                       \
    {                                                                                                               \
        zMulSplitImpl<T>(y->realp, y->imagp, a->realp, a->imagp, y->realp, y->imagp, n);                            \
    }                                                                                                               \
    void QRVAVX2FMA::zvMulAdd(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n) const      \
    {                                                                                                               \
        zMulInterleavedImpl<T, true>(a, b, y, n);                                                                   \
    }                                                                                                               \
    void QRVAVX2FMA::zvMulAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)      \
        const                                                                                                       \
    {                                                                                                               \
        zMulAddSplitImpl(aRe, aIm, bRe, bIm, yRe, yIm, n);                                                          \
    }                                                                                                               \
    void QRVAVX2FMA::zvMulAdd2(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe, const T* cIm,     \
                           T* y1Re, T* y1Im, T* y2Re, T* y2Im, unsigned n) const                                    \
    {                                                                                                               \
        zMulAdd2Impl(aRe, aIm, bRe, bIm, cRe, cIm, y1Re, y1Im, y2Re, y2Im, n);                                      \
    }
ORV_BOTH_TYPES(ORV_COMPLEX)

void QRVAVX2FMA::convForward(const float* x, const float* filter, float* y, unsigned n, unsigned taps)
{
    // The empty sum: each output is zero and neither x nor filter is read.
    if (taps == 0)
    {
        for (unsigned i = 0; i < n; ++i)
            y[i] = 0.0f;
        return;
    }
    // The grouping of firImpl: outputs below groupsEnd take the chunked form with its lane sums, the rest one
    // fused chain each. Register t holds lane t of eight outputs' accumulators, summed in horizontalSum's order.
    const int groups = static_cast<int>(n & ~7u);
    // Taps from here to the end are handled singly for each output, as in firImpl. For 11 taps it
    // is 8, so taps 8, 9 and 10 are left over.
    const int chunks = static_cast<int>(taps & ~7u);
    const unsigned groupsEnd = groups > 0 ? static_cast<unsigned>(groups) : 0;
    const unsigned chunked = chunks > 0 ? static_cast<unsigned>(chunks) : 0;
    // Shared by the three output loops, each of which continues where the previous one stopped.
    // For n = 45 the first covers 0 to 31, the second 32 to 39 and the last 40 to 44.
    unsigned i = 0;
    // Four registers of eight outputs at a time, one lane of taps at a time: each broadcast tap serves four
    // multiply-adds. The lane accumulators wait in memory for the pairwise sum.
    for (; i + 32 <= groupsEnd; i += 32)
    {
        // Indexed by tap lane t, then by register g, then by output within the register: entry
        // [t][g][o] belongs to output i + 8g + o. The aligned stores and loads need the alignas.
        alignas(32) float lanes[8][4][8];
        for (unsigned t = 0; t < 8; ++t)
        {
            // Compared with firImpl, the roles are exchanged: a register holds one tap lane of
            // eight neighbouring outputs. Every output still sees the same fused steps in the same
            // order, so the values match bit for bit. Keeping t in the outer loop means just four
            // accumulators are live in the inner one.
            __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
            // Output i reads x[i + tap], and the taps of this lane are t, t + 8, t + 16 and so on.
            // Adding t here leaves c as the sole moving offset in the loop.
            const float* p = x + i + t;
            for (unsigned c = 0; c < chunked; c += 8)
            {
                const __m256 f = _mm256_set1_ps(filter[c + t]);
                // As a check, take output i + 10 and tap 13, so c = 8 and t = 5. The output is
                // lane 2 of a1, whose load starts at x + i + 5 + 8 + 8; lane 2 of it is x[i + 23],
                // which is output plus tap.
                a0 = _mm256_fmadd_ps(_mm256_loadu_ps(p + c), f, a0);
                a1 = _mm256_fmadd_ps(_mm256_loadu_ps(p + c + 8), f, a1);
                a2 = _mm256_fmadd_ps(_mm256_loadu_ps(p + c + 16), f, a2);
                a3 = _mm256_fmadd_ps(_mm256_loadu_ps(p + c + 24), f, a3);
            }
            _mm256_store_ps(lanes[t][0], a0);
            _mm256_store_ps(lanes[t][1], a1);
            _mm256_store_ps(lanes[t][2], a2);
            _mm256_store_ps(lanes[t][3], a3);
        }
        for (unsigned g = 0; g < 4; ++g)
        {
            // Brings back lane t for the eight outputs of register g. The additions below must
            // keep the pairing of horizontalSum; here they run vertically, so eight outputs are
            // summed at once.
            const auto lane = [&](unsigned t) { return _mm256_load_ps(lanes[t][g]); };
            __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(lane(0), lane(1)), _mm256_add_ps(lane(2), lane(3))),
                                       _mm256_add_ps(_mm256_add_ps(lane(4), lane(5)), _mm256_add_ps(lane(6), lane(7))));
            // Fused onto the lane sum in ascending order, as firImpl does for its leftover taps,
            // with one broadcast tap for eight outputs.
            for (unsigned j = chunked; j < taps; ++j)
                sum = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + 8 * g + j), _mm256_set1_ps(filter[j]), sum);
            _mm256_storeu_ps(y + i + 8 * g, sum);
        }
    }
    // At most three groups of eight are left after the wide loop. The eight lane accumulators of a
    // single group stay in one array here, so there is no round trip through the larger buffer.
    for (; i < groupsEnd; i += 8)
    {
        __m256 a[8];
        for (unsigned t = 0; t < 8; ++t)
            a[t] = _mm256_setzero_ps();
        // Tap c + t goes to accumulator t, which is again tap position modulo 8. The loop over c
        // is outermost, so each accumulator takes its taps in ascending order.
        for (unsigned c = 0; c < chunked; c += 8)
            for (unsigned t = 0; t < 8; ++t)
                a[t] = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + c + t), _mm256_set1_ps(filter[c + t]), a[t]);
        __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a[0], a[1]), _mm256_add_ps(a[2], a[3])),
                                   _mm256_add_ps(_mm256_add_ps(a[4], a[5]), _mm256_add_ps(a[6], a[7])));
        for (unsigned j = chunked; j < taps; ++j)
            sum = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + j), _mm256_set1_ps(filter[j]), sum);
        _mm256_storeu_ps(y + i, sum);
    }
    // Fewer than eight outputs remain. They get one chain from +0 without lane sums, because that
    // is how firImpl treats outputs after its groups; using the vector grouping here would alter
    // last bits.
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
// The library is reached through the builtins, which compile to plain calls: <math.h> would clash with this
// unit's own fma, and <cmath>'s inline overloads would be emitted here with this unit's instruction sets.

using namespace vQRV_libm;

// The constants are kept as bit patterns, so what reaches the register is exactly the stored
// double. This reinterprets the bits; a numeric conversion from the integer would give a huge
// unrelated value.
__m256d broadcastBits(std::uint64_t bits)
{
    return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}
} // namespace

void QRVAVX2FMA::libmLog(const float* x, float* y, unsigned n)
{
    // The entries are doubles stored as bit patterns. They come in pairs, and the gathers below
    // read both halves of a pair from one index by shifting the base pointer by one.
    const auto* table = reinterpret_cast<const double*>(logTable);
    const __m256d ln2 = broadcastBits(logLn2);
    const __m256d a0 = broadcastBits(logA[0]);
    const __m256d a1 = broadcastBits(logA[1]);
    const __m256d a2 = broadcastBits(logA[2]);
    const __m256d minusOne = _mm256_set1_pd(-1.0);
    // The bit pattern of 1.0f. Inputs equal to one are compared as integers and sent to the
    // library along with the special values.
    const __m128i one = _mm_set1_epi32(0x3f800000);
    // AVX2 compares integers as signed. Flipping the top bit of both sides maps unsigned order
    // onto signed order, so 0xffffffff ranks above 0x7fffffff again.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    // ix - 2^23 >= 0x7f800000 - 2^23 unsigned, as a signed comparison of both sides with the top bit flipped.
    const __m128i specialFrom = _mm_set1_epi32(static_cast<int>((0x7f800000u - 0x00800000u - 1u) ^ 0x80000000u));
    unsigned k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128i ix = _mm_castps_si128(_mm_loadu_ps(x + k));
        // Subtracting 2^23 makes zeros and denormals wrap round to large unsigned numbers, next to
        // infinity, NaN and negative inputs. One comparison then finds them all: 0 becomes
        // 0xff800000, while the largest finite float, 0x7f7fffff, becomes 0x7effffff and passes.
        const __m128i shifted = _mm_xor_si128(_mm_sub_epi32(ix, _mm_set1_epi32(0x00800000)), flip);
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi32(ix, one), _mm_cmpgt_epi32(shifted, specialFrom));
        // A single unusual lane sends the four elements to the library, and the loop then goes on
        // with the next four. Unusual inputs cost speed, not correctness, and the vector path
        // below can take its inputs as positive, normal and finite.
        if (_mm_movemask_epi8(special) != 0)
        {
            for (unsigned j = k; j < k + 4; ++j)
                y[j] = __builtin_logf(x[j]);
            continue;
        }
        // Prepares x = 2^k · z with z from about 0.699 up to twice that, so that z lies around 1.
        // The top bits of the difference hold k and the next four select the table entry.
        const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(0x3f330000));
        // Index of the pair {1/c, log c}, counted in doubles.
        const __m128i i = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15)), 1);
        // The shift is arithmetic so that inputs below the range of z get a negative k. For x = 4
        // the difference is 0x014d0000, and shifting by 23 gives 2.
        const __m256d kd = _mm256_cvtepi32_pd(_mm_srai_epi32(tmp, 23));
        // Takes k out of the exponent and leaves the bits of z. For x = 4, 0x40800000 - 0x01000000
        // is 0x3f800000, which is 1, and 2^2 · 1 is 4 again.
        const __m128i iz = _mm_sub_epi32(ix, _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u))));
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        // The mask has every bit set, so all four lanes are fetched; the zero vector is merely the
        // formal fallback. The scale of 8 is the size of a double, matching an index that counts
        // doubles.
        const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, i, all, 8);
        const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table + 1, i, all, 8);
        const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
        // The part of the logarithm that does not depend on the remainder: k·ln 2 plus the table's
        // log c.
        const __m256d y0 = _mm256_fmadd_pd(kd, ln2, logc);
        // z/c - 1, a small number since c is near z. The fused step matters here: rounding z·invc
        // first would lose bits in the cancellation with 1.
        const __m256d r = _mm256_fmadd_pd(z, invc, minusOne);
        // Start of log(1 + r) ≈ r + a2·r² + a1·r³ + a0·r⁴. The terms are paired so that several
        // steps can run side by side, and this order of operations fixes the rounding.
        __m256d p = _mm256_fmadd_pd(r, a1, a2);
        const __m256d r2 = _mm256_mul_pd(r, r);
        const __m256d t = _mm256_add_pd(r, y0);
        p = _mm256_fmadd_pd(r2, a0, p);
        // The work is done in double, and the result is narrowed to float in one final rounding.
        _mm_storeu_ps(y + k, _mm256_cvtpd_ps(_mm256_fmadd_pd(r2, p, t)));
    }
    // Up to three elements remain and go to the library one by one; a vector load here would read
    // past the end of x.
    for (; k < n; ++k)
        y[k] = __builtin_logf(x[k]);
}

void QRVAVX2FMA::libmExp(const float* x, float* y, unsigned n)
{
    // Read as integers, because the scale factor is put together by integer addition on the bits
    // of a double before it is used as a number.
    const auto* table = reinterpret_cast<const long long*>(expTable);
    const __m256d invLn2N = broadcastBits(expInvLn2N);
    const __m256d c0 = broadcastBits(expC[0]);
    const __m256d c1 = broadcastBits(expC[1]);
    const __m256d c2 = broadcastBits(expC[2]);
    const __m256d shift = broadcastBits(expShift);
    const __m256d one = _mm256_set1_pd(1.0);
    // The library's own path from the top twelve bits' magnitude 0x42b on (|x| from 2^11, NaN).
    const __m128i topLimit = _mm_set1_epi32(0x42a);
    unsigned k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128 xf = _mm_loadu_ps(x + k);
        // Exponent and upper mantissa bits without the sign, so one signed comparison covers large
        // positive, large negative, infinite and NaN inputs. 87.5f is 0x42af0000 and gives 0x42a,
        // which stays here; 88.0f is 0x42b00000 and gives 0x42b, which goes to the library.
        const __m128i abstop = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(xf), 20), _mm_set1_epi32(0x7ff));
        // As in libmLog, one such lane hands the whole group of four to the library, so overflow
        // and underflow are not dealt with in the vector path.
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(abstop, topLimit)) != 0)
        {
            for (unsigned j = k; j < k + 4; ++j)
                y[j] = __builtin_expf(x[j]);
            continue;
        }
        const __m256d xd = _mm256_cvtps_pd(xf);
        // Scales x so that one unit is a 32nd of a power of two, then adds a constant that pushes
        // the fraction out of the mantissa. What remains is the nearest integer k, sitting in the
        // low bits of the sum.
        __m256d kd = _mm256_fmadd_pd(invLn2N, xd, shift);
        // Taken before the subtraction below, while the low bits still hold k. Afterwards kd is an
        // ordinary number and its bits no longer do.
        const __m256i ki = _mm256_castpd_si256(kd);
        kd = _mm256_sub_pd(kd, shift);
        // The distance from k, obtained with a single rounding from the unrounded product. It is
        // in units of 1/32 of a power of two, so the coefficients used below have to be scaled to
        // match.
        const __m256d r = _mm256_fmsub_pd(invLn2N, xd, kd);
        // The low five bits of k choose one of 32 entries. The mask also works for negative k,
        // because two's complement makes -1 & 31 equal to 31, with the rest carried into the
        // exponent.
        const __m256i entry = _mm256_mask_i64gather_epi64(_mm256_setzero_si256(), table,
                                                          _mm256_and_si256(ki, _mm256_set1_epi64x(31)),
                                                          _mm256_set1_epi64x(-1), 8);
        // Shifting by 47 = 52 - 5 puts k / 32 into the exponent field. For k = 37 the entry is
        // number 5 and the exponent rises by 1. The low five bits of k land in the top of the
        // mantissa, so the entries have to be stored with that share already subtracted.
        const __m256d s = _mm256_castsi256_pd(_mm256_add_epi64(entry, _mm256_slli_epi64(ki, 47)));
        // With the next lines this evaluates c0·r³ + c1·r² + c2·r + 1 in two halves that do not
        // wait for each other, then multiplies by the scale s.
        const __m256d z = _mm256_fmadd_pd(r, c0, c1);
        const __m256d r2 = _mm256_mul_pd(r, r);
        const __m256d p = _mm256_fmadd_pd(r, c2, one);
        const __m256d e = _mm256_mul_pd(_mm256_fmadd_pd(z, r2, p), s);
        // The one rounding to float comes after the multiplication by s. Narrowing the polynomial
        // first would round twice.
        _mm_storeu_ps(y + k, _mm256_cvtpd_ps(e));
    }
    // The same library call as for special inputs, for a remainder of at most three elements.
    for (; k < n; ++k)
        y[k] = __builtin_expf(x[k]);
}

// Computes xd + (x - yd) / 2, or xd - (x - yd) / 2 when negative is set, with the half cut towards
// zero and the sums wrapping. Blocks read eight values of each input before writing eight of y. An
// input that overlaps y must therefore be the same address or keep clear of the block, so yd may
// not trail y by fewer than eight elements.
void QRVAVX2FMA::allpassHalving(const int* x, const int* yd, const int* xd, int* y, bool negative, unsigned n)
{
    // All ones or all zeros. It turns negation into arithmetic that is the same for both settings,
    // so the loop has no branch.
    const __m256i sign = _mm256_set1_epi32(negative ? -1 : 0);
    unsigned k = 0;
    for (; k + 8 <= n; k += 8)
    {
        // Wraps on overflow like the unsigned subtraction in the tail. For a difference of -5 the
        // next step adds 1 and shifts -4 to -2, where a bare shift would give -3.
        const __m256i v = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yd + k)));
        // v / 2 towards zero: a negative v is raised by one before the arithmetic shift.
        __m256i q = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_srli_epi32(v, 31)), 1);
        // -q as (q ^ -1) - (-1); nothing for a positive sign.
        q = _mm256_sub_epi32(_mm256_xor_si256(q, sign), sign);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + k),
                            _mm256_add_epi32(q, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xd + k))));
    }
    for (; k < n; ++k)
    {
        // Subtracted as unsigned, so a difference outside the range of int wraps as in the blocks
        // instead of being undefined.
        const auto v = static_cast<int>(static_cast<std::uint32_t>(x[k]) - static_cast<std::uint32_t>(yd[k]));
        // Division of ints already cuts towards zero, so -5 gives -2 and, negated, 2. The negation
        // cannot overflow: even INT_MIN halves to -2^30. Negating v before the division would not
        // have that guarantee.
        const int q = negative ? -(v / 2) : v / 2;
        // The final sum wraps as well. Nothing is saturated, so keeping the signal within range is
        // up to the caller.
        y[k] = static_cast<int>(static_cast<std::uint32_t>(q) + static_cast<std::uint32_t>(xd[k]));
    }
}

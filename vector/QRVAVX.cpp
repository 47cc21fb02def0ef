// Compiled with AVX enabled. Everything below except the members of QRVAVX has internal linkage, and no
// standard-library template is instantiated here: an inline function emitted from this unit could be picked
// by the linker for callers that run on processors without AVX.

#include "vector/QRVAVX.h"

#include <cstdint>
#include <immintrin.h>

namespace
{
// The size in bytes of one 256-bit register, which is the address multiple that the aligned load
// and store instructions demand. It is both the divisor in allAligned and the value getAlignment
// reports, so the two agree.
constexpr unsigned avxAlignment = 32;

// Tells whether every pointer lies on a 32-byte boundary. At least one pointer must be passed,
// because a fold over | has no value for an empty pack. The answer picks the aligned or unaligned
// loop in blocked, and a wrong true would make the aligned instructions fault.
template <typename... P>
bool allAligned(const P*... p)
{
    // The OR keeps any low bit that is set in any address, so one remainder tests them all. For
    // 0x1000 and 0x1010 the OR is 0x1010, whose remainder by 32 is 16, so the answer is false
    // although the first address alone would pass.
    return ((reinterpret_cast<std::uintptr_t>(p) | ...) % avxAlignment) == 0;
}

// Block size per element type: the first value for float, the second for double.
template <typename T>
constexpr unsigned pick(unsigned forFloat, unsigned forDouble)
{
    // The two numbers usually name the same count of bytes: pick<T>(8, 4) is 32 bytes for either
    // type. Both must be multiples of the type's lane count, which blocked checks at compile time.
    return sizeof(T) == sizeof(float) ? forFloat : forDouble;
}

// ---- One set of operations for 8-float vectors, 4-double vectors and scalars, so that a formula written once
// serves the vector blocks and the scalar tail alike.

template <typename T>
struct Vec;

// The primary template is only declared, so an operation instantiated for an element type other
// than float or double fails to compile. Both specializations must offer the same names, since the
// operations reach them only through T.
template <>
struct Vec<float>
{
    using R = __m256;
    // 256 bits hold eight 32-bit floats. Blocks advance by multiples of this, which is 32 bytes,
    // so a pointer that is aligned at element 0 stays aligned at every later vector.
    static constexpr unsigned lanes = 8;
    template <bool A>
    static R load(const float* p)
    {
        // A is a compile-time choice, so no test is left inside the loops. The aligned form faults
        // on an address that is not a multiple of 32; the unaligned form accepts every address.
        if constexpr (A)
            return _mm256_load_ps(p);
        else
            return _mm256_loadu_ps(p);
    }
    template <bool A>
    static void store(float* p, R v)
    {
        // The store follows the same A as the loads of its step, which is why the alignment test
        // has to include the output pointers as well as the inputs.
        if constexpr (A)
            _mm256_store_ps(p, v);
        else
            _mm256_storeu_ps(p, v);
    }
    static R splat(float v) { return _mm256_set1_ps(v); }
};

// The double counterpart, with the same member names and the same meaning of A, so that Vec<T> can
// be used without knowing which type T is.
template <>
struct Vec<double>
{
    using R = __m256d;
    // Four 64-bit doubles fill the same 32 bytes as eight floats, which is why the double block
    // sizes are mostly half of the float ones.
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

// Arithmetic is overloaded on the operand type so that a generic lambda with auto parameters
// compiles twice: once with whole vectors for the blocks, once with plain numbers for the tail. An
// operation needs all four overloads before mapInto can use it for both types.
inline __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
inline float add(float a, float b) { return a + b; }
inline double add(double a, double b) { return a + b; }

// The order of operands matters here and in div: the result is a minus b in each lane, exactly as
// in the scalar overloads.
inline __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256d sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
inline float sub(float a, float b) { return a - b; }
inline double sub(double a, double b) { return a - b; }

inline __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
inline float mul(float a, float b) { return a * b; }
inline double mul(double a, double b) { return a * b; }

// This is the full-precision division, not the approximate reciprocal, so blocks and tail round
// alike. With the floating-point exceptions masked, a zero divisor gives an infinity or NaN and
// the loop carries on.
inline __m256 div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
inline __m256d div(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }
inline float div(float a, float b) { return a / b; }
inline double div(double a, double b) { return a / b; }

// a > b ? a : b, and a < b ? a : b: the second operand wins ties and NaNs, as the vector instructions do.
inline __m256 greater(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline __m256d greater(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
// The comparison has to be written this way round to match the vector instruction. greater(NaN, 1)
// compares false and gives 1, while greater(1, NaN) gives NaN; greater(+0, -0) gives -0. Swapping
// the operands would change these cases in the tail but not in the blocks.
inline float greater(float a, float b) { return a > b ? a : b; }
inline double greater(double a, double b) { return a > b ? a : b; }

inline __m256 lesser(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
inline __m256d lesser(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }
// The same rule as greater: lesser(NaN, 1) is 1 and lesser(1, NaN) is NaN. In vClip the running
// value is the first operand of both calls, so a NaN input becomes the low bound and then passes
// through the upper limit like any other number.
inline float lesser(float a, float b) { return a < b ? a : b; }
inline double lesser(double a, double b) { return a < b ? a : b; }

// p <= q ? t : f and p >= q ? t : f, false when either comparand is NaN.
inline __m256 ifLE(__m256 p, __m256 q, __m256 t, __m256 f) { return _mm256_blendv_ps(f, t, _mm256_cmp_ps(p, q, _CMP_LE_OQ)); }
// The compare fills a lane with ones where it holds, and blendv takes its second argument in those
// lanes, hence f before t. The ordered, quiet predicate is false for NaN and raises no invalid
// flag for a quiet one.
inline __m256d ifLE(__m256d p, __m256d q, __m256d t, __m256d f) { return _mm256_blendv_pd(f, t, _mm256_cmp_pd(p, q, _CMP_LE_OQ)); }
inline float ifLE(float p, float q, float t, float f) { return p <= q ? t : f; }
inline double ifLE(double p, double q, double t, double f) { return p <= q ? t : f; }

// Both t and f are already computed when the blend runs, so this chooses between two values and
// does not skip work. A NaN comparand selects f, as the scalar overloads do because >= is false
// for NaN.
inline __m256 ifGE(__m256 p, __m256 q, __m256 t, __m256 f) { return _mm256_blendv_ps(f, t, _mm256_cmp_ps(p, q, _CMP_GE_OQ)); }
inline __m256d ifGE(__m256d p, __m256d q, __m256d t, __m256d f) { return _mm256_blendv_pd(f, t, _mm256_cmp_pd(p, q, _CMP_GE_OQ)); }
inline float ifGE(float p, float q, float t, float f) { return p >= q ? t : f; }
inline double ifGE(double p, double q, double t, double f) { return p >= q ? t : f; }

// Sign-bit operations: exact on every value, NaN payloads included.
inline std::uint32_t bits(float v) { return __builtin_bit_cast(std::uint32_t, v); }
// The compiler builtin reinterprets the value as std::bit_cast would, but without instantiating a
// library template in this unit. The integer type has the same width as the floating type, so no
// bit is lost on the way there and back.
inline std::uint64_t bits(double v) { return __builtin_bit_cast(std::uint64_t, v); }
inline float fromBits(std::uint32_t b) { return __builtin_bit_cast(float, b); }
inline double fromBits(std::uint64_t b) { return __builtin_bit_cast(double, b); }
// The top bit of each IEEE format, which is the sign. The vector overloads get the same mask from
// -0.0, whose only set bit is the sign bit.
constexpr std::uint32_t signF = 0x80000000u;
constexpr std::uint64_t signD = 0x8000000000000000ull;

// andnot inverts its first operand, so the mask must come first: the result is x with its sign bit
// cleared. This turns -0.0 into +0.0 and works on NaN too, which a test such as x < 0 ? -x : x
// would not do.
inline __m256 magnitude(__m256 x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x); }
inline __m256d magnitude(__m256d x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
inline float magnitude(float x) { return fromBits(bits(x) & ~signF); }
inline double magnitude(double x) { return fromBits(bits(x) & ~signD); }

// Flipping the bit differs from 0 - x at zero: flipSign(+0.0) is -0.0, whereas the subtraction
// gives +0.0 in the default rounding mode. Applying it twice restores the exact input.
inline __m256 flipSign(__m256 x) { return _mm256_xor_ps(_mm256_set1_ps(-0.0f), x); }
inline __m256d flipSign(__m256d x) { return _mm256_xor_pd(_mm256_set1_pd(-0.0), x); }
inline float flipSign(float x) { return fromBits(bits(x) ^ signF); }
inline double flipSign(double x) { return fromBits(bits(x) ^ signD); }

// The magnitude bits of m with the sign bit of s.
inline __m256 withSignOf(__m256 m, __m256 s)
{
    // The mask splits each lane in two: andnot keeps everything but the sign from m, and keeps
    // only the sign from s. For m = -3 and s = 2 the result is 3; for m = 3 and s = -0.0 it is -3,
    // because the sign of a zero counts.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    return _mm256_or_ps(_mm256_andnot_ps(sign, m), _mm256_and_ps(sign, s));
}
inline __m256d withSignOf(__m256d m, __m256d s)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    return _mm256_or_pd(_mm256_andnot_pd(sign, m), _mm256_and_pd(sign, s));
}
// The integer version of the same split. Because it works on bits, a NaN in s still supplies its
// sign and a NaN in m keeps its payload, in step with the vectors.
inline float withSignOf(float m, float s) { return fromBits((bits(m) & ~signF) | (bits(s) & signF)); }
inline double withSignOf(double m, double s) { return fromBits((bits(m) & ~signD) | (bits(s) & signD)); }

// These flags name the rounding direction in the instruction itself, so a rounding mode set
// through setCSR does not affect it, and they suppress the inexact exception. For -1.5 the first
// gives -2 and the second -1; for positive values the two agree.
constexpr int toNegInf = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int toZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;

inline __m256 roundDown(__m256 x) { return _mm256_round_ps(x, toNegInf); }
inline __m256d roundDown(__m256d x) { return _mm256_round_pd(x, toNegInf); }
// The scalar overload uses the single-lane form of the same instruction, so the tail behaves as
// the blocks do. round_ss copies the upper lanes from its first argument and rounds the low lane
// of the second; only the low lane is read back, so passing v twice is enough.
inline float roundDown(float x) { const __m128 v = _mm_set_ss(x); return _mm_cvtss_f32(_mm_round_ss(v, v, toNegInf)); }
inline double roundDown(double x) { const __m128d v = _mm_set_sd(x); return _mm_cvtsd_f64(_mm_round_sd(v, v, toNegInf)); }

// vFrac subtracts this from its input, so the fraction keeps the sign of the input: 2.75 gives
// 0.75 and -2.75 gives -0.75. With roundDown in its place the second would be 0.25.
inline __m256 roundToZero(__m256 x) { return _mm256_round_ps(x, toZero); }
inline __m256d roundToZero(__m256d x) { return _mm256_round_pd(x, toZero); }
inline float roundToZero(float x) { const __m128 v = _mm_set_ss(x); return _mm_cvtss_f32(_mm_round_ss(v, v, toZero)); }
inline double roundToZero(double x) { const __m128d v = _mm_set_sd(x); return _mm_cvtsd_f64(_mm_round_sd(v, v, toZero)); }

// A scalar operand in both shapes; `as(c, x)` gives the shape that matches x.
template <typename T>
struct Splat
{
    // The broadcast happens once here, before the loop starts, and the lambdas then capture the
    // object by reference. It therefore has to outlive the blocked or mapInto call, which it does
    // as a local of the calling method.
    explicit Splat(T value) : s(value), v(Vec<T>::splat(value)) {}
    T s;
    typename Vec<T>::R v;
};
// The second argument is read for its type only, never its value. In the tail a lambda's parameter
// is a plain number and this returns the scalar; in the blocks it is a register and the overloads
// below return the broadcast.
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
    // Divides the signed count by B, which drops the remainder: 21 with B = 8 gives 2 blocks, so
    // 16 elements.
    first,
    // Clears the low bits of the count instead: 21 & ~7 is 16 as well. This works only when B is a
    // power of two.
    second
};

// Runs step for each W-wide vector in the whole blocks and tail for each element left over.
// Elements are visited in rising order and each exactly once, for counts below 2^31; a count of
// zero touches no memory. The caller must base aligned on every pointer that step loads from or
// stores to.
template <unsigned W, unsigned B, Form F = Form::first, typename Step, typename Tail>
inline void blocked(unsigned n, bool aligned, Step step, Tail tail)
{
    // The inner loop advances by W up to B, so a block size that is not a multiple of W would make
    // the last vector of each block reach into the next block, and past the end of the arrays
    // after the last one.
    static_assert(B % W == 0);
    // The signed copy serves the block count only; the tail still runs up to the unsigned n.
    const int m = static_cast<int>(n);
    int blocks;
    if constexpr (F == Form::first)
        blocks = static_cast<int>(B) * (m / static_cast<int>(B));
    else
        blocks = m < static_cast<int>(B) ? 0 : static_cast<int>(n & ~(B - 1));
    // A negative block count becomes zero here. Cast directly, it would turn into a huge unsigned
    // bound for the vector loops.
    const unsigned vectorEnd = blocks > 0 ? static_cast<unsigned>(blocks) : 0;
    // The test is made once per call, outside the loops, and each branch instantiates step with
    // its own value of A.
    if (aligned)
    {
        // The outer loop counts blocks and the inner one the B / W vectors in a block. With W = 8
        // and B = 32, the offsets in the first block are 0, 8, 16 and 24.
        for (unsigned i = 0; i < vectorEnd; i += B)
            for (unsigned j = 0; j < B; j += W)
                step.template operator()<true>(i + j);
    }
    else
    {
        // The same walk with unaligned access. It covers the same elements in the same order, so
        // alignment changes the instructions used and not which elements go to the tail.
        for (unsigned i = 0; i < vectorEnd; i += B)
            for (unsigned j = 0; j < B; j += W)
                step.template operator()<false>(i + j);
    }
    // The tail can be as long as B - 1 elements, not just W - 1. For n = 27, W = 8 and B = 16 the
    // blocks end at 16 and the 11 elements from 16 to 26 go one at a time, although the first
    // eight would fill a vector. Where tail and step round differently, changing B therefore
    // changes results.
    for (unsigned k = static_cast<unsigned>(blocks); k < n; ++k)
        tail(k);
}

// y[k] = f(in0[k], in1[k], ...) with the same formula in blocks and tail.
template <unsigned B, Form F = Form::first, typename T, typename Fn, typename... In>
inline void mapInto(T* y, unsigned n, Fn f, const In*... in)
{
    using V = Vec<T>;
    // The pack expands to one load per input, all done before the store, so y may be the same
    // array as an input; the two-argument vAdd and vMul rely on that. An output shifted by a few
    // elements against an input is different: later loads would see some results already written,
    // depending on the vector width.
    blocked<V::lanes, B, F>(
        n, allAligned(y, in...), [&]<bool A>(unsigned i) { V::template store<A>(y + i, f(V::template load<A>(in + i)...)); },
        [&](unsigned k) { y[k] = f(in[k]...); });
}

// ---- The operations, written once for float and double.

template <typename T>
void fillImpl(T* y, T v, unsigned n)
{
    using V = Vec<T>;
    // The blocks store the broadcast and the tail stores v itself. With a single pointer in play,
    // alignment depends on y alone. vClr comes here with v = 0.
    const Splat<T> value(v);
    blocked<V::lanes, pick<T>(8, 4)>(
        n, allAligned(y), [&]<bool A>(unsigned i) { V::template store<A>(y + i, value.v); }, [&](unsigned k) { y[k] = v; });
}

// Blends from b to a as mix goes from 0 to 1. With a = 10, b = 2 and mix = 0.25 the result is 2 +
// 2.5 - 0.5 = 4. The mix value is taken per element and is not clamped, so values outside 0 to 1
// extrapolate.
template <typename T>
void crossfadeImpl(const T* a, const T* b, const T* mix, T* y, unsigned n)
{
    using V = Vec<T>;
    // The blocks compute (b + mix * a) - mix * b, while the tail computes b + (mix * a - mix * b).
    // The two are equal on paper but can round differently, so the position of an element and the
    // block size both have a bearing on its last digits.
    blocked<V::lanes, pick<T>(16, 8)>(
        n, allAligned(a, b, mix, y),
        [&]<bool A>(unsigned i) {
            // All three inputs are in registers before the store below, so y may be the same array
            // as a, b or mix.
            const auto va = V::template load<A>(a + i);
            const auto vb = V::template load<A>(b + i);
            const auto vm = V::template load<A>(mix + i);
            V::template store<A>(y + i, sub(add(vb, mul(vm, va)), mul(vm, vb)));
        },
        [&](unsigned k) { y[k] = b[k] + (mix[k] * a[k] - mix[k] * b[k]); });
}

// Writes a + b to y1 and a - b to y2, each multiplied by 0.5 when halve is set. For 3 and 1 that
// is 4 and 2, or 2 and 1 when halved. Feeding the halved pair back without halving gives 2 + 1 = 3
// and 2 - 1 = 1, the original values apart from rounding. y1 and y2 must be different arrays, as
// the second store would overwrite the first.
template <typename T>
void midSideImpl(const T* a, const T* b, T* y1, T* y2, unsigned n, bool halve)
{
    using V = Vec<T>;
    const Splat<T> half(T(0.5));
    // One lambda serves vectors and scalars: its auto parameters take either shape. The results go
    // out through references because there are two of them.
    auto both = [&](auto va, auto vb, auto& sum, auto& diff) {
        sum = add(va, vb);
        diff = sub(va, vb);
        // halve stays the same for the whole call, so each element of a call is treated alike, in
        // the blocks and in the tail.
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
            // Both inputs are read and both results formed before either store, so y1 may be a and
            // y2 may be b, or the other way round.
            both(V::template load<A>(a + i), V::template load<A>(b + i), sum, diff);
            V::template store<A>(y1 + i, sum);
            V::template store<A>(y2 + i, diff);
        },
        [&](unsigned k) {
            // The tail needs these locals for the same reason: writing y1[k] first would destroy
            // a[k] before the difference is taken when the two share an array.
            T sum, diff;
            both(a[k], b[k], sum, diff);
            y1[k] = sum;
            y2[k] = diff;
        });
}

// Splits x into its non-negative part and the rest. With negate unset, x is pos + neg; with it
// set, neg holds a magnitude and x is pos - neg. For x = -2, pos is 0 and neg is -2, or 2 with
// negate. pos and neg must be distinct arrays, but either may be x itself.
template <typename T>
void signSplitImpl(const T* x, T* pos, T* neg, unsigned n, bool negate)
{
    using V = Vec<T>;
    const Splat<T> zero(T(0));
    blocked<V::lanes, pick<T>(32, 16)>(
        n, allAligned(x, pos, neg),
        [&]<bool A>(unsigned i) {
            const auto vx = V::template load<A>(x + i);
            // The comparison 0 <= x is false for NaN, so a NaN gives 0 here and then reaches neg
            // through the subtraction below. A plain maximum could send it to pos instead,
            // depending on the operand order.
            const auto p = ifLE(zero.v, vx, vx, zero.v);
            V::template store<A>(pos + i, p);
            // The order of the subtraction sets the sign of neg. It uses vx from the register, not
            // from memory, since the store to pos may just have replaced x.
            V::template store<A>(neg + i, negate ? sub(p, vx) : sub(vx, p));
        },
        // The tail decides by branch, so a non-negative x (+inf included) gives neg = 0 outright.
        [&](unsigned k) {
            // Taken as a copy because the write to pos[k] may overwrite x[k] when both are the
            // same array.
            const T v = x[k];
            // A NaN fails this test and takes the other branch, giving pos = 0 and neg = NaN, as
            // in the blocks. Writing the test as v < 0 with the branches swapped would send it to
            // pos.
            if (T(0) <= v)
            {
                pos[k] = v;
                neg[k] = T(0);
            }
            else
            {
                pos[k] = T(0);
                // The blocks subtract in the same way with p equal to 0, so negative inputs give
                // the same values in both places.
                neg[k] = negate ? T(0) - v : v - T(0);
            }
        });
}

// Truncates toward zero whatever the rounding mode: 2.9 gives 2 and -2.9 gives -2. A C++ cast
// would be undefined for a value that does not fit in an int, while the instruction has a fixed
// result for it.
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

// Computes a * b - c, so 2, 3 and 1 give 5. Each element is read in full before its result is
// written, so y may be the same array as any input.
template <typename T>
void mulSubImpl(const T* a, const T* b, const T* c, T* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = a[k] * b[k] - c[k];
}

// The difference of two products: 5 * 2 - 3 * 4 is -2. The sign belongs to the second pair, so
// exchanging (a, b) with (c, d) negates the result.
template <typename T>
void mulMulSubImpl(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = a[k] * b[k] - c[k] * d[k];
}

// Exchanges the contents of the two arrays, not the pointers. Passing the same array twice leaves
// it unchanged.
template <typename T>
void swapImpl(T* a, T* b, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
    {
        // The old a[k] must be saved before the next line overwrites it, or both arrays would end
        // up with the value from b.
        const T t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

// 32-bit integers: AVX has no 256-bit integer arithmetic, so blocks of 16 are four 4-int vectors.
template <typename Op, typename ScalarOp>
void intScalarImpl(const int* x, int s, int* y, unsigned n, Op op, ScalarOp scalarOp)
{
    // Shared by the integer vsAdd and vsMul: op combines four ints at once and scalarOp one, and
    // the two must agree bit for bit, so that a result does not depend on its position.
    const __m128i vs = _mm_set1_epi32(s);
    // W is 4 here, so each block makes four steps: 20 elements are four vectors and a tail of
    // four. The alignment test still asks for 32 bytes, stricter than the 16 these loads need; an
    // address aligned to only 16 takes the unaligned loop and gives the same results.
    blocked<4, 16>(
        n, allAligned(x, y),
        [&]<bool A>(unsigned i) {
            const __m128i* src = reinterpret_cast<const __m128i*>(x + i);
            __m128i* dst = reinterpret_cast<__m128i*>(y + i);
            if constexpr (A)
                _mm_store_si128(dst, op(_mm_load_si128(src), vs));
            else
                _mm_storeu_si128(dst, op(_mm_loadu_si128(src), vs));
        },
        [&](unsigned k) { y[k] = scalarOp(x[k], s); });
}

// Wrapping arithmetic without signed overflow.
inline int wrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
// Keeps the low 32 bits of the product, which is what the vector multiply keeps: 65536 * 65536 is
// 2^32 and gives 0. Signed and unsigned products share these low bits, so the detour through
// unsigned does not change negative factors.
inline int wrapMul(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }

// The control register belongs to the calling thread. Its 32 bits are widened without sign
// extension, so the result is never negative.
std::int64_t readCSR() { return static_cast<std::int64_t>(_mm_getcsr()); }
// Only the low 32 bits of value are used. They replace the entire register, including rounding
// mode and exception masks, so a caller changes single bits by reading first and writing the
// combined value.
void writeCSR(std::int64_t value) { _mm_setcsr(static_cast<unsigned>(value)); }
// Set, this bit makes the SSE and AVX arithmetic read denormal inputs as zero.
constexpr std::int64_t dazBit = 0x40;
// Set, this bit makes results that would be denormal come out as zero. It works on outputs where
// the bit above works on inputs, so covering both sides takes both bits.
constexpr std::int64_t ftzBit = 0x8000;
} // namespace

// ---- Getters and processor control

QRVAVX::~QRVAVX() = default;

// The value is in bytes. Arrays allocated on this boundary let blocked take its aligned loop.
unsigned QRVAVX::getAlignment() const { return avxAlignment; }
// Applies the same test as the operations. An operation takes the aligned loop only if all of its
// arrays pass, so one misaligned array is enough to switch the whole call to unaligned access.
bool QRVAVX::getIsAligned(const float* p) const { return allAligned(p); }
bool QRVAVX::getIsAligned(const double* p) const { return allAligned(p); }
// The pointer only selects the overload and is not read, so any float pointer will do, including
// null.
unsigned QRVAVX::getNumParallel(const float*) const { return 8; }
unsigned QRVAVX::getNumParallel(const double*) const { return 4; }

// The two bits together are 0x8040. A caller can use the mask to pick the denormal settings out of
// a value from getCSR.
std::int64_t QRVAVX::getDAZFTZMask() const { return dazBit | ftzBit; }
// Returns the complete register, so the value can be kept and handed to setCSR later to restore
// every setting at once.
std::int64_t QRVAVX::getCSR() const { return readCSR(); }
// Replaces everything, not just the denormal bits; setDAZFTZ is the method that leaves the other
// settings alone.
void QRVAVX::setCSR(std::int64_t value) const { writeCSR(value); }

// Switches both denormal settings together for the calling thread and keeps every other bit. The
// setting stays until it is changed again, and it also affects other SSE and AVX arithmetic on
// that thread, not just the methods of this class.
void QRVAVX::setDAZFTZ(bool on) const
{
    if (on)
    {
        // Each write starts from a fresh read, so the second keeps the bit the first has set. From
        // the usual 0x1F80 the register goes to 0x1FC0 and then to 0x9FC0.
        writeCSR(readCSR() | dazBit);
        writeCSR(readCSR() | ftzBit);
    }
    else
    {
        // Clears the bits in the same two steps: 0x9FC0 becomes 0x9F80 and then 0x1F80. It does
        // not return to an earlier state: if the bits were on before a caller switched them on,
        // they are off afterwards. To restore, use getCSR and setCSR.
        writeCSR(readCSR() & ~dazBit);
        writeCSR(readCSR() & ~ftzBit);
    }
}

// ---- Element-wise operations

#define ORV_BOTH_TYPES(body) \
    body(float)              \
    body(double)

// Divides the constant by each element, the reverse of vsDiv: s = 2 and x = 4 give 0.5. The lambda
// passes v to as only to choose the scalar or the vector form of the constant.
#define ORV_SVDIV(T)                                                                  \
    void QRVAVX::svDiv(T s, const T* x, T* y, unsigned n) const                       \
    {                                                                                 \
        const Splat<T> c(s);                                                          \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return div(as(c, v), v); }, x);    \
    }
// ORV_BOTH_TYPES applies the macro it is given to float and then to double, which defines both
// overloads. The operations below follow the same pattern: one macro with the formula, then one
// line to expand it.
ORV_BOTH_TYPES(ORV_SVDIV)

#define ORV_VABS(T) \
    void QRVAVX::vAbs(const T* x, T* y, unsigned n) const { mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return magnitude(v); }, x); }
ORV_BOTH_TYPES(ORV_VABS)

#define ORV_VADD(T)                                                                                                  \
    void QRVAVX::vAdd(const T* x, T* y, unsigned n) const                                                            \
    {                                                                                                                \
        mapInto<pick<T>(8, 4)>(y, n, [](auto a, auto b) { return add(a, b); }, x, static_cast<const T*>(y));         \
    }                                                                                                                \
    void QRVAVX::vAdd(const T* a, const T* b, T* y, unsigned n) const                                                \
    {                                                                                                                \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return add(p, q); }, a, b);                                \
    }
ORV_BOTH_TYPES(ORV_VADD)

#define ORV_VADDMUL(T)                                                                                  \
    void QRVAVX::vAddMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                    \
    {                                                                                                   \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q, auto r) { return mul(add(p, q), r); }, a, b, c); \
    }
ORV_BOTH_TYPES(ORV_VADDMUL)

#define ORV_VCOPYSIGN(T)                                                                                        \
    void QRVAVX::vCopySign(const T* a, const T* b, T* y, unsigned n) const                                      \
    {                                                                                                           \
        mapInto<pick<T>(8, 4), Form::second>(y, n, [](auto p, auto q) { return withSignOf(p, q); }, a, b);      \
    }
ORV_BOTH_TYPES(ORV_VCOPYSIGN)

#define ORV_VCROSSFADE(T) \
    void QRVAVX::vCrossfade(const T* a, const T* b, const T* mix, T* y, unsigned n) const { crossfadeImpl(a, b, mix, y, n); }
ORV_BOTH_TYPES(ORV_VCROSSFADE)

#define ORV_VDIV(T)                                                                             \
    void QRVAVX::vDiv(const T* a, const T* b, T* y, unsigned n) const                           \
    {                                                                                           \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return div(p, q); }, a, b);           \
    }
ORV_BOTH_TYPES(ORV_VDIV)

#define ORV_VCLIP(T)                                                                                         \
    void QRVAVX::vClip(const T* x, T low, T high, T* y, unsigned n) const                                    \
    {                                                                                                        \
        const Splat<T> lo(low), hi(high);                                                                    \
        mapInto<pick<T>(32, 16)>(y, n, [&](auto v) { return lesser(greater(v, as(lo, v)), as(hi, v)); }, x); \
    }
ORV_BOTH_TYPES(ORV_VCLIP)

#define ORV_VCLR(T) \
    void QRVAVX::vClr(T* y, unsigned n) const { fillImpl(y, T(0), n); }
ORV_BOTH_TYPES(ORV_VCLR)

#define ORV_VFILL(T) \
    void QRVAVX::vFill(T* y, T v, unsigned n) const { fillImpl(y, v, n); }
ORV_BOTH_TYPES(ORV_VFILL)

#define ORV_VFLOOR(T) \
    void QRVAVX::vFloor(const T* x, T* y, unsigned n) const { mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return roundDown(v); }, x); }
ORV_BOTH_TYPES(ORV_VFLOOR)

#define ORV_VFRAC(T)                                                                                  \
    void QRVAVX::vFrac(const T* x, T* y, unsigned n) const                                            \
    {                                                                                                 \
        mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return sub(v, roundToZero(v)); }, x);              \
    }
ORV_BOTH_TYPES(ORV_VFRAC)

#define ORV_VMAX(T)                                                                                    \
    void QRVAVX::vMax(const T* a, const T* b, T* y, unsigned n) const                                  \
    {                                                                                                  \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return greater(p, q); }, a, b);              \
    }                                                                                                  \
    void QRVAVX::vMaxMag(const T* a, const T* b, T* y, unsigned n) const                               \
    {                                                                                                  \
        mapInto<pick<T>(8, 4), Form::second>(                                                          \
            y, n, [](auto p, auto q) { return greater(magnitude(p), magnitude(q)); }, a, b);           \
    }
ORV_BOTH_TYPES(ORV_VMAX)

#define ORV_VMIDSIDE(T) \
    void QRVAVX::vMidSide(const T* a, const T* b, T* y1, T* y2, unsigned n, bool halve) const { midSideImpl(a, b, y1, y2, n, halve); }
ORV_BOTH_TYPES(ORV_VMIDSIDE)

#define ORV_VMUL(T)                                                                                             \
    void QRVAVX::vMul(const T* x, T* y, unsigned n) const                                                       \
    {                                                                                                           \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return mul(p, q); }, x, static_cast<const T*>(y));    \
    }                                                                                                           \
    void QRVAVX::vMul(const T* a, const T* b, T* y, unsigned n) const                                           \
    {                                                                                                           \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return mul(p, q); }, a, b);                           \
    }                                                                                                           \
    void QRVAVX::vMul(const int* a, const T* b, int* y, unsigned n) const { mulIntImpl(a, b, y, n); }
ORV_BOTH_TYPES(ORV_VMUL)

#define ORV_VMULADD(T)                                                                                          \
    void QRVAVX::vMulAdd(const T* a, const T* b, const T* c, T* y, unsigned n) const                            \
    {                                                                                                           \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q, auto r) { return add(mul(p, q), r); }, a, b, c);        \
    }                                                                                                           \
    void QRVAVX::vMulMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                            \
    {                                                                                                           \
        mapInto<pick<T>(16, 8)>(y, n, [](auto p, auto q, auto r) { return mul(mul(p, q), r); }, a, b, c);       \
    }                                                                                                           \
    void QRVAVX::vMulMulAdd(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n) const             \
    {                                                                                                           \
        mapInto<pick<T>(8, 4)>(                                                                                 \
            y, n, [](auto p, auto q, auto r, auto s) { return add(mul(p, q), mul(r, s)); }, a, b, c, d);        \
    }                                                                                                           \
    void QRVAVX::vMulMulSub(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n) const             \
    {                                                                                                           \
        mulMulSubImpl(a, b, c, d, y, n);                                                                        \
    }                                                                                                           \
    void QRVAVX::vMulSub(const T* a, const T* b, const T* c, T* y, unsigned n) const { mulSubImpl(a, b, c, y, n); }
ORV_BOTH_TYPES(ORV_VMULADD)

#define ORV_VNEG(T)                                                                                  \
    void QRVAVX::vNeg(const T* x, T* y, unsigned n) const                                            \
    {                                                                                                \
        mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return flipSign(v); }, x);                        \
    }                                                                                                \
    void QRVAVX::vRec(const T* x, T* y, unsigned n) const                                            \
    {                                                                                                \
        const Splat<T> one(T(1));                                                                    \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return div(as(one, v), v); }, x);                \
    }                                                                                                \
    void QRVAVX::vsDiv(const T* x, T s, T* y, unsigned n) const                                      \
    {                                                                                                \
        const Splat<T> c(s);                                                                         \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return div(v, as(c, v)); }, x);                  \
    }
ORV_BOTH_TYPES(ORV_VNEG)

#define ORV_VSIGNSPLIT(T) \
    void QRVAVX::vSignSplit(const T* x, T* pos, T* neg, unsigned n, bool negate) const { signSplitImpl(x, pos, neg, n, negate); }
ORV_BOTH_TYPES(ORV_VSIGNSPLIT)

#define ORV_VSUB(T)                                                                                    \
    void QRVAVX::vSub(const T* a, const T* b, T* y, unsigned n) const                                  \
    {                                                                                                  \
        mapInto<pick<T>(8, 4)>(y, n, [](auto p, auto q) { return sub(p, q); }, a, b);                  \
    }
ORV_BOTH_TYPES(ORV_VSUB)

#define ORV_VSADD(T)                                                                                  \
    void QRVAVX::vsAdd(const T* x, T s, T* y, unsigned n) const                                       \
    {                                                                                                 \
        const Splat<T> c(s);                                                                          \
        mapInto<16>(y, n, [&](auto v) { return add(v, as(c, v)); }, x);                               \
    }                                                                                                 \
    void QRVAVX::vsMul(const T* x, T s, T* y, unsigned n) const                                       \
    {                                                                                                 \
        const Splat<T> c(s);                                                                          \
        mapInto<pick<T>(32, 16)>(y, n, [&](auto v) { return mul(v, as(c, v)); }, x);                 \
    }
ORV_BOTH_TYPES(ORV_VSADD)

void QRVAVX::vsAdd(const int* x, int s, int* y, unsigned n) const
{
    // The vector add wraps on overflow and wrapAdd does the same for the tail: INT_MAX plus 1
    // gives INT_MIN in either place.
    intScalarImpl(x, s, y, n, [](__m128i a, __m128i b) { return _mm_add_epi32(a, b); }, wrapAdd);
}

void QRVAVX::vsMul(const int* x, int s, int* y, unsigned n) const
{
    // mullo keeps the low half of each 64-bit product, matching wrapMul. There is no saturation,
    // so a product too large for an int comes out wrapped.
    intScalarImpl(x, s, y, n, [](__m128i a, __m128i b) { return _mm_mullo_epi32(a, b); }, wrapMul);
}

// Three scaled sums that differ in which terms are arrays: s * x + b with b an array, s * x + t
// with t a constant, and s * a + t * b with two scaled arrays. For s = 2, a = 3, t = 0.5 and b = 4
// the last gives 6 + 2 = 8. Each may write over one of its own inputs, since mapInto loads before
// it stores.
#define ORV_VSMULADD(T)                                                                                          \
    void QRVAVX::vsMulAdd(const T* x, T s, const T* b, T* y, unsigned n) const                                   \
    {                                                                                                            \
        const Splat<T> c(s);                                                                                     \
        mapInto<pick<T>(16, 4)>(y, n, [&](auto v, auto w) { return add(mul(as(c, v), v), w); }, x, b);          \
    }                                                                                                            \
    void QRVAVX::vsMulsAdd(const T* x, T s, T t, T* y, unsigned n) const                                         \
    {                                                                                                            \
        const Splat<T> cs(s), ct(t);                                                                             \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return add(mul(as(cs, v), v), as(ct, v)); }, x);            \
    }                                                                                                            \
    void QRVAVX::vsMulsMulAdd(const T* a, T s, const T* b, T t, T* y, unsigned n) const                          \
    {                                                                                                            \
        const Splat<T> cs(s), ct(t);                                                                             \
        mapInto<pick<T>(8, 4)>(                                                                                  \
            y, n, [&](auto p, auto q) { return add(mul(as(cs, p), p), mul(as(ct, q), q)); }, a, b);             \
    }
ORV_BOTH_TYPES(ORV_VSMULADD)

#define ORV_VSUBMUL(T)                                                                                           \
    void QRVAVX::vSubMul(const T* a, const T* b, const T* c, T* y, unsigned n) const                             \
    {                                                                                                            \
        mapInto<pick<T>(16, 8)>(y, n, [](auto p, auto q, auto r) { return mul(sub(p, q), r); }, a, b, c);       \
    }                                                                                                            \
    void QRVAVX::vSubsMul(const T* a, const T* b, T s, T* y, unsigned n) const                                   \
    {                                                                                                            \
        const Splat<T> c(s);                                                                                     \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto p, auto q) { return mul(sub(p, q), as(c, p)); }, a, b);           \
    }
ORV_BOTH_TYPES(ORV_VSUBMUL)

#define ORV_VSQ(T)                                                                                               \
    void QRVAVX::vSq(T* y, unsigned n) const                                                                     \
    {                                                                                                            \
        mapInto<pick<T>(8, 4)>(y, n, [](auto v) { return mul(v, v); }, static_cast<const T*>(y));               \
    }                                                                                                            \
    void QRVAVX::vSq(const T* x, T* y, unsigned n) const                                                         \
    {                                                                                                            \
        mapInto<pick<T>(8, 4), Form::second>(y, n, [](auto v) { return mul(v, v); }, x);                        \
    }                                                                                                            \
    void QRVAVX::vSwap(T* a, T* b, unsigned n) const { swapImpl(a, b, n); }
ORV_BOTH_TYPES(ORV_VSQ)

#define ORV_VTHRESHOLD(T)                                                                                        \
    void QRVAVX::vThreshold(const T* x, T t, T* y, unsigned n) const                                             \
    {                                                                                                            \
        const Splat<T> c(t);                                                                                     \
        mapInto<pick<T>(8, 4)>(y, n, [&](auto v) { return ifLE(as(c, v), v, v, as(c, v)); }, x);                \
    }                                                                                                            \
    void QRVAVX::vThreshSignedConst(const T* x, T t, T v, T* y, unsigned n) const                                \
    {                                                                                                            \
        const Splat<T> ct(t), pv(v), nv(flipSign(v));                                                            \
        mapInto<pick<T>(32, 16), Form::second>(                                                                  \
            y, n, [&](auto e) { return ifGE(e, as(ct, e), as(pv, e), as(nv, e)); }, x);                         \
    }                                                                                                            \
    void QRVAVX::vSignedThreshold(const T* x, T t, T* y, unsigned n) const                                       \
    {                                                                                                            \
        const Splat<T> c(t);                                                                                     \
        mapInto<pick<T>(8, 4), Form::second>(                                                                    \
            y, n, [&](auto e) { return withSignOf(greater(magnitude(e), as(c, e)), e); }, x);                   \
    }
ORV_BOTH_TYPES(ORV_VTHRESHOLD)

// ---- Not built yet: reductions, filters, resampling, tables, sorting, triangle waves and complex operations.
// Each slot raises until its real implementation replaces it.

#define ORV_MISSING(T)                                                                                            \
    void QRVAVX::vBiquadProcess(T*, unsigned, const T*, T*, unsigned) const { QRVKernelSlotMissing("vBiquadProcess"); } \
    void QRVAVX::mean(const T*, T*, unsigned) const { QRVKernelSlotMissing("mean"); }                            \
    void QRVAVX::meanSq(const T*, T*, unsigned) const { QRVKernelSlotMissing("meanSq"); }                        \
    void QRVAVX::sumSq(const T*, T*, unsigned) const { QRVKernelSlotMissing("sumSq"); }                          \
    void QRVAVX::vComplexToReal(const T*, T*, T*, unsigned) const { QRVKernelSlotMissing("vComplexToReal"); }    \
    void QRVAVX::vComplexToReal(const QRVComplex<T>*, T*, T*, unsigned) const { QRVKernelSlotMissing("vComplexToReal"); } \
    void QRVAVX::vConv(const T*, int, const T*, int, T*, int, unsigned, unsigned) const { QRVKernelSlotMissing("vConv"); } \
    void QRVAVX::dotProduct(const T*, const T*, T*, unsigned) const { QRVKernelSlotMissing("dotProduct"); }      \
    void QRVAVX::dotProduct2(const T*, const T*, const T*, T*, T*, unsigned) const { QRVKernelSlotMissing("dotProduct2"); } \
    void QRVAVX::vDownsample(const T*, int, const T*, unsigned, T*, unsigned) const { QRVKernelSlotMissing("vDownsample"); } \
    void QRVAVX::vDownsample2(const T*, const T*, int, const T*, unsigned, T*, T*, unsigned) const { QRVKernelSlotMissing("vDownsample2"); } \
    void QRVAVX::vInterpQuad(const T*, const T*, T*, unsigned) const { QRVKernelSlotMissing("vInterpQuad"); }    \
    void QRVAVX::vPoly(const T*, const T*, unsigned, T*, unsigned) const { QRVKernelSlotMissing("vPoly"); }      \
    void QRVAVX::vSortIndex(const T*, int*, unsigned, bool) const { QRVKernelSlotMissing("vSortIndex"); }        \
    void QRVAVX::vTabi(const T*, T, T, const T*, unsigned, T*, unsigned) const { QRVKernelSlotMissing("vTabi"); } \
    void QRVAVX::vTabiExtrp(const T*, T, T, const T*, unsigned, T*, unsigned) const { QRVKernelSlotMissing("vTabiExtrp"); } \
    void QRVAVX::vTri(const T*, T, T, T*, unsigned) const { QRVKernelSlotMissing("vTri"); }                      \
    void QRVAVX::vTriNorm(const T*, T*, unsigned) const { QRVKernelSlotMissing("vTriNorm"); }                    \
    void QRVAVX::zvAdd(const T*, const T*, const T*, const T*, T*, T*, unsigned) const { QRVKernelSlotMissing("zvAdd"); } \
    void QRVAVX::zvMul(const QRVComplex<T>*, const QRVComplex<T>*, QRVComplex<T>*, unsigned) const { QRVKernelSlotMissing("zvMul"); } \
    void QRVAVX::zvMul(const QRVSplitComplex<T>*, const QRVSplitComplex<T>*, const QRVSplitComplex<T>*, unsigned) const { QRVKernelSlotMissing("zvMul"); } \
    void QRVAVX::zvMul(QRVSplitComplex<T>*, const QRVSplitComplex<T>*, unsigned) const { QRVKernelSlotMissing("zvMul"); } \
    void QRVAVX::zvMulAdd(const QRVComplex<T>*, const QRVComplex<T>*, QRVComplex<T>*, unsigned) const { QRVKernelSlotMissing("zvMulAdd"); } \
    void QRVAVX::zvMulAdd(const T*, const T*, const T*, const T*, T*, T*, unsigned) const { QRVKernelSlotMissing("zvMulAdd"); } \
    void QRVAVX::zvMulAdd2(const T*, const T*, const T*, const T*, const T*, const T*, T*, T*, T*, T*, unsigned) const { QRVKernelSlotMissing("zvMulAdd2"); }
ORV_BOTH_TYPES(ORV_MISSING)

/*
 * Runs the operations of a QRVSIMD kernel over generated arrays and compares the results with
 * scalar recomputations of the same arithmetic, bit for bit apart from leniencies for NaNs and
 * flushed denormals. The case builders turn the parameters into a table of OpCase entries, each
 * pairing a call into the kernel with an oracle that repeats its rounding order in the whole
 * blocks and in the tail. Runner walks that table: for each choice of scalars, shared arrays,
 * misalignment and length it fills guarded buffers, computes the expected bytes on a copy, calls
 * the kernel and compares, guards included. The cases own copies of their flags, tables and
 * coefficients, so a second pass with denormals flushed can reuse them. One seeded generator per
 * Runner supplies the data, so what a case sees depends on the cases run before it.
 */
#include "KernelOracle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <xmmintrin.h>

namespace orv::test
{
namespace
{
// The element type is a runtime tag because OpCase is not a template: float, double and int arrays
// travel through the same void pointers, and the tag decides their size, filling and comparison.
enum class Elem
{
    f32,
    f64,
    i32
};

// An inout array counts as an input when the oracle gathers values and as an output when it stores
// them. An in array is compared after the call as well, so a kernel that writes to its input
// fails.
enum class Role
{
    in,
    out,
    inout
};

// Carries no tag, so the reader must know which member was written. All members start at the same
// address, which lets runOne copy 4 or 8 raw bytes of an element straight into it.
union Val
{
    float f;
    double d;
    std::int32_t i;
};

// The argument's type selects the member that is set, so literals must be wrapped: val(T(1))
// stores a T, while a bare val(1) stores an int, as the flag scalars want. With T = float,
// val(0.5) would store a double that get<float> then misreads.
Val val(float v) { Val r{}; r.f = v; return r; }
Val val(double v) { Val r{}; r.d = v; return r; }
Val val(int v) { Val r{}; r.i = v; return r; }
// Specialised for float and double; the int cases and the flag scalars read the member i directly.
template <typename T> T get(const Val& v);
template <> float get<float>(const Val& v) { return v.f; }
template <> double get<double>(const Val& v) { return v.d; }

template <typename T> constexpr Elem elemOf();
template <> constexpr Elem elemOf<float>() { return Elem::f32; }
template <> constexpr Elem elemOf<double>() { return Elem::f64; }
template <> constexpr Elem elemOf<int>() { return Elem::i32; }

std::size_t sizeOf(Elem e) { return e == Elem::f64 ? 8 : 4; }

using Gen = std::function<void(unsigned char* data, std::size_t count, std::mt19937& rng)>;

// Describes one array argument of an operation. Its position in OpCase::arrays is the index used
// by the run and whole callbacks, by the allowed pairs and in the failure text.
struct ArraySpec
{
    Elem type;
    Role role;
    // Elements for a count n, when not n (a filter input, a reduction's result, interleaved pairs).
    std::function<std::size_t(unsigned n)> length = {};
    // Input data, when the operation needs values of its own kind (positions inside a table, no NaN).
    Gen gen = {};
};

enum class Alias
{
    any,     // every output may be the very same array as any input of its type
    none,    // outputs never share an input's array
    listed,  // only the pairs (output, input) listed
};

using Run = std::function<void(const QRVSIMD&, void* const* arrays, const Val* scalars, unsigned n)>;
// in: the values of the in and inout arrays at one index, in array order; out: those of the out and inout
// arrays. tail tells whether the index falls after the whole blocks.
using Element = std::function<void(const Val* in, Val* out, const Val* scalars, bool tail)>;

// One operation for one element type: how to call it, what to feed it and how to predict its
// result. Either element or whole supplies the prediction; runOne never calls element when whole
// is set, so it may then be null.
struct OpCase
{
    std::string name;
    std::vector<ArraySpec> arrays;
    // The case runs once per inner vector. A case without scalars therefore needs one empty set,
    // since an empty outer vector would mean no runs.
    std::vector<std::vector<Val>> scalarSets;
    // Elements per whole block, indexed by type: [0] for float and int cases, [1] for double. It
    // fixes where the tail starts, and with it which rounding order the oracle uses.
    std::array<unsigned, 2> block;
    Run run;
    Element element;
    // Results that select or move bits reproduce NaN payloads exactly; arithmetic NaNs only need to be NaN,
    // since the payload depends on which operand the hardware saw first.
    bool exactNaN;
    // For operations that are not element-wise: computes the expected arrays in place, given where the whole
    // blocks end. Replaces `element` when set.
    std::function<void(void* const* arrays, const Val* scalars, unsigned n, unsigned tailFrom)> whole = {};
    // A shared array takes its length and generator from the input's spec. Sharing should
    // therefore be allowed just where both arrays have the same length for each n and the oracle
    // reads what it needs before overwriting it.
    Alias alias = Alias::any;
    std::vector<std::pair<int, int>> allowed = {};
};

// The caller's T must match the array's declared Elem, because nothing checks the cast.
template <typename T>
T* arg(void* p)
{
    return static_cast<T*>(p);
}

// The fused form rounds once, the other rounds the product and then the sum, so the two can differ
// in the last bit. The unfused branch relies on the compiler not contracting a * b + c into a
// fused instruction.
template <typename T>
T fmaOrNot(bool fused, T a, T b, T c)
{
    return fused ? std::fma(a, b, c) : a * b + c;
}

// The complex product a × b; fused, the imaginary-part products are rounded first.
template <typename T>
void complexProduct(bool fused, T ar, T ai, T br, T bi, T& re, T& im)
{
    // re is stored before im is computed, and re may refer to the array ar was read from; the
    // factors are passed by value so that this does no harm. Example: (1 + 2i)(3 + 4i) gives re =
    // 3 - 8 = -5 and im = 4 + 6 = 10.
    re = fused ? std::fma(ar, br, -(ai * bi)) : ar * br - ai * bi;
    im = fused ? std::fma(ar, bi, ai * br) : ar * bi + ai * br;
}

// Truncation toward zero as the x86 conversion instructions do it: NaN and out-of-range give INT_MIN.
template <typename T>
int truncatedInt(T v)
{
    const double d = static_cast<double>(v);
    // The lower bound is one below INT_MIN because truncation comes first: -2147483648.5 still
    // truncates to INT_MIN and is in range. The test must precede the cast, which is undefined for
    // NaN and for values that do not fit.
    if (std::isnan(d) || d <= -2147483649.0 || d >= 2147483648.0)
        return INT_MIN;
    return static_cast<int>(d);
}

// Appends the element-wise operations for one floating type. Each oracle receives the values at
// one index and returns the outputs, so it never deals with arrays, lengths or sharing; the order
// of its operands and roundings is what has to match the kernel.
template <typename T>
void addCases(std::vector<OpCase>& cases, const OracleParams& p)
{
    constexpr Elem E = elemOf<T>();
    const bool fused = p.fused;
    // Index of the type in the two-entry arrays of the parameters: 0 for float, 1 for double.
    const int ti = sizeof(T) == 4 ? 0 : 1;
    const bool splitSubtracts = p.signSplitSubtracts[ti], threshAtOrBelow = p.threshSignedConstAtOrBelow[ti];
    const bool thresholdXor = p.signedThresholdXor, nanThresholds = p.nanThresholds[ti];
    // An operation without an entry in the table is taken to work in blocks of a single vector.
    // The lookup uses the full case name, so vAdd and vAdd(x,y) can have different blocks.
    const auto blockOf = [&](const std::string& name) {
        const auto it = p.blocks.find(name);
        return it != p.blocks.end() ? it->second : std::array<unsigned, 2>{p.floatLanes, p.doubleLanes};
    };
    // One empty set rather than no sets, so that operations without scalars still run once.
    const std::vector<std::vector<Val>> none{{}};
    const ArraySpec I{E, Role::in}, O{E, Role::out}, IO{E, Role::inout};

    const auto add = [&](std::string name, std::vector<ArraySpec> arrays, std::vector<std::vector<Val>> scalars,
                         Run run, Element element, bool exactNaN = false) {
        // The block is looked up before the name is moved into the case; inside the braces the
        // lookup would come after the move and see an emptied string.
        const auto block = blockOf(name);
        cases.push_back({std::move(name), std::move(arrays), std::move(scalars), block, std::move(run),
                         std::move(element), exactNaN});
    };
    const auto s = [](const Val* v, int i) { return get<T>(v[i]); };
    const auto o = [](T v) { return val(v); };

    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T inf = std::numeric_limits<T>::infinity();

    add("svDiv", {I, O}, {{val(T(1))}, {val(T(-0.0))}, {val(T(3.5))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) { k.svDiv(get<T>(sc[0]), arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = o(s(sc, 0) / s(in, 0)); });
    add("vAbs", {I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vAbs(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(std::fabs(s(in, 0))); }, true);
    add("vAdd(x,y)", {I, IO}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vAdd(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) + s(in, 1)); });
    add("vAdd", {I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vAdd(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) + s(in, 1)); });
    add("vAddMul", {I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vAddMul(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o((s(in, 0) + s(in, 1)) * s(in, 2)); });
    add("vCopySign", {I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vCopySign(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(std::copysign(s(in, 0), s(in, 1))); }, true);
    add("vCrossfade", {I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vCrossfade(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool tail) {
            // All forms compute b + m * (a - b) but round in different orders. With a = 3, b = 1
            // and m = 0.5 each gives 2; with less tidy values the block and the tail may differ in
            // the last bit, so the order must not be simplified.
            const T a = s(in, 0), b = s(in, 1), m = s(in, 2);
            if (fused)
                out[0] = o(tail ? b + std::fma(m, a, -(m * b)) : std::fma(-b, m, std::fma(a, m, b)));
            else
                out[0] = o(tail ? b + (m * a - m * b) : (b + m * a) - m * b);
        });
    add("vDiv", {I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vDiv(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) / s(in, 1)); });
    add("vClip", {I, O}, {{val(T(-1)), val(T(1))}, {val(T(1)), val(T(0))}, {val(T(-0.25)), val(T(0.75))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vClip(arg<T>(a[0]), get<T>(sc[0]), get<T>(sc[1]), arg<T>(a[1]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool) {
            const T x = s(in, 0), low = s(sc, 0), high = s(sc, 1);
            // The comparison order decides the odd cases. NaN fails x > low and becomes low, and
            // the upper limit is applied last: with low = 1 and high = 0 every x ends at 0,
            // because m is at least 1 and never below high.
            const T m = x > low ? x : low;
            out[0] = o(m < high ? m : high);
        },
        true);
    add("vClr", {O}, none, [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vClr(arg<T>(a[0]), n); },
        [=](const Val*, Val* out, const Val*, bool) { out[0] = o(T(0)); }, true);
    add("vFill", {O}, {{val(T(2.5))}, {val(T(-0.0))}, {val(nan)}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) { k.vFill(arg<T>(a[0]), get<T>(sc[0]), n); },
        [=](const Val*, Val* out, const Val* sc, bool) { out[0] = sc[0]; }, true);
    add("vFloor", {I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vFloor(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(std::floor(s(in, 0))); });
    add("vFrac", {I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vFrac(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) - std::trunc(s(in, 0))); });
    // Ties and NaNs give the second operand: (+0, -0) yields -0, (NaN, 1) yields 1 and (1, NaN)
    // yields that NaN with its payload. Hence the comparison of exact bits, and why std::max or
    // std::fmax would not do here.
    add("vMax", {I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vMax(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = s(in, 0) > s(in, 1) ? in[0] : in[1]; }, true);
    add("vMaxMag", {I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vMaxMag(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n); },
        [=](const Val* in, Val* out, const Val*, bool) {
            const T a = std::fabs(s(in, 0)), b = std::fabs(s(in, 1));
            out[0] = o(a > b ? a : b);
        },
        true);
    add("vMidSide", {I, I, O, O}, {{val(0)}, {val(1)}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vMidSide(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), n, sc[0].i != 0);
        },
        [=](const Val* in, Val* out, const Val* sc, bool) {
            const T a = s(in, 0), b = s(in, 1);
            out[0] = o(sc[0].i != 0 ? (a + b) * T(0.5) : a + b);
            out[1] = o(sc[0].i != 0 ? (a - b) * T(0.5) : a - b);
        });
    add("vMul(x,y)", {I, IO}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vMul(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) * s(in, 1)); });
    add("vMul", {I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vMul(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) * s(in, 1)); });
    // The int is converted to T before the multiplication, so the two types differ near the
    // limits. INT_MAX becomes 2147483648 as a float, and times 1 that is out of range and gives
    // INT_MIN; as a double it stays 2147483647.
    add("vMul(int)", {{Elem::i32, Role::in}, I, {Elem::i32, Role::out}}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vMul(arg<int>(a[0]), arg<T>(a[1]), arg<int>(a[2]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = val(truncatedInt(static_cast<T>(in[0].i) * s(in, 1))); },
        true);
    add("vMulAdd", {I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vMulAdd(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(fmaOrNot(fused, s(in, 0), s(in, 1), s(in, 2))); });
    add("vMulMul", {I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vMulMul(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o((s(in, 0) * s(in, 1)) * s(in, 2)); });
    add("vMulMulAdd", {I, I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vMulMulAdd(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), arg<T>(a[4]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool) {
            out[0] = o(fmaOrNot(fused, s(in, 0), s(in, 1), s(in, 2) * s(in, 3)));
        });
    add("vMulMulSub", {I, I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vMulMulSub(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), arg<T>(a[4]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool) {
            // In the fused form the second product is rounded on its own and negated, and just the
            // first product is fused. Swapping the roles of the products would change the
            // rounding.
            out[0] = o(fused ? std::fma(s(in, 0), s(in, 1), -(s(in, 2) * s(in, 3))) : s(in, 0) * s(in, 1) - s(in, 2) * s(in, 3));
        });
    add("vMulSub", {I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vMulSub(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool) {
            out[0] = o(fused ? std::fma(s(in, 0), s(in, 1), -s(in, 2)) : s(in, 0) * s(in, 1) - s(in, 2));
        });
    add("vNeg", {I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vNeg(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(-s(in, 0)); }, true);
    add("vRec", {I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vRec(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(T(1) / s(in, 0)); });
    add("vsDiv", {I, O}, {{val(T(3))}, {val(T(0))}, {val(T(-0.1))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) { k.vsDiv(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = o(s(in, 0) / s(sc, 0)); });
    add("vSignSplit", {I, O, O}, {{val(0)}, {val(1)}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vSignSplit(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n, sc[0].i != 0);
        },
        [=](const Val* in, Val* out, const Val* sc, bool tail) {
            const T x = s(in, 0);
            const bool negate = sc[0].i != 0;
            // Zero compares as not negative, so -0 passes through to the first output unchanged,
            // while NaN fails the comparison and gives +0 there.
            const T pos = T(0) <= x ? x : T(0);
            out[0] = o(pos);
            // Without subtraction the second output is a selection: x = -3 gives -3, or 3 when
            // negate is set. With subtraction it is x - pos, or pos - x, which turns an infinite x
            // into inf - inf = NaN inside the blocks; the tail returns 0 for it. Those computed
            // NaNs are why the exact NaN check is dropped for this variant.
            if (!splitSubtracts)
                out[1] = o(T(0) <= x ? T(0) : negate ? -x : x);
            else
                out[1] = o(tail && T(0) <= x ? T(0) : negate ? pos - x : x - pos);
        },
        !splitSubtracts);
    // Must directly follow the vSignSplit entry, since it edits the last case added. When the
    // kernel reads its input again, storing the first output over the input would destroy the
    // value still needed, so only the second output, array 2, may share array 0.
    if (p.signSplitRereadsInput)
    {
        cases.back().alias = Alias::listed;
        cases.back().allowed = {{2, 0}};
    }
    add("vSub", {I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vSub(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) - s(in, 1)); });
    add("vsAdd", {I, O}, {{val(T(1.5))}, {val(-inf)}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) { k.vsAdd(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = o(s(in, 0) + s(sc, 0)); });
    add("vsMul", {I, O}, {{val(T(0.5))}, {val(T(-3))}, {val(inf)}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) { k.vsMul(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = o(s(in, 0) * s(sc, 0)); });
    add("vsMulAdd", {I, I, O}, {{val(T(0.75))}, {val(T(-2))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vsMulAdd(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), arg<T>(a[2]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = o(fmaOrNot(fused, s(sc, 0), s(in, 0), s(in, 1))); });
    add("vsMulsAdd", {I, O}, {{val(T(2)), val(T(-1))}, {val(T(0.1)), val(T(0.3))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vsMulsAdd(arg<T>(a[0]), get<T>(sc[0]), get<T>(sc[1]), arg<T>(a[1]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = o(fmaOrNot(fused, s(sc, 0), s(in, 0), s(sc, 1))); });
    add("vsMulsMulAdd", {I, I, O}, {{val(T(0.3)), val(T(-0.7))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vsMulsMulAdd(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), get<T>(sc[1]), arg<T>(a[2]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool) {
            out[0] = o(fmaOrNot(fused, s(sc, 0), s(in, 0), s(sc, 1) * s(in, 1)));
        });
    add("vSubMul", {I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vSubMul(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o((s(in, 0) - s(in, 1)) * s(in, 2)); });
    add("vSubsMul", {I, I, O}, {{val(T(1.5))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vSubsMul(arg<T>(a[0]), arg<T>(a[1]), get<T>(sc[0]), arg<T>(a[2]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = o((s(in, 0) - s(in, 1)) * s(sc, 0)); });
    add("vSq(y)", {IO}, none, [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vSq(arg<T>(a[0]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) * s(in, 0)); });
    add("vSq", {I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vSq(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) * s(in, 0)); });
    add("vSwap", {IO, IO}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vSwap(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val*, bool) {
            out[0] = in[1];
            out[1] = in[0];
        },
        true);
    // An x equal to the threshold keeps its own bits, so -0 stays -0 against a threshold of 0. NaN
    // fails the comparison and is replaced by the threshold.
    add("vThreshold", {I, O}, {{val(T(0.5))}, {val(T(0))}, {val(T(-1))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) { k.vThreshold(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = s(sc, 0) <= s(in, 0) ? in[0] : sc[0]; }, true);
    std::vector<std::vector<Val>> signedConstScalars{{val(T(0.5)), val(T(2))}, {val(T(0)), val(T(-1.5))}};
    std::vector<std::vector<Val>> signedThresholds{{val(T(0.1))}, {val(T(0))}, {val(T(-1))}};
    // NaN thresholds, and -0 for vSignedThreshold, are tried only when the parameters declare a
    // behaviour for them. The scalar lists are copied into the cases below, so the additions have
    // to come first.
    if (nanThresholds)
    {
        signedConstScalars.push_back({val(nan), val(T(1))});
        signedThresholds.push_back({val(nan)});
        signedThresholds.push_back({val(T(-0.0))});
    }
    add("vThreshSignedConst", {I, O}, signedConstScalars,
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vThreshSignedConst(arg<T>(a[0]), get<T>(sc[0]), get<T>(sc[1]), arg<T>(a[1]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool tail) {
            const T x = s(in, 0), t = s(sc, 0), c = s(sc, 1);
            // The two tests differ at equality and for NaN. With x = t = 0.5 and c = 2 the
            // at-or-below form gives -2 and the other 2; a NaN x gives c in the first form and -c
            // in the second. The tail uses the second form whatever the flag says.
            if (threshAtOrBelow && !tail)
                out[0] = o(x <= t ? -c : c);
            else
                out[0] = o(x >= t ? c : -c);
        },
        true);
    add("vSignedThreshold", {I, O}, signedThresholds,
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vSignedThreshold(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool tail) {
            const T m = std::fabs(s(in, 0)), t = s(sc, 0);
            // A NaN on either side makes the comparison false and selects t, so a NaN input yields
            // the threshold's magnitude while a NaN threshold wins over a number.
            const T larger = m > t ? m : t;
            // Negating and copying the sign agree while larger is positive. They part when it is
            // negative: a NaN x with a clear sign bit and t = -1 gives larger = -1, which the
            // first form leaves at -1 and copysign turns into 1.
            if (thresholdXor && !tail)
                out[0] = o(std::signbit(s(in, 0)) ? -larger : larger);
            else if (nanThresholds && std::isnan(t) && !std::isnan(m))
                out[0] = o(std::copysign(m, s(in, 0)));
            else
                out[0] = o(std::copysign(larger, s(in, 0)));
        },
        true);
}

// Integer operations are compared modulo 2^32. Runner treats them as type index 0, so of the two
// block entries the first one is used.
void addIntCases(std::vector<OpCase>& cases, const OracleParams& p)
{
    const ArraySpec I{Elem::i32, Role::in}, O{Elem::i32, Role::out};
    const auto block = [&](const std::string& name) {
        const auto it = p.blocks.find(name);
        return it != p.blocks.end() ? it->second : std::array<unsigned, 2>{4, 4};
    };
    // The 64-bit intermediate cannot overflow here, and the step through uint32_t keeps the low 32
    // bits: INT_MAX + 1 becomes INT_MIN, and 65536 * -65537 = -4295032832 becomes -65536. Doing
    // the arithmetic in int would be undefined on overflow.
    const auto wrap = [](std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); };
    cases.push_back({"vsAdd(int)", {I, O}, {{val(1)}, {val(INT_MAX)}, {val(-7)}}, block("vsAdd(int)"),
                     [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
                         k.vsAdd(arg<int>(a[0]), sc[0].i, arg<int>(a[1]), n);
                     },
                     [=](const Val* in, Val* out, const Val* sc, bool) {
                         out[0] = val(wrap(std::int64_t{in[0].i} + sc[0].i));
                     },
                     true});
    cases.push_back({"vsMul(int)", {I, O}, {{val(3)}, {val(-65537)}}, block("vsMul(int)"),
                     [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
                         k.vsMul(arg<int>(a[0]), sc[0].i, arg<int>(a[1]), n);
                     },
                     [=](const Val* in, Val* out, const Val* sc, bool) {
                         out[0] = val(wrap(std::int64_t{in[0].i} * sc[0].i));
                     },
                     true});
}

// ---- Operations that combine or look up elements: whole-array oracles.

// Lanes summed as a pairwise tree: ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)) for 8 lanes.
template <typename T>
T pairwise(const T* lanes, unsigned count)
{
    // The count must be a power of two and at least 1. An odd count above 1 would drop lanes when
    // halved, and 0 would never reach this end of the recursion.
    if (count == 1)
        return lanes[0];
    return pairwise(lanes, count / 2) + pairwise(lanes + count / 2, count / 2);
}

// Lanes of a vector wider than 8 floats or 4 doubles are folded half onto half first, then summed pairwise.
template <typename T>
T laneSum(const T* lanes, unsigned count)
{
    // The limit is 32 bytes' worth of lanes in either type.
    const unsigned narrow = sizeof(T) == 4 ? 8 : 4;
    if (count <= narrow)
        return pairwise(lanes, count);
    // With 16 floats, half[0] = l0 + l8 and half[7] = l7 + l15, and the eight sums then go through
    // pairwise. Feeding 16 lanes to pairwise directly would add l0 + l1 first and round
    // differently.
    std::vector<T> half(count / 2);
    for (unsigned j = 0; j < count / 2; ++j)
        half[j] = lanes[j] + lanes[j + count / 2];
    return laneSum(half.data(), count / 2);
}

// The partial-sum reduction: P vectors of W lanes over whole blocks of P × W terms, the vectors combined in
// order, the lanes summed pairwise; the tail terms summed separately from +0 and added last.
template <typename T, typename Term>
T blockedSum(unsigned n, unsigned lanes, unsigned partials, Term term, bool tailOntoBlocks = false)
{
    // acc holds the partial vectors one after another, lane t of vector p at p * lanes + t. With 8
    // lanes and 4 partials B is 32, so term 9 goes to vector 1, lane 1, and n = 67 leaves terms 64
    // to 66 for the tail. Both factors must be nonzero.
    const unsigned B = lanes * partials;
    const unsigned end = n - n % B;
    std::vector<T> acc(B, T(0));
    for (unsigned i = 0; i < end; i += B)
        for (unsigned j = 0; j < B; ++j)
            acc[j] = acc[j] + term(i + j);
    std::vector<T> total(acc.begin(), acc.begin() + lanes);
    // Vector 0 is the starting point and the others are added to it in order. Floating-point
    // addition is not associative, so a tree over the vectors could give other bits.
    for (unsigned p = 1; p < partials; ++p)
        for (unsigned t = 0; t < lanes; ++t)
            total[t] = total[t] + acc[p * lanes + t];
    T h = laneSum(total.data(), lanes);
    // Here the tail terms continue from the block sum one by one, instead of being gathered apart
    // and joined at the end. vMean's oracle asks for this form through the last argument.
    if (tailOntoBlocks)
    {
        for (unsigned k = end; k < n; ++k)
            h = h + term(k);
        return h;
    }
    if (end == n)
        return h;
    T r = T(0);
    for (unsigned k = end; k < n; ++k)
        r = term(k) + r;
    return r + h;
}

// The sum of products x[k] × y[k] in the same shape as blockedSum; fused, each product is fused into its
// partial sum or into the tail chain.
template <typename T, typename First, typename Second>
T blockedDot(unsigned n, unsigned lanes, unsigned partials, First x, Second y, bool fused)
{
    // The layout of the accumulators and the place where the tail starts follow the same index
    // rule as in blockedSum, so changes to one usually belong in the other.
    const unsigned B = lanes * partials;
    const unsigned end = n - n % B;
    std::vector<T> acc(B, T(0));
    for (unsigned i = 0; i < end; i += B)
        for (unsigned j = 0; j < B; ++j)
            acc[j] = fmaOrNot(fused, x(i + j), y(i + j), acc[j]);
    std::vector<T> total(acc.begin(), acc.begin() + lanes);
    for (unsigned p = 1; p < partials; ++p)
        for (unsigned t = 0; t < lanes; ++t)
            total[t] = total[t] + acc[p * lanes + t];
    const T h = laneSum(total.data(), lanes);
    if (end == n)
        return h;
    // The tail has its own chain starting at zero and meets the block sum in a single final
    // addition. Continuing from h would round after each term at a different magnitude and change
    // the low bits.
    T r = T(0);
    for (unsigned k = end; k < n; ++k)
        r = fmaOrNot(fused, x(k), y(k), r);
    return r + h;
}

// The fused kernels' table lookup at position p, held at the ends or (extrapolate) continuing the edge
// segments. Blocks clamp first (max and min give their second operand for NaN) and interpolate as
// fma(f, T[k+1] − T[k], T[k] + beyond); the remaining elements decide by comparisons.
template <typename T>
T fusedLookup(const std::vector<T>& table, unsigned K, T p, bool tail, bool extrapolate)
{
    // Positions run from 0 to K - 1, one per entry. With K = 1 there is no segment, so both slopes
    // are 0 and the neighbours are not read.
    const T top = static_cast<T>(K - 1);
    const T dLow = K > 1 ? table[1] - table[0] : T(0);
    const T dHigh = K > 1 ? table[K - 1] - table[K - 2] : T(0);
    if (tail)
    {
        // NaN fails both comparisons in this branch and reaches the last return: the last entry
        // when held, NaN when extrapolating. The block code below gives the first entry for a held
        // NaN instead.
        if (p < T(0))
            return extrapolate ? std::fma(p, dLow, table[0]) : table[0];
        if (p < top)
        {
            const T t = std::trunc(p), f = p - t;
            const unsigned j = static_cast<unsigned>(t);
            // For p = 2.25 this is 0.75 * T[2] + 0.25 * T[3], with the second product rounded
            // first. p < top ensures that j + 1 is still inside the table.
            return std::fma(T(1) - f, table[j], f * table[j + 1]);
        }
        return extrapolate ? std::fma(p - top, dHigh, table[K - 1]) : table[K - 1];
    }
    // Written as comparisons and not as std::max and std::min, because the second operand must win
    // for NaN: h becomes 0, and so the lookup lands on entry 0.
    const T h = p > T(0) ? p : T(0);
    const T u = h < top ? h : top;
    const T t = std::trunc(u), f = u - t;
    const unsigned j = static_cast<unsigned>(t);
    // At u = top the index j is already the last entry, so the neighbour is clamped to it; the
    // difference is then 0 and nothing past the table is read.
    const unsigned j1 = std::min(j + 1, K - 1);
    // Zero for positions inside the table. With K = 5 and p = 5.5 the distance past the top is
    // 1.5, so 1.5 * dHigh is added to T[4]; with p = -2 it is -2 * dLow onto T[0]. An infinite p
    // gives inf - inf in one of the distances, hence NaN, where the tail can return an infinity.
    const T beyond = extrapolate ? std::fma(dHigh, p - (p < top ? p : top), dLow * (p - h)) : T(0);
    const T lo = extrapolate ? table[j] + beyond : table[j];
    return std::fma(f, table[j1] - table[j], lo);
}

// The floor can step below low: with low = -1.5 a draw of -1.3 becomes -2. Users of the range must
// tolerate that.
template <typename T>
Gen uniformGen(T low, T high)
{
    return [=](unsigned char* data, std::size_t count, std::mt19937& rng) {
        std::uniform_real_distribution<T> d(low, high);
        for (std::size_t k = 0; k < count; ++k)
        {
            T v = d(rng);
            if (k % 5 == 0)
                v = std::floor(v);  // whole positions and ties
            std::memcpy(data + k * sizeof(T), &v, sizeof(T));
        }
    };
}

// Finite values over a range of magnitudes, for sums and filters that a single infinity would swamp.
template <typename T>
Gen finiteGen(int maxExponent)
{
    return [=](unsigned char* data, std::size_t count, std::mt19937& rng) {
        std::uniform_real_distribution<T> d(T(-1), T(1));
        std::uniform_int_distribution<int> e(-maxExponent, maxExponent);
        for (std::size_t k = 0; k < count; ++k)
        {
            // The magnitude stays at or below 2^maxExponent: a draw of 0.5 with exponent 3 gives
            // 4. The spread of exponents makes sums depend on their order, which is what the
            // reductions are checked for.
            const T v = std::ldexp(d(rng), e(rng));
            std::memcpy(data + k * sizeof(T), &v, sizeof(T));
        }
    };
}

// The fixed seed gives the same coefficients and tables whenever the cases are built. This
// generator is separate from Runner's, so a change here leaves the drawing of the input data
// alone.
template <typename T>
std::vector<T> randomValues(unsigned count, unsigned seed, T low, T high)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<T> d(low, high);
    std::vector<T> v(count);
    for (T& e : v)
        e = d(rng);
    return v;
}

// Appends the operations whose result at one index depends on other elements, on state or on a
// table. Each oracle computes complete arrays in place on the expected copy and must therefore
// respect the sharing its case permits: inputs at k are read before outputs at k are stored.
template <typename T>
void addWholeCases(std::vector<OpCase>& cases, const OracleParams& p)
{
    constexpr Elem E = elemOf<T>();
    const int ti = sizeof(T) == 4 ? 0 : 1;
    const unsigned W = ti == 0 ? p.floatLanes : p.doubleLanes;
    const auto blockOf = [&](const std::string& name) {
        const auto it = p.blocks.find(name);
        return it != p.blocks.end() ? it->second : std::array<unsigned, 2>{p.floatLanes, p.doubleLanes};
    };
    // Some operations may work on vectors of another width than the kernel's usual one; without an
    // entry the usual width applies.
    const auto lanesOf = [&](const std::string& name) {
        const auto it = p.lanes.find(name);
        return it != p.lanes.end() ? it->second[ti] : W;
    };
    // A block of 32 floats in vectors of 8 lanes means 4 partial sums. The block must be a nonzero
    // multiple of the lanes, since a quotient of 0 would make the block size in blockedSum and
    // blockedDot zero and their remainder undefined.
    const auto partialsOf = [&](const std::string& name) { return blockOf(name)[ti] / lanesOf(name); };
    const bool fused = p.fused;
    const std::vector<std::vector<Val>> none{{}};
    // A reduction writes one element whatever n is, including n = 0.
    const auto one = [](unsigned) { return std::size_t{1}; };
    const ArraySpec I{E, Role::in}, O{E, Role::out}, IO{E, Role::inout}, R{E, Role::out, one};
    // The plain specs get the general data with NaNs and infinities; F and FIO get finite data, up
    // to 2^20 and 2^3 in magnitude, so that the order of rounding stays visible in the result.
    const ArraySpec F{E, Role::in, {}, finiteGen<T>(20)}, FIO{E, Role::inout, {}, finiteGen<T>(3)};
    // The second name is the key for the block lookup, separate from the display name. That lets
    // variants such as meanSq or the vConv cases with different taps share one entry.
    const auto add = [&](std::string name, std::string blockName, std::vector<ArraySpec> arrays,
                         std::vector<std::vector<Val>> scalars, Run run,
                         std::function<void(void* const*, const Val*, unsigned, unsigned)> whole,
                         Alias alias = Alias::any, std::vector<std::pair<int, int>> allowed = {}) {
        cases.push_back({std::move(name), std::move(arrays), std::move(scalars), blockOf(blockName), std::move(run),
                         nullptr, false, std::move(whole), alias, std::move(allowed)});
    };

    // Reductions.
    const unsigned sumSqP = partialsOf("sumSq"), dotP = partialsOf("dotProduct"), meanP = partialsOf("mean");
    const unsigned sumSqW = lanesOf("sumSq"), dotW = lanesOf("dotProduct"), meanW = lanesOf("mean");
    // For n = 0 the sum is 0 and the division 0 / 0 gives NaN, so the kernel is expected to return
    // a NaN as well; its payload is not compared.
    add("mean", "mean", {F, R}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.mean(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](void* const* a, const Val*, unsigned n, unsigned) {
            const T* x = arg<T>(a[0]);
            *arg<T>(a[1]) = blockedSum<T>(n, meanW, meanP, [&](unsigned k) { return x[k]; }, true) / static_cast<T>(n);
        },
        Alias::none);
    add("sumSq", "sumSq", {F, R}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.sumSq(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](void* const* a, const Val*, unsigned n, unsigned) {
            const T* x = arg<T>(a[0]);
            const auto at = [&](unsigned k) { return x[k]; };
            *arg<T>(a[1]) = blockedDot<T>(n, sumSqW, sumSqP, at, at, fused);
        },
        Alias::none);
    // Uses the block and lanes of sumSq, and divides after the complete sum has been formed rather
    // than scaling the terms.
    add("meanSq", "sumSq", {F, R}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.meanSq(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](void* const* a, const Val*, unsigned n, unsigned) {
            const T* x = arg<T>(a[0]);
            const auto at = [&](unsigned k) { return x[k]; };
            *arg<T>(a[1]) = blockedDot<T>(n, sumSqW, sumSqP, at, at, fused) / static_cast<T>(n);
        },
        Alias::none);
    add("dotProduct", "dotProduct", {F, F, R}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.dotProduct(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n);
        },
        [=](void* const* a, const Val*, unsigned n, unsigned) {
            const T *x = arg<T>(a[0]), *y = arg<T>(a[1]);
            *arg<T>(a[2]) = blockedDot<T>(n, dotW, dotP, [&](unsigned k) { return x[k]; }, [&](unsigned k) { return y[k]; }, fused);
        },
        Alias::none);
    add("dotProduct2", "dotProduct", {F, F, F, R, R}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.dotProduct2(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), arg<T>(a[4]), n);
        },
        [=](void* const* a, const Val*, unsigned n, unsigned) {
            const T *x = arg<T>(a[0]), *y = arg<T>(a[1]), *c = arg<T>(a[2]);
            // Both results use the third input as common factor, and each must equal what a
            // separate dotProduct would give.
            const auto common = [&](unsigned k) { return c[k]; };
            *arg<T>(a[3]) = blockedDot<T>(n, dotW, dotP, [&](unsigned k) { return x[k]; }, common, fused);
            *arg<T>(a[4]) = blockedDot<T>(n, dotW, dotP, [&](unsigned k) { return y[k]; }, common, fused);
        },
        Alias::none);

    // Biquad cascades of 1 and 3 sections, states carried in and out.
    for (unsigned sections : {1u, 3u, 9u})
    {
        std::vector<T> coeffs;
        const std::vector<T> r = randomValues<T>(6 * sections, 7 + sections, T(-0.9), T(0.9));
        // Six coefficients per section, the fourth set to 1 and not read by the oracle. The two
        // feedback terms stay within 0.9 * 0.5 = 0.45 and 0.9 * 0.4 = 0.36, which keeps each
        // section stable, so that 1000 samples do not grow without bound.
        for (unsigned j = 0; j < sections; ++j)
            coeffs.insert(coeffs.end(), {r[6 * j], r[6 * j + 1], r[6 * j + 2], T(1), r[6 * j + 4] * T(0.5), r[6 * j + 5] * T(0.4)});
        const auto states = [sections](unsigned) { return std::size_t{2} * sections; };
        // The coefficients are captured by value, as are the filters and tables below: the vectors
        // are local to the loop while the cases are used after this function has returned, and the
        // kernel receives a pointer into the closure's copy.
        add("vBiquadProcess " + std::to_string(sections) + " sections", "vBiquadProcess",
            {FIO, {E, Role::inout, states, uniformGen<T>(T(-1), T(1))}}, none,
            [=](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
                k.vBiquadProcess(arg<T>(a[0]), n, coeffs.data(), arg<T>(a[1]), sections);
            },
            [=](void* const* a, const Val*, unsigned n, unsigned) {
                T* x = arg<T>(a[0]);
                T* s = arg<T>(a[1]);
                for (unsigned k = 0; k < n; ++k)
                    for (unsigned j = 0; j < sections; ++j)
                    {
                        // A section takes two states and passes its output on through x[k], which
                        // the next section reads as its input. Finishing all sections for one
                        // sample before the next gives the states the same history as running the
                        // sections one after another over the whole array.
                        const T* c = coeffs.data() + 6 * j;
                        const T u = x[k];
                        const T y = fmaOrNot(fused, u, c[0], s[2 * j]);
                        // The first state is computed from the old second state, so it has to be
                        // updated before the second one is overwritten. Both use the y just
                        // computed.
                        s[2 * j] = fused ? std::fma(-y, c[4], std::fma(u, c[1], s[2 * j + 1]))
                                         : (u * c[1] + s[2 * j + 1]) - y * c[4];
                        s[2 * j + 1] = fused ? std::fma(c[2], u, -(y * c[5])) : c[2] * u - y * c[5];
                        x[k] = y;
                    }
            },
            Alias::none);
    }

    // FIR operations: correlation forwards and backwards, and decimation of one and two inputs.
    const auto fir = [fused](unsigned width, unsigned n, unsigned taps, T* y, auto src, auto tap) {
        // Outputs in whole groups are summed across lanes, the remaining outputs tap by tap. With
        // width 8, n = 10 and 19 taps, outputs 0 to 7 gather 16 taps in two rounds of lanes and
        // then add taps 16 to 18, while outputs 8 and 9 chain all 19 from zero.
        const unsigned groups = n - n % width, chunked = taps - taps % width;
        for (unsigned i = 0; i < n; ++i)
        {
            T sum = T(0);
            unsigned from = 0;
            // With no taps the sum stays +0 and y is still written. With fewer taps than lanes
            // chunked is 0, and the loop below handles them all, starting from a sum of zero
            // lanes.
            if (i < groups && taps > 0)
            {
                std::vector<T> lanes(width, T(0));
                for (unsigned c = 0; c < chunked; c += width)
                    for (unsigned t = 0; t < width; ++t)
                        lanes[t] = fmaOrNot(fused, src(i, c + t), tap(c + t), lanes[t]);
                sum = laneSum(lanes.data(), width);
                from = chunked;
            }
            for (unsigned j = from; j < taps; ++j)
                sum = fmaOrNot(fused, src(i, j), tap(j), sum);
            y[i] = sum;
        }
    };
    const unsigned convW = lanesOf("vConv"), downW = lanesOf("vDownsample");
    // The tap counts cover an empty filter, ones shorter than typical vectors, exactly one round
    // of lanes, and two rounds with 3 taps left over.
    for (unsigned taps : {0u, 1u, 3u, convW, 2 * convW + 3})
        for (int stride : {1, -1})
        {
            const std::vector<T> filter = randomValues<T>(taps, 11 + taps, T(-1), T(1));
            // Output i reads x[i] to x[i + taps - 1], so n outputs need n + taps - 1 inputs.
            // Without taps the subtraction would wrap, hence the separate case.
            const auto xLength = [taps](unsigned n) { return std::size_t{n} + (taps > 0 ? taps - 1 : 0); };
            add("vConv taps=" + std::to_string(taps) + " stride=" + std::to_string(stride), "vConv",
                {{E, Role::in, xLength, finiteGen<T>(8)}, O}, none,
                [=](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
                    // For a negative stride the kernel gets a pointer to the last tap and walks
                    // backwards, which the oracle mirrors with filter[taps - 1 - j]. An empty
                    // filter must keep the plain pointer, because taps - 1 would wrap to a huge
                    // offset.
                    const T* f = stride > 0 || taps == 0 ? filter.data() : filter.data() + (taps - 1);
                    k.vConv(arg<T>(a[0]), 1, f, stride, arg<T>(a[1]), 1, n, taps);
                },
                [=](void* const* a, const Val*, unsigned n, unsigned) {
                    const T* x = arg<T>(a[0]);
                    fir(convW, n, taps, arg<T>(a[1]), [&](unsigned i, unsigned j) { return x[i + j]; },
                        [&](unsigned j) { return stride > 0 ? filter[j] : filter[taps - 1 - j]; });
                },
                Alias::none);
        }
    for (unsigned taps : {0u, 2u, downW + 1, 2 * downW + 3})
        for (int factor : {1, 2, 3})
        {
            const std::vector<T> filter = randomValues<T>(taps, 21 + taps, T(-1), T(1));
            // The last output starts at (n - 1) * factor and reads taps elements: n = 4, factor 3
            // and 2 taps need 9 + 2 = 11 inputs. n = 0 is treated apart because n - 1 would wrap.
            const auto xLength = [taps, factor](unsigned n) { return n == 0 ? std::size_t{0} : std::size_t{n - 1} * factor + taps; };
            const std::string suffix = " taps=" + std::to_string(taps) + " factor=" + std::to_string(factor);
            add("vDownsample" + suffix, "vDownsample", {{E, Role::in, xLength, finiteGen<T>(8)}, O}, none,
                [=](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
                    k.vDownsample(arg<T>(a[0]), factor, filter.data(), taps, arg<T>(a[1]), n);
                },
                [=](void* const* a, const Val*, unsigned n, unsigned) {
                    const T* x = arg<T>(a[0]);
                    fir(downW, n, taps, arg<T>(a[1]), [&](unsigned i, unsigned j) { return x[i * factor + j]; },
                        [&](unsigned j) { return filter[j]; });
                },
                Alias::none);
            // Each output must match what vDownsample gives for its own input, so the oracle
            // applies the same filter twice, pairing input s with output 2 + s.
            add("vDownsample2" + suffix, "vDownsample", {{E, Role::in, xLength, finiteGen<T>(8)}, {E, Role::in, xLength, finiteGen<T>(8)}, O, O}, none,
                [=](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
                    k.vDownsample2(arg<T>(a[0]), arg<T>(a[1]), factor, filter.data(), taps, arg<T>(a[2]), arg<T>(a[3]), n);
                },
                [=](void* const* a, const Val*, unsigned n, unsigned) {
                    for (int s = 0; s < 2; ++s)
                    {
                        const T* x = arg<T>(a[s]);
                        fir(downW, n, taps, arg<T>(a[2 + s]), [&](unsigned i, unsigned j) { return x[i * factor + j]; },
                            [&](unsigned j) { return filter[j]; });
                    }
                },
                Alias::none);
        }

    // Polynomials: powers by repeated multiplication, terms from the constant upward.
    for (unsigned count : {1u, 2u, 4u, 7u, 64u})
    {
        // The inputs stay within 2 in magnitude, so even the 63rd power needed for 64 coefficients
        // is finite in float.
        const std::vector<T> coeffs = randomValues<T>(count, 31 + count, T(-2), T(2));
        add("vPoly N=" + std::to_string(count), "vPoly", {{E, Role::in, {}, uniformGen<T>(T(-1.5), T(1.5))}, O}, none,
            [=](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
                k.vPoly(arg<T>(a[0]), coeffs.data(), count, arg<T>(a[1]), n);
            },
            [=](void* const* a, const Val*, unsigned n, unsigned) {
                const T* x = arg<T>(a[0]);
                T* y = arg<T>(a[1]);
                for (unsigned k = 0; k < n; ++k)
                {
                    const T v = x[k];
                    // The last coefficient is the constant and the first belongs to the highest
                    // power. For {a, b, c} the steps are c, then x * b + c, then x² * a added to
                    // that. Horner's scheme would give the same polynomial with other roundings.
                    T acc = coeffs[count - 1], pw = v;
                    for (unsigned q = 1; q < count; ++q)
                    {
                        acc = fmaOrNot(fused, pw, coeffs[count - 1 - q], acc);
                        pw = v * pw;
                    }
                    y[k] = acc;
                }
            });
    }

    // Table lookups.
    {
        // Positions stay below K - 1 = 8, so the centre entry is at most 7 and its right neighbour
        // at most 8, the last one. The lower clamp to 1 keeps the left neighbour inside the table,
        // with negative positions continuing the first parabola.
        const unsigned K = 9;
        const std::vector<T> table = randomValues<T>(K, 41, T(-3), T(3));
        add("vInterpQuad", "vInterpQuad", {{E, Role::in, {}, uniformGen<T>(T(-1.5), T(K - 1) - T(0.001))}, O}, none,
            [=](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
                k.vInterpQuad(table.data(), arg<T>(a[0]), arg<T>(a[1]), n);
            },
            [=](void* const* a, const Val*, unsigned n, unsigned tailFrom) {
                const T* pos = arg<T>(a[0]);
                T* y = arg<T>(a[1]);
                for (unsigned k = 0; k < n; ++k)
                {
                    if (fused)
                    {
                        // Blocks take entry max(trunc, 1) (1 for NaN), the rest entry trunc unless below 2.
                        const T x = pos[k];
                        const T t = std::trunc(x);
                        const T kf = k < tailFrom ? (t > T(1) ? t : T(1)) : (truncatedInt(x) < 2 ? T(1) : T(truncatedInt(x)));
                        const int j = static_cast<int>(kf);
                        const T f = x - kf, q = f * f;
                        // For x = 2.25 the centre is entry 2, f = 0.25 and q = 0.0625. The weights
                        // come to -0.09375 for T[1], 0.9375 for T[2] and 0.15625 for T[3], which
                        // add up to 1. Blocks and tail differ in which products are fused.
                        const T side = std::fma(q - f, table[j - 1], (f + q) * table[j + 1]);
                        y[k] = k < tailFrom ? std::fma(T(0.5), side, std::fma(-q, table[j], table[j]))
                                            : std::fma(side, T(0.5), (T(1) - q) * table[j]);
                        continue;
                    }
                    const T q = pos[k];
                    const T i = std::max(std::trunc(q), T(1));
                    const int j = static_cast<int>(i);
                    const T f = q - i, f2 = f * f;
                    const T side = (f2 - f) * table[j - 1] + (f + f2) * table[j + 1];
                    y[k] = k < tailFrom ? (table[j] - f2 * table[j]) + side * T(0.5) : side * T(0.5) + (T(1) - f2) * table[j];
                }
            });
    }
    // Scale and offset that map x to a table position: with 1.5 and 1, x = 2 reads position 4. The
    // negative scale reverses the direction, so the ends of the table are reached from both sides.
    const std::vector<std::vector<Val>> scaleOffsets{{val(T(1)), val(T(0))}, {val(T(1.5)), val(T(1))}, {val(T(-2)), val(T(3))}};
    // A single entry has no segment to interpolate, and two entries have one segment that is both
    // the first and the last.
    for (unsigned K : {1u, 2u, 5u})
    {
        const std::vector<T> table = randomValues<T>(K, 51 + K, T(-3), T(3));
        const T top = static_cast<T>(K - 1);
        add("vTabi K=" + std::to_string(K), "vTabi", {I, O}, scaleOffsets,
            [=](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
                k.vTabi(arg<T>(a[0]), get<T>(sc[0]), get<T>(sc[1]), table.data(), K, arg<T>(a[1]), n);
            },
            [=](void* const* a, const Val* sc, unsigned n, unsigned tailFrom) {
                const T* x = arg<T>(a[0]);
                T* y = arg<T>(a[1]);
                for (unsigned k = 0; k < n; ++k)
                {
                    if (fused)
                    {
                        y[k] = fusedLookup(table, K, std::fma(x[k], get<T>(sc[0]), get<T>(sc[1])), k >= tailFrom, false);
                        continue;
                    }
                    const T v = get<T>(sc[0]) * x[k] + get<T>(sc[1]);
                    const bool tail = k >= tailFrom;
                    // NaN goes to the first entry in the blocks; in the tail it fails the
                    // comparisons and falls through to the last entry. With K = 1, top is 0, so
                    // the interpolating branch is never entered and table[j + 1] is not read.
                    if (v < T(0) || (!tail && std::isnan(v)))
                        y[k] = table[0];
                    else if (v < top)
                    {
                        const T i = std::trunc(v), f = v - i;
                        const unsigned j = static_cast<unsigned>(i);
                        y[k] = tail ? (T(1) - f) * table[j] + f * table[j + 1] : table[j] + f * (table[j + 1] - table[j]);
                    }
                    else
                        y[k] = table[K - 1];
                }
            });
        // Extrapolation takes its slopes from the first and last pairs of entries, so it needs at
        // least two.
        if (K < 2)
            continue;
        add("vTabiExtrp K=" + std::to_string(K), "vTabiExtrp", {I, O}, scaleOffsets,
            [=](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
                k.vTabiExtrp(arg<T>(a[0]), get<T>(sc[0]), get<T>(sc[1]), table.data(), K, arg<T>(a[1]), n);
            },
            [=](void* const* a, const Val* sc, unsigned n, unsigned tailFrom) {
                const T* x = arg<T>(a[0]);
                T* y = arg<T>(a[1]);
                const T dLow = table[1] - table[0], dHigh = table[K - 1] - table[K - 2];
                for (unsigned k = 0; k < n; ++k)
                {
                    if (fused)
                    {
                        y[k] = fusedLookup(table, K, std::fma(x[k], get<T>(sc[0]), get<T>(sc[1])), k >= tailFrom, true);
                        continue;
                    }
                    const T v = get<T>(sc[0]) * x[k] + get<T>(sc[1]);
                    // The tail chooses one of three formulas by comparison, while the blocks
                    // evaluate a single expression with the excess beyond each end added in. The
                    // products are grouped differently, so the results may differ in the last
                    // bits.
                    if (k >= tailFrom)
                    {
                        if (v < T(0))
                            y[k] = v * dLow + table[0];
                        else if (v < top)
                        {
                            const T i = std::trunc(v), f = v - i;
                            const unsigned j = static_cast<unsigned>(i);
                            y[k] = (T(1) - f) * table[j] + f * table[j + 1];
                        }
                        else
                            y[k] = dHigh * (v - top) + table[K - 1];
                        continue;
                    }
                    // Clamping gives 0 for NaN, so the index conversion below is defined; the NaN
                    // comes back through under and over.
                    const T low = v > T(0) ? v : T(0);
                    const T c = low < top ? low : top;
                    const T i = std::trunc(c), f = c - i;
                    const unsigned j = static_cast<unsigned>(i);
                    const unsigned j1 = std::min(j + 1, K - 1);
                    // At most one of the two is nonzero for a finite v. With K = 5, v = 5.5 gives
                    // under = 0 and over = 1.5, and v = -2 gives under = -2 and over = 0.
                    const T under = v - low, over = v - (v < top ? v : top);
                    y[k] = (table[j] + (under * dLow + over * dHigh)) + f * (table[j1] - table[j]);
                }
            });
    }

    // Triangle waves.
    add("vTri", "vTri", {I, O}, {{val(T(1)), val(T(1))}, {val(T(-0.5)), val(T(2))}, {val(T(3)), val(T(0.1))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vTri(arg<T>(a[0]), get<T>(sc[0]), get<T>(sc[1]), arg<T>(a[1]), n);
        },
        [=](void* const* a, const Val* sc, unsigned n, unsigned tailFrom) {
            const T* x = arg<T>(a[0]);
            T* y = arg<T>(a[1]);
            const T twice = T(2) * get<T>(sc[0]);
            for (unsigned k = 0; k < n; ++k)
            {
                const T h = get<T>(sc[1]) * x[k];
                // The two roundings treat ties differently, but a tie lies half a unit from either
                // neighbour: 2.5 gives a distance of 0.5 whether it goes to 2 or to 3. nearbyint
                // follows the current rounding mode, so the mode must be the default one.
                const T r = k < tailFrom ? std::nearbyint(h) : std::round(h);
                y[k] = twice * std::fabs(r - h);
            }
        });
    add("vTriNorm", "vTriNorm", {I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) { k.vTriNorm(arg<T>(a[0]), arg<T>(a[1]), n); },
        [=](void* const* a, const Val*, unsigned n, unsigned tailFrom) {
            const T* x = arg<T>(a[0]);
            T* y = arg<T>(a[1]);
            for (unsigned k = 0; k < n; ++k)
            {
                const T v = x[k];
                // For v = 1.25 both forms give 0.5. They can differ just below 0.5, where v + 0.5
                // may round up to 1 before the floor is taken, so the block form must keep that
                // addition.
                y[k] = k < tailFrom ? std::fabs(T(2) * (v - std::floor(v + T(0.5)))) : std::fabs(T(2) * (std::round(v) - v));
            }
        });

    // Complex data.
    const auto twice = [](unsigned n) { return std::size_t{2} * n; };
    const auto splitIn = [=](int count) { return std::vector<ArraySpec>(count, I); };
    add("vComplexToReal", "vComplexToReal", {{E, Role::in, twice}, O, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vComplexToReal(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n);
        },
        [](void* const* a, const Val*, unsigned n, unsigned) {
            for (unsigned k = 0; k < n; ++k)
            {
                arg<T>(a[1])[k] = arg<T>(a[0])[2 * k];
                arg<T>(a[2])[k] = arg<T>(a[0])[2 * k + 1];
            }
        },
        Alias::none);
    add("vComplexToReal(QRVComplex)", "vComplexToReal", {{E, Role::in, twice}, O, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vComplexToReal(static_cast<const QRVComplex<T>*>(a[0]), arg<T>(a[1]), arg<T>(a[2]), n);
        },
        [](void* const* a, const Val*, unsigned n, unsigned) {
            for (unsigned k = 0; k < n; ++k)
            {
                arg<T>(a[1])[k] = arg<T>(a[0])[2 * k];
                arg<T>(a[2])[k] = arg<T>(a[0])[2 * k + 1];
            }
        },
        Alias::none);
    {
        std::vector<ArraySpec> arrays = splitIn(4);
        arrays.push_back(O);
        arrays.push_back(O);
        add("zvAdd", "zvAdd", arrays, none,
            [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
                k.zvAdd(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), arg<T>(a[4]), arg<T>(a[5]), n);
            },
            [](void* const* a, const Val*, unsigned n, unsigned) {
                for (unsigned k = 0; k < n; ++k)
                {
                    const T re = arg<T>(a[0])[k] + arg<T>(a[2])[k], im = arg<T>(a[1])[k] + arg<T>(a[3])[k];
                    arg<T>(a[4])[k] = re;
                    arg<T>(a[5])[k] = im;
                }
            },
            Alias::listed, {{4, 0}, {5, 1}, {4, 2}, {5, 3}});
        // Sharing is limited to like parts: the real output with a real input, the imaginary
        // output with an imaginary one. Crossed sharing, such as the real output over an imaginary
        // input, is not part of what the kernel is held to.
        add("zvMul(split)", "zvMul", arrays, none,
            [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
                const QRVSplitComplex<T> sa{arg<T>(a[0]), arg<T>(a[1])}, sb{arg<T>(a[2]), arg<T>(a[3])},
                    sy{arg<T>(a[4]), arg<T>(a[5])};
                k.zvMul(&sa, &sb, &sy, n);
            },
            [=](void* const* a, const Val*, unsigned n, unsigned) {
                for (unsigned k = 0; k < n; ++k)
                {
                    const T ar = arg<T>(a[0])[k], ai = arg<T>(a[1])[k], br = arg<T>(a[2])[k], bi = arg<T>(a[3])[k];
                    complexProduct(fused, ar, ai, br, bi, arg<T>(a[4])[k], arg<T>(a[5])[k]);
                }
            },
            Alias::listed, {{4, 0}, {5, 1}, {4, 2}, {5, 3}});
    }
    // The first operand is both factor and result, and its two parts are copied before
    // complexProduct stores into them.
    add("zvMul(in place)", "zvMul", {IO, IO, I, I}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            QRVSplitComplex<T> sy{arg<T>(a[0]), arg<T>(a[1])};
            const QRVSplitComplex<T> sa{arg<T>(a[2]), arg<T>(a[3])};
            k.zvMul(&sy, &sa, n);
        },
        [=](void* const* a, const Val*, unsigned n, unsigned) {
            for (unsigned k = 0; k < n; ++k)
            {
                const T yr = arg<T>(a[0])[k], yi = arg<T>(a[1])[k], ar = arg<T>(a[2])[k], ai = arg<T>(a[3])[k];
                complexProduct(fused, yr, yi, ar, ai, arg<T>(a[0])[k], arg<T>(a[1])[k]);
            }
        },
        Alias::none);
    // These three have equal lengths, so an output may share an input array completely.
    const ArraySpec IC{E, Role::in, twice}, OC{E, Role::out, twice}, IOC{E, Role::inout, twice};
    add("zvMul(QRVComplex)", "zvMul", {IC, IC, OC}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.zvMul(static_cast<const QRVComplex<T>*>(a[0]), static_cast<const QRVComplex<T>*>(a[1]),
                    static_cast<QRVComplex<T>*>(a[2]), n);
        },
        [=](void* const* a, const Val*, unsigned n, unsigned) {
            for (unsigned k = 0; k < n; ++k)
            {
                const T ar = arg<T>(a[0])[2 * k], ai = arg<T>(a[0])[2 * k + 1];
                const T br = arg<T>(a[1])[2 * k], bi = arg<T>(a[1])[2 * k + 1];
                complexProduct(fused, ar, ai, br, bi, arg<T>(a[2])[2 * k], arg<T>(a[2])[2 * k + 1]);
            }
        });
    add("zvMulAdd(QRVComplex)", "zvMulAdd", {IC, IC, IOC}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.zvMulAdd(static_cast<const QRVComplex<T>*>(a[0]), static_cast<const QRVComplex<T>*>(a[1]),
                       static_cast<QRVComplex<T>*>(a[2]), n);
        },
        [=](void* const* a, const Val*, unsigned n, unsigned tailFrom) {
            for (unsigned k = 0; k < n; ++k)
            {
                const T ar = arg<T>(a[0])[2 * k], ai = arg<T>(a[0])[2 * k + 1];
                const T br = arg<T>(a[1])[2 * k], bi = arg<T>(a[1])[2 * k + 1];
                // References into the accumulator, which may be the very array of one factor. The
                // new values are therefore built in re and im and stored together at the end.
                T& yr = arg<T>(a[2])[2 * k];
                T& yi = arg<T>(a[2])[2 * k + 1];
                T re, im;
                complexProduct(fused, ar, ai, br, bi, re, im);
                // The blocks form the whole product first and then add y. The tail instead builds
                // the real part as a chain starting from y, while its imaginary part still adds y
                // last.
                if (fused && k >= tailFrom)
                {
                    re = std::fma(-ai, bi, std::fma(ar, br, yr));
                    im = im + yi;
                }
                else
                {
                    re = k < tailFrom ? re + yr : (ar * br + yr) - ai * bi;
                    im = im + yi;
                }
                yr = re;
                yi = im;
            }
        });
    // Accumulates one split complex product in the order the kernel uses. Blocks start from y and
    // take in the ai terms before the ar terms; the tail adds ar * br first for the real part and
    // completes the imaginary product before adding y.
    const auto mulAdd = [fused](T ar, T ai, T br, T bi, T& yr, T& yi, bool tail) {
        if (fused)
        {
            const T re = tail ? std::fma(-ai, bi, std::fma(ar, br, yr)) : std::fma(ar, br, std::fma(-ai, bi, yr));
            const T im = tail ? std::fma(ar, bi, ai * br) + yi : std::fma(ar, bi, std::fma(ai, br, yi));
            yr = re;
            yi = im;
            return;
        }
        const T re = tail ? (ar * br + yr) - ai * bi : ar * br + (yr - ai * bi);
        const T im = tail ? (ar * bi + ai * br) + yi : ar * bi + (ai * br + yi);
        yr = re;
        yi = im;
    };
    add("zvMulAdd(split)", "zvMulAdd(split)", {I, I, I, I, IO, IO}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.zvMulAdd(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), arg<T>(a[4]), arg<T>(a[5]), n);
        },
        [=](void* const* a, const Val*, unsigned n, unsigned tailFrom) {
            for (unsigned k = 0; k < n; ++k)
                mulAdd(arg<T>(a[0])[k], arg<T>(a[1])[k], arg<T>(a[2])[k], arg<T>(a[3])[k], arg<T>(a[4])[k],
                       arg<T>(a[5])[k], k >= tailFrom);
        },
        Alias::listed, {{4, 0}, {5, 1}, {4, 2}, {5, 3}});
    // Ten arrays exceed the eight values the element path can hold, which whole-array cases avoid.
    // Each accumulator may share its own first factor, never the common factor in arrays 4 and 5,
    // which both products read.
    add("zvMulAdd2", "zvMulAdd2", {I, I, I, I, I, I, IO, IO, IO, IO}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.zvMulAdd2(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), arg<T>(a[4]), arg<T>(a[5]),
                        arg<T>(a[6]), arg<T>(a[7]), arg<T>(a[8]), arg<T>(a[9]), n);
        },
        [=](void* const* a, const Val*, unsigned n, unsigned tailFrom) {
            for (unsigned k = 0; k < n; ++k)
            {
                const T cr = arg<T>(a[4])[k], ci = arg<T>(a[5])[k];
                mulAdd(arg<T>(a[0])[k], arg<T>(a[1])[k], cr, ci, arg<T>(a[6])[k], arg<T>(a[7])[k], k >= tailFrom);
                mulAdd(arg<T>(a[2])[k], arg<T>(a[3])[k], cr, ci, arg<T>(a[8])[k], arg<T>(a[9])[k], k >= tailFrom);
            }
        },
        Alias::listed, {{6, 0}, {7, 1}, {8, 2}, {9, 3}});
}

// ---- Test data

// Values that tell the operations apart: signed zeros, halves and quarters for rounding, infinities, NaNs
// with payloads, subnormals and the extremes.
template <typename T>
std::vector<T> specialValues()
{
    using L = std::numeric_limits<T>;
    T payloadNaN;
    if constexpr (sizeof(T) == 4)
    {
        // A quiet NaN with the sign bit set and a payload of its own. It is copied as bytes, so
        // the bits are kept and a selecting operation that loses or alters them is noticed.
        const std::uint32_t b = 0xFFC01234u;
        std::memcpy(&payloadNaN, &b, sizeof b);
    }
    else
    {
        const std::uint64_t b = 0xFFF8000000001234ull;
        std::memcpy(&payloadNaN, &b, sizeof b);
    }
    return {T(0),  T(-0.0), T(1),    T(-1),         T(0.5),         T(-0.5),      T(1.25),      T(-1.25),
            T(2.5), T(-2.5), T(3),   T(-0.05),      T(0.2),         T(0.7),       L::infinity(), -L::infinity(),
            L::quiet_NaN(), payloadNaN, L::denorm_min(), -L::denorm_min(), L::min(), -L::max(),  L::max(),
            T(1e6), T(-3e9)};
}

std::vector<int> specialInts() { return {0, 1, -1, 3, -3, INT_MAX, INT_MIN, 65536, -65537, 1 << 30}; }

// One array with guard elements on both sides. base points into storage, so a copied Buffer would
// still refer to the original's bytes; runOne fills the elements in place for that reason.
struct Buffer
{
    Elem type;
    unsigned count;
    std::size_t offsetElems;
    std::vector<unsigned char> storage;
    unsigned char* base;  // 64-byte aligned start of the leading guard
    unsigned char* data() const { return base + (guard + offsetElems) * sizeOf(type); }
    // 16 elements are 64 bytes for float and int and 128 for double, so data() is 64-byte aligned
    // at offset 0. Another value could spoil that alignment.
    static constexpr std::size_t guard = 16;
    // The extra element makes room for the offset: the trailing guard has 17 elements when aligned
    // and 16 when shifted by one.
    std::size_t totalBytes() const { return (2 * guard + 1 + count) * sizeOf(type); }
};

// Repeated over 4 or 8 bytes this is an ordinary number, neither NaN nor subnormal, so the
// leniencies of the comparison cannot excuse a changed guard.
constexpr unsigned char guardByte = 0xA7;

struct Layout
{
    std::vector<int> bufferOf;  // array index -> buffer index
    std::string text;
};

// Every way of putting each output into the very same array as an input of its type (or into its own).
std::vector<Layout> pairings(const OpCase& c)
{
    std::vector<int> outs, ins;
    // Inout arrays are listed with the outputs: they may be placed over a pure input, but two
    // inout arrays are never put together, so vSwap has just the separate layout.
    for (int i = 0; i < static_cast<int>(c.arrays.size()); ++i)
        (c.arrays[i].role == Role::in ? ins : outs).push_back(i);
    const auto mayShare = [&](int out, int in) {
        if (c.arrays[in].type != c.arrays[out].type || c.alias == Alias::none)
            return false;
        if (c.alias == Alias::any)
            return true;
        for (const auto& pair : c.allowed)
            if (pair.first == out && pair.second == in)
                return true;
        return false;
    };
    std::vector<Layout> result;
    std::vector<int> choice(outs.size(), -1);
    // Tries for output j its own buffer first and then each permitted input not yet taken, and
    // recurses for the next output. With inputs 0 and 1 and one output this gives 3 layouts; with
    // two outputs, as in vMidSide, it gives 7.
    std::function<void(std::size_t)> walk = [&](std::size_t j) {
        if (j == outs.size())
        {
            Layout l;
            l.bufferOf.resize(c.arrays.size());
            for (int i = 0; i < static_cast<int>(c.arrays.size()); ++i)
                l.bufferOf[i] = i;
            std::ostringstream t;
            for (std::size_t q = 0; q < outs.size(); ++q)
                if (choice[q] >= 0)
                {
                    // Inputs keep their own index as buffer and a sharing output takes over its
                    // input's. The output's own buffer then has no array using it, and if it is
                    // not the last one it is still allocated and must stay unchanged.
                    l.bufferOf[outs[q]] = choice[q];
                    t << " array#" << outs[q] << "=array#" << choice[q];
                }
            l.text = t.str().empty() ? " separate" : t.str();
            result.push_back(l);
            return;
        }
        choice[j] = -1;
        walk(j + 1);
        for (int in : ins)
        {
            if (!mayShare(outs[j], in))
                continue;
            // Two outputs in the same array would overwrite each other, so an input can be given
            // to one output at a time.
            bool taken = false;
            for (std::size_t q = 0; q < j; ++q)
                taken = taken || choice[q] == in;
            if (taken)
                continue;
            choice[j] = in;
            walk(j + 1);
            choice[j] = -1;
        }
    };
    walk(0);
    return result;
}

// Under denormals-are-zero a selection may hand on either an input's bits or the zero the processor read
// in their place.
bool sameWhenFlushed(Elem e, const unsigned char* want, const unsigned char* got)
{
    // Accepts two values below the smallest normal number with equal signs: a wanted subnormal may
    // arrive as zero of the same sign, but not as the opposite zero. The comparisons still hold in
    // flushing mode, because a subnormal read as zero is also below the limit.
    if (e == Elem::f32)
    {
        float a, b;
        std::memcpy(&a, want, 4);
        std::memcpy(&b, got, 4);
        return !std::isnan(a) && std::fabs(a) < std::numeric_limits<float>::min() &&
               std::fabs(b) < std::numeric_limits<float>::min() && !std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    if (e == Elem::f64)
    {
        double a, b;
        std::memcpy(&a, want, 8);
        std::memcpy(&b, got, 8);
        return std::fabs(a) < std::numeric_limits<double>::min() && std::fabs(b) < std::numeric_limits<double>::min() &&
               !std::isnan(a) && !std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    return false;
}

// Integers have no NaN, so for them the answer is false and the comparison stays exact.
bool isNaNAt(Elem e, const unsigned char* p)
{
    if (e == Elem::f32)
    {
        float v;
        std::memcpy(&v, p, 4);
        return std::isnan(v);
    }
    if (e == Elem::f64)
    {
        double v;
        std::memcpy(&v, p, 8);
        return std::isnan(v);
    }
    return false;
}

// Prints the raw bits beside the value, because signed zeros, NaN payloads and last-bit
// differences are hard to tell from decimal text.
std::string show(Elem e, const unsigned char* p)
{
    std::ostringstream s;
    s.precision(17);
    if (e == Elem::f32)
    {
        float v;
        std::uint32_t b;
        std::memcpy(&v, p, 4);
        std::memcpy(&b, p, 4);
        s << v << " (0x" << std::hex << b << ")";
    }
    else if (e == Elem::f64)
    {
        double v;
        std::uint64_t b;
        std::memcpy(&v, p, 8);
        std::memcpy(&b, p, 8);
        s << v << " (0x" << std::hex << b << ")";
    }
    else
    {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        s << v;
    }
    return s.str();
}

// Shifting the last buffer alone gives arrays of differing alignment, which a kernel that aligns
// by one pointer must still handle.
enum class Misalign
{
    none,
    all,
    last
};

const char* misalignText(Misalign m)
{
    return m == Misalign::none ? "aligned" : m == Misalign::all ? "all misaligned by one element"
                                                                  : "last array misaligned by one element";
}

// Runs cases against one kernel instance, keeping the random state and the failure count from case
// to case. Reordering or adding cases changes the data that later ones see.
class Runner
{
public:
    // Keeps a reference to the parameters, which must outlive the Runner, and creates its own
    // kernel. The flag does not switch the processor mode; it merely relaxes the comparison, so
    // the caller has to set the mode.
    explicit Runner(const OracleParams& p, bool flushingDenormals = false)
        : params(p), kernel(p.make()), flushing(flushingDenormals)
    {
    }

    // Stops a case at its first mismatch, and the whole run after a few failing cases.
    void run(const OpCase& c, int typeIndex, const char* typeName)
    {
        // Each failing case adds one to the count, because run returns at its first mismatch.
        if (failures >= 20)
            return;
        currentType = typeName;
        const unsigned lanes = typeIndex == 0 ? params.floatLanes : params.doubleLanes;
        const unsigned block = c.block[typeIndex];
        // The lengths straddle the vector and block boundaries; the set removes duplicates, as
        // when a block is one vector. With 8 lanes and blocks of 32 they are 0, 1, 7, 8, 9, 31,
        // 32, 33, 67, 128 and 1000. Lanes and block must be at least 1, or the subtraction wraps.
        std::set<unsigned> counts{0, 1, lanes - 1, lanes, lanes + 1, block - 1, block, block + 1, 2 * block + 3, 128, 1000};
        for (const auto& scalars : c.scalarSets)
            for (const Layout& layout : pairings(c))
                for (Misalign m : {Misalign::none, Misalign::all, Misalign::last})
                    for (unsigned n : counts)
                        if (!runOne(c, block, scalars, layout, m, n))
                            return;
    }

private:
    template <typename T>
    void fillFloat(unsigned char* p, unsigned n, const std::vector<Val>& scalars)
    {
        // Adding the case's scalars makes inputs equal to a threshold or limit turn up regularly,
        // which random reals would hardly ever hit.
        std::vector<T> pool = specialValues<T>();
        for (const Val& s : scalars)
            pool.push_back(get<T>(s));
        std::uniform_real_distribution<T> uniform(T(-4), T(4));
        std::uniform_int_distribution<int> pick(0, 9);
        std::uniform_int_distribution<int> exponent(-60, 60);
        for (unsigned k = 0; k < n; ++k)
        {
            T v;
            // Three draws in ten take a special value, two a value spread over many magnitudes and
            // five a plain value between -4 and 4.
            const int r = pick(rng);
            if (r < 3)
                v = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
            else if (r < 5)
                v = std::ldexp(uniform(rng), exponent(rng));
            else
                v = uniform(rng);
            std::memcpy(p + k * sizeof(T), &v, sizeof(T));
        }
    }

    void fillInt(unsigned char* p, unsigned n)
    {
        const std::vector<int> pool = specialInts();
        std::uniform_int_distribution<int> pick(0, 9);
        std::uniform_int_distribution<int> small(-100, 100);
        std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
        for (unsigned k = 0; k < n; ++k)
        {
            const int r = pick(rng);
            // Small values keep many products and sums within range, while the full-range ones
            // make the wrap-around happen.
            const int v = r < 3 ? pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)]
                          : r < 6 ? small(rng)
                                  : any(rng);
            std::memcpy(p + k * 4, &v, 4);
        }
    }

    bool runOne(const OpCase& c, unsigned block, const std::vector<Val>& scalars, const Layout& layout, Misalign m,
                unsigned n)
    {
        // One buffer per distinct array; every buffer gets input data (outputs too, so that a missed write
        // shows), guards around it.
        const std::size_t numArrays = c.arrays.size();
        // Counts up to the highest buffer in use. For two inputs and an output sharing array 0 the
        // indices are {0, 1, 0}, so 2 buffers suffice.
        int numBuffers = 0;
        for (std::size_t i = 0; i < numArrays; ++i)
            numBuffers = std::max(numBuffers, layout.bufferOf[i] + 1);
        std::vector<Buffer> buffers(numBuffers);
        for (int b = 0; b < numBuffers; ++b)
        {
            Buffer& buf = buffers[b];
            // Buffer b belongs to array b, because an array refers either to its own index or to
            // that of an input, which keeps its own.
            buf.type = c.arrays[b].type;
            const ArraySpec& spec = c.arrays[b];
            buf.count = spec.length ? static_cast<unsigned>(spec.length(n)) : n;
            buf.offsetElems = m == Misalign::all || (m == Misalign::last && b == numBuffers - 1) ? 1 : 0;
            // The spare 64 bytes cover the shift of at most 63 that brings base to a 64-byte
            // boundary. The guard byte goes everywhere first, and the data then replaces just the
            // middle part.
            buf.storage.assign(buf.totalBytes() + 64, guardByte);
            const auto addr = reinterpret_cast<std::uintptr_t>(buf.storage.data());
            buf.base = buf.storage.data() + ((64 - addr % 64) % 64);
            if (spec.gen)
                spec.gen(buf.data(), buf.count, rng);
            else if (buf.type == Elem::f32)
                fillFloat<float>(buf.data(), buf.count, scalars);
            else if (buf.type == Elem::f64)
                fillFloat<double>(buf.data(), buf.count, scalars);
            else
                fillInt(buf.data(), buf.count);
        }

        // The oracle works on a copy, element by element, reading every input at k before writing.
        std::vector<std::vector<unsigned char>> expected(numBuffers);
        // The copy must be taken before the kernel runs, since in-place operations overwrite their
        // inputs. It includes the guards, so the final comparison covers them without separate
        // code.
        for (int b = 0; b < numBuffers; ++b)
            expected[b].assign(buffers[b].base, buffers[b].base + buffers[b].totalBytes());
        // Index of the first tail element: n = 67 with blocks of 32 gives 64, and n below one
        // block gives 0, which makes the whole array tail.
        const std::size_t tailFrom = block * (n / block);
        if (c.whole)
        {
            std::vector<void*> pointers(numArrays);
            // Built through the same layout as the kernel's pointers, so arrays that share a
            // buffer also share it in the expected copy.
            for (std::size_t i = 0; i < numArrays; ++i)
                pointers[i] = expected[layout.bufferOf[i]].data() +
                              (Buffer::guard + buffers[layout.bufferOf[i]].offsetElems) * sizeOf(c.arrays[i].type);
            c.whole(pointers.data(), scalars.data(), n, static_cast<unsigned>(tailFrom));
        }
        for (unsigned k = 0; k < n && !c.whole; ++k)
        {
            // An element-wise case may have at most eight arrays that are read and eight that are
            // written.
            Val in[8] = {}, out[8] = {};
            int ni = 0;
            for (std::size_t i = 0; i < numArrays; ++i)
                if (c.arrays[i].role != Role::out)
                {
                    const Buffer& buf = buffers[layout.bufferOf[i]];
                    const std::size_t es = sizeOf(c.arrays[i].type);
                    std::memcpy(&in[ni++], expected[layout.bufferOf[i]].data() + (Buffer::guard + buf.offsetElems + k) * es, es);
                }
            // Values are packed by role: for {I, I, O} they are in[0], in[1] and out[0]. An inout
            // array takes the next place in both lists, so in vAdd(x,y) it is in[1] and out[0].
            c.element(in, out, scalars.data(), k >= tailFrom);
            int no = 0;
            for (std::size_t i = 0; i < numArrays; ++i)
                if (c.arrays[i].role != Role::in)
                {
                    const Buffer& buf = buffers[layout.bufferOf[i]];
                    const std::size_t es = sizeOf(c.arrays[i].type);
                    std::memcpy(expected[layout.bufferOf[i]].data() + (Buffer::guard + buf.offsetElems + k) * es, &out[no++], es);
                }
        }

        std::vector<void*> pointers(numArrays);
        for (std::size_t i = 0; i < numArrays; ++i)
            pointers[i] = buffers[layout.bufferOf[i]].data();
        c.run(*kernel, pointers.data(), scalars.data(), n);

        for (int b = 0; b < numBuffers; ++b)
        {
            const Buffer& buf = buffers[b];
            const std::size_t es = sizeOf(buf.type);
            // Walks the complete buffer, so a changed input or guard is reported as well as a
            // wrong result.
            for (std::size_t off = 0; off < buf.totalBytes(); off += es)
            {
                const unsigned char* want = expected[b].data() + off;
                const unsigned char* got = buf.base + off;
                if (std::memcmp(want, got, es) == 0)
                    continue;
                // Both sides must be NaN, so a NaN in place of a number still fails.
                if (!c.exactNaN && isNaNAt(buf.type, want) && isNaNAt(buf.type, got))
                    continue;
                if (flushing && sameWhenFlushed(buf.type, want, got))
                    continue;
                // Counted from the first data element: negative in the leading guard, count or
                // more in the trailing one.
                const long index = static_cast<long>(off / es) - static_cast<long>(Buffer::guard + buf.offsetElems);
                std::ostringstream scal;
                // A Val does not say which member is set, so each scalar is printed both as a real
                // number and as an integer; the reader picks the one that applies.
                for (const Val& s : scalars)
                    scal << " " << (currentType == std::string("double") ? s.d : s.f) << "/" << s.i;
                ADD_FAILURE() << params.kernelName << " " << c.name << "<" << currentType << "> n=" << n
                              << " " << misalignText(m) << "," << layout.text << " scalars:" << scal.str()
                              << " buffer " << b << " index " << index
                              << (index < 0 || index >= static_cast<long>(buf.count) ? " (guard)" : "") << ": expected "
                              << show(buf.type, want) << ", got " << show(buf.type, got);
                ++failures;
                return false;
            }
        }
        return true;
    }

    const OracleParams& params;
    std::unique_ptr<QRVSIMD> kernel;
    // The seed is fixed, so a failure can be repeated by running the same cases in the same order,
    // as long as the standard library's distributions stay the same.
    std::mt19937 rng{20240611};
    bool flushing;
    int failures = 0;
    const char* currentType = "";
};
} // namespace

void runKernelOracle(const OracleParams& params)
{
    // Kept apart by type because Runner needs the type index and name with each case. Integer
    // cases run under index 0 and so use the float lane count.
    std::vector<OpCase> floatCases, doubleCases, intCases;
    addCases<float>(floatCases, params);
    addCases<double>(doubleCases, params);
    addIntCases(intCases, params);
    addWholeCases<float>(floatCases, params);
    addWholeCases<double>(doubleCases, params);
    // Each pass gets a Runner of its own, hence a new kernel, a restarted random sequence and a
    // failure count of zero.
    const auto runAll = [&](const OracleParams& p, bool flushing) {
        Runner runner(p, flushing);
        for (const OpCase& c : floatCases)
            runner.run(c, 0, "float");
        for (const OpCase& c : doubleCases)
            runner.run(c, 1, "double");
        for (const OpCase& c : intCases)
            runner.run(c, 0, "int");
    };
    runAll(params, false);
    // The copy differs from the original just in its name, which marks the failures of this pass
    // in the output.
    if (params.alsoFlushingDenormals)
    {
        OracleParams flushing = params;
        flushing.kernelName += " (DAZ+FTZ)";
        const unsigned saved = _mm_getcsr();
        // Sets flush-to-zero (0x8000) and denormals-are-zero (0x0040) in the thread's SSE control
        // register. The oracles run in the same mode, so their SSE arithmetic flushes as well. The
        // saved value has to be put back, or later tests on this thread would inherit the mode.
        _mm_setcsr(saved | 0x8040u);
        runAll(flushing, true);
        _mm_setcsr(saved);
    }
}
} // namespace orv::test

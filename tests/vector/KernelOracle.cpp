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

namespace orv::test
{
namespace
{
enum class Elem
{
    f32,
    f64,
    i32
};

enum class Role
{
    in,
    out,
    inout
};

union Val
{
    float f;
    double d;
    std::int32_t i;
};

Val val(float v) { Val r{}; r.f = v; return r; }
Val val(double v) { Val r{}; r.d = v; return r; }
Val val(int v) { Val r{}; r.i = v; return r; }
template <typename T> T get(const Val& v);
template <> float get<float>(const Val& v) { return v.f; }
template <> double get<double>(const Val& v) { return v.d; }

template <typename T> constexpr Elem elemOf();
template <> constexpr Elem elemOf<float>() { return Elem::f32; }
template <> constexpr Elem elemOf<double>() { return Elem::f64; }
template <> constexpr Elem elemOf<int>() { return Elem::i32; }

std::size_t sizeOf(Elem e) { return e == Elem::f64 ? 8 : 4; }

struct ArraySpec
{
    Elem type;
    Role role;
};

using Run = std::function<void(const QRVSIMD&, void* const* arrays, const Val* scalars, unsigned n)>;
// in: the values of the in and inout arrays at one index, in array order; out: those of the out and inout
// arrays. tail tells whether the index falls after the whole blocks.
using Element = std::function<void(const Val* in, Val* out, const Val* scalars, bool tail)>;

struct OpCase
{
    std::string name;
    std::vector<ArraySpec> arrays;
    std::vector<std::vector<Val>> scalarSets;
    std::array<unsigned, 2> block;
    Run run;
    Element element;
    // Results that select or move bits reproduce NaN payloads exactly; arithmetic NaNs only need to be NaN,
    // since the payload depends on which operand the hardware saw first.
    bool exactNaN;
};

template <typename T>
T* arg(void* p)
{
    return static_cast<T*>(p);
}

template <typename T>
T fmaOrNot(bool fused, T a, T b, T c)
{
    return fused ? std::fma(a, b, c) : a * b + c;
}

// Truncation toward zero as the x86 conversion instructions do it: NaN and out-of-range give INT_MIN.
template <typename T>
int truncatedInt(T v)
{
    const double d = static_cast<double>(v);
    if (std::isnan(d) || d <= -2147483649.0 || d >= 2147483648.0)
        return INT_MIN;
    return static_cast<int>(d);
}

template <typename T>
void addCases(std::vector<OpCase>& cases, const OracleParams& p)
{
    constexpr Elem E = elemOf<T>();
    const bool fused = p.fused;
    const auto blockOf = [&](const std::string& name) {
        const auto it = p.blocks.find(name);
        return it != p.blocks.end() ? it->second : std::array<unsigned, 2>{p.floatLanes, p.doubleLanes};
    };
    const std::vector<std::vector<Val>> none{{}};
    const ArraySpec I{E, Role::in}, O{E, Role::out}, IO{E, Role::inout};

    const auto add = [&](std::string name, std::vector<ArraySpec> arrays, std::vector<std::vector<Val>> scalars,
                         Run run, Element element, bool exactNaN = false) {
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
            const T a = s(in, 0), b = s(in, 1), m = s(in, 2);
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
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) * s(in, 1) - s(in, 2) * s(in, 3)); });
    add("vMulSub", {I, I, I, O}, none,
        [](const QRVSIMD& k, void* const* a, const Val*, unsigned n) {
            k.vMulSub(arg<T>(a[0]), arg<T>(a[1]), arg<T>(a[2]), arg<T>(a[3]), n);
        },
        [=](const Val* in, Val* out, const Val*, bool) { out[0] = o(s(in, 0) * s(in, 1) - s(in, 2)); });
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
            const T pos = T(0) <= x ? x : T(0);
            out[0] = o(pos);
            out[1] = o(tail && T(0) <= x ? T(0) : negate ? pos - x : x - pos);
        });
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
    add("vThreshold", {I, O}, {{val(T(0.5))}, {val(T(0))}, {val(T(-1))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) { k.vThreshold(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), n); },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = s(sc, 0) <= s(in, 0) ? in[0] : sc[0]; }, true);
    add("vThreshSignedConst", {I, O}, {{val(T(0.5)), val(T(2))}, {val(T(0)), val(T(-1.5))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vThreshSignedConst(arg<T>(a[0]), get<T>(sc[0]), get<T>(sc[1]), arg<T>(a[1]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool) { out[0] = o(s(in, 0) >= s(sc, 0) ? s(sc, 1) : -s(sc, 1)); },
        true);
    add("vSignedThreshold", {I, O}, {{val(T(0.1))}, {val(T(0))}, {val(T(-1))}},
        [](const QRVSIMD& k, void* const* a, const Val* sc, unsigned n) {
            k.vSignedThreshold(arg<T>(a[0]), get<T>(sc[0]), arg<T>(a[1]), n);
        },
        [=](const Val* in, Val* out, const Val* sc, bool) {
            const T m = std::fabs(s(in, 0));
            out[0] = o(std::copysign(m > s(sc, 0) ? m : s(sc, 0), s(in, 0)));
        },
        true);
}

void addIntCases(std::vector<OpCase>& cases, const OracleParams& p)
{
    const ArraySpec I{Elem::i32, Role::in}, O{Elem::i32, Role::out};
    const auto block = [&](const std::string& name) {
        const auto it = p.blocks.find(name);
        return it != p.blocks.end() ? it->second : std::array<unsigned, 2>{4, 4};
    };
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

struct Buffer
{
    Elem type;
    unsigned count;
    std::size_t offsetElems;
    std::vector<unsigned char> storage;
    unsigned char* base;  // 64-byte aligned start of the leading guard
    unsigned char* data() const { return base + (guard + offsetElems) * sizeOf(type); }
    static constexpr std::size_t guard = 16;
    std::size_t totalBytes() const { return (2 * guard + 1 + count) * sizeOf(type); }
};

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
    for (int i = 0; i < static_cast<int>(c.arrays.size()); ++i)
        (c.arrays[i].role == Role::out ? outs : ins).push_back(i);
    std::vector<Layout> result;
    std::vector<int> choice(outs.size(), -1);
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
                    l.bufferOf[outs[q]] = choice[q];
                    t << " out#" << outs[q] << "=in#" << choice[q];
                }
            l.text = t.str().empty() ? " separate" : t.str();
            result.push_back(l);
            return;
        }
        choice[j] = -1;
        walk(j + 1);
        for (int in : ins)
        {
            if (c.arrays[in].type != c.arrays[outs[j]].type)
                continue;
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

class Runner
{
public:
    explicit Runner(const OracleParams& p) : params(p), kernel(p.make()) {}

    // Stops a case at its first mismatch, and the whole run after a few failing cases.
    void run(const OpCase& c, int typeIndex, const char* typeName)
    {
        if (failures >= 20)
            return;
        currentType = typeName;
        const unsigned lanes = typeIndex == 0 ? params.floatLanes : params.doubleLanes;
        const unsigned block = c.block[typeIndex];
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
        std::vector<T> pool = specialValues<T>();
        for (const Val& s : scalars)
            pool.push_back(get<T>(s));
        std::uniform_real_distribution<T> uniform(T(-4), T(4));
        std::uniform_int_distribution<int> pick(0, 9);
        std::uniform_int_distribution<int> exponent(-60, 60);
        for (unsigned k = 0; k < n; ++k)
        {
            T v;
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
        int numBuffers = 0;
        for (std::size_t i = 0; i < numArrays; ++i)
            numBuffers = std::max(numBuffers, layout.bufferOf[i] + 1);
        std::vector<Buffer> buffers(numBuffers);
        for (int b = 0; b < numBuffers; ++b)
        {
            Buffer& buf = buffers[b];
            buf.type = c.arrays[b].type;
            buf.count = n;
            buf.offsetElems = m == Misalign::all || (m == Misalign::last && b == numBuffers - 1) ? 1 : 0;
            buf.storage.assign(buf.totalBytes() + 64, guardByte);
            const auto addr = reinterpret_cast<std::uintptr_t>(buf.storage.data());
            buf.base = buf.storage.data() + ((64 - addr % 64) % 64);
            if (buf.type == Elem::f32)
                fillFloat<float>(buf.data(), n, scalars);
            else if (buf.type == Elem::f64)
                fillFloat<double>(buf.data(), n, scalars);
            else
                fillInt(buf.data(), n);
        }

        // The oracle works on a copy, element by element, reading every input at k before writing.
        std::vector<std::vector<unsigned char>> expected(numBuffers);
        for (int b = 0; b < numBuffers; ++b)
            expected[b].assign(buffers[b].base, buffers[b].base + buffers[b].totalBytes());
        const std::size_t tailFrom = block * (n / block);
        for (unsigned k = 0; k < n; ++k)
        {
            Val in[8] = {}, out[8] = {};
            int ni = 0;
            for (std::size_t i = 0; i < numArrays; ++i)
                if (c.arrays[i].role != Role::out)
                {
                    const Buffer& buf = buffers[layout.bufferOf[i]];
                    const std::size_t es = sizeOf(c.arrays[i].type);
                    std::memcpy(&in[ni++], expected[layout.bufferOf[i]].data() + (Buffer::guard + buf.offsetElems + k) * es, es);
                }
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
            for (std::size_t off = 0; off < buf.totalBytes(); off += es)
            {
                const unsigned char* want = expected[b].data() + off;
                const unsigned char* got = buf.base + off;
                if (std::memcmp(want, got, es) == 0)
                    continue;
                if (!c.exactNaN && isNaNAt(buf.type, want) && isNaNAt(buf.type, got))
                    continue;
                const long index = static_cast<long>(off / es) - static_cast<long>(Buffer::guard + buf.offsetElems);
                std::ostringstream scal;
                for (const Val& s : scalars)
                    scal << " " << (currentType == std::string("double") ? s.d : s.f) << "/" << s.i;
                ADD_FAILURE() << params.kernelName << " " << c.name << "<" << currentType << "> n=" << n
                              << " " << misalignText(m) << "," << layout.text << " scalars:" << scal.str()
                              << " buffer " << b << " index " << index
                              << (index < 0 || index >= static_cast<long>(n) ? " (guard)" : "") << ": expected "
                              << show(buf.type, want) << ", got " << show(buf.type, got);
                ++failures;
                return false;
            }
        }
        return true;
    }

    const OracleParams& params;
    std::unique_ptr<QRVSIMD> kernel;
    std::mt19937 rng{20240611};
    int failures = 0;
    const char* currentType = "";
};
} // namespace

void runElementwiseOracle(const OracleParams& params)
{
    std::vector<OpCase> floatCases, doubleCases, intCases;
    addCases<float>(floatCases, params);
    addCases<double>(doubleCases, params);
    addIntCases(intCases, params);
    Runner runner(params);
    for (const OpCase& c : floatCases)
        runner.run(c, 0, "float");
    for (const OpCase& c : doubleCases)
        runner.run(c, 1, "double");
    for (const OpCase& c : intCases)
        runner.run(c, 0, "int");
}
} // namespace orv::test

// The audio engine's hot kernel operations on every kernel class this processor runs, side by side: each
// class is called directly (one indirect call per operation, as through the process-wide object) on 64-byte
// aligned float arrays that stay in L1, with denormals flushed as in the engine's blocks. Where a plain loop
// exists, the loop auto-vectorised for AVX2 with FMA (kept unfused by -ffp-contract=off) stands beside them.
// The counter s_per_elem is the time per element (per sample for the biquad).

#include "Loops.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/QRVAVXFMA.h"
#include "vector/QRVCPUDetect.h"
#include "vector/QRVSSE41.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
// One float array starting on a 64-byte boundary, so that every class takes its aligned path.
class Aligned
{
public:
    // The 16 extra floats are 64 bytes of slack, enough for the largest shift to the next
    // boundary, which is 15 floats.
    explicit Aligned(unsigned n) : storage(n + 16)
    {
        const auto addr = reinterpret_cast<std::uintptr_t>(storage.data());
        // Distance to the next 64-byte boundary, in floats: an address with remainder 16 needs 48
        // bytes, so start moves by 12 elements. The outer remainder turns a distance of 64 into 0
        // when the storage is already aligned. Because start points into storage, a copied object
        // would still refer to the source's memory; pass these by reference.
        start = storage.data() + ((64 - addr % 64) % 64) / sizeof(float);
    }
    float* data() const { return start; }
    float& operator[](unsigned k) const { return start[k]; }

private:
    std::vector<float> storage;
    float* start;
};

struct Buffers
{
    explicit Buffers(unsigned n) : a(n), b(n), c(n), d(n), y(n), z(n)
    {
        // The inputs are ordinary finite values: a ramps from -0.3 to about 0.72 at 1024 elements,
        // and c cycles through 0 to 6/7, a valid fade position. y and z start at zero because they
        // serve as accumulators, and z also as filter state. Six arrays of 1024 floats take 24
        // KiB.
        for (unsigned k = 0; k < n; ++k)
        {
            a[k] = 0.001f * static_cast<float>(k) - 0.3f;
            b[k] = -0.25f + 0.0005f * static_cast<float>(k % 13);
            c[k] = static_cast<float>(k % 7) / 7.0f;
            d[k] = 0.5f;
            y[k] = 0.0f;
            z[k] = 0.0f;
        }
    }
    Aligned a, b, c, d, y, z;
};

// Holds a factory instead of an object, so that a kernel is constructed only after runs has been
// checked.
struct KernelClass
{
    const char* name;
    bool runs;
    std::function<QRVSIMD*()> make;
};

std::vector<KernelClass> classes()
{
    // The detected level and FMA are tested separately, as the level alone does not settle FMA.
    // With level 8 and FMA the first four entries run and QRVAVX512F does not; with level 8 and no
    // FMA only QRVSSE41 and QRVAVX do. Entries that cannot run stay in the list and are reported
    // as skipped.
    const int level = QRVCPUDetect::instrset_detect();
    const bool fma = QRVCPUDetect::hasFMA3();
    std::vector<KernelClass> list;
    list.push_back({"QRVSSE41", level >= 5, [] { return new QRVSSE41; }});
    list.push_back({"QRVAVX", level >= 7, [] { return new QRVAVX; }});
    list.push_back({"QRVAVXFMA", level >= 7 && fma, [] { return new QRVAVXFMA; }});
    list.push_back({"QRVAVX2FMA", level >= 8 && fma, [] { return new QRVAVX2FMA; }});
    list.push_back({"QRVAVX512F", level >= 9 && fma, [] { return new QRVAVX512F; }});
    return list;
}

using Op = void (*)(const QRVSIMD&, Buffers&, unsigned);
using Loop = void (*)(Buffers&, unsigned);

// The table passes the count 4 to vPoly by hand, so it has to change along with this array.
const float polynomial[] = {0.5f, -1.25f, 0.75f, 0.1f};
// Four sections (b0, b1, b2, 1, a1, a2 each), run in place on a; the states live in z, carried from call to
// call.
const float fourSections[] = {0.1f, 0.2f, 0.1f, 1.0f, -1.6f, 0.81f, 0.2f, 0.1f, 0.2f, 1.0f, -1.2f, 0.5f,
                              0.1f, 0.3f, 0.1f, 1.0f, -0.8f, 0.3f,  0.3f, 0.1f, 0.3f, 1.0f, -0.4f, 0.2f};

// Captureless lambdas convert to these plain function pointers; a capturing one would not compile
// here. A null loop means that no plain-loop row is registered for the operation.
struct HotOp
{
    const char* name;
    Op op;
    Loop loop = nullptr;
};

// A kernel lambda and its loop must use the same arrays and constants, since their rows are read
// side by side. The biquad entry keeps two state values for each of its four sections in z, so n
// must be at least 8; the shortest registered length is 37.
const HotOp hotOps[] = {
    {"vsMul", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vsMul(d.a.data(), 0.7f, d.y.data(), n); },
     [](Buffers& d, unsigned n) { autoVecAVX2Loops::vsMul(d.a.data(), 0.7f, d.y.data(), n); }},
    {"vFill", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vFill(d.y.data(), 0.25f, n); },
     [](Buffers& d, unsigned n) { autoVecAVX2Loops::vFill(d.y.data(), 0.25f, n); }},
    {"vAdd", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vAdd(d.a.data(), d.b.data(), d.y.data(), n); },
     [](Buffers& d, unsigned n) { autoVecAVX2Loops::vAdd(d.a.data(), d.b.data(), d.y.data(), n); }},
    {"vMul", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vMul(d.a.data(), d.b.data(), d.y.data(), n); },
     [](Buffers& d, unsigned n) { autoVecAVX2Loops::vMul(d.a.data(), d.b.data(), d.y.data(), n); }},
    {"vsAdd", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vsAdd(d.a.data(), 0.7f, d.y.data(), n); }},
    {"vSub", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vSub(d.a.data(), d.b.data(), d.y.data(), n); }},
    {"vSq", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vSq(d.a.data(), d.y.data(), n); }},
    {"vAbs", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vAbs(d.a.data(), d.y.data(), n); }},
    {"vMulAdd", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vMulAdd(d.a.data(), d.b.data(), d.c.data(), d.y.data(), n); },
     [](Buffers& d, unsigned n) { autoVecAVX2Loops::vMulAdd(d.a.data(), d.b.data(), d.c.data(), d.y.data(), n); }},
    {"vsMulAdd", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vsMulAdd(d.a.data(), 0.7f, d.b.data(), d.y.data(), n); }},
    {"vsMulsMulAdd",
     [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vsMulsMulAdd(d.a.data(), 0.7f, d.b.data(), 0.3f, d.y.data(), n); }},
    {"vCrossfade",
     [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vCrossfade(d.a.data(), d.b.data(), d.c.data(), d.y.data(), n); },
     [](Buffers& d, unsigned n) { autoVecAVX2Loops::vCrossfade(d.a.data(), d.b.data(), d.c.data(), d.y.data(), n); }},
    {"meanSq", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.meanSq(d.a.data(), d.y.data(), n); }},
    {"sumSq", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.sumSq(d.a.data(), d.y.data(), n); }},
    {"vPoly", [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vPoly(d.a.data(), polynomial, 4, d.y.data(), n); }},
    {"zvMulAdd",
     [](const QRVSIMD& k, Buffers& d, unsigned n) {
         k.zvMulAdd(d.a.data(), d.b.data(), d.c.data(), d.d.data(), d.y.data(), d.z.data(), n);
     }},
    {"zvMulAdd2",
     [](const QRVSIMD& k, Buffers& d, unsigned n) {
         // Both accumulators share y and z here: the timing is the same and the arrays stay in L1.
         k.zvMulAdd2(d.a.data(), d.b.data(), d.c.data(), d.d.data(), d.a.data(), d.b.data(), d.y.data(),
                     d.z.data(), d.y.data(), d.z.data(), n);
     },
     [](Buffers& d, unsigned n) {
         // Repeats the kernel call's arguments, including the shared y and z, so both variants
         // touch the same six arrays.
         autoVecAVX2Loops::zvMulAdd2(d.a.data(), d.b.data(), d.c.data(), d.d.data(), d.a.data(), d.b.data(), d.y.data(),
                                     d.z.data(), d.y.data(), d.z.data(), n);
     }},
    {"vBiquadProcess4",
     [](const QRVSIMD& k, Buffers& d, unsigned n) { k.vBiquadProcess(d.a.data(), n, fourSections, d.z.data(), 4); },
     [](Buffers& d, unsigned n) { autoVecAVX2Loops::biquad(d.a.data(), n, fourSections, d.z.data(), 4); }},
};

void perElement(benchmark::State& state, unsigned n)
{
    // Inverts elements per second into seconds per element: 37 elements in 7.4 ns per iteration
    // are reported as 0.2 ns.
    state.counters["s_per_elem"] = benchmark::Counter(static_cast<double>(n),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void measure(benchmark::State& state, const KernelClass& cls, Op op)
{
    // This check has to precede make(), because running the kernel's code on a processor without
    // its instructions would end the whole process.
    if (!cls.runs)
    {
        state.SkipWithError("processor without this instruction set");
        return;
    }
    const std::unique_ptr<QRVSIMD> kernel(cls.make());
    const unsigned n = static_cast<unsigned>(state.range(0));
    Buffers buf(n);
    // The floating-point control register belongs to the thread and outlives this function, so it
    // is saved here and restored after the loop. Otherwise later benchmarks would inherit the
    // denormal setting.
    const std::int64_t saved = kernel->getCSR();
    kernel->setDAZFTZ(true);
    for (auto _ : state)
    {
        op(*kernel, buf, n);
        benchmark::ClobberMemory();
    }
    kernel->setCSR(saved);
    perElement(state, n);
}

void measureLoop(benchmark::State& state, Loop loop)
{
    // The loops are compiled for AVX2 with FMA, so they need the same condition that classes()
    // sets for QRVAVX2FMA.
    if (QRVCPUDetect::instrset_detect() < 8 || !QRVCPUDetect::hasFMA3())
    {
        state.SkipWithError("processor without AVX2 and FMA3");
        return;
    }
    const unsigned n = static_cast<unsigned>(state.range(0));
    Buffers buf(n);
    const unsigned saved = _mm_getcsr();
    // There is no kernel object to set the mode through, so the register is written directly. The
    // OR adds flush-to-zero and denormals-are-zero and leaves rounding and exception bits as they
    // were.
    _mm_setcsr(saved | 0x8040u);
    for (auto _ : state)
    {
        loop(buf, n);
        benchmark::ClobberMemory();
    }
    _mm_setcsr(saved);
    perElement(state, n);
}

// Registration happens in this initialiser, before main starts the benchmarks; the stored value
// itself carries no meaning.
const int registered = [] {
    // The registered lambdas keep a reference to their list entry and run long after this function
    // returns, so the list has to be static. The operation pointer is copied into the lambda
    // instead.
    static const std::vector<KernelClass> all = classes();
    for (const HotOp& op : hotOps)
        for (const KernelClass& cls : all)
            benchmark::RegisterBenchmark((std::string("classes/") + op.name + "/" + cls.name).c_str(),
                                         [&cls, f = op.op](benchmark::State& s) { measure(s, cls, f); })
                ->Arg(37)
                ->Arg(256)
                ->Arg(1024);
    // Loop rows do not depend on a kernel class, so they are registered once per operation,
    // outside the nested loop.
    for (const HotOp& op : hotOps)
        if (op.loop != nullptr)
            benchmark::RegisterBenchmark((std::string("classes/") + op.name + "/autoVecAVX2").c_str(),
                                         [f = op.loop](benchmark::State& s) { measureLoop(s, f); })
                ->Arg(37)
                ->Arg(256)
                ->Arg(1024);
    return 0;
}();
} // namespace

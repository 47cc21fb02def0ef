// The SSE4.1 kernel and the AVX-with-FMA kernel: the bit-exact oracle over every operation, the frame, and
// the values that tell the two classes apart (fusing, steps, and which part of a loop an element falls in).

#include "KernelOracle.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVXFMA.h"
#include "vector/QRVCPUDetect.h"
#include "vector/QRVSSE41.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include <xmmintrin.h>

namespace
{
namespace kernel_family_test
{
// Each kernel must sit directly beside the AVX kernel, not under it, so that no operation can fall
// back to an AVX implementation through inheritance.
static_assert(std::is_base_of_v<QRVSIMD, QRVSSE41> && !std::is_base_of_v<QRVAVX, QRVSSE41>);
static_assert(std::is_base_of_v<QRVSIMD, QRVAVXFMA> && !std::is_base_of_v<QRVAVX, QRVAVXFMA>);
static_assert(!std::is_abstract_v<QRVSSE41> && !std::is_abstract_v<QRVAVXFMA>);
// An object has room for its virtual table pointer and nothing else, so the kernels hold no
// per-object state. EverySlotIsTheClassesOwn also builds on this when it reads that pointer from
// the start of the object.
static_assert(sizeof(QRVSSE41) == sizeof(void*) && sizeof(QRVAVXFMA) == sizeof(void*));

// One row per kernel class under test. Lane counts and the fused flag feed both the oracle and the
// hand-computed expectations, so a wrong entry shifts the expected values and not just the test
// name.
struct Family
{
    const char* name;
    // Returns a new object that the caller owns; the fixture puts it into a unique_ptr.
    QRVSIMD* (*make)();
    unsigned floatLanes;
    unsigned doubleLanes;
    bool fused;
    // Must be asked before any operation of the kernel is called, because its instructions may not
    // exist on the processor.
    bool (*runsHere)();
};

const Family families[] = {
    {"QRVSSE41", [] { return static_cast<QRVSIMD*>(new QRVSSE41); }, 4, 2, false,
     [] { return QRVCPUDetect::instrset_detect() >= 5; }},
    {"QRVAVXFMA", [] { return static_cast<QRVSIMD*>(new QRVAVXFMA); }, 8, 4, true,
     [] { return QRVCPUDetect::instrset_detect() >= 7 && QRVCPUDetect::hasFMA3(); }},
};

// Vectors per step {float, double}; the step in elements is that times the lanes. Plain element loops and
// the int operations are listed in elements.
std::map<std::string, std::array<unsigned, 2>> blocksFor(const Family& f)
{
    // The factor is the number of registers one pass of the main loop handles. For example vsAdd
    // is {2, 4}: with 4 float and 2 double lanes a step is 8 floats or 8 doubles, with 8 and 4
    // lanes it is 16 of either.
    std::map<std::string, std::array<unsigned, 2>> blocks;
    const std::pair<const char*, std::array<unsigned, 2>> vectorsPerStep[] = {
        {"svDiv", {1, 1}},       {"vAbs", {1, 1}},          {"vAdd(x,y)", {1, 1}},       {"vAdd", {1, 1}},
        {"vAddMul", {1, 1}},     {"vCopySign", {1, 1}},     {"vCrossfade", {2, 2}},      {"vDiv", {1, 1}},
        {"vClip", {4, 4}},       {"vClr", {1, 1}},          {"vFill", {1, 1}},           {"vFloor", {1, 1}},
        {"vFrac", {1, 1}},       {"vMax", {1, 1}},          {"vMaxMag", {1, 1}},         {"vMidSide", {2, 2}},
        {"vMul(x,y)", {1, 1}},   {"vMul", {1, 1}},          {"vMulAdd", {1, 1}},         {"vMulMul", {2, 2}},
        {"vMulMulAdd", {1, 1}},  {"vNeg", {1, 1}},          {"vRec", {1, 1}},            {"vsDiv", {1, 1}},
        {"vSignSplit", {4, 4}},  {"vSub", {1, 1}},          {"vsAdd", {2, 4}},           {"vsMul", {4, 4}},
        {"vsMulAdd", {2, 1}},    {"vsMulsAdd", {1, 1}},     {"vsMulsMulAdd", {1, 1}},    {"vSubMul", {2, 2}},
        {"vSubsMul", {1, 1}},    {"vSq(y)", {1, 1}},        {"vSq", {1, 1}},             {"vThreshold", {1, 1}},
        {"vThreshSignedConst", {4, 4}}, {"vSignedThreshold", {1, 1}}, {"mean", {1, 1}},  {"sumSq", {4, 4}},
        {"dotProduct", {2, 4}},  {"vConv", {1, 1}},         {"vDownsample", {1, 1}},     {"vPoly", {1, 1}},
        {"vInterpQuad", {4, 4}}, {"vTabi", {4, 4}},         {"vTabiExtrp", {4, 4}},      {"vTri", {1, 1}},
        {"vTriNorm", {1, 1}},    {"zvAdd", {1, 1}},         {"zvMul", {1, 1}},           {"zvMulAdd", {1, 1}},
        {"zvMulAdd(split)", {1, 2}}, {"zvMulAdd2", {1, 1}},
    };
    for (const auto& [name, v] : vectorsPerStep)
        blocks[name] = {v[0] * f.floatLanes, v[1] * f.doubleLanes};
    // A step of 1 means that no element is treated differently because of its position in the
    // array.
    for (const char* name : {"vMul(int)", "vMulMulSub", "vMulSub", "vSwap", "vBiquadProcess", "vComplexToReal"})
        blocks[name] = {1, 1};
    // These steps are the same for both classes and do not scale with the lanes.
    blocks["vsAdd(int)"] = blocks["vsMul(int)"] = {16, 16};
    return blocks;
}

// An unlisted name makes at() throw, so a misspelt operation fails its test instead of silently
// giving a step of 0.
unsigned stepOf(const Family& f, const std::string& name, bool isFloat = true)
{
    return blocksFor(f).at(name)[isFloat ? 0 : 1];
}

// Stricter than == in that it separates 0.0 from -0.0, and able to match a NaN, which never equals
// itself. Two NaNs match only if sign and payload agree too.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

class KernelFamily : public ::testing::TestWithParam<Family>
{
protected:
    // A skip here keeps the test body from running, so the bodies may use kernel without checking
    // it for null.
    void SetUp() override
    {
        if (!GetParam().runsHere())
            GTEST_SKIP() << "processor without the instructions of " << GetParam().name;
        kernel.reset(GetParam().make());
    }
    // Derived from the fused flag, so it means "not fused" rather than naming a class. A further
    // unfused family would also take the expectations written for QRVSSE41.
    bool sse() const { return !GetParam().fused; }
    unsigned step(const std::string& name, bool isFloat = true) const { return stepOf(GetParam(), name, isFloat); }
    std::unique_ptr<QRVSIMD> kernel;
};

// Powers of two picked around the float spacing just above 1, which is 2^-23. Adding 2^-24 to 1 is
// an exact tie and rounds back to the even neighbour 1, which is why so many tests can tell the
// order of operations from the result.
const float e12 = std::ldexp(1.0f, -12), e11 = std::ldexp(1.0f, -11), e24 = std::ldexp(1.0f, -24);
const float nanF = std::numeric_limits<float>::quiet_NaN();
const float infF = std::numeric_limits<float>::infinity();

// The fixture's own kernel is not used here; the oracle receives the factory instead. SetUp still
// matters, since it skips the run on a processor that lacks the instructions.
TEST_P(KernelFamily, OperationsMatchTheScalarOracleBitForBit)
{
    orv::test::OracleParams params;
    params.kernelName = GetParam().name;
    params.make = GetParam().make;
    params.floatLanes = GetParam().floatLanes;
    params.doubleLanes = GetParam().doubleLanes;
    params.fused = GetParam().fused;
    params.threshSignedConstAtOrBelow = {true, true};
    params.signedThresholdXor = true;
    params.nanThresholds = {true, true};
    params.signSplitRereadsInput = true;
    params.alsoFlushingDenormals = true;
    // The steps tell the oracle where whole-vector work ends and element work begins, so they must
    // be built from the same family as the lanes above.
    params.blocks = blocksFor(GetParam());
    orv::test::runKernelOracle(params);
}

TEST_P(KernelFamily, Frame)
{
    const Family& f = GetParam();
    // The alignment is in bytes: 4 bytes per float times the lanes, hence 16 or 32.
    EXPECT_EQ(kernel->getAlignment(), f.floatLanes * 4);
    EXPECT_EQ(kernel->getNumParallel(static_cast<const float*>(nullptr)), f.floatLanes);
    EXPECT_EQ(kernel->getNumParallel(static_cast<const double*>(nullptr)), f.doubleLanes);
    alignas(64) float fa[32];
    alignas(64) double da[16];
    EXPECT_TRUE(kernel->getIsAligned(fa));
    EXPECT_FALSE(kernel->getIsAligned(fa + 1));
    EXPECT_EQ(kernel->getIsAligned(fa + f.floatLanes), true);
    // A null pointer is address 0, a multiple of every alignment, so it counts as aligned.
    EXPECT_TRUE(kernel->getIsAligned(static_cast<const float*>(nullptr)));
    EXPECT_TRUE(kernel->getIsAligned(da + f.doubleLanes));
    EXPECT_FALSE(kernel->getIsAligned(da + 1));
    // Four floats are 16 bytes, which is a full register for 4 lanes but only half of one for 8.
    EXPECT_EQ(kernel->getIsAligned(fa + 4), f.floatLanes == 4);

    // In the SSE control register 0x8000 flushes denormal results to zero and 0x0040 reads
    // denormal inputs as zero.
    EXPECT_EQ(kernel->getDAZFTZMask(), 0x8040);
    const std::int64_t saved = kernel->getCSR();
    EXPECT_GE(saved, 0);
    // The value comes back in a wider signed type, so it must match the register without sign
    // extension, as the check before demands.
    EXPECT_EQ(saved, static_cast<std::int64_t>(_mm_getcsr()));
    kernel->setDAZFTZ(true);
    EXPECT_EQ(kernel->getCSR(), saved | 0x8040);
    // Reading through a volatile keeps the compiler from working out the result in advance under
    // the default mode.
    volatile float tiny = std::numeric_limits<float>::denorm_min();
    float y;
    const float one = 1.0f;
    const float in = tiny;
    kernel->vMul(&in, &one, &y, 1);
    EXPECT_EQ(y, 0.0f) << "a denormal input counts as zero";
    kernel->vAbs(&in, &y, 1);
    EXPECT_TRUE(sameBits(y, in)) << "bit operations keep a denormal";
    kernel->setDAZFTZ(false);
    // Switching off clears both bits even if they were set on entry. The comparison covers the
    // sticky exception flags as well, so nothing executed since the first read may have raised a
    // new one.
    EXPECT_EQ(kernel->getCSR(), saved & ~0x8040);
    // The control register belongs to the thread and not to the kernel object, so it has to be put
    // back or the mode would leak into the tests that follow.
    kernel->setCSR(saved);
    EXPECT_EQ(kernel->getCSR(), saved);
}

// Every slot of the class is its own: none is inherited from or shared with another kernel class.
TEST_P(KernelFamily, EverySlotIsTheClassesOwn)
{
    // The number of table entries compared. It must not exceed the entries the tables really have,
    // or the loop reads past their end, and it has to grow with the interface for new operations
    // to be covered.
    constexpr int slots = 145;
    const QRVAVX reference;
    // The other family is only constructed for its table and none of its operations is called, so
    // the processor need not support it.
    const std::unique_ptr<QRVSIMD> other(GetParam().fused ? static_cast<QRVSIMD*>(new QRVSSE41) : new QRVAVXFMA);
    // Takes the first pointer-sized word of the object as its virtual table pointer. That is the
    // layout of the common compilers' ABIs, not something the language promises.
    const auto table = [](const void* object) { return *static_cast<void* const* const*>(object); };
    const void* const* mine = table(kernel.get());
    for (const void* const* theirs : {table(&reference), table(other.get())})
        for (int s = 0; s < slots; ++s)
            EXPECT_NE(mine[s], theirs[s]) << GetParam().name << " slot " << s;
}

// With n = 0 no array is touched, so null pointers are harmless (the records of zvMul, the coefficients of
// vPoly and the table ends of vTabiExtrp excepted: those are read on every call).
TEST_P(KernelFamily, ZeroCountTouchesNothing)
{
    const QRVSIMD& k = *kernel;
    float* f = nullptr;
    double* d = nullptr;
    int* i = nullptr;
    k.vAdd(f, f, f, 0);
    k.vSub(d, d, d, 0);
    k.vClr(f, 0);
    k.vClr(d, 0);
    k.vFill(f, 1.0f, 0);
    k.vSwap(f, f, 0);
    k.vMul(i, f, i, 0);
    k.vsAdd(i, 1, i, 0);
    k.vCrossfade(f, f, f, f, 0);
    k.vMulSub(d, d, d, d, 0);
    k.vClip(f, 0.0f, 1.0f, f, 0);
    k.vSignSplit(f, f, f, 0, true);
    k.vTri(d, 1.0, 1.0, d, 0);
    k.vTriNorm(f, f, 0);
    k.vInterpQuad(f, f, f, 0);
    k.vTabi(f, 1.0f, 0.0f, f, 3, f, 0);
    // The last two arguments are the number of outputs and the filter length, so this asks for 0
    // outputs from a filter of 4 taps.
    k.vConv(f, 1, f, 1, f, 1, 0, 4);
    k.vDownsample2(d, d, 2, d, 3, d, d, 0);
    k.zvMulAdd2(f, f, f, f, f, f, f, f, f, f, 0);
    k.vComplexToReal(f, f, f, 0);
    // Either count may be zero: first no samples with three sections, then five samples with no
    // section.
    k.vBiquadProcess(f, 0, f, f, 3);
    k.vBiquadProcess(d, 5, d, d, 0);
    k.vSortIndex(f, i, 0, true);
    // The coefficients are real storage because they are read even for n = 0. The -1 in out shows
    // that the empty dot product is actually written, as positive zero.
    float poly[2] = {1, 2}, out = -1;
    k.vPoly(f, poly, 2, f, 0);
    k.dotProduct(f, f, &out, 0);
    EXPECT_TRUE(sameBits(out, 0.0f));
}

TEST_P(KernelFamily, ElementWiseKnownValues)
{
    const std::vector<float> five(9, 5.0f);
    std::vector<float> y(9);
    // Tells a true division from a multiplication by the reciprocal: 1/3 rounds up to 0.333333343,
    // and 5 times that would round to 1.66666675. Nine elements give whole vectors plus one
    // leftover in both classes.
    kernel->vsDiv(five.data(), 3.0f, y.data(), 9);
    for (float v : y)
        EXPECT_EQ(v, 1.66666663f);

    const int a[] = {7, 1, 3, 16777217, 2};
    const float b[] = {-0.5f, 3e9f, nanF, 1.0f, -1.5f};
    int r[5];
    // The integer is converted to float, multiplied, and the product is truncated toward zero: 7 *
    // -0.5 = -3.5 becomes -3. 16777217 has no float and becomes 16777216 first. Products out of
    // range and NaN yield INT_MIN, the value x86 conversions return for them.
    kernel->vMul(a, b, r, 5);
    EXPECT_EQ(r[0], -3);
    EXPECT_EQ(r[1], INT_MIN);
    EXPECT_EQ(r[2], INT_MIN);
    EXPECT_EQ(r[3], 16777216);
    EXPECT_EQ(r[4], -3);

    const std::vector<int> big(17, INT_MAX), square(17, 65536);
    std::vector<int> ir(17);
    // Seventeen elements are one step of 16 and one leftover, and both must wrap: INT_MAX + 1
    // becomes INT_MIN. Likewise 65536 * 65536 is 2^32, whose low 32 bits are 0.
    kernel->vsAdd(big.data(), 1, ir.data(), 17);
    for (int v : ir)
        EXPECT_EQ(v, INT_MIN);
    kernel->vsMul(square.data(), 65536, ir.data(), 17);
    for (int v : ir)
        EXPECT_EQ(v, 0);

    // vSwap is a sequential loop, also over overlapping arrays.
    float p[4] = {1, 2, 3, 4};
    // Each swap sees the result of the one before: 1 2 3 4 becomes 2 1 3 4, then 2 3 1 4, then 2 3
    // 4 1. Loading several elements at once would break this chain.
    kernel->vSwap(p, p + 1, 3);
    EXPECT_EQ(p[0], 2.0f);
    EXPECT_EQ(p[1], 3.0f);
    EXPECT_EQ(p[2], 4.0f);
    EXPECT_EQ(p[3], 1.0f);
}

TEST_P(KernelFamily, CrossfadeDependsOnWhichPartAnElementFallsIn)
{
    const unsigned S = step("vCrossfade");
    EXPECT_EQ(S, sse() ? 8u : 16u);
    // One element short of a step, exactly one step, and one step with a leftover.
    for (unsigned n : {S - 1, S, S + 1})
    {
        // With m = 1 the exact answer is a = 1. The 0 expected from whole steps is what results
        // when a*m is added to b before b*m is subtracted: 1 + 2^24 rounds back to 2^24, and
        // nothing remains.
        const std::vector<float> a(n, 1.0f), b(n, 16777216.0f), m(n, 1.0f);
        std::vector<float> y(n, -1.0f);
        kernel->vCrossfade(a.data(), b.data(), m.data(), y.data(), n);
        // Rounds n down to whole steps: for S = 8, n = 7 gives 0, so all elements are leftovers,
        // and n = 9 gives 8.
        const unsigned whole = n / S * S;
        for (unsigned k = 0; k < n; ++k)
            EXPECT_EQ(y[k], k < whole ? 0.0f : 1.0f) << "n=" << n << " k=" << k;
    }
    const unsigned Sd = step("vCrossfade", false);
    // The same effect in double, where 1 + 2^53 rounds back to 2^53.
    const std::vector<double> a(Sd + 1, 1.0), b(Sd + 1, std::ldexp(1.0, 53)), m(Sd + 1, 1.0);
    std::vector<double> y(Sd + 1);
    kernel->vCrossfade(a.data(), b.data(), m.data(), y.data(), Sd + 1);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[Sd], 1.0);
}

// Values where a fused product and a rounded one part ways, per class.
TEST_P(KernelFamily, FusingOfMultiplyAddsReductionsAndFilters)
{
    // u * u is exactly 1 + 2^-11 + 2^-24. Rounded to float the last term is a tie and drops,
    // leaving w, so subtracting w gives 0. A fused operation keeps the full product and leaves
    // 2^-24.
    const float fusedOrZero = sse() ? 0.0f : e24;
    const float u = 1 + e12, w = 1 + e11;
    float y = -7;
    const float mu = -1.0f;
    const float negW = -w;

    kernel->vMulSub(&u, &u, &w, &y, 1);
    EXPECT_EQ(y, fusedOrZero) << "vMulSub";
    kernel->vMulMulAdd(&u, &u, &mu, &w, &y, 1);
    EXPECT_EQ(y, fusedOrZero) << "vMulMulAdd";
    // Only the first pair is fused; the second product is rounded beforehand. Here u * u comes
    // second and has already lost its 2^-24, so both classes give 0.
    kernel->vMulMulAdd(&mu, &w, &u, &u, &y, 1);
    EXPECT_EQ(y, 0.0f) << "vMulMulAdd with the pairs swapped fuses the other product";

    // The first product is exactly -w, and the second then adds u * u to it. Two elements are less
    // than a step in either class, so this exercises the element loop.
    const float dx[] = {1, u}, dy[] = {-w, u};
    kernel->dotProduct(dx, dy, &y, 2);
    EXPECT_EQ(y, fusedOrZero) << "dotProduct";
    float y2 = -7;
    kernel->dotProduct2(dx, dx, dy, &y, &y2, 2);
    EXPECT_EQ(y, fusedOrZero) << "dotProduct2";
    EXPECT_EQ(y2, fusedOrZero) << "dotProduct2";

    // Each square of e12 is 2^-24. For 16 elements the unfused class runs one whole step: three
    // lanes each collect 4 * 2^-24 = 2^-22, while the lane holding the 1 loses every addition to
    // rounding. For the fused class 16 is below its step of 32, so all terms meet the 1 singly and
    // vanish, as they do in both classes for 15.
    std::vector<float> sq(16, e12);
    sq[0] = 1;
    kernel->sumSq(sq.data(), &y, 16);
    EXPECT_EQ(y, sse() ? 1 + 3 * std::ldexp(1.0f, -22) : 1.0f) << "sumSq n=16";
    kernel->sumSq(sq.data(), &y, 15);
    EXPECT_EQ(y, 1.0f) << "sumSq n=15";

    // Six coefficients and two delays belong to a section. The output is the first coefficient
    // times x plus the first delay, here u * u - w.
    const float coefficients[] = {u, 0, 0, 1, 0, 0};
    float delays[] = {negW, 0};
    float x = u;
    kernel->vBiquadProcess(&x, 1, coefficients, delays, 1);
    EXPECT_EQ(x, fusedOrZero) << "vBiquadProcess";

    const float f[] = {1, e24, e24, e24};
    const std::vector<float> ones(8, 1.0f);
    std::vector<float> c(5, -1);
    // Added one at a time to 1, each 2^-24 rounds away. The result 1 + 2^-23 needs two of them
    // summed first. Only the 4-lane class fits a whole vector into 5 outputs, so its first four
    // differ. Five outputs of four taps read 5 + 4 - 1 = 8 inputs, exactly the size of ones.
    kernel->vConv(ones.data(), 1, f, 1, c.data(), 1, 5, 4);
    for (unsigned k = 0; k < 5; ++k)
        EXPECT_EQ(c[k], sse() && k < 4 ? 1 + 2 * e24 : 1.0f) << "vConv c[" << k << "]";

    const float xs[] = {1e30f};
    const float poly[] = {0, 0, 1};
    // The square of 1e30 overflows to infinity, and a zero coefficient times infinity is NaN.
    // Horner's scheme never forms the bare power and would not end in NaN.
    kernel->vPoly(xs, poly, 3, &y, 1);
    EXPECT_TRUE(std::isnan(y)) << "vPoly adds powers, it is not Horner's scheme";
}

TEST_P(KernelFamily, ReductionBasics)
{
    const float x[] = {1, 2, 3, 4};
    const double d[] = {3, 4};
    float y;
    double z;
    kernel->mean(x, &y, 4);
    EXPECT_EQ(y, 2.5f);
    kernel->meanSq(d, &z, 2);
    EXPECT_EQ(z, 12.5);
    kernel->sumSq(d, &z, 2);
    EXPECT_EQ(z, 25.0);
    // An empty mean is 0 / 0 and so NaN, whereas an empty sum is positive zero.
    kernel->mean(x, &y, 0);
    EXPECT_TRUE(std::isnan(y));
    kernel->sumSq(x, &y, 0);
    EXPECT_TRUE(sameBits(y, 0.0f));
}

// All state between calls lives in the delays, so filtering 13 and then 24 samples in place must
// reproduce 37 at once, in the output and in the final delays, to the bit.
TEST_P(KernelFamily, BiquadSplitCallsEqualOneCall)
{
    const float coefficients[] = {0.3f, -0.2f, 0.1f, 1, -0.5f, 0.25f, 0.7f, 0.1f, -0.3f, 1, 0.2f, -0.1f};
    std::vector<float> whole(37), parts;
    for (unsigned k = 0; k < whole.size(); ++k)
        whole[k] = std::sin(0.37f * static_cast<float>(k));
    parts = whole;
    float d1[4] = {}, d2[4] = {};
    kernel->vBiquadProcess(whole.data(), 37, coefficients, d1, 2);
    kernel->vBiquadProcess(parts.data(), 13, coefficients, d2, 2);
    kernel->vBiquadProcess(parts.data() + 13, 24, coefficients, d2, 2);
    for (unsigned k = 0; k < 37; ++k)
        EXPECT_TRUE(sameBits(whole[k], parts[k])) << k;
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_TRUE(sameBits(d1[k], d2[k])) << k;
}

TEST_P(KernelFamily, ComplexMultiplyAccumulate)
{
    const float u = 1 + e12, w = -(1 + e11);
    const float fused = sse() ? 0.0f : e24;
    const unsigned L = GetParam().floatLanes;
    // One whole vector step and a single leftover.
    const unsigned n = L + 1;

    std::vector<float> aRe(n, u), zero(n, 0.0f), yRe(n, w), yIm(n, 0.0f);
    // The imaginary parts are zero, so the real result is w + u * u with w negative here: 2^-24 if
    // that product is fused, 0 if it is rounded first.
    kernel->zvMulAdd(aRe.data(), zero.data(), aRe.data(), zero.data(), yRe.data(), yIm.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(yRe[k], fused) << "split k=" << k;
        EXPECT_EQ(yIm[k], 0.0f);
    }
    std::vector<float> y1Re(n, w), y1Im(n, 0.0f), y2Re(n, w), y2Im(n, 0.0f);
    kernel->zvMulAdd2(aRe.data(), zero.data(), aRe.data(), zero.data(), aRe.data(), zero.data(), y1Re.data(),
                      y1Im.data(), y2Re.data(), y2Im.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(y1Re[k], fused) << "zvMulAdd2 k=" << k;
        EXPECT_EQ(y2Re[k], fused) << "zvMulAdd2 k=" << k;
    }
    std::vector<QRVComplex<float>> a(n, {u, 0}), y(n, {w, 0});
    // In interleaved form the whole-vector part rounds the product before the accumulator joins,
    // so even the fused class gives 0 there and shows 2^-24 only in the leftover.
    kernel->zvMulAdd(a.data(), a.data(), y.data(), n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_EQ(y[k].real, k < L ? 0.0f : fused) << "interleaved k=" << k;

    // The accumulator joins at a different point in the two parts.
    std::vector<QRVComplex<float>> one(n, {1, 1}), acc(n, {std::ldexp(1.0f, -30), 0});
    // (1 + i) squared is (1 - 1) + 2i. If the difference is formed first, it is 0 and the
    // accumulator's 2^-30 survives; if the accumulator meets the first 1, it is rounded away and
    // the final result is 0.
    kernel->zvMulAdd(one.data(), one.data(), acc.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(acc[k].real, k < L ? std::ldexp(1.0f, -30) : 0.0f) << k;
        EXPECT_EQ(acc[k].imag, 2.0f) << k;
    }
}

TEST_P(KernelFamily, ComplexProducts)
{
    const QRVComplex<float> a[] = {{infF, 0}, {1, nanF}, {1, 2}}, b[] = {{1, 0}, {1, 1}, {3, -4}};
    QRVComplex<float> y[3];
    // The textbook formula without any repair of infinities: for (inf + 0i) * (1 + 0i) the
    // imaginary part contains inf * 0 and is NaN. The last pair gives 3 + 8 = 11 and -4 + 6 = 2.
    kernel->zvMul(a, b, y, 3);
    EXPECT_EQ(y[0].real, infF);
    EXPECT_TRUE(std::isnan(y[0].imag));
    EXPECT_TRUE(std::isnan(y[1].real) && std::isnan(y[1].imag));
    EXPECT_EQ(y[2].real, 11.0f);
    EXPECT_EQ(y[2].imag, 2.0f);

    // In place with the factor naming the same arrays: each value squared.
    float re[] = {1, 2, 3}, im[] = {1, -1, 0.5f};
    QRVSplitComplex<float> s{re, im};
    // Both components must be read before either is written. For 1 + i the real part becomes 0;
    // using that new value for the imaginary part would give 0 instead of 2.
    kernel->zvMul(&s, &s, 3);
    EXPECT_EQ(re[0], 0.0f);
    EXPECT_EQ(im[0], 2.0f);
    EXPECT_EQ(re[1], 3.0f);
    EXPECT_EQ(im[1], -4.0f);
    EXPECT_EQ(re[2], 8.75f);
    EXPECT_EQ(im[2], 3.0f);
}

// Edge values run through both parts of the loop: n = S + 1 copies of x, element 0 from the whole-vector
// part and element S from the element-at-a-time part.
struct EdgeCase
{
    const char* op;
    float x;
    float t;
    // Compared by bits, so the sign of a zero or a NaN is part of the expectation.
    float whole;
    float tail;
};

TEST_P(KernelFamily, ThresholdAndSignEdgesPerPart)
{
    const float nan = nanF;
    const float negNaN = -nanF;
    // In vThreshSignedConst whole steps give -c where x <= t, and the leftover gives +c where x >=
    // t, so equality and NaN split them. In vSignedThreshold whole steps flip the sign bit of the
    // larger of |x| and t by the sign of x, while the leftover copies that sign. The two agree
    // while t is an ordinary number with a clear sign bit: for x = NaN and t = -1, flipping by a
    // plus leaves -1 and copying a plus gives 1.
    const EdgeCase cases[] = {
        // vThreshSignedConst with c = 2: at the threshold and for NaN the parts disagree.
        {"vThreshSignedConst", 0.0f, 0.0f, -2.0f, 2.0f},
        {"vThreshSignedConst", 3.0f, 0.0f, 2.0f, 2.0f},
        {"vThreshSignedConst", -3.0f, 0.0f, -2.0f, -2.0f},
        {"vThreshSignedConst", nan, 0.0f, 2.0f, -2.0f},
        {"vThreshSignedConst", 1.0f, nan, 2.0f, -2.0f},
        // vSignedThreshold
        {"vSignedThreshold", -0.25f, 0.5f, -0.5f, -0.5f},
        {"vSignedThreshold", 0.75f, 0.5f, 0.75f, 0.75f},
        {"vSignedThreshold", -1.0f, 0.5f, -1.0f, -1.0f},
        {"vSignedThreshold", 0.0f, 0.5f, 0.5f, 0.5f},
        {"vSignedThreshold", -0.0f, 0.5f, -0.5f, -0.5f},
        {"vSignedThreshold", negNaN, 0.5f, -0.5f, -0.5f},
        {"vSignedThreshold", 0.3f, nan, nan, 0.3f},
        {"vSignedThreshold", -0.3f, nan, -nan, -0.3f},
        {"vSignedThreshold", negNaN, -1.0f, 1.0f, -1.0f},
        {"vSignedThreshold", nan, -1.0f, -1.0f, 1.0f},
        {"vSignedThreshold", 0.0f, -0.0f, -0.0f, 0.0f},
        {"vSignedThreshold", -0.0f, -0.0f, 0.0f, -0.0f},
        // vThreshold and vClip (low = t, high = 1) agree in both parts.
        {"vThreshold", 0.25f, 0.5f, 0.5f, 0.5f},
        {"vThreshold", nan, 0.5f, 0.5f, 0.5f},
        {"vThreshold", -0.0f, 0.0f, -0.0f, -0.0f},
        {"vThreshold", 1.0f, nan, nan, nan},
        {"vClip", nan, -1.0f, -1.0f, -1.0f},
        {"vClip", 5.0f, -1.0f, 1.0f, 1.0f},
        {"vClip", -0.0f, 0.0f, 0.0f, 0.0f},
        {"vClip", 0.5f, 2.0f, 1.0f, 1.0f},
        {"vClip", 0.5f, nan, 1.0f, 1.0f},
    };
    for (const EdgeCase& c : cases)
    {
        const unsigned S = step(c.op);
        const unsigned n = S + 1;
        const std::vector<float> x(n, c.x);
        // The fill value matches no expectation, so an element left unwritten shows up.
        std::vector<float> y(n, 123.0f);
        const std::string op = c.op;
        if (op == "vThreshSignedConst")
            kernel->vThreshSignedConst(x.data(), c.t, 2.0f, y.data(), n);
        else if (op == "vSignedThreshold")
            kernel->vSignedThreshold(x.data(), c.t, y.data(), n);
        else if (op == "vThreshold")
            kernel->vThreshold(x.data(), c.t, y.data(), n);
        else
            kernel->vClip(x.data(), c.t, 1.0f, y.data(), n);
        // First and last element of the whole step, then the one leftover.
        EXPECT_TRUE(sameBits(y[0], c.whole)) << op << " x=" << c.x << " t=" << c.t << ": whole part " << y[0];
        EXPECT_TRUE(sameBits(y[S - 1], c.whole)) << op << " x=" << c.x << " t=" << c.t;
        EXPECT_TRUE(sameBits(y[S], c.tail)) << op << " x=" << c.x << " t=" << c.t << ": tail " << y[S];
    }

    // Where the step ends depends on the class.
    const unsigned S = step("vThreshSignedConst");
    EXPECT_EQ(S, sse() ? 16u : 32u);
    const std::vector<float> atT(S + 1, 0.5f);
    std::vector<float> y(S + 1);
    kernel->vThreshSignedConst(atT.data(), 0.5f, 2.0f, y.data(), S + 1);
    for (unsigned k = 0; k <= S; ++k)
        EXPECT_EQ(y[k], k < S ? -2.0f : 2.0f) << k;
    // One element short of a step, so every element takes the leftover path and equality now gives
    // +2 throughout.
    kernel->vThreshSignedConst(atT.data(), 0.5f, 2.0f, y.data(), S - 1);
    for (unsigned k = 0; k + 1 < S; ++k)
        EXPECT_EQ(y[k], 2.0f) << k;
}

TEST_P(KernelFamily, SignSplitAndCopySign)
{
    const float x[] = {-2, 3, -0.0f, nanF};
    for (bool whole : {false, true})
    {
        // The four values repeated to fill whole steps, or once (element-at-a-time part only).
        const unsigned n = whole ? step("vSignSplit") : 4;
        std::vector<float> in(n), pos(n), neg(n);
        for (unsigned k = 0; k < n; ++k)
            in[k] = x[k % 4];
        // With the flag true the negative part is returned as a magnitude, so -2 gives 2; with
        // false it keeps its sign. A NaN goes to the negative side and leaves 0 in the positive
        // one.
        kernel->vSignSplit(in.data(), pos.data(), neg.data(), n, true);
        const float wantPos[] = {0.0f, 3, -0.0f, 0.0f}, wantNeg[] = {2, 0.0f, 0.0f};
        for (unsigned k = 0; k < n; ++k)
        {
            EXPECT_TRUE(sameBits(pos[k], wantPos[k % 4])) << "whole " << whole << " k=" << k;
            // This branch also guards the lookup below, as wantNeg has no fourth entry.
            if (k % 4 == 3)
                EXPECT_TRUE(std::isnan(neg[k]));
            else
                EXPECT_TRUE(sameBits(neg[k], wantNeg[k % 4])) << "whole " << whole << " k=" << k;
        }
        kernel->vSignSplit(in.data(), pos.data(), neg.data(), n, false);
        EXPECT_EQ(neg[0], -2.0f);
        EXPECT_TRUE(sameBits(neg[2], 0.0f));
    }
    const unsigned S = step("vSignSplit");
    const std::vector<float> inf(S + 1, infF);
    std::vector<float> pos(S + 1), neg(S + 1);
    // The NaN in whole steps is what inf - inf gives when the negative part is formed as positive
    // part minus x. The leftover yields a plain zero.
    kernel->vSignSplit(inf.data(), pos.data(), neg.data(), S + 1, true);
    for (unsigned k = 0; k <= S; ++k)
    {
        EXPECT_EQ(pos[k], infF);
        if (k < S)
            EXPECT_TRUE(std::isnan(neg[k])) << k;
        else
            EXPECT_TRUE(sameBits(neg[k], 0.0f));
    }

    const float a[] = {-3, 3, std::bit_cast<float>(0x7FC01234u)}, b[] = {0.0f, -0.0f, -1.0f};
    float y[3];
    // Magnitude from a, sign from b, even when b is a zero. The NaN must keep its payload and
    // change only the top bit, which is why it is checked as an integer.
    kernel->vCopySign(a, b, y, 3);
    EXPECT_EQ(y[0], 3.0f);
    EXPECT_EQ(y[1], -3.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(y[2]), 0xFFC01234u);

    const float big = std::numeric_limits<float>::max();
    const float ma[] = {3, big}, mb[] = {1, big};
    float mid[2], side[2];
    // The sum is formed before it is halved, so max + max overflows to infinity although the true
    // midpoint would fit.
    kernel->vMidSide(ma, mb, mid, side, 2, true);
    EXPECT_EQ(mid[0], 2.0f);
    EXPECT_EQ(side[0], 1.0f);
    EXPECT_EQ(mid[1], infF);
    EXPECT_EQ(side[1], 0.0f);
}

TEST_P(KernelFamily, ExtremesAndRounding)
{
    const float nan = nanF;
    const float a[] = {nan, 1, 0.0f, -0.0f, -3, -2, nan, 5}, b[] = {1, nan, -0.0f, 0.0f, 2, 2, -1, -nan};
    float y[8];
    // The second operand wins whenever the comparison a > b is false, as in the x86 max
    // instruction. So a NaN in a is dropped, a NaN in b is passed on, and of two zeros b's sign is
    // returned.
    kernel->vMax(a, b, y, 6);
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_TRUE(std::isnan(y[1]));
    EXPECT_TRUE(sameBits(y[2], -0.0f));
    EXPECT_TRUE(sameBits(y[3], 0.0f));
    // The same rule on magnitudes: NaN against -1 gives 1, and -NaN in b comes back with its sign
    // cleared.
    kernel->vMaxMag(a + 4, b + 4, y, 4);
    EXPECT_EQ(y[0], 3.0f);
    EXPECT_EQ(y[1], 2.0f);
    EXPECT_EQ(y[2], 1.0f);
    EXPECT_TRUE(std::isnan(y[3]) && !std::signbit(y[3]));

    const std::vector<float> sorted = {3, 1, 2};
    int idx[3];
    kernel->vSortIndex(sorted.data(), idx, 3, true);
    EXPECT_EQ((std::vector<int>(idx, idx + 3)), (std::vector<int>{1, 2, 0}));
    kernel->vSortIndex(sorted.data(), idx, 3, false);
    EXPECT_EQ((std::vector<int>(idx, idx + 3)), (std::vector<int>{0, 2, 1}));
    const std::vector<double> withNaN = {2, std::nan(""), 1, std::nan(""), 0};
    int idx5[5];
    // No order is expected among NaNs, only that every index appears exactly once.
    kernel->vSortIndex(withNaN.data(), idx5, 5, true);
    std::vector<int> seen(idx5, idx5 + 5);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_P(KernelFamily, TriangleNormParts)
{
    const unsigned S = step("vTriNorm");
    // Whole steps find the nearest integer as the floor of x + 0.5, and that sum may round.
    // 8388609.5 is a tie and becomes 8388610, so the distance is 1 and the result 2 where an
    // integer should give 0. Likewise 0.49999997 + 0.5 rounds up to 1. The element part does not
    // show this error.
    const float cases[][3] = {
        {0.49999997f, 1.0f, 0.99999994f},
        {8388609.0f, 2.0f, 0.0f},
        {-8388609.0f, 2.0f, 0.0f},
        {0.25f, 0.5f, 0.5f},
        {-0.5f, 1.0f, 1.0f},
        {1.75f, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        const std::vector<float> x(S + 1, c[0]);
        std::vector<float> y(S + 1);
        kernel->vTriNorm(x.data(), y.data(), S + 1);
        EXPECT_EQ(y[0], c[1]) << "whole part, x=" << c[0];
        EXPECT_EQ(y[S], c[2]) << "element part, x=" << c[0];
    }
    const float tri[] = {0, 4, 8, 2, 6, -2, 1, 3};
    const float want[] = {0, 0, 0, 2, 2, 2, 1, 1};
    float y[8];
    // The wave repeats every 1 / 0.25 = 4 and reaches 2 halfway, so 2, 6 and -2 all give 2.
    kernel->vTri(tri, 2.0f, 0.25f, y, 8);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(y[k], want[k]) << tri[k];
}

// Rounding steps go in a fixed direction whatever the rounding mode: under every mode these results are
// exactly those under round-to-nearest (the arithmetic around them is exact for these inputs).
TEST_P(KernelFamily, RoundingStepsIgnoreTheRoundingMode)
{
    const std::vector<float> x = {-2.75f, -0.5f, -0.0f, 0.25f, 1.75f, 2.5f, 3.0f, -3.0f, 1e30f, -1.25f, 0.5f,
                                  8388609.0f, -7.5f, 6.5f, 0.75f, 2.25f, -6.25f};
    // x + 0.5 is exact for these, so the whole-vector part of vTriNorm rounds nothing but its floor.
    const std::vector<float> forTriNorm = {-2.75f, -0.5f, -0.0f, 0.25f, 1.75f, 2.5f, 3.0f, -3.0f, -1.25f, 0.5f,
                                           -7.5f, 6.5f, 0.75f, 2.25f, -6.25f, 0.125f, 4.0f};
    // Shared by both input lists, which must therefore stay equally long. Seventeen leaves one
    // leftover after whole vectors in either class.
    const unsigned n = static_cast<unsigned>(x.size());
    // Appends the results of the four operations in a fixed order. The floors must stay first,
    // because the final check reads them by index from the start.
    const auto runAll = [&] {
        std::vector<float> out;
        std::vector<float> y(n);
        kernel->vFloor(x.data(), y.data(), n);
        out.insert(out.end(), y.begin(), y.end());
        kernel->vTriNorm(forTriNorm.data(), y.data(), n);
        out.insert(out.end(), y.begin(), y.end());
        kernel->vTri(x.data(), 0.5f, 1.0f, y.data(), n);
        out.insert(out.end(), y.begin(), y.end());
        // The difference x − trunc(x) of an integral x is a zero whose sign follows the mode; compare the
        // non-integral ones only.
        kernel->vFrac(x.data(), y.data(), n);
        for (unsigned k = 0; k < n; ++k)
            out.push_back(std::trunc(x[k]) == x[k] ? 0.0f : y[k]);
        return out;
    };
    const std::vector<float> nearest = runAll();
    const unsigned saved = _mm_getcsr();
    for (unsigned mode : {_MM_ROUND_DOWN, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO})
    {
        // Replaces only the rounding bits and keeps the masks and the other modes.
        _mm_setcsr((saved & ~_MM_ROUND_MASK) | mode);
        const std::vector<float> got = runAll();
        // Restored before any check, because a failing ASSERT leaves the function at once and
        // would otherwise carry the mode into later tests.
        _mm_setcsr(saved);
        ASSERT_EQ(got.size(), nearest.size());
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_TRUE(sameBits(got[k], nearest[k])) << "mode " << mode << " result " << k << ": " << got[k] << " vs " << nearest[k];
    }
    // 1e30 has to come back unchanged, which rules out a detour through a 32-bit integer, and -0.0
    // has to keep its sign.
    const float floors[] = {-3, -1, -0.0f, 0, 1, 2, 3, -3, 1e30f};
    for (unsigned k = 0; k < 9; ++k)
        EXPECT_TRUE(sameBits(nearest[k], floors[k])) << x[k];
}

TEST_P(KernelFamily, TableLookupParts)
{
    const float t[] = {10, 20, 30};
    const unsigned S = step("vTabi");
    // Positions outside the table clamp to its ends, and 1.25 gives 20 + 0.25 * 10 = 22.5. A NaN
    // ends up at the first entry in whole steps and at the last in the leftover.
    const float cases[][3] = {{-5, 10, 10}, {1.25f, 22.5f, 22.5f}, {5, 30, 30}, {nanF, 10, 30}};
    for (const auto& c : cases)
    {
        const std::vector<float> x(S + 1, c[0]);
        std::vector<float> y(S + 1);
        kernel->vTabi(x.data(), 1.0f, 0.0f, t, 3, y.data(), S + 1);
        EXPECT_EQ(y[0], c[1]) << "whole part, x=" << c[0];
        EXPECT_EQ(y[S], c[2]) << "element part, x=" << c[0];
    }
    // Outside the table the end segments are continued: -1.5 gives 10 - 15 = -5 and 3.5 gives 30 +
    // 15 = 45.
    const float extrp[][2] = {{-1.5f, -5}, {0.5f, 15}, {2, 30}, {3.5f, 45}};
    for (const auto& c : extrp)
    {
        const std::vector<float> x(S + 1, c[0]);
        std::vector<float> y(S + 1);
        kernel->vTabiExtrp(x.data(), 1.0f, 0.0f, t, 3, y.data(), S + 1);
        EXPECT_EQ(y[0], c[1]) << x[0];
        EXPECT_EQ(y[S], c[1]) << x[0];
    }
    // The last bit of the two interpolation formulas.
    const float t2[] = {1, 3};
    const std::vector<float> tiny(S + 1, std::ldexp(1.0f, -25));
    std::vector<float> y(S + 1);
    // With x = 2^-25 the form a + x * (b - a) is 1 + 2^-24, a tie that rounds to 1. The form (1 -
    // x) * a + x * b rounds 1 - x to 1 and adds 3 * 2^-25, which rounds up to the next float.
    kernel->vTabi(tiny.data(), 1.0f, 0.0f, t2, 2, y.data(), S + 1);
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_EQ(y[S], 1 + std::ldexp(1.0f, -23));
}

TEST_P(KernelFamily, QuadraticInterpolation)
{
    const float a[] = {8, 4, 16, 32};
    const float positions[] = {0, 0.5f, 1, 1.5f, 2, 2.5f, -1};
    // Positions up to 1.5 use the parabola through the first three points, 8x^2 - 12x + 8, which
    // is also continued to give 28 at -1. At 2.5 the points 4, 16, 32 around index 2 apply: 16 +
    // 14 * 0.5 + 2 * 0.25 = 23.5.
    const float want[] = {8, 4, 4, 8, 16, 23.5f, 28};
    const unsigned S = step("vInterpQuad");
    for (unsigned p = 0; p < 7; ++p)
    {
        const std::vector<float> b(S + 1, positions[p]);
        std::vector<float> y(S + 1);
        kernel->vInterpQuad(a, b.data(), y.data(), S + 1);
        EXPECT_EQ(y[0], want[p]) << "whole part at " << positions[p];
        EXPECT_EQ(y[S], want[p]) << "element part at " << positions[p];
    }
    if (sse())
    {
        // The parabola through 0, 1 - 2^-24, 0 at a distance of 0.75 is 0.4375 * (1 - 2^-24). Its
        // nearest float is 0.4375 - 2^-25, which the leftover returns, while whole steps round the
        // small term away.
        const float mid[] = {0, 1 - e24, 0, 0};
        const std::vector<float> b(S + 1, 1.75f);
        std::vector<float> y(S + 1);
        kernel->vInterpQuad(mid, b.data(), y.data(), S + 1);
        EXPECT_EQ(y[0], 0.4375f);
        EXPECT_EQ(y[S], 0.4375f - std::ldexp(1.0f, -25));
    }
}

// Every TEST_P above runs once per family. The name becomes part of the test name, where
// GoogleTest accepts only letters, digits and underscores and requires it to be unique.
INSTANTIATE_TEST_SUITE_P(SecondFamily, KernelFamily, ::testing::ValuesIn(families),
                         [](const ::testing::TestParamInfo<Family>& param) { return std::string(param.param.name); });
} // namespace kernel_family_test
} // namespace

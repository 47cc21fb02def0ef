/*
 * Checks the path from processor features to a working kernel: a level and an FMA flag are
 * detected, a kernel class is picked from them, an object of it is made or installed in vQRV_simd,
 * and callers reach it through its virtual table. Detection is run against processors described by
 * tables, so its levels can be tested on whatever machine runs the program. The tests that replace
 * the shared vQRV_simd use a fixture that reinstalls the default kernel afterwards. The last test
 * swaps in a kernel that counts register writes, to see what vQRV_dazftzSentry does on entering
 * and leaving a scope.
 */
#include "vector/QRVAVX.h"
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/QRVAVXFMA.h"
#include "vector/QRVArray.h"
#include "vector/QRVCPUDetect.h"
#include "vector/QRVSSE41.h"
#include "vector/vQRV_dazftzSentry.h"
#include "vector/vQRV_simd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <xmmintrin.h>

namespace
{
namespace kernel_selection_test
{
// A static object of the program that uses the library while it is constructed and while it is destroyed:
// the kernel object must exist before it and outlive it.
struct StaticUser
{
    // Runs before main, where a test assertion has no test to belong to, so the outcome is stored
    // for KernelExistsForEveryStaticObject to check.
    StaticUser()
    {
        const QRVArray<float> a(4, 1.5f);
        constructedWithKernel = a.size() == 4 && a[3] == 1.5f;
    }
    ~StaticUser()
    {
        // By now the tests have reported their results, so a missing kernel can be signalled only
        // through the exit status. _Exit ends the process at once with 3, without running further
        // static destructors.
        if (!vQRV_simd)
            std::_Exit(3);
        float y[4];
        vQRV_simd->vFill(y, 2.0f, 4);
    }
    bool constructedWithKernel = false;
};
StaticUser staticUser;

// Covers the construction half of the lifetime rule by reading what staticUser recorded. The
// destruction half is checked by the exit status, after this test has finished.
TEST(KernelLifetime, KernelExistsForEveryStaticObject)
{
    EXPECT_TRUE(staticUser.constructedWithKernel);
    ASSERT_NE(vQRV_simd, nullptr);
}

TEST(KernelSelection, ClassForLevelAndFMA)
{
    using K = QRVKernelKind;
    struct Case
    {
        int level;
        bool fma;
        K expected;
    };
    // Having FMA does not simply move a level up. Level 9 without FMA falls back to plain AVX, as
    // does level 8, because the wider classes are chosen with FMA only; at levels 5 and 6 the flag
    // makes no difference. Level 10 is treated as 9, and anything below 5, negative levels
    // included, gives none.
    const Case cases[] = {
        {10, true, K::AVX512F}, {9, true, K::AVX512F}, {9, false, K::AVX},   {8, true, K::AVX2FMA},
        {8, false, K::AVX},     {7, true, K::AVXFMA},  {7, false, K::AVX},   {6, true, K::SSE41},
        {6, false, K::SSE41},   {5, true, K::SSE41},   {5, false, K::SSE41}, {4, true, K::none},
        {4, false, K::none},    {0, false, K::none},   {-1, true, K::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QRVSelectKernel(c.level, c.fma), c.expected) << "level " << c.level << " fma " << c.fma;
}

// A processor described by table, for the detection.
struct FakeCpu
{
    const char* name;
    std::uint32_t maxLeaf = 0xD;
    // The defaults describe a processor with the full set of features, in the bit layout of the
    // CPUID leaves the names refer to. In l1ecx, for instance, bit 12 is FMA3, 19 SSE4.1, 23
    // POPCNT and 27 OSXSAVE; in l7ebx, bit 5 is AVX2 and 16 AVX-512F.
    std::uint32_t l1edx = (1u << 0) | (1u << 15) | (1u << 23) | (1u << 24) | (1u << 25) | (1u << 26);
    std::uint32_t l1ecx = (1u << 0) | (1u << 9) | (1u << 12) | (1u << 19) | (1u << 20) | (1u << 23) | (1u << 27) | (1u << 28);
    std::uint32_t l7ebx = (1u << 5) | (1u << 16);
    std::uint32_t ldEax = 0xE7;
    // The register states the system has enabled: 0xE7 holds bits 0 to 2 (x87, SSE, AVX) and 5 to
    // 7 (the AVX-512 states).
    std::uint64_t xcr0 = 0xE7;
    int expectedLevel;
};

// The fake sources are plain functions without a context argument, so the processor they answer
// for is passed here. It must be set before a detection function is called.
const FakeCpu* currentCpu = nullptr;
int cpuidCalls = 0;

QRVCPUDetect::CpuidResult fakeCpuid(std::uint32_t leaf, std::uint32_t)
{
    ++cpuidCalls;
    QRVCPUDetect::CpuidResult r;
    // The filler has the feature bits set, so a detection that skips the check of the highest leaf
    // reports too much. With maxLeaf 6, reading leaf 7 anyway would show AVX2 and give level 8
    // instead of 7.
    if (leaf > currentCpu->maxLeaf)
    {
        r.eax = 0xDEADBEEF;  // what a processor answers for a leaf it lacks is not to be trusted
        r.ebx = r.ecx = r.edx = 0xFFFFFFFF;
        return r;
    }
    if (leaf == 0)
        r.eax = currentCpu->maxLeaf;
    else if (leaf == 1)
    {
        r.ecx = currentCpu->l1ecx;
        r.edx = currentCpu->l1edx;
    }
    else if (leaf == 7)
        r.ebx = currentCpu->l7ebx;
    else if (leaf == 0xD)
        r.eax = currentCpu->ldEax;
    return r;
}

std::uint64_t fakeXgetbv() { return currentCpu->xcr0; }

// Starts from the full processor; a case then takes away one thing and states the level that
// remains. FakeCpu gives name and expectedLevel no default, so both are filled in here.
FakeCpu cpu(const char* name, int level)
{
    FakeCpu c;
    c.name = name;
    c.expectedLevel = level;
    return c;
}

TEST(KernelSelection, DetectedLevel)
{
    std::vector<FakeCpu> cpus;
    cpus.push_back(cpu("AVX-512F enabled", 9));
    {
        FakeCpu c = cpu("ZMM state sizes without the AVX-512F feature", 8);
        c.l7ebx = 1u << 5;
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("AVX-512F with ZMM state not enabled by the system", 8);
        // 0x7 keeps the x87, SSE and AVX states but drops bits 5 to 7, so AVX2 stays usable while
        // the AVX-512F feature bit alone does not reach level 9.
        c.xcr0 = 0x7;
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("AVX-512F without state sizes", 8);
        c.ldEax = 0x7;
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("AVX2 on a processor whose leaves end at 7", 8);
        // The AVX-512F bit and XCR0 stay as they were, so the absent leaf 0xD is what holds the
        // level at 8. The filler 0xDEADBEEF would pass as its answer: its low byte 0xEF contains
        // the bits of 0xE7.
        c.maxLeaf = 7;
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("AVX on a processor whose leaves end at 6", 7);
        c.maxLeaf = 6;
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("AVX without AVX2", 7);
        c.l7ebx = 0;
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("AVX state not enabled by the system", 6);
        // Bit 2, the AVX state, is missing: the processor has AVX but the system does not save its
        // registers, so the level stops at the last SSE one.
        c.xcr0 = 0x3;
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("no OSXSAVE", 6);
        // Without OSXSAVE the XGETBV instruction is not available, so the AVX bits left in the
        // table must not count.
        c.l1ecx &= ~(1u << 27);
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("no POPCNT", 5);
        // SSE4.2 is still reported here, yet level 6 needs POPCNT as well.
        c.l1ecx &= ~(1u << 23);
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("no SSE4.1", 4);
        // Levels build on one another: the higher features stay set in the table, but the first
        // missing one ends the climb. The cases below rely on the same rule.
        c.l1ecx &= ~(1u << 19);
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("no SSSE3", 3);
        c.l1ecx &= ~(1u << 9);
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("no SSE3", 2);
        c.l1ecx &= ~1u;
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("no SSE2", 1);
        c.l1edx &= ~(1u << 26);
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("no CMOV", 0);
        c.l1edx &= ~(1u << 15);
        cpus.push_back(c);
    }
    {
        FakeCpu c = cpu("no leaves", 0);
        // Leaf 1 is now beyond the highest leaf too and answers with its bits set, so level 0
        // shows that the leaf count is looked at first.
        c.maxLeaf = 0;
        cpus.push_back(c);
    }
    const QRVCPUDetect::CpuidSource source{fakeCpuid, fakeXgetbv};
    for (const FakeCpu& c : cpus)
    {
        currentCpu = &c;
        EXPECT_EQ(QRVCPUDetect::detectLevel(source), c.expectedLevel) << c.name;
    }

    FakeCpu noFma = cpu("no FMA3", 9);
    noFma.l1ecx &= ~(1u << 12);
    currentCpu = &noFma;
    EXPECT_FALSE(QRVCPUDetect::detectFMA3(source, 9));
    const FakeCpu full = cpu("FMA3", 9);
    currentCpu = &full;
    EXPECT_TRUE(QRVCPUDetect::detectFMA3(source, 9));
    // The processor is still the full one, so the level argument alone turns the answer to false.
    EXPECT_FALSE(QRVCPUDetect::detectFMA3(source, 6)) << "FMA3 counts only with AVX enabled";
}

TEST(KernelSelection, RunningProcessorIsDetectedOnce)
{
    const int level = QRVCPUDetect::instrset_detect();
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 9);
    EXPECT_EQ(QRVCPUDetect::instrset_detect(), level);
}

class InstalledKernel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Level 7 is the lowest that selects an AVX class, which the tests below install and the
        // counting kernel derives from.
        if (QRVCPUDetect::instrset_detect() < 7)
            GTEST_SKIP() << "processor without AVX";
    }
    // Also runs after a skip or a failed assertion, so a test may leave any kernel, or none, in
    // vQRV_simd.
    void TearDown() override { vQRV_wrapperReset(); }
};

TEST_F(InstalledKernel, GetSIMDForMakesAnOwnedObjectAndLeavesTheInstalledOne)
{
    const QRVSIMD* installed = vQRV_simd.get();
    struct Case
    {
        int level;
        bool fma;
        const std::type_info* expected;
        unsigned alignment;
    };
    const Case cases[] = {
        {5, false, &typeid(QRVSSE41), 16},   {6, true, &typeid(QRVSSE41), 16},    {7, false, &typeid(QRVAVX), 32},
        {7, true, &typeid(QRVAVXFMA), 32},   {8, false, &typeid(QRVAVX), 32},     {8, true, &typeid(QRVAVX2FMA), 32},
        {9, false, &typeid(QRVAVX), 32},     {9, true, &typeid(QRVAVX512F), 64},  {10, true, &typeid(QRVAVX512F), 64},
    };
    // Classes above the running processor's level are made here as well. They are asked for their
    // type and alignment, and none of their arithmetic is run.
    for (const Case& c : cases)
    {
        const std::unique_ptr<QRVSIMD> made(GetSIMDFor(c.level, c.fma));
        ASSERT_NE(made, nullptr) << "level " << c.level << " fma " << c.fma;
        EXPECT_EQ(typeid(*made), *c.expected) << "level " << c.level << " fma " << c.fma;
        EXPECT_EQ(made->getAlignment(), c.alignment) << "level " << c.level << " fma " << c.fma;
    }
    EXPECT_EQ(GetSIMDFor(4, true), nullptr);
    EXPECT_EQ(GetSIMDFor(0, false), nullptr);
    EXPECT_EQ(vQRV_simd.get(), installed);
}

TEST_F(InstalledKernel, TestInitReplacesTheKernelOnlyWithOneTheProcessorRuns)
{
    const int level = QRVCPUDetect::instrset_detect();
    const QRVSIMD* installed = vQRV_simd.get();
    // A level the processor lacks is refused with false, and the same object must still be
    // installed, not an equal new one.
    EXPECT_FALSE(vQRV_vSSETestInit(level + 1, false));
    EXPECT_EQ(vQRV_simd.get(), installed);
    if (!QRVCPUDetect::hasFMA3())
    {
        EXPECT_FALSE(vQRV_vSSETestInit(7, true));
        EXPECT_EQ(vQRV_simd.get(), installed);
    }

    EXPECT_TRUE(vQRV_vSSETestInit(7, false));
    ASSERT_NE(dynamic_cast<const QRVAVX*>(vQRV_simd.get()), nullptr);
    EXPECT_EQ(vQRV_alignment(), 32u);

    EXPECT_TRUE(vQRV_vSSETestInit(5, false));
    ASSERT_NE(dynamic_cast<const QRVSSE41*>(vQRV_simd.get()), nullptr);
    EXPECT_EQ(vQRV_alignment(), 16u);
    if (QRVCPUDetect::hasFMA3())
    {
        EXPECT_TRUE(vQRV_vSSETestInit(7, true));
        ASSERT_NE(dynamic_cast<const QRVAVXFMA*>(vQRV_simd.get()), nullptr);
        EXPECT_EQ(vQRV_alignment(), 32u);
    }
    if (QRVCPUDetect::hasFMA3() && level >= 9)
    {
        EXPECT_TRUE(vQRV_vSSETestInit(9, true));
        ASSERT_NE(dynamic_cast<const QRVAVX512F*>(vQRV_simd.get()), nullptr);
        EXPECT_EQ(vQRV_alignment(), 64u);
    }

    // Level 4 has no kernel class, yet the call succeeds and leaves vQRV_simd null. A true result
    // therefore does not promise that a kernel is installed.
    EXPECT_TRUE(vQRV_vSSETestInit(4, false));
    EXPECT_EQ(vQRV_simd, nullptr);

    EXPECT_TRUE(vQRV_wrapperReset());
    ASSERT_NE(vQRV_simd, nullptr);
    // The reset has to arrive at the class that the detected level and FMA flag select, whatever
    // was installed before; here it starts from none.
    const std::unique_ptr<QRVSIMD> chosen(GetSIMDFor(level, QRVCPUDetect::hasFMA3()));
    EXPECT_EQ(typeid(*vQRV_simd), typeid(*chosen));
}

// The dispatch table's layout is what kernels built at different times agree on. With the Itanium C++ ABI a
// pointer to a virtual member holds 1 + the slot's byte offset in the table.
template <typename M>
long slotOf(M member)
{
    static_assert(sizeof(M) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t raw[2];
    std::memcpy(raw, &member, sizeof raw);
    // The second word, the adjustment of the object pointer, plays no part. With 8-byte pointers
    // getAlignment holds 17, and (17 - 1) / 8 gives slot 2.
    return static_cast<long>((raw[0] - 1) / sizeof(void*));
}

TEST(KernelInterface, SlotsStandInTheirFixedOrder)
{
    using S = QRVSIMD;
    using F = float;
    using D = double;
    struct Case
    {
        const char* name;
        long slot;
        long expected;
    };
    // The casts pick one overload each, since overloads have slots of their own. The list is a
    // sample: a virtual function inserted between slots 38 and 39 would leave the entries up to
    // dotProduct2 unchanged and shift getDAZFTZMask and the ones after it by one.
    const Case cases[] = {
        {"vBiquadProcess double", slotOf(static_cast<void (S::*)(D*, unsigned, const D*, D*, unsigned) const>(&S::vBiquadProcess)), 0},
        {"vBiquadProcess float", slotOf(static_cast<void (S::*)(F*, unsigned, const F*, F*, unsigned) const>(&S::vBiquadProcess)), 1},
        {"getAlignment", slotOf(&S::getAlignment), 2},
        {"getIsAligned double", slotOf(static_cast<bool (S::*)(const D*) const>(&S::getIsAligned)), 4},
        {"getNumParallel float", slotOf(static_cast<unsigned (S::*)(const F*) const>(&S::getNumParallel)), 5},
        {"mean float", slotOf(static_cast<void (S::*)(const F*, F*, unsigned) const>(&S::mean)), 7},
        {"svDiv double", slotOf(static_cast<void (S::*)(D, const D*, D*, unsigned) const>(&S::svDiv)), 14},
        {"vAdd in place float", slotOf(static_cast<void (S::*)(const F*, F*, unsigned) const>(&S::vAdd)), 17},
        {"vAdd double", slotOf(static_cast<void (S::*)(const D*, const D*, D*, unsigned) const>(&S::vAdd)), 20},
        {"vComplexToReal interleaved float", slotOf(static_cast<void (S::*)(const F*, F*, F*, unsigned) const>(&S::vComplexToReal)), 23},
        {"vComplexToReal complex double", slotOf(static_cast<void (S::*)(const QRVComplex<D>*, D*, D*, unsigned) const>(&S::vComplexToReal)), 26},
        {"vConv float", slotOf(static_cast<void (S::*)(const F*, int, const F*, int, F*, int, unsigned, unsigned) const>(&S::vConv)), 27},
        {"dotProduct2 double", slotOf(static_cast<void (S::*)(const D*, const D*, const D*, D*, D*, unsigned) const>(&S::dotProduct2)), 38},
        {"getDAZFTZMask", slotOf(&S::getDAZFTZMask), 39},
        {"getCSR", slotOf(&S::getCSR), 40},
        {"setCSR", slotOf(&S::setCSR), 41},
        {"setDAZFTZ", slotOf(&S::setDAZFTZ), 42},
        {"vClip float", slotOf(static_cast<void (S::*)(const F*, F, F, F*, unsigned) const>(&S::vClip)), 43},
        {"vFill double", slotOf(static_cast<void (S::*)(D*, D, unsigned) const>(&S::vFill)), 52},
        {"vMidSide double", slotOf(static_cast<void (S::*)(const D*, const D*, D*, D*, unsigned, bool) const>(&S::vMidSide)), 64},
        {"vMul in place float", slotOf(static_cast<void (S::*)(const F*, F*, unsigned) const>(&S::vMul)), 65},
        {"vMul float", slotOf(static_cast<void (S::*)(const F*, const F*, F*, unsigned) const>(&S::vMul)), 67},
        {"vMul int double", slotOf(static_cast<void (S::*)(const int*, const D*, int*, unsigned) const>(&S::vMul)), 70},
        {"vSortIndex float", slotOf(static_cast<void (S::*)(const F*, int*, unsigned, bool) const>(&S::vSortIndex)), 91},
        {"vsAdd float", slotOf(static_cast<void (S::*)(const F*, F, F*, unsigned) const>(&S::vsAdd)), 95},
        {"vsAdd int", slotOf(static_cast<void (S::*)(const int*, int, int*, unsigned) const>(&S::vsAdd)), 97},
        {"vsMul float", slotOf(static_cast<void (S::*)(const F*, F, F*, unsigned) const>(&S::vsMul)), 98},
        {"vsMul int", slotOf(static_cast<void (S::*)(const int*, int, int*, unsigned) const>(&S::vsMul)), 100},
        {"vSq in place double", slotOf(static_cast<void (S::*)(D*, unsigned) const>(&S::vSq)), 112},
        {"vSq float", slotOf(static_cast<void (S::*)(const F*, F*, unsigned) const>(&S::vSq)), 113},
        {"vTabiExtrp double", slotOf(static_cast<void (S::*)(const D*, D, D, const D*, unsigned, D*, unsigned) const>(&S::vTabiExtrp)), 120},
        {"vSignedThreshold double", slotOf(static_cast<void (S::*)(const D*, D, D*, unsigned) const>(&S::vSignedThreshold)), 126},
        {"zvAdd float", slotOf(static_cast<void (S::*)(const F*, const F*, const F*, const F*, F*, F*, unsigned) const>(&S::zvAdd)), 131},
        {"zvMul interleaved float", slotOf(static_cast<void (S::*)(const QRVComplex<F>*, const QRVComplex<F>*, QRVComplex<F>*, unsigned) const>(&S::zvMul)), 133},
        {"zvMul split double", slotOf(static_cast<void (S::*)(const QRVSplitComplex<D>*, const QRVSplitComplex<D>*, const QRVSplitComplex<D>*, unsigned) const>(&S::zvMul)), 136},
        {"zvMul in place float", slotOf(static_cast<void (S::*)(QRVSplitComplex<F>*, const QRVSplitComplex<F>*, unsigned) const>(&S::zvMul)), 137},
        {"zvMulAdd split double", slotOf(static_cast<void (S::*)(const D*, const D*, const D*, const D*, D*, D*, unsigned) const>(&S::zvMulAdd)), 142},
        {"zvMulAdd2 double", slotOf(static_cast<void (S::*)(const D*, const D*, const D*, const D*, const D*, const D*, D*, D*, D*, D*, unsigned) const>(&S::zvMulAdd2)), 144},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.name;
}

// The reference kernel with its register writes counted.
class CountingKernel : public QRVAVX
{
public:
    void setCSR(std::int64_t value) const override
    {
        ++writes;
        QRVAVX::setCSR(value);
    }
    // Mutable because setCSR is const in the interface.
    mutable int writes = 0;
};

class SentryTest : public InstalledKernel
{
protected:
    void SetUp() override
    {
        InstalledKernel::SetUp();
        // GTEST_SKIP in the base class returns from that function alone, so the skip has to be
        // asked for again before the kernel is replaced.
        if (IsSkipped())
            return;
        original = _mm_getcsr();
        // vQRV_simd owns the object; counting is a second, non-owning pointer that stays valid
        // until the reset in TearDown destroys it.
        vQRV_simd.reset(counting = new CountingKernel);
    }
    void TearDown() override
    {
        _mm_setcsr(original);
        InstalledKernel::TearDown();
    }
    unsigned original = 0;
    CountingKernel* counting = nullptr;
};

TEST_F(SentryTest, SetsBothFlagsAndRestoresOnlyWhatItChanged)
{
    struct Case
    {
        const char* name;
        unsigned flagsBefore;
        int expectedWrites;
    };
    const Case cases[] = {
        {"both set", 0x8040, 0},
        {"both clear", 0, 2},
        {"only denormals-are-zero", 0x40, 2},
        {"only flush-to-zero", 0x8000, 2},
    };
    for (const Case& c : cases)
    {
        // 0x8000 is flush-to-zero and 0x40 denormals-are-zero. The rounding mode and the exception
        // masks are kept from the original register, so the division below does not trap.
        const unsigned before = (original & ~0x803Fu) | c.flagsBefore;  // exception flags clear
        _mm_setcsr(before);
        counting->writes = 0;
        {
            const vQRV_dazftzSentry sentry;
            EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u) << c.name;
            // Raises the division-by-zero flag inside the scope.
            volatile float zero = 0.0f;
            // The volatile operands keep the division from being computed at compile time; it must
            // execute for the flag to appear in the register.
            volatile float inf = 1.0f / zero;
            (void)inf;
        }
        // The sentry has been destroyed at the brace above. Two writes are one to set the flags
        // and one to restore; if both flags were set on entry, neither is needed.
        EXPECT_EQ(counting->writes, c.expectedWrites) << c.name;
        // After a restore the whole register is compared, so the division flag raised inside must
        // be gone and a single flag set before must be back alone. Without a restore that flag
        // stays, and just the two mode bits are compared.
        if (c.expectedWrites > 0)
            EXPECT_EQ(_mm_getcsr(), before) << c.name << ": the previous register, exception flags cleared";
        else
            EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u) << c.name;
    }
}
} // namespace kernel_selection_test
} // namespace

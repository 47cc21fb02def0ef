#include "vector/QRVCPUDetect.h"

#include <cpuid.h>

namespace QRVCPUDetect
{
namespace
{
constexpr std::uint32_t bit(int b) { return std::uint32_t{1} << b; }
constexpr bool hasAll(std::uint32_t reg, std::uint32_t mask) { return (reg & mask) == mask; }

CpuidResult executeCpuid(std::uint32_t leaf, std::uint32_t subleaf)
{
    CpuidResult r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

std::uint64_t executeXgetbv0()
{
    // Spelled as an instruction rather than the intrinsic, which would need an instruction-set flag.
    std::uint32_t lo = 0, hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (std::uint64_t{hi} << 32) | lo;
}

int cachedLevel = -1;
} // namespace

CpuidSource processorSource() { return {executeCpuid, executeXgetbv0}; }

int detectLevel(const CpuidSource& source)
{
    const std::uint32_t maxLeaf = source.cpuid(0, 0).eax;
    if (maxLeaf == 0)
        return 0;
    const CpuidResult l1 = source.cpuid(1, 0);
    if (!hasAll(l1.edx, bit(0) | bit(15) | bit(23) | bit(24) | bit(25)))
        return 0;
    if (!hasAll(l1.edx, bit(26)))
        return 1;
    if (!hasAll(l1.ecx, bit(0)))
        return 2;
    if (!hasAll(l1.ecx, bit(9)))
        return 3;
    if (!hasAll(l1.ecx, bit(19)))
        return 4;
    if (!hasAll(l1.ecx, bit(20) | bit(23)))
        return 5;
    if (!hasAll(l1.ecx, bit(27)))
        return 6;
    const std::uint64_t xcr0 = source.xgetbv0();
    if ((xcr0 & 0x6) != 0x6 || !hasAll(l1.ecx, bit(28)))
        return 6;
    if (maxLeaf < 7 || !hasAll(source.cpuid(7, 0).ebx, bit(5)))
        return 7;
    // AVX-512 needs the feature itself and the operating system saving the opmask and both halves of the
    // ZMM registers; the state sizes of leaf 0xD only say what the processor could save.
    if (maxLeaf < 0xD || !hasAll(source.cpuid(7, 0).ebx, bit(16)) || (xcr0 & 0xE0) != 0xE0)
        return 8;
    const CpuidResult ld = source.cpuid(0xD, 0);
    return hasAll(ld.eax, bit(5) | bit(6)) ? 9 : 8;
}

bool detectFMA3(const CpuidSource& source, int level)
{
    return level >= 7 && hasAll(source.cpuid(1, 0).ecx, bit(12));
}

int instrset_detect()
{
    // Detected during static initialisation, before any other thread can ask; later calls only read.
    if (cachedLevel < 0)
        cachedLevel = detectLevel(processorSource());
    return cachedLevel;
}

bool hasFMA3() { return detectFMA3(processorSource(), instrset_detect()); }

bool hasFMA4()
{
    if (instrset_detect() < 7 || executeCpuid(0x80000000, 0).eax < 0x80000001)
        return false;
    return hasAll(executeCpuid(0x80000001, 0).ecx, bit(16));
}

bool hasXOP()
{
    if (instrset_detect() < 7 || executeCpuid(0x80000000, 0).eax < 0x80000001)
        return false;
    return hasAll(executeCpuid(0x80000001, 0).ecx, bit(11));
}
} // namespace QRVCPUDetect

#pragma once

#include <cstdint>

// Processor detection for the kernel choice. The level follows the usual x86 ladder: 0 none, 1 SSE, 2 SSE2,
// 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2 with POPCNT, 7 AVX (enabled by the operating system), 8 AVX2,
// 9 AVX-512F (enabled by the operating system).
namespace QRVCPUDetect
{
struct CpuidResult
{
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Where the detection reads the processor from; the real one executes CPUID and XGETBV, tests feed tables.
struct CpuidSource
{
    CpuidResult (*cpuid)(std::uint32_t leaf, std::uint32_t subleaf);
    std::uint64_t (*xgetbv0)();
};

CpuidSource processorSource();

// The level of the processor that `source` describes, computed afresh.
int detectLevel(const CpuidSource& source);
bool detectFMA3(const CpuidSource& source, int level);

// The running processor; the level is detected on the first call and cached.
int instrset_detect();
bool hasFMA3();
bool hasFMA4();
bool hasXOP();
} // namespace QRVCPUDetect

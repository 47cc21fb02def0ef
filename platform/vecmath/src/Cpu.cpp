#include "Cpu.h"

namespace orv::vecmath::detail
{
bool processorHasAvx()
{
    // The first call may come from another library's static initialiser, before the compiler's own
    // processor detection has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
} // namespace orv::vecmath::detail

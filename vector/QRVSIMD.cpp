#include "vector/QRVSIMD.h"

#include <stdexcept>
#include <string>

// Out of line so that the interface's dispatch table and destructor are emitted once, in a unit built for
// every processor, and shared by all kernels.
QRVSIMD::~QRVSIMD() = default;

void QRVKernelSlotMissing(const char* operation)
{
    throw std::logic_error(std::string("vQRV: kernel operation not built yet: ") + operation);
}

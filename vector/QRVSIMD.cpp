#include "vector/QRVSIMD.h"

// Out of line so that the interface's dispatch table and destructor are emitted once, in a unit built for
// every processor, and shared by all kernels.
QRVSIMD::~QRVSIMD() = default;

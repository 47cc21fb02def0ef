#include "vector/QRVSortIndex.h"

#include <algorithm>

namespace
{
template <typename T>
void sortIndex(const T* x, int* indices, unsigned n, bool ascending)
{
    for (unsigned k = 0; k < n; ++k)
        indices[k] = static_cast<int>(k);
    // NaNs go last in either direction: the plain comparison does not order them, and the sort may run
    // past the array's ends under a comparison that is not a strict weak order.
    if (ascending)
        std::sort(indices, indices + n, [x](int i, int j) { return x[i] == x[i] && (x[j] != x[j] || x[i] < x[j]); });
    else
        std::sort(indices, indices + n, [x](int i, int j) { return x[i] == x[i] && (x[j] != x[j] || x[i] > x[j]); });
}
} // namespace

void QRVSortIndex(const float* x, int* indices, unsigned n, bool ascending) { sortIndex(x, indices, n, ascending); }
void QRVSortIndex(const double* x, int* indices, unsigned n, bool ascending) { sortIndex(x, indices, n, ascending); }

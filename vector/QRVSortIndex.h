#pragma once

// Index sorting for the kernels, compiled without any instruction-set flags: the standard library's sort
// instantiated inside a kernel unit could be shared with code that runs on processors without that set.
// Fills indices with 0 … n − 1 ordered by rising (ascending) or falling values of x.
void QRVSortIndex(const float* x, int* indices, unsigned n, bool ascending);
void QRVSortIndex(const double* x, int* indices, unsigned n, bool ascending);

#pragma once

// The kernel's vConv on float with unit strides and a forward filter: y[i] = the sum over j < filterLength of
// x[i + j] x filter[j], to the bit the running kernel's values. Where the kernel sums one output at a time
// across its lanes, the classes that can compute several outputs side by side in the same order do so; any
// other kernel gets the call as it is.
void vQRV_vConvForward(const float* x, const float* filter, float* y, unsigned n, unsigned filterLength);

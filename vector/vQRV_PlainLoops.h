#pragma once

// Vector functions that need no kernel: loops of their own and the C library's memory functions, for the
// element types the kernel does not cover, predicates, the circular shift, running maxima and friends.

void vQRV_vCopy(const float* x, float* y, unsigned n);
void vQRV_vCopy(const double* x, double* y, unsigned n);
void vQRV_vCopy(const int* x, int* y, unsigned n);
void vQRV_vCopy(const unsigned int* x, unsigned int* y, unsigned n);
void vQRV_vCopy(const unsigned long* x, unsigned long* y, unsigned n);
void vQRV_vCopy(const short* x, short* y, unsigned n);
void vQRV_vCopy(const char* x, char* y, unsigned n);
void vQRV_vCopy(const bool* x, bool* y, unsigned n);

// The arrays may overlap.
void vQRV_vMove(const float* x, float* y, unsigned n);
void vQRV_vMove(const double* x, double* y, unsigned n);

void vQRV_vClr(int* y, unsigned n);
void vQRV_vClr(unsigned int* y, unsigned n);
void vQRV_vClr(short* y, unsigned n);
void vQRV_vClr(char* y, unsigned n);

void vQRV_vFill(unsigned int* y, unsigned int value, unsigned n);
void vQRV_vFill(short* y, short value, unsigned n);
void vQRV_vFill(char* y, char value, unsigned n);

// True for n = 0 or when every element equals 0 (-0 does, NaN does not).
bool vQRV_isZero(const float* x, unsigned n);
bool vQRV_isZero(const double* x, unsigned n);
// True for n = 0 or when every a[k] == b[k] (a NaN element makes it false).
bool vQRV_equals(const float* a, const float* b, unsigned n);
bool vQRV_equals(const double* a, const double* b, unsigned n);
bool vQRV_containsNaN(const float* x, unsigned n);
bool vQRV_containsNaN(const double* x, unsigned n);

// y[(k + shift) mod n] = x[k]. Writes nothing when shift >= n; throws std::runtime_error when x and y are the
// same array (partly overlapping arrays are not detected).
template <typename T>
void vQRV_vCircShift(const T* x, unsigned shift, T* y, unsigned n);

// Running maximum from the first (or, with fromEnd, the last) element on; strict comparison, so a NaN never
// replaces the running value and a NaN start stays in force. An empty input writes nothing.
void vQRV_vRunningMax(const float* x, float* y, unsigned n, bool fromEnd);
void vQRV_vRunningMax(const double* x, double* y, unsigned n, bool fromEnd);
void vQRV_vRunningMaxMag(const float* x, float* y, unsigned n, bool fromEnd);
void vQRV_vRunningMaxMag(const double* x, double* y, unsigned n, bool fromEnd);

// y = +0 where x is a zero or subnormal, else x. y may be x.
void vQRV_vUndenormalize(const float* x, float* y, unsigned n);
void vQRV_vUndenormalize(const double* x, double* y, unsigned n);

// y = x where x < s, else s (so a NaN element or a NaN s gives s).
void vQRV_vsMin(const float* x, float s, float* y, unsigned n);
void vQRV_vsMin(const double* x, double s, double* y, unsigned n);

// One spin-wait hint (PAUSE).
void vQRV_pause();

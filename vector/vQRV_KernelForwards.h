/*
 * Declares overloaded operations on raw arrays, where the element type of the pointers selects the
 * float, double or int version. The arrays belong to the caller: pure inputs come as const
 * pointers, and results go to the arrays or single values passed in. Two enums and a range struct
 * carry choices that the functions turn into kernel arguments. A macro expanded for float and
 * double holds the bulk of the declarations; the int and double-only ones are written out below
 * it. vQRV_isAligned and vQRV_getNumParallel give facts that callers can use to lay out buffers
 * and blocks.
 */
#pragma once

// The vector functions that hand their arguments to one operation of the process-wide kernel object, some
// with a small step of their own (a flag from a mode, a packed-spectrum correction, a range turned into a
// scale and an offset). Results are exactly those of the kernel operations.

#include "vector/QRVSIMD.h"

// Two end points of a linear mapping, used in pairs: in.low lands on out.low and in.high on
// out.high. It is a plain aggregate, filled as {low, high}, and does no checking of its own.
template <typename T>
struct QRVRange
{
    // Need not be the smaller number. With in = {0, 1} and out = {8, 0} the scale is -8 and the
    // offset 8, so x = 0.25 maps to 6. As an input range, low and high must differ, because their
    // difference is a divisor.
    T low;
    T high;
};

// Chooses the direction of vQRV_vMidSide.
enum vQRV_vMidSide_Mode
{
    // The kernel takes a bool that is true for this mode, the reverse of what converting the value
    // 0 would give. Pass the enum through a comparison, not a cast.
    vQRV_vMidSide_Encode = 0,
    vQRV_vMidSide_Decode = 1
};

// Chooses the order for vQRV_vSortIndex, which receives the data as const and delivers its result
// in the int array.
enum vQRV_vSortIndex_Type
{
    // As with the mid/side modes, this zero value is handed on as true; a value other than this
    // one asks for the descending order.
    vQRV_vSortIndex_Ascending = 0,
    vQRV_vSortIndex_Descending = 1
};

// Pointer types decide the overload, so mixing float and double arrays in one call does not
// compile where both must be T. Scalars are less strict: a double s passed along with float arrays
// is silently rounded to float. A function added here needs a definition with the same parameter
// types for each T. Comments within the list must be of the block kind, since the backslashes join
// its lines into one.
#define ORV_DECLARE_FORWARDS(T)                                                                                    \
    void vQRV_dotProduct(const T* a, const T* b, T* result, unsigned n);                                            \
    void vQRV_dotProduct2(const T* a, const T* b, const T* c, T* result1, T* result2, unsigned n);                  \
    void vQRV_meanSq(const T* x, T* result, unsigned n);                                                            \
    void vQRV_sumSq(const T* x, T* result, unsigned n);                                                             \
    void vQRV_svDiv(T s, const T* x, T* y, unsigned n);                                                             \
    void vQRV_vAdd(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vAdd(const T* a, const T* b, T* y, unsigned n);                                                       \
    void vQRV_vAddMul(const T* a, const T* b, const T* c, T* y, unsigned n);                                        \
    void vQRV_vComplexToReal(const T* z, T* re, T* im, unsigned n);                                                 \
    void vQRV_vComplexToReal(const QRVComplex<T>* z, T* re, T* im, unsigned n);                                     \
    void vQRV_vComplexToReal(const QRVComplex<T>* z, QRVSplitComplex<T>* out, unsigned n);                          \
    void vQRV_vCrossfade(const T* a, const T* b, const T* mix, T* y, unsigned n);                                   \
    void vQRV_vDownsample(const T* x, int factor, const T* filter, unsigned filterLength, T* y, unsigned n);        \
    void vQRV_vDownsample2(const T* x1, const T* x2, int factor, const T* filter, unsigned filterLength, T* y1,     \
                           T* y2, unsigned n);                                                                      \
    void vQRV_vFill(T* y, T v, unsigned n);                                                                         \
    void vQRV_vMul(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vMul(const T* a, const T* b, T* y, unsigned n);                                                       \
    void vQRV_vMul(const int* a, const T* b, int* y, unsigned n);                                                   \
    void vQRV_vMulAdd(const T* a, const T* b, const T* c, T* y, unsigned n);                                        \
    void vQRV_vMulMul(const T* a, const T* b, const T* c, T* y, unsigned n);                                        \
    void vQRV_vMulMulAdd(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n);                         \
    void vQRV_vMulMulSub(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n);                         \
    void vQRV_vMulSub(const T* a, const T* b, const T* c, T* y, unsigned n);                                        \
    void vQRV_vPoly(const T* x, const T* coefficients, unsigned numCoefficients, T* y, unsigned n);                 \
    void vQRV_vRec(const T* x, T* y, unsigned n);                                                                   \
    void vQRV_vSignSplit(const T* x, T* pos, T* neg, unsigned n, bool negate);                                      \
    void vQRV_vSub(const T* a, const T* b, T* y, unsigned n);                                                       \
    void vQRV_vsAdd(const T* x, T s, T* y, unsigned n);                                                             \
    void vQRV_vsMul(const T* x, T s, T* y, unsigned n);                                                             \
    void vQRV_vsMulAdd(const T* x, T s, const T* b, T* y, unsigned n);                                              \
    void vQRV_vsMulsMulAdd(const T* a, T s, const T* b, T t, T* y, unsigned n);                                     \
    void vQRV_vSubMul(const T* a, const T* b, const T* c, T* y, unsigned n);                                        \
    void vQRV_vSubsMul(const T* a, const T* b, T s, T* y, unsigned n);                                              \
    void vQRV_vSq(T* y, unsigned n);                                                                                \
    void vQRV_vSq(const T* x, T* y, unsigned n);                                                                    \
    void vQRV_vSwap(T* a, T* b, unsigned n);                                                                        \
    void vQRV_vSignedThreshold(const T* x, T t, T* y, unsigned n);                                                  \
    void vQRV_vTri(const T* x, T s1, T s2, T* y, unsigned n);                                                       \
    void vQRV_vTriNorm(const T* x, T* y, unsigned n);                                                               \
    void vQRV_zvAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n);            \
    void vQRV_zvMul(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n);                  \
    void vQRV_zvMul(QRVSplitComplex<T>* y, const QRVSplitComplex<T>* a, unsigned n);                                \
    void vQRV_zvMulAdd(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n);               \
    void vQRV_vBiquadProcess(T* x, unsigned n, const T* coefficients, T* delays, unsigned numSections);             \
    unsigned vQRV_getNumParallel(const T* x);                                                                       \
    void vQRV_vMidSide(const T* a, const T* b, T* y1, T* y2, unsigned n, vQRV_vMidSide_Mode mode);                  \
    void vQRV_vSortIndex(const T* x, int* indices, unsigned n, vQRV_vSortIndex_Type type);                          \
    /* With packed, element 0 holds a real spectrum's DC (real part) and Nyquist (imaginary part) values: */        \
    /* each gets its own real product instead of the complex one. n must then be at least 1. */                     \
    void vQRV_zvMulAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n,          \
                       bool packed);                                                                                \
    void vQRV_zvMulAdd(const QRVSplitComplex<T>* a, const QRVSplitComplex<T>* b, QRVSplitComplex<T>* y, unsigned n, \
                       bool packed);                                                                                \
    void vQRV_zvMulAdd2(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe, const T* cIm,         \
                        T* y1Re, T* y1Im, T* y2Re, T* y2Im, unsigned n, bool packed);                               \
    /* The table index of x is scale · x + offset, mapping the range in onto the index range out. */                \
    void vQRV_vTabiExtrp(const T* x, QRVRange<T> in, QRVRange<T> out, const T* table, unsigned tableLength, T* y,   \
                         unsigned n);                                                                               \
    void vQRV_vRad2Deg(const T* x, T* y, unsigned n);

// Once both expansions are done the macro is undefined, so its name does not leak into the files
// that include this header.
ORV_DECLARE_FORWARDS(float)
ORV_DECLARE_FORWARDS(double)
#undef ORV_DECLARE_FORWARDS

void vQRV_vsAdd(const int* x, int s, int* y, unsigned n);
// An all-int version outside the macro, because there the scalar would have the type T.
void vQRV_vsMul(const int* x, int s, int* y, unsigned n);
// Sets the state given by the flag and does not toggle it.
void vQRV_setDAZFTZ(bool on);
// Measures against the kernel's alignment, which can be stricter than that of the element type: a
// pointer that is fine for a double may still give false.
bool vQRV_isAligned(const void* p);

// The double forms that use the kernel; their float twins are built on the platform's vector routines.
void vQRV_zvMul(const QRVSplitComplex<double>* a, const QRVSplitComplex<double>* b, const QRVSplitComplex<double>* y,
                unsigned n);
// Same product as the struct form, for real and imaginary parts held in separate arrays. It has
// seven parameters and no packed flag, so element 0 is multiplied as a complex value like the
// rest.
void vQRV_zvMul(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* yRe, double* yIm,
                unsigned n);
void vQRV_vThreshSignedConst(const double* x, double t, double v, double* y, unsigned n);
// Takes the mapping from x to table position ready made: scale = 32 and offset = -64 send x = 3 to
// position 32.
void vQRV_vTabi(const double* x, double scale, double offset, const double* table, unsigned tableLength, double* y,
                unsigned n);
// Takes the same mapping as two ranges: in = {2, 10} and out = {0, 256} stand for the scale and
// offset of that example.
void vQRV_vTabi(const double* x, QRVRange<double> in, QRVRange<double> out, const double* table, unsigned tableLength,
                double* y, unsigned n);

// Tells a caller at compile time that the fused scaled sum exists for T.
template <typename T>
bool vQRV_vsMulsMulAdd()
{
    // T appears in no parameter, so callers have to spell it out, as in
    // vQRV_vsMulsMulAdd<float>(). The empty parameter list keeps this query apart from the
    // six-argument operation of the same name.
    return true;
}

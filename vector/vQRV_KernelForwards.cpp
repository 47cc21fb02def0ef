/*
 * Passes array operations on to the shared kernel object vQRV_simd, which does the arithmetic; the
 * code here translates between the callers' arguments and the kernel's. One macro stamps out the
 * float and double overloads, and a few int and double-only functions are written out after it.
 * Enum modes become bools, ranges become a scale and an offset through rangeToScaleOffset, and
 * packed spectra go through PackedCorrection, which has to be built before the kernel call and
 * applied after it. The kernel object must exist before any of the vQRV_ functions runs, because
 * each one dereferences it.
 */
#include "vector/vQRV_KernelForwards.h"

#include "vector/vQRV_simd.h"

#include <cmath>
#include <cstdint>

namespace
{
// Smallest lane count that vQRV_getNumParallel reports: 16 floats or 8 doubles, which is 64 bytes
// for either type. The choice goes by sizeof(T), so it suits the two types the macro is expanded
// for.
template <typename T>
constexpr unsigned minimumParallel = sizeof(T) == sizeof(float) ? 16 : 8;

// 180 / pi, the factor vQRV_vRad2Deg multiplies by: pi / 2, about 1.570796, gives 90. The float
// instance takes a literal already in float precision and double keeps the longer one; the short
// literal for both would leave double results with only float accuracy.
template <typename T>
constexpr T degreesPerRadian = sizeof(T) == sizeof(float) ? T(57.29578f) : T(57.29577951308232);

// Scale and offset that map the range in onto the range out; the offset rounds once.
template <typename T>
void rangeToScaleOffset(QRVRange<T> in, QRVRange<T> out, T& scale, T& offset)
{
    // The width of in is the divisor, so in.low and in.high must differ. The range out may have
    // zero width or run downwards, which gives a zero or negative scale. For in = {2, 10} and out
    // = {0, 256} the scale is 256 / 8 = 32.
    scale = (out.high - out.low) / (in.high - in.low);
    // Solves scale · in.low + offset = out.low for the offset, so it needs the finished scale.
    // With the numbers above it is -2 · 32 + 0 = -64, and x = 3 then lands on 3 · 32 - 64 = 32,
    // one eighth of the way through both ranges.
    offset = std::fma(-in.low, scale, out.low);
}

// The kernel's multiply-add treats element 0 as a complex value; a packed real spectrum holds two unrelated
// reals there, so the cross term is cancelled from the real part and the imaginary part takes the product
// of the imaginary parts alone.
template <typename T>
struct PackedCorrection
{
    // Takes what it needs from element 0 while yIm still holds its value from before the kernel
    // call. The pointers are not kept, so a later overwrite of a or b, as when y shares their
    // memory, does not change p or q.
    PackedCorrection(bool on, const T* aIm, const T* bIm, const T* yIm) : active(on)
    {
        // With the correction off no array is read, so ordinary complex data puts no demand on the
        // array length here.
        if (active)
        {
            // The kernel subtracts this product from the real part, as i · i = -1. Keeping it lets
            // apply add it back: for a = (2, 3) and b = (5, 7) it is 3 · 7 = 21.
            p = aIm[0] * bIm[0];
            // The finished imaginary part: the old value plus the Nyquist product. With yIm[0] = 1
            // it is 1 + 21 = 22. It cannot wait until apply, because the kernel overwrites the old
            // yIm[0].
            q = yIm[0] + p;
        }
    }
    // Meant to run once, after the kernel has written y: a second call would add p to the real
    // part again. It is const because it changes the arrays and not the saved values.
    void apply(T* yRe, T* yIm) const
    {
        if (active)
        {
            // Continuing the example with y = (1, 1): the kernel leaves 1 + 10 - 21 = -10 here,
            // and adding 21 gives 11, which is 1 + 2 · 5, the old value plus the DC product alone.
            yRe[0] = yRe[0] + p;
            // Replaces the value instead of adjusting it: the kernel's 1 + 2 · 7 + 3 · 5 = 30
            // contains two cross products that mix DC with Nyquist, and neither of them was saved.
            // The 22 from the constructor takes its place.
            yIm[0] = q;
        }
    }
    // Fixed at construction so that the two halves agree: apply writes only if the constructor has
    // read.
    bool active;
    // The zeros give an inactive object defined contents; apply uses neither p nor q in that case.
    T p = T(0);
    T q = T(0);
};

// Shared body of the two split-array vQRV_zvMulAdd overloads, so that callers with loose arrays
// and callers with structs get the same treatment of element 0. Elements 1 to n - 1 are plain
// complex multiply-adds whether packed is set or not, because in the packed layout only element 0
// holds two separate reals.
template <typename T>
void zvMulAddPacked(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n, bool packed)
{
    // Must stay above the kernel call. Built after it, q would start from the kernel's imaginary
    // part instead of the caller's, giving 30 + 21 = 51 instead of 22 in the example above.
    const PackedCorrection<T> correction(packed, aIm, bIm, yIm);
    // Runs from element 0 and not from 1, which hands the kernel the pointers with the alignment
    // the caller gave them. The price is that element 0 comes out wrong for packed data and has to
    // be repaired.
    vQRV_simd->zvMulAdd(aRe, aIm, bRe, bIm, yRe, yIm, n);
    // Touches element 0 alone, and nothing at all when packed is false.
    correction.apply(yRe, yIm);
}
} // namespace

// Defines the overloads for one element type; argument types pick the kernel operation. Lines are
// joined by backslashes, so a // comment inside would swallow the rest of the macro.
// vQRV_getNumParallel raises the kernel's count to the minimum: for float, 8 becomes 16 and 32
// stays. The mode enums are compared with their zero-valued member, so Encode and Ascending pass
// true and other values false. vQRV_zvMulAdd2 builds both corrections before the kernel writes y1
// and y2, pairing a with y1, b with y2, and c with both.
#define ORV_DEFINE_FORWARDS(T)                                                                                     \
    void vQRV_dotProduct(const T* a, const T* b, T* result, unsigned n) { vQRV_simd->dotProduct(a, b, result, n); } \
    void vQRV_dotProduct2(const T* a, const T* b, const T* c, T* result1, T* result2, unsigned n)                   \
    {                                                                                                               \
        vQRV_simd->dotProduct2(a, b, c, result1, result2, n);                                                       \
    }                                                                                                               \
    void vQRV_meanSq(const T* x, T* result, unsigned n) { vQRV_simd->meanSq(x, result, n); }                        \
    void vQRV_sumSq(const T* x, T* result, unsigned n) { vQRV_simd->sumSq(x, result, n); }                          \
    void vQRV_svDiv(T s, const T* x, T* y, unsigned n) { vQRV_simd->svDiv(s, x, y, n); }                            \
    void vQRV_vAdd(const T* x, T* y, unsigned n) { vQRV_simd->vAdd(x, y, n); }                                      \
    void vQRV_vAdd(const T* a, const T* b, T* y, unsigned n) { vQRV_simd->vAdd(a, b, y, n); }                       \
    void vQRV_vAddMul(const T* a, const T* b, const T* c, T* y, unsigned n) { vQRV_simd->vAddMul(a, b, c, y, n); }  \
    void vQRV_vComplexToReal(const T* z, T* re, T* im, unsigned n) { vQRV_simd->vComplexToReal(z, re, im, n); }     \
    void vQRV_vComplexToReal(const QRVComplex<T>* z, T* re, T* im, unsigned n)                                      \
    {                                                                                                               \
        vQRV_simd->vComplexToReal(z, re, im, n);                                                                    \
    }                                                                                                               \
    void vQRV_vComplexToReal(const QRVComplex<T>* z, QRVSplitComplex<T>* out, unsigned n)                           \
    {                                                                                                               \
        vQRV_simd->vComplexToReal(z, out->realp, out->imagp, n);                                                    \
    }                                                                                                               \
    void vQRV_vCrossfade(const T* a, const T* b, const T* mix, T* y, unsigned n)                                    \
    {                                                                                                               \
        vQRV_simd->vCrossfade(a, b, mix, y, n);                                                                     \
    }                                                                                                               \
    void vQRV_vDownsample(const T* x, int factor, const T* filter, unsigned filterLength, T* y, unsigned n)         \
    {                                                                                                               \
        vQRV_simd->vDownsample(x, factor, filter, filterLength, y, n);                                              \
    }                                                                                                               \
    void vQRV_vDownsample2(const T* x1, const T* x2, int factor, const T* filter, unsigned filterLength, T* y1,     \
                           T* y2, unsigned n)                                                                       \
    {                                                                                                               \
        vQRV_simd->vDownsample2(x1, x2, factor, filter, filterLength, y1, y2, n);                                   \
    }                                                                                                               \
    void vQRV_vFill(T* y, T v, unsigned n) { vQRV_simd->vFill(y, v, n); }                                           \
    void vQRV_vMul(const T* x, T* y, unsigned n) { vQRV_simd->vMul(x, y, n); }                                      \
    void vQRV_vMul(const T* a, const T* b, T* y, unsigned n) { vQRV_simd->vMul(a, b, y, n); }                       \
    void vQRV_vMul(const int* a, const T* b, int* y, unsigned n) { vQRV_simd->vMul(a, b, y, n); }                   \
    void vQRV_vMulAdd(const T* a, const T* b, const T* c, T* y, unsigned n) { vQRV_simd->vMulAdd(a, b, c, y, n); }  \
    void vQRV_vMulMul(const T* a, const T* b, const T* c, T* y, unsigned n) { vQRV_simd->vMulMul(a, b, c, y, n); }  \
    void vQRV_vMulMulAdd(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n)                          \
    {                                                                                                               \
        vQRV_simd->vMulMulAdd(a, b, c, d, y, n);                                                                    \
    }                                                                                                               \
    void vQRV_vMulMulSub(const T* a, const T* b, const T* c, const T* d, T* y, unsigned n)                          \
    {                                                                                                               \
        vQRV_simd->vMulMulSub(a, b, c, d, y, n);                                                                    \
    }                                                                                                               \
    void vQRV_vMulSub(const T* a, const T* b, const T* c, T* y, unsigned n) { vQRV_simd->vMulSub(a, b, c, y, n); }  \
    void vQRV_vPoly(const T* x, const T* coefficients, unsigned numCoefficients, T* y, unsigned n)                  \
    {                                                                                                               \
        vQRV_simd->vPoly(x, coefficients, numCoefficients, y, n);                                                   \
    }                                                                                                               \
    void vQRV_vRec(const T* x, T* y, unsigned n) { vQRV_simd->vRec(x, y, n); }                                      \
    void vQRV_vSignSplit(const T* x, T* pos, T* neg, unsigned n, bool negate)                                       \
    {                                                                                                               \
        vQRV_simd->vSignSplit(x, pos, neg, n, negate);                                                              \
    }                                                                                                               \
    void vQRV_vSub(const T* a, const T* b, T* y, unsigned n) { vQRV_simd->vSub(a, b, y, n); }                       \
    void vQRV_vsAdd(const T* x, T s, T* y, unsigned n) { vQRV_simd->vsAdd(x, s, y, n); }                            \
    void vQRV_vsMul(const T* x, T s, T* y, unsigned n) { vQRV_simd->vsMul(x, s, y, n); }                            \
    void vQRV_vsMulAdd(const T* x, T s, const T* b, T* y, unsigned n) { vQRV_simd->vsMulAdd(x, s, b, y, n); }       \
    void vQRV_vsMulsMulAdd(const T* a, T s, const T* b, T t, T* y, unsigned n)                                      \
    {                                                                                                               \
        vQRV_simd->vsMulsMulAdd(a, s, b, t, y, n);                                                                  \
    }                                                                                                               \
    void vQRV_vSubMul(const T* a, const T* b, const T* c, T* y, unsigned n) { vQRV_simd->vSubMul(a, b, c, y, n); }  \
    void vQRV_vSubsMul(const T* a, const T* b, T s, T* y, unsigned n) { vQRV_simd->vSubsMul(a, b, s, y, n); }       \
    void vQRV_vSq(T* y, unsigned n) { vQRV_simd->vSq(y, n); }                                                       \
    void vQRV_vSq(const T* x, T* y, unsigned n) { vQRV_simd->vSq(x, y, n); }                                        \
    void vQRV_vSwap(T* a, T* b, unsigned n) { vQRV_simd->vSwap(a, b, n); }                                          \
    void vQRV_vSignedThreshold(const T* x, T t, T* y, unsigned n) { vQRV_simd->vSignedThreshold(x, t, y, n); }      \
    void vQRV_vTri(const T* x, T s1, T s2, T* y, unsigned n) { vQRV_simd->vTri(x, s1, s2, y, n); }                  \
    void vQRV_vTriNorm(const T* x, T* y, unsigned n) { vQRV_simd->vTriNorm(x, y, n); }                              \
    void vQRV_zvAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n)             \
    {                                                                                                               \
        vQRV_simd->zvAdd(aRe, aIm, bRe, bIm, yRe, yIm, n);                                                          \
    }                                                                                                               \
    void vQRV_zvMul(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n)                   \
    {                                                                                                               \
        vQRV_simd->zvMul(a, b, y, n);                                                                               \
    }                                                                                                               \
    void vQRV_zvMul(QRVSplitComplex<T>* y, const QRVSplitComplex<T>* a, unsigned n) { vQRV_simd->zvMul(y, a, n); }  \
    void vQRV_zvMulAdd(const QRVComplex<T>* a, const QRVComplex<T>* b, QRVComplex<T>* y, unsigned n)                \
    {                                                                                                               \
        vQRV_simd->zvMulAdd(a, b, y, n);                                                                            \
    }                                                                                                               \
    unsigned vQRV_getNumParallel(const T* x)                                                                        \
    {                                                                                                               \
        unsigned lanes = vQRV_simd->getNumParallel(x);                                                              \
        if (lanes == 0)                                                                                             \
            lanes = 1;                                                                                              \
        return lanes > minimumParallel<T> ? lanes : minimumParallel<T>;                                             \
    }                                                                                                               \
    void vQRV_vMidSide(const T* a, const T* b, T* y1, T* y2, unsigned n, vQRV_vMidSide_Mode mode)                   \
    {                                                                                                               \
        vQRV_simd->vMidSide(a, b, y1, y2, n, mode == vQRV_vMidSide_Encode);                                         \
    }                                                                                                               \
    void vQRV_vSortIndex(const T* x, int* indices, unsigned n, vQRV_vSortIndex_Type type)                           \
    {                                                                                                               \
        vQRV_simd->vSortIndex(x, indices, n, type == vQRV_vSortIndex_Ascending);                                    \
    }                                                                                                               \
    void vQRV_zvMulAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* yRe, T* yIm, unsigned n,          \
                       bool packed)                                                                                 \
    {                                                                                                               \
        zvMulAddPacked(aRe, aIm, bRe, bIm, yRe, yIm, n, packed);                                                    \
    }                                                                                                               \
    void vQRV_zvMulAdd(const QRVSplitComplex<T>* a, const QRVSplitComplex<T>* b, QRVSplitComplex<T>* y, unsigned n, \
                       bool packed)                                                                                 \
    {                                                                                                               \
        zvMulAddPacked<T>(a->realp, a->imagp, b->realp, b->imagp, y->realp, y->imagp, n, packed);                   \
    }                                                                                                               \
    void vQRV_zvMulAdd2(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe, const T* cIm,         \
                        T* y1Re, T* y1Im, T* y2Re, T* y2Im, unsigned n, bool packed)                                \
    {                                                                                                               \
        const PackedCorrection<T> first(packed, aIm, cIm, y1Im);                                                    \
        const PackedCorrection<T> second(packed, bIm, cIm, y2Im);                                                   \
        vQRV_simd->zvMulAdd2(aRe, aIm, bRe, bIm, cRe, cIm, y1Re, y1Im, y2Re, y2Im, n);                              \
        first.apply(y1Re, y1Im);                                                                                    \
        second.apply(y2Re, y2Im);                                                                                   \
    }                                                                                                               \
    void vQRV_vTabiExtrp(const T* x, QRVRange<T> in, QRVRange<T> out, const T* table, unsigned tableLength, T* y,   \
                         unsigned n)                                                                                \
    {                                                                                                               \
        T scale, offset;                                                                                            \
        rangeToScaleOffset(in, out, scale, offset);                                                                 \
        vQRV_simd->vTabiExtrp(x, scale, offset, table, tableLength, y, n);                                          \
    }                                                                                                               \
    void vQRV_vRad2Deg(const T* x, T* y, unsigned n) { vQRV_simd->vsMul(x, degreesPerRadian<T>, y, n); }

// Both expansions must stay in step with the declarations in the header. As these are overloads, a
// parameter type that differs makes a new function here instead of a compile error, and the
// mismatch shows up only when a caller fails to link.
ORV_DEFINE_FORWARDS(float)
ORV_DEFINE_FORWARDS(double)

void vQRV_vsAdd(const int* x, int s, int* y, unsigned n) { vQRV_simd->vsAdd(x, s, y, n); }
// The scalar is an int, so a fractional factor is cut to a whole number on the way in: 1.5 arrives
// as 1. Scaling int samples by fractions takes the mixed vQRV_vMul overload, whose factors are
// float or double.
void vQRV_vsMul(const int* x, int s, int* y, unsigned n) { vQRV_simd->vsMul(x, s, y, n); }
// The earlier setting is not returned, so a caller that wants to restore it has to keep track of
// it.
void vQRV_setDAZFTZ(bool on) { vQRV_simd->setDAZFTZ(on); }

// Asks the kernel for its alignment at each call, so no constant has to be kept in step here. Only
// the pointer's value is examined; the memory behind it is not read.
bool vQRV_isAligned(const void* p)
{
    // Subtracting 1 gives a mask of the low bits only when the alignment is a power of two. With
    // 32 the mask is 31: a pointer value of 64 leaves 0 and counts as aligned, 72 leaves 8 and
    // does not. A null pointer, zero on common platforms, counts as aligned.
    return (reinterpret_cast<std::uintptr_t>(p) & (vQRV_simd->getAlignment() - 1)) == 0;
}

// Although y points to a const struct, it is the output: the const covers the two pointers inside
// the struct and not the samples they point to.
void vQRV_zvMul(const QRVSplitComplex<double>* a, const QRVSplitComplex<double>* b, const QRVSplitComplex<double>* y,
                unsigned n)
{
    vQRV_simd->zvMul(a, b, y, n);
}

// Lets callers with six loose arrays reach the same kernel operation as the struct form by
// wrapping the pointers in three local structs. No sample is copied. The structs end with this
// function, so their addresses must not be kept beyond the call.
void vQRV_zvMul(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* yRe, double* yIm,
                unsigned n)
{
    // The struct's pointers are not const, so the input pointers have to drop their const to fit.
    // This is sound only as long as the kernel operation does not write through a and b, whose
    // samples may lie in memory that is really const.
    const QRVSplitComplex<double> a{const_cast<double*>(aRe), const_cast<double*>(aIm)};
    const QRVSplitComplex<double> b{const_cast<double*>(bRe), const_cast<double*>(bIm)};
    // Needs no cast, as yRe and yIm are already writable.
    const QRVSplitComplex<double> y{yRe, yIm};
    vQRV_simd->zvMul(&a, &b, &y, n);
}

// The values t and v have the same type and stand side by side, so a swap would compile unnoticed.
// The order x, t, v, y, n has to match in the declaration, here and in the kernel call.
void vQRV_vThreshSignedConst(const double* x, double t, double v, double* y, unsigned n)
{
    vQRV_simd->vThreshSignedConst(x, t, v, y, n);
}

// The form for callers that already have the mapping as a scale and an offset. When many blocks
// share the same ranges, it saves the division that the range form repeats on each call.
void vQRV_vTabi(const double* x, double scale, double offset, const double* table, unsigned tableLength, double* y,
                unsigned n)
{
    vQRV_simd->vTabi(x, scale, offset, table, tableLength, y, n);
}

// Turns the two ranges into the numbers the form above takes directly. The range out is given in
// table positions and travels separately from tableLength, so the caller has to keep the two in
// agreement.
void vQRV_vTabi(const double* x, QRVRange<double> in, QRVRange<double> out, const double* table, unsigned tableLength,
                double* y, unsigned n)
{
    // Left without values because rangeToScaleOffset writes both through its reference parameters.
    double scale, offset;
    rangeToScaleOffset(in, out, scale, offset);
    // Calls the kernel directly and not through the overload above, so a step added to one form
    // has to be added to the other as well.
    vQRV_simd->vTabi(x, scale, offset, table, tableLength, y, n);
}

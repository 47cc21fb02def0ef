#pragma once

#include "vector/QRVSIMD.h"

// The kernel for processors with SSE4.1 but without AVX: 128-bit vectors, 4 floats or 2 doubles, buffers
// aligned to 16 bytes; every product is rounded before it is added. The definitions live in a unit compiled
// for SSE4.1 in the legacy encoding.
class QRVSSE41 : public QRVSIMD
{
public:
    // Out of line: an implicit one would be a shareable inline copy compiled for this instruction set.
    ~QRVSSE41() override;
    virtual void vBiquadProcess(double* x, unsigned n, const double* coefficients, double* delays,
                                unsigned numSections) const override;
    virtual void vBiquadProcess(float* x, unsigned n, const float* coefficients, float* delays,
                                unsigned numSections) const override;
    virtual unsigned getAlignment() const override;
    virtual bool getIsAligned(const float* p) const override;
    virtual bool getIsAligned(const double* p) const override;
    virtual unsigned getNumParallel(const float* p) const override;
    virtual unsigned getNumParallel(const double* p) const override;
    virtual void mean(const float* x, float* result, unsigned n) const override;
    virtual void mean(const double* x, double* result, unsigned n) const override;
    virtual void meanSq(const float* x, float* result, unsigned n) const override;
    virtual void meanSq(const double* x, double* result, unsigned n) const override;
    virtual void sumSq(const float* x, float* result, unsigned n) const override;
    virtual void sumSq(const double* x, double* result, unsigned n) const override;
    virtual void svDiv(float s, const float* x, float* y, unsigned n) const override;
    virtual void svDiv(double s, const double* x, double* y, unsigned n) const override;
    virtual void vAbs(const float* x, float* y, unsigned n) const override;
    virtual void vAbs(const double* x, double* y, unsigned n) const override;
    virtual void vAdd(const float* x, float* y, unsigned n) const override;
    virtual void vAdd(const double* x, double* y, unsigned n) const override;
    virtual void vAdd(const float* a, const float* b, float* y, unsigned n) const override;
    virtual void vAdd(const double* a, const double* b, double* y, unsigned n) const override;
    virtual void vAddMul(const float* a, const float* b, const float* c, float* y, unsigned n) const override;
    virtual void vAddMul(const double* a, const double* b, const double* c, double* y, unsigned n) const override;
    virtual void vComplexToReal(const float* z, float* re, float* im, unsigned n) const override;
    virtual void vComplexToReal(const double* z, double* re, double* im, unsigned n) const override;
    virtual void vComplexToReal(const QRVComplex<float>* z, float* re, float* im, unsigned n) const override;
    virtual void vComplexToReal(const QRVComplex<double>* z, double* re, double* im, unsigned n) const override;
    virtual void vConv(const float* x, int xStride, const float* filter, int filterStride, float* y, int yStride,
                       unsigned n, unsigned filterLength) const override;
    virtual void vConv(const double* x, int xStride, const double* filter, int filterStride, double* y,
                       int yStride, unsigned n, unsigned filterLength) const override;
    virtual void vCopySign(const float* a, const float* b, float* y, unsigned n) const override;
    virtual void vCopySign(const double* a, const double* b, double* y, unsigned n) const override;
    virtual void vCrossfade(const float* a, const float* b, const float* mix, float* y, unsigned n) const override;
    virtual void vCrossfade(const double* a, const double* b, const double* mix, double* y,
                            unsigned n) const override;
    virtual void vDiv(const float* a, const float* b, float* y, unsigned n) const override;
    virtual void vDiv(const double* a, const double* b, double* y, unsigned n) const override;
    virtual void dotProduct(const float* a, const float* b, float* result, unsigned n) const override;
    virtual void dotProduct(const double* a, const double* b, double* result, unsigned n) const override;
    virtual void dotProduct2(const float* a, const float* b, const float* c, float* result1, float* result2,
                             unsigned n) const override;
    virtual void dotProduct2(const double* a, const double* b, const double* c, double* result1,
                             double* result2, unsigned n) const override;
    virtual std::int64_t getDAZFTZMask() const override;
    virtual std::int64_t getCSR() const override;
    virtual void setCSR(std::int64_t value) const override;
    virtual void setDAZFTZ(bool on) const override;
    virtual void vClip(const float* x, float low, float high, float* y, unsigned n) const override;
    virtual void vClip(const double* x, double low, double high, double* y, unsigned n) const override;
    virtual void vClr(float* y, unsigned n) const override;
    virtual void vClr(double* y, unsigned n) const override;
    virtual void vDownsample(const float* x, int factor, const float* filter, unsigned filterLength, float* y,
                             unsigned n) const override;
    virtual void vDownsample(const double* x, int factor, const double* filter, unsigned filterLength,
                             double* y, unsigned n) const override;
    virtual void vDownsample2(const float* x1, const float* x2, int factor, const float* filter,
                              unsigned filterLength, float* y1, float* y2, unsigned n) const override;
    virtual void vDownsample2(const double* x1, const double* x2, int factor, const double* filter,
                              unsigned filterLength, double* y1, double* y2, unsigned n) const override;
    virtual void vFill(float* y, float v, unsigned n) const override;
    virtual void vFill(double* y, double v, unsigned n) const override;
    virtual void vFloor(const float* x, float* y, unsigned n) const override;
    virtual void vFloor(const double* x, double* y, unsigned n) const override;
    virtual void vFrac(const float* x, float* y, unsigned n) const override;
    virtual void vFrac(const double* x, double* y, unsigned n) const override;
    virtual void vInterpQuad(const float* table, const float* positions, float* y, unsigned n) const override;
    virtual void vInterpQuad(const double* table, const double* positions, double* y, unsigned n) const override;
    virtual void vMax(const float* a, const float* b, float* y, unsigned n) const override;
    virtual void vMax(const double* a, const double* b, double* y, unsigned n) const override;
    virtual void vMaxMag(const float* a, const float* b, float* y, unsigned n) const override;
    virtual void vMaxMag(const double* a, const double* b, double* y, unsigned n) const override;
    virtual void vMidSide(const float* a, const float* b, float* y1, float* y2, unsigned n,
                          bool halve) const override;
    virtual void vMidSide(const double* a, const double* b, double* y1, double* y2, unsigned n,
                          bool halve) const override;
    virtual void vMul(const float* x, float* y, unsigned n) const override;
    virtual void vMul(const double* x, double* y, unsigned n) const override;
    virtual void vMul(const float* a, const float* b, float* y, unsigned n) const override;
    virtual void vMul(const double* a, const double* b, double* y, unsigned n) const override;
    virtual void vMul(const int* a, const float* b, int* y, unsigned n) const override;
    virtual void vMul(const int* a, const double* b, int* y, unsigned n) const override;
    virtual void vMulAdd(const float* a, const float* b, const float* c, float* y, unsigned n) const override;
    virtual void vMulAdd(const double* a, const double* b, const double* c, double* y, unsigned n) const override;
    virtual void vMulMul(const float* a, const float* b, const float* c, float* y, unsigned n) const override;
    virtual void vMulMul(const double* a, const double* b, const double* c, double* y, unsigned n) const override;
    virtual void vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* y,
                            unsigned n) const override;
    virtual void vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* y,
                            unsigned n) const override;
    virtual void vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* y,
                            unsigned n) const override;
    virtual void vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* y,
                            unsigned n) const override;
    virtual void vMulSub(const float* a, const float* b, const float* c, float* y, unsigned n) const override;
    virtual void vMulSub(const double* a, const double* b, const double* c, double* y, unsigned n) const override;
    virtual void vNeg(const float* x, float* y, unsigned n) const override;
    virtual void vNeg(const double* x, double* y, unsigned n) const override;
    virtual void vPoly(const float* x, const float* coefficients, unsigned numCoefficients, float* y,
                       unsigned n) const override;
    virtual void vPoly(const double* x, const double* coefficients, unsigned numCoefficients, double* y,
                       unsigned n) const override;
    virtual void vRec(const float* x, float* y, unsigned n) const override;
    virtual void vRec(const double* x, double* y, unsigned n) const override;
    virtual void vsDiv(const float* x, float s, float* y, unsigned n) const override;
    virtual void vsDiv(const double* x, double s, double* y, unsigned n) const override;
    virtual void vSignSplit(const float* x, float* pos, float* neg, unsigned n, bool negate) const override;
    virtual void vSignSplit(const double* x, double* pos, double* neg, unsigned n, bool negate) const override;
    virtual void vSortIndex(const float* x, int* indices, unsigned n, bool ascending) const override;
    virtual void vSortIndex(const double* x, int* indices, unsigned n, bool ascending) const override;
    virtual void vSub(const float* a, const float* b, float* y, unsigned n) const override;
    virtual void vSub(const double* a, const double* b, double* y, unsigned n) const override;
    virtual void vsAdd(const float* x, float s, float* y, unsigned n) const override;
    virtual void vsAdd(const double* x, double s, double* y, unsigned n) const override;
    virtual void vsAdd(const int* x, int s, int* y, unsigned n) const override;
    virtual void vsMul(const float* x, float s, float* y, unsigned n) const override;
    virtual void vsMul(const double* x, double s, double* y, unsigned n) const override;
    virtual void vsMul(const int* x, int s, int* y, unsigned n) const override;
    virtual void vsMulAdd(const float* x, float s, const float* b, float* y, unsigned n) const override;
    virtual void vsMulAdd(const double* x, double s, const double* b, double* y, unsigned n) const override;
    virtual void vsMulsAdd(const float* x, float s, float t, float* y, unsigned n) const override;
    virtual void vsMulsAdd(const double* x, double s, double t, double* y, unsigned n) const override;
    virtual void vsMulsMulAdd(const float* a, float s, const float* b, float t, float* y, unsigned n) const override;
    virtual void vsMulsMulAdd(const double* a, double s, const double* b, double t, double* y,
                              unsigned n) const override;
    virtual void vSubMul(const float* a, const float* b, const float* c, float* y, unsigned n) const override;
    virtual void vSubMul(const double* a, const double* b, const double* c, double* y, unsigned n) const override;
    virtual void vSubsMul(const float* a, const float* b, float s, float* y, unsigned n) const override;
    virtual void vSubsMul(const double* a, const double* b, double s, double* y, unsigned n) const override;
    virtual void vSq(float* y, unsigned n) const override;
    virtual void vSq(double* y, unsigned n) const override;
    virtual void vSq(const float* x, float* y, unsigned n) const override;
    virtual void vSq(const double* x, double* y, unsigned n) const override;
    virtual void vSwap(float* a, float* b, unsigned n) const override;
    virtual void vSwap(double* a, double* b, unsigned n) const override;
    virtual void vTabi(const float* x, float scale, float offset, const float* table, unsigned tableLength,
                       float* y, unsigned n) const override;
    virtual void vTabi(const double* x, double scale, double offset, const double* table, unsigned tableLength,
                       double* y, unsigned n) const override;
    virtual void vTabiExtrp(const float* x, float scale, float offset, const float* table,
                            unsigned tableLength, float* y, unsigned n) const override;
    virtual void vTabiExtrp(const double* x, double scale, double offset, const double* table,
                            unsigned tableLength, double* y, unsigned n) const override;
    virtual void vThreshold(const float* x, float t, float* y, unsigned n) const override;
    virtual void vThreshold(const double* x, double t, double* y, unsigned n) const override;
    virtual void vThreshSignedConst(const float* x, float t, float v, float* y, unsigned n) const override;
    virtual void vThreshSignedConst(const double* x, double t, double v, double* y, unsigned n) const override;
    virtual void vSignedThreshold(const float* x, float t, float* y, unsigned n) const override;
    virtual void vSignedThreshold(const double* x, double t, double* y, unsigned n) const override;
    virtual void vTri(const float* x, float s1, float s2, float* y, unsigned n) const override;
    virtual void vTri(const double* x, double s1, double s2, double* y, unsigned n) const override;
    virtual void vTriNorm(const float* x, float* y, unsigned n) const override;
    virtual void vTriNorm(const double* x, double* y, unsigned n) const override;
    virtual void zvAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* yRe,
                       float* yIm, unsigned n) const override;
    virtual void zvAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* yRe,
                       double* yIm, unsigned n) const override;
    virtual void zvMul(const QRVComplex<float>* a, const QRVComplex<float>* b, QRVComplex<float>* y,
                       unsigned n) const override;
    virtual void zvMul(const QRVComplex<double>* a, const QRVComplex<double>* b, QRVComplex<double>* y,
                       unsigned n) const override;
    virtual void zvMul(const QRVSplitComplex<float>* a, const QRVSplitComplex<float>* b,
                       const QRVSplitComplex<float>* y, unsigned n) const override;
    virtual void zvMul(const QRVSplitComplex<double>* a, const QRVSplitComplex<double>* b,
                       const QRVSplitComplex<double>* y, unsigned n) const override;
    virtual void zvMul(QRVSplitComplex<float>* y, const QRVSplitComplex<float>* a, unsigned n) const override;
    virtual void zvMul(QRVSplitComplex<double>* y, const QRVSplitComplex<double>* a, unsigned n) const override;
    virtual void zvMulAdd(const QRVComplex<float>* a, const QRVComplex<float>* b, QRVComplex<float>* y,
                          unsigned n) const override;
    virtual void zvMulAdd(const QRVComplex<double>* a, const QRVComplex<double>* b, QRVComplex<double>* y,
                          unsigned n) const override;
    virtual void zvMulAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* yRe,
                          float* yIm, unsigned n) const override;
    virtual void zvMulAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                          double* yRe, double* yIm, unsigned n) const override;
    virtual void zvMulAdd2(const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                           const float* cRe, const float* cIm, float* y1Re, float* y1Im, float* y2Re,
                           float* y2Im, unsigned n) const override;
    virtual void zvMulAdd2(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                           const double* cRe, const double* cIm, double* y1Re, double* y1Im, double* y2Re,
                           double* y2Im, unsigned n) const override;
};

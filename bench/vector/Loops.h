/*
 * Declares the same eight functions in four namespaces through one macro, so that a caller can
 * pick a build of the loops by qualified name and compare builds within one program. A signature
 * changed in the macro changes for all four, and the definitions must follow or the calls no
 * longer link.
 */
#pragma once

// The plain loops the kernel is measured against, compiled once per namespace with different flags.
#define ORV_DECLARE_LOOPS(ns)                                                                \
    namespace ns                                                                             \
    {                                                                                        \
    void vsMul(const float* x, float s, float* y, unsigned n);                               \
    void vAdd(const float* a, const float* b, float* y, unsigned n);                         \
    void vMul(const float* a, const float* b, float* y, unsigned n);                         \
    void vMulAdd(const float* a, const float* b, const float* c, float* y, unsigned n);      \
    void vCrossfade(const float* a, const float* b, const float* mix, float* y, unsigned n); \
    void vFill(float* y, float v, unsigned n);                                               \
    void biquad(float* x, unsigned n, const float* c, float* s, unsigned sections);          \
    void zvMulAdd2(const float* aRe, const float* aIm, const float* bRe, const float* bIm,   \
                   const float* cRe, const float* cIm, float* y1Re, float* y1Im,             \
                   float* y2Re, float* y2Im, unsigned n);                                    \
    }

// Once its functions are called, a namespace listed here needs the definitions compiled with
// ORV_LOOPS_NS set to its name.
ORV_DECLARE_LOOPS(scalarLoops)
ORV_DECLARE_LOOPS(autoVecLoops)
ORV_DECLARE_LOOPS(autoVecAVXLoops)
ORV_DECLARE_LOOPS(autoVecAVX2Loops)

// The float stages' pieces on 256-bit vectors. Only this unit carries the AVX2 flags, and everything in it but
// the one entry point is internal to it (see VerbFloatStagesBody.inc).

#include "dsp/VerbFloatStages.h"
#include "dsp/VerbNetworkA.h"
#include "dsp/VerbNetworkB.h"
#include "dsp/VerbLoopPass.h"

#include <immintrin.h>
#include <utility>

namespace
{
#include "dsp/VerbFloatStagesBody.inc"

// Eight lanes under the same names as the four-lane set, so the shared bodies compile against
// either. Each operation has to stay the exact counterpart of the other set's: fusing mul and add,
// for example, would round once instead of twice and change the low bits.
struct AVXLanes
{
    using F = __m256;
    static constexpr unsigned width = 8;
    // Unaligned, because a run may start at any place in a ring.
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static F set(float v) { return _mm256_set1_ps(v); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F neg(F a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
    static F fromInt(const int* p) { return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))); }
    // A value outside the int range becomes -2147483648 instead of saturating.
    static void storeRounded(int* p, F v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_cvtps_epi32(v)); }

    using I = __m256i;
    static I loadI(const int* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeI(int* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static I setI(int v) { return _mm256_set1_epi32(v); }
    static I addI(I a, I b) { return _mm256_add_epi32(a, b); }
    static I subI(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I xorI(I a, I b) { return _mm256_xor_si256(a, b); }
    // Adds the sign bit before the arithmetic shift so that halving truncates towards zero: -3
    // becomes -2 and then -1, where the shift alone would give -2.
    static I halveI(I a) { return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_srli_epi32(a, 31)), 1); }
    static F fromI(I a) { return _mm256_cvtepi32_ps(a); }
    static I truncate(F v) { return _mm256_cvttps_epi32(v); }
};

#include "dsp/VerbNetworkABody.inc"
#include "dsp/VerbNetworkBBody.inc"
#include "dsp/VerbLoopPassBody.inc"
}

void verbNetworkAPieceAVX2(const verb::NetworkAPiece& piece, unsigned m)
{
    networkAPieceWith<AVXLanes>(piece, m);
}

void verbFloatStagesPieceAVX2(float* b, float* inRing, const verb::FloatStagePiece* stages, unsigned count,
                              unsigned m)
{
    // This is the unit's own copy of the function: the body is included inside the unnamed
    // namespace, so the linker cannot merge it with the copy of the same name built for narrower
    // vectors.
    runStagesPiece(b, inRing, stages, count, m);
}

void verbNetworkBPieceAVX2(const verb::NetworkBPiece& piece, unsigned m)
{
    networkBPieceWith<AVXLanes>(piece, m);
}

void verbLoopPieceAVX2(const verb::LoopPiece& piece, unsigned m)
{
    loopPieceWith<AVXLanes>(piece, m);
}

void verbCombBPieceAVX2(const verb::CombBPiece& piece, unsigned m)
{
    combBPieceWith<AVXLanes>(piece, m);
}

/*
 * Runs the float networks, the comb and the recirculating loop at the vector width the processor
 * supports. The arithmetic comes from included bodies that this unit builds for four lanes and
 * another unit builds for eight. A processor check during static initialisation fills one function
 * pointer per kind of piece, and the functions of namespace verb just call through these. They can
 * therefore be used only once this unit's initialisation has run.
 */
#include "dsp/VerbFloatStages.h"
#include "dsp/VerbNetworkA.h"
#include "dsp/VerbNetworkB.h"
#include "dsp/VerbLoopPass.h"

#include "vector/QRVCPUDetect.h"

#include <emmintrin.h>
#include <utility>

// These five are built with AVX2 instructions, which a processor without them cannot execute, so
// they are reached only through the pointers chosen below.
void verbFloatStagesPieceAVX2(float* b, float* inRing, const verb::FloatStagePiece* stages, unsigned count,
                              unsigned m);
void verbNetworkAPieceAVX2(const verb::NetworkAPiece& piece, unsigned m);
void verbNetworkBPieceAVX2(const verb::NetworkBPiece& piece, unsigned m);
void verbLoopPieceAVX2(const verb::LoopPiece& piece, unsigned m);
void verbCombBPieceAVX2(const verb::CombBPiece& piece, unsigned m);

namespace
{
#include "dsp/VerbFloatStagesBody.inc"

struct SSELanes
{
    using F = __m128;
    static constexpr unsigned width = 4;
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F set(float v) { return _mm_set1_ps(v); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    // Flips the sign bit, so 0 becomes -0, where subtracting from 0 would give +0.
    static F neg(F a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    static F fromInt(const int* p) { return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    // Rounds by the current mode, by default to nearest with ties to even: 2.5 gives 2 and 3.5
    // gives 4, where truncate gives 2 and 3.
    static void storeRounded(int* p, F v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_cvtps_epi32(v)); }

    using I = __m128i;
    static I loadI(const int* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeI(int* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static I setI(int v) { return _mm_set1_epi32(v); }
    static I addI(I a, I b) { return _mm_add_epi32(a, b); }
    static I subI(I a, I b) { return _mm_sub_epi32(a, b); }
    // Negates without a branch when followed by subI with the same mask: for 5 and a mask of -1
    // the xor gives -6 and the subtraction -5, while a mask of 0 leaves 5.
    static I xorI(I a, I b) { return _mm_xor_si128(a, b); }
    // Truncating towards zero: a negative value rounds up by its sign bit before the shift.
    static I halveI(I a) { return _mm_srai_epi32(_mm_add_epi32(a, _mm_srli_epi32(a, 31)), 1); }
    static F fromI(I a) { return _mm_cvtepi32_ps(a); }
    static I truncate(F v) { return _mm_cvttps_epi32(v); }
};

#include "dsp/VerbNetworkABody.inc"
#include "dsp/VerbNetworkBBody.inc"
#include "dsp/VerbLoopPassBody.inc"

void loopPieceSSE(const verb::LoopPiece& piece, unsigned m)
{
    loopPieceWith<SSELanes>(piece, m);
}

void networkAPieceSSE(const verb::NetworkAPiece& piece, unsigned m)
{
    networkAPieceWith<SSELanes>(piece, m);
}

void networkBPieceSSE(const verb::NetworkBPiece& piece, unsigned m)
{
    networkBPieceWith<SSELanes>(piece, m);
}

void combBPieceSSE(const verb::CombBPiece& piece, unsigned m)
{
    combBPieceWith<SSELanes>(piece, m);
}

// The processor decides once; the results are the same either way, only the width differs.
const bool wide = QRVCPUDetect::instrset_detect() >= 8;
// Both choices must keep the same signature, or the conditional has no common pointer type.
const auto piece = wide ? &verbFloatStagesPieceAVX2 : &runStagesPiece;
const auto networkA = wide ? &verbNetworkAPieceAVX2 : &networkAPieceSSE;
const auto networkB = wide ? &verbNetworkBPieceAVX2 : &networkBPieceSSE;
const auto loop = wide ? &verbLoopPieceAVX2 : &loopPieceSSE;
const auto combB = wide ? &verbCombBPieceAVX2 : &combBPieceSSE;
}

void verb::networkAPiece(const NetworkAPiece& p, unsigned m)
{
    networkA(p, m);
}

namespace verb
{
void floatStagesPiece(float* b, float* inRing, const FloatStagePiece* stages, unsigned count, unsigned m)
{
    piece(b, inRing, stages, count, m);
}
}

void verb::networkBPiece(const NetworkBPiece& p, unsigned m)
{
    networkB(p, m);
}

void verb::loopPiece(const LoopPiece& p, unsigned m)
{
    loop(p, m);
}

// m must not exceed the shortest distance read back, since the comb and its all-pass read their
// own earlier outputs: with a distance of 5, sample 5 of an eight-lane vector would need sample 0
// of that same vector.
void verb::combBPiece(const CombBPiece& p, unsigned m)
{
    combB(p, m);
}

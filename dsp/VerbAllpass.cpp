#include "dsp/VerbAllpass.h"

#include "dsp/VerbArithmetic.h"
#include "dsp/VerbFloatStages.h"
#include "dsp/VerbRingRun.h"
#include "vector/vQRV_MathFunctions.h"

#include <algorithm>
#include <type_traits>

namespace
{
using verb::allpassStep;

// One piece of a stage, in place: x from b, x[n - D] and y[n - D] from the rings. Unscaled, y goes back into b
// (and the block is copied to the output ring afterwards, which a wide copy does faster than a second store
// here); scaled, y goes to the output ring and y times the scale into b, which saves the scaling pass. Within a
// piece (at most D samples) the places read and written never overlap, which lets the compiler vectorise it.
template <bool Scaled, typename T, typename G>
void allpassPiece(T* __restrict b, const T* __restrict xd, const T* __restrict yd, T* __restrict outputs, G g,
                  T scale, unsigned m)
{
    for (unsigned j = 0; j < m; ++j)
    {
        const T y = allpassStep(b[j], yd[j], g, xd[j]);
        if constexpr (Scaled)
        {
            outputs[j] = y;
            b[j] = y * scale;
        }
        else
            b[j] = y;
    }
}

// A float division by two is the multiplication by a half, to the bit (both round the same exact quotient).
struct FloatHalf
{
};

inline float allpassStep(float x, float yd, FloatHalf, float xd)
{
    return (x - yd) * 0.5f + xd;
}

template <bool Scaled, typename T>
void allpassPieceFor(T* b, const T* xd, const T* yd, T* outputs, T g, T scale, unsigned m)
{
    // Every integer divisor of the algorithms is 2 or -2: known at compile time it becomes shifts.
    if constexpr (std::is_same_v<T, int>)
    {
        if (!Scaled && (g == 2 || g == -2))
            return vQRV_vAllpassHalving(b, yd, xd, b, g == -2, m);
        if (g == 2)
            return allpassPiece<Scaled>(b, xd, yd, outputs, std::integral_constant<int, 2>(), scale, m);
        if (g == -2)
            return allpassPiece<Scaled>(b, xd, yd, outputs, std::integral_constant<int, -2>(), scale, m);
    }
    else if (g == 2.0f)
        return allpassPiece<Scaled>(b, xd, yd, outputs, FloatHalf{}, scale, m);
    allpassPiece<Scaled>(b, xd, yd, outputs, g, scale, m);
}
}

template <typename T>
VerbAllpass<T>::VerbAllpass(unsigned ringLength, unsigned maxBlockSize)
    : blockSize(maxBlockSize), length(ringLength), inputHistory(std::make_unique<Ring>(ringLength)),
      outputHistory(std::make_unique<Ring>(ringLength))
{
}

template <typename T>
VerbAllpass<T>::VerbAllpass(const VerbAllpass& other)
    : gain(other.gain), blockSize(other.blockSize), delay(other.delay), length(other.length),
      inputHistory(std::make_unique<Ring>(*other.inputHistory)),
      outputHistory(std::make_unique<Ring>(*other.outputHistory))
{
}

template <typename T>
void VerbAllpass<T>::processBlock(T* b, unsigned n)
{
    run(nullptr, b, n);
}

template <typename T>
void VerbAllpass<T>::run(const Ring* inputs, T* b, unsigned n, T outScale, Ring* feed)
{
    if (inputs == nullptr)
    {
        inputHistory->writeRun(b, n);
        inputs = inputHistory.get();
    }
    const auto d = static_cast<unsigned>(delay);
    const long back = static_cast<long>(d);
    // With the block in the input history, x[n - D] of its first sample lies n + D behind the write position; the
    // output ring holds y up to the block.
    if (outScale == T(1))
    {
        // Mostly the block fits one piece: the delay reaches past it and neither delayed run crosses a ring's end.
        if (n <= d)
        {
            auto xd = inputs->cursor(-static_cast<long>(n) - back);
            auto yd = static_cast<const Ring&>(*outputHistory).cursor(-back);
            if (xd.room() >= n && yd.room() >= n)
            {
                allpassPieceFor<false>(b, xd.p, yd.p, static_cast<T*>(nullptr), gain, outScale, n);
                outputHistory->writeRun(b, n);
                if (feed != nullptr)
                    feed->writeRun(b, n);
                return;
            }
        }
        // Pieces of at most D samples: every y[n - D] a piece reads is in the output ring before it starts. With
        // the block in `inputs`, x[n - D] of the piece's first sample lies n + D - o places behind its write
        // position; y[n - D] lies D places behind the output ring's.
        const unsigned chunk = std::min(d, n);
        for (unsigned o = 0; o < n; o += chunk)
        {
            const unsigned m = std::min(chunk, n - o);
            Ring::forRuns(*inputs, n + d - o, *outputHistory, d, m,
                          [&](const T* x, const T* y, unsigned offset, unsigned count) {
                              allpassPieceFor<false>(b + o + offset, x, y, static_cast<T*>(nullptr), gain, outScale,
                                                     count);
                          });
            outputHistory->writeRun(b + o, m);
        }
    }
    else
    {
        auto xd = inputs->cursor(-static_cast<long>(n) - back);
        auto yd = static_cast<const Ring&>(*outputHistory).cursor(-back);
        auto outW = outputHistory->cursor(0);
        // Mostly the block fits one piece: no ring ends inside it and the delay reaches past it.
        if (n <= d && xd.room() >= n && yd.room() >= n && outW.room() >= n)
            allpassPieceFor<true>(b, xd.p, yd.p, outW.p, gain, outScale, n);
        else
            qrvForRingPieces(
                n, d,
                [&](unsigned offset, unsigned count, const T* x, const T* y, T* out) {
                    allpassPieceFor<true>(b + offset, x, y, out, gain, outScale, count);
                },
                xd, yd, outW);
        outputHistory->advanceWrite(n);
    }
    if (feed != nullptr)
        feed->writeRun(b, n);
}

template <>
void VerbAllpass<float>::run(const Ring* inputs, float* b, unsigned n, float outScale, Ring* feed)
{
    const VerbFloatStageRun stage{this, inputs, outScale, feed};
    verbRunFloatStages(&stage, 1, b, n);
}

namespace
{
using RingRun = VerbRingRun;

// The number of stages fixed, the rings' positions stay in registers across the pieces.
template <unsigned count>
void runFloatStages(const VerbFloatStageRun* runs, float* b, unsigned n)
{
    using Ring = VerbAllpass<float>::Ring;
    // [0] the first stage's own input ring (where it takes the block on the way), then per stage its delayed
    // inputs, its delayed outputs, its output ring and its scaled outputs; absent rings never end.
    RingRun rings[1 + 4 * count];
    Ring* const ownInputs = runs[0].inputs == nullptr ? runs[0].stage->inputHistory.get() : nullptr;
    if (ownInputs != nullptr)
        rings[0] = RingRun(*ownInputs, 0);
    unsigned longest = n;
    verb::FloatStagePiece pieces[2];
    for (unsigned k = 0; k < count; ++k)
    {
        VerbAllpass<float>& stage = *runs[k].stage;
        const auto d = static_cast<unsigned>(stage.delay);
        longest = std::min(longest, d);
        // x[i - D] lies D places behind the write position the ring had when the block began.
        const Ring& inputs = runs[k].inputs == nullptr ? *ownInputs : *runs[k].inputs;
        const long behind = k == 0 && runs[0].inputs != nullptr ? static_cast<long>(n + d) : static_cast<long>(d);
        RingRun* r = rings + 1 + 4 * k;
        r[0] = RingRun(inputs, -behind);
        r[1] = RingRun(*stage.outputHistory, -static_cast<long>(d));
        r[2] = RingRun(*stage.outputHistory, 0);
        if (runs[k].scaledOut != nullptr)
            r[3] = RingRun(*runs[k].scaledOut, 0);
        pieces[k].divisor = stage.gain;
        pieces[k].scale = runs[k].scale;
    }
    longest = std::max(longest, 1u);
    constexpr unsigned numRings = 1 + 4 * count;

    for (unsigned o = 0; o < n;)
    {
        unsigned piece = std::min(n - o, longest);
        for (unsigned r = 0; r < numRings; ++r)
            piece = std::min(piece, rings[r].room());
        for (unsigned k = 0; k < count; ++k)
        {
            const RingRun* r = rings + 1 + 4 * k;
            pieces[k].xd = r[0].p();
            pieces[k].yd = r[1].p();
            pieces[k].out = r[2].p();
            pieces[k].scaledOut = r[3].base != nullptr ? r[3].p() : nullptr;
        }
        verb::floatStagesPiece(b + o, rings[0].base != nullptr ? rings[0].p() : nullptr, pieces, count, piece);
        for (unsigned r = 0; r < numRings; ++r)
            rings[r].advance(piece);
        o += piece;
    }

    if (ownInputs != nullptr)
        ownInputs->advanceWrite(n);
    for (unsigned k = 0; k < count; ++k)
    {
        runs[k].stage->outputHistory->advanceWrite(n);
        if (runs[k].scaledOut != nullptr)
            runs[k].scaledOut->advanceWrite(n);
    }
}
}

void verbRunFloatStages(const VerbFloatStageRun* runs, unsigned count, float* b, unsigned n)
{
    if (count == 1)
        runFloatStages<1>(runs, b, n);
    else
        runFloatStages<2>(runs, b, n);
}

template <typename T>
void VerbAllpass<T>::clear()
{
    inputHistory->clear();
    outputHistory->clear();
}

template struct VerbAllpass<int>;
template struct VerbAllpass<float>;

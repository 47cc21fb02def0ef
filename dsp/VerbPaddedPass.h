#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"

#include <algorithm>

// A float network's pass over a block in pieces, for networks whose rings hold `pad` values after their end that
// repeat their first `pad` (pad >= the block size): a run of up to `pad` values read from any place in such a
// ring lies in one piece, and so does a run written from any place, once what went past the end is copied to the
// start and what went to the start is repeated after the end.
namespace verb
{
using FloatRing = QRVRealtimeCircBufferSingle<float>;

// A ring read `distance` places behind the sample the pass is at.
struct RingBack
{
    const FloatRing* ring;
    unsigned distance;
};

// Calls piece(offset, m, writes, reads) for pieces of the block, writes[k] and reads[k] where the k-th written
// ring and the k-th read run stand; a piece is no longer than the shortest distance read back (so everything it
// reads was written before it) and, where that allows, whole vectors of 8 but the last. The written rings then
// stand n places on.
template <unsigned W, unsigned R, typename Piece>
void paddedPass(FloatRing* const (&written)[W], const RingBack (&back)[R], unsigned pad, unsigned n, Piece&& piece)
{
    struct Run
    {
        float* base;
        unsigned at;
        unsigned length;
        void advance(unsigned m)
        {
            at += m;
            if (at >= length)
                at -= length;
        }
    };
    Run writes[W];
    Run reads[R];
    unsigned longest = n;
    for (unsigned k = 0; k < W; ++k)
        writes[k] = {written[k]->first, static_cast<unsigned>(written[k]->write - written[k]->first),
                     written[k]->length - pad};
    for (unsigned k = 0; k < R; ++k)
    {
        const FloatRing& ring = *back[k].ring;
        const unsigned length = ring.length - pad;
        const auto at = static_cast<unsigned>(ring.write - ring.first);
        const unsigned d = back[k].distance;
        reads[k] = {ring.first, at >= d ? at - d : at + length - d, length};
        longest = std::min(longest, d);
    }
    if (longest >= 8)
        longest &= ~7u;
    longest = std::max(longest, 1u);

    float* w[W];
    const float* r[R];
    for (unsigned o = 0; o < n;)
    {
        const unsigned m = std::min(n - o, longest);
        for (unsigned k = 0; k < W; ++k)
            w[k] = writes[k].base + writes[k].at;
        for (unsigned k = 0; k < R; ++k)
            r[k] = reads[k].base + reads[k].at;
        piece(o, m, w, r);
        for (auto& run : writes)
        {
            if (run.at + m > run.length)
                std::copy(run.base + run.length, run.base + run.at + m, run.base);
            else if (run.at < pad)
                std::copy(run.base + run.at, run.base + std::min(run.at + m, pad), run.base + run.length + run.at);
            run.advance(m);
        }
        for (auto& run : reads)
            run.advance(m);
        o += m;
    }
    for (unsigned k = 0; k < W; ++k)
        written[k]->write = writes[k].base + writes[k].at;
}
}

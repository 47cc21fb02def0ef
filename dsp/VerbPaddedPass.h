#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"

#include <algorithm>
#include <initializer_list>

// A network's pass over a block in pieces, for networks whose rings hold `pad` values after their end that
// repeat their first `pad` (pad >= the block size): a run of up to `pad` values read from any place in such a
// ring lies in one piece, and so does a run written from any place, once what went past the end is copied to the
// start and what went to the start is repeated after the end.
namespace verb
{
using FloatRing = QRVRealtimeCircBufferSingle<float>;

// A ring read `distance` places behind the sample the pass is at.
template <typename T>
struct RingBackOf
{
    const QRVRealtimeCircBufferSingle<T>* ring;
    unsigned distance;
};
using RingBack = RingBackOf<float>;

// The pieces' length for a network whose read distances are all at least the least of `distances` (a lower bound
// will do) and whose blocks are at most blockSize: the values its rings repeat after their end. Whole vectors of 8
// where that allows.
inline unsigned piecePad(unsigned blockSize, std::initializer_list<unsigned> distances)
{
    unsigned pad = std::min(blockSize, std::min(distances));
    if (pad >= 8)
        pad &= ~7u;
    return std::max(pad, 1u);
}

// Calls piece(offset, m) for pieces of the block with w[k] and r[k] where the k-th written ring and the k-th read
// run stand; a piece is no longer than the shortest distance read back (so everything it reads was written before
// it), no longer than pad and, where that allows, whole vectors of 8 but the last. A ring reaching `reach` back
// holds reach + pad values and pad more. The written rings then stand n places on.
template <typename T, unsigned W, unsigned R, typename Piece>
void paddedPass(QRVRealtimeCircBufferSingle<T>* const (&written)[W], const RingBackOf<T> (&back)[R], unsigned pad,
                unsigned n, T* (&w)[W], const T* (&r)[R], Piece&& piece)
{
    // Each read run's ring, where the run stands and the ring's length without the repeat.
    const T* readFirst[R];
    unsigned readAt[R];
    unsigned readLength[R];
    unsigned writeLength[W];
    unsigned longest = n;
    for (unsigned k = 0; k < W; ++k)
    {
        w[k] = written[k]->write;
        writeLength[k] = written[k]->length - pad;
    }
    for (unsigned k = 0; k < R; ++k)
    {
        const auto& ring = *back[k].ring;
        const unsigned length = ring.length - pad;
        const auto at = static_cast<unsigned>(ring.write - ring.first);
        const unsigned d = back[k].distance;
        readFirst[k] = ring.first;
        readAt[k] = at >= d ? at - d : at + length - d;
        readLength[k] = length;
        r[k] = readFirst[k] + readAt[k];
        longest = std::min(longest, d);
    }
    longest = std::min(longest, pad);
    if (longest >= 8)
        longest &= ~7u;
    longest = std::max(longest, 1u);

    for (unsigned o = 0; o < n;)
    {
        const unsigned m = std::min(n - o, longest);
        piece(o, m);
        for (unsigned k = 0; k < W; ++k)
        {
            T* const first = written[k]->first;
            const auto at = static_cast<unsigned>(w[k] - first);
            const unsigned length = writeLength[k];
            if (at + m > length)
            {
                std::copy(first + length, first + at + m, first);
                w[k] = first + (at + m - length);
            }
            else
            {
                if (at < pad)
                    std::copy(w[k], first + std::min(at + m, pad), first + length + at);
                w[k] += m;
                if (at + m == length)
                    w[k] = first;
            }
        }
        // Without branches: whether a run wraps is different for every run and piece.
        for (unsigned k = 0; k < R; ++k)
        {
            const unsigned at = readAt[k] + m;
            readAt[k] = at - (at >= readLength[k] ? readLength[k] : 0u);
        }
        for (unsigned k = 0; k < R; ++k)
            r[k] = readFirst[k] + readAt[k];
        o += m;
    }
    for (unsigned k = 0; k < W; ++k)
        written[k]->write = w[k];
}
}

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

// A network's pass over its rings, set up once: which rings it writes, and which of them each read run reads how
// far back. run calls piece(offset, m) for pieces of the block with w[k] and r[k] where the k-th written ring and
// the k-th read run stand; a piece is no longer than the shortest distance read back (so everything it reads was
// written before it), no longer than pad and, where that allows, whole vectors of 8 but the last. A ring reaching
// `reach` back holds reach + pad values and pad more. The written rings then stand n places on.
template <typename T, unsigned W, unsigned R>
class PaddedPass
{
public:
    using Ring = QRVRealtimeCircBufferSingle<T>;

    PaddedPass() = default;
    // Every ring read is one of the written rings.
    PaddedPass(Ring* const (&written)[W], const RingBackOf<T> (&back)[R], unsigned repeat) : pad(repeat)
    {
        for (unsigned k = 0; k < W; ++k)
        {
            rings[k] = written[k];
            first[k] = written[k]->first;
            length[k] = written[k]->length - pad;
        }
        longest = pad;
        for (unsigned k = 0; k < R; ++k)
        {
            readRing[k] = 0;
            while (rings[readRing[k]] != back[k].ring)
                ++readRing[k];
            distance[k] = back[k].distance;
            longest = std::min(longest, distance[k]);
        }
        if (longest >= 8)
            longest &= ~7u;
        longest = std::max(longest, 1u);
    }

    // Set up (a default pass is not).
    bool ready() const { return rings[0] != nullptr; }
    // The values each ring repeats after its end.
    unsigned repeat() const { return pad; }

    template <typename Piece>
    void run(unsigned n, T* (&w)[W], const T* (&r)[R], Piece&& piece) const
    {
        unsigned writeAt[W];
        for (unsigned k = 0; k < W; ++k)
        {
            writeAt[k] = static_cast<unsigned>(rings[k]->write - first[k]);
            w[k] = first[k] + writeAt[k];
        }
        unsigned readAt[R];
        unsigned readLength[R];
        const T* readFirst[R];
        for (unsigned k = 0; k < R; ++k)
        {
            const unsigned ring = readRing[k];
            const unsigned at = writeAt[ring];
            const unsigned d = distance[k];
            readLength[k] = length[ring];
            readFirst[k] = first[ring];
            // Without a branch, as below.
            const unsigned behind = at + readLength[k] - d;
            readAt[k] = behind - (behind >= readLength[k] ? readLength[k] : 0u);
            r[k] = readFirst[k] + readAt[k];
        }

        for (unsigned o = 0; o < n;)
        {
            const unsigned m = std::min(n - o, longest);
            piece(o, m);
            for (unsigned k = 0; k < W; ++k)
            {
                T* const base = first[k];
                const unsigned at = writeAt[k];
                // What went past the end belongs at the start; what went to the start is repeated after the end.
                if (at + m > length[k])
                    std::copy(base + length[k], base + at + m, base);
                else if (at < pad)
                    std::copy(base + at, base + std::min(at + m, pad), base + length[k] + at);
                const unsigned next = at + m;
                writeAt[k] = next - (next >= length[k] ? length[k] : 0u);
                w[k] = base + writeAt[k];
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
            rings[k]->write = w[k];
    }

private:
    Ring* rings[W] = {};
    T* first[W] = {};
    unsigned length[W] = {};
    unsigned readRing[R] = {};
    unsigned distance[R] = {};
    unsigned pad = 1;
    unsigned longest = 1;
};

// A pass set up and run at once.
template <typename T, unsigned W, unsigned R, typename Piece>
void paddedPass(QRVRealtimeCircBufferSingle<T>* const (&written)[W], const RingBackOf<T> (&back)[R], unsigned pad,
                unsigned n, T* (&w)[W], const T* (&r)[R], Piece&& piece)
{
    PaddedPass<T, W, R>(written, back, pad).run(n, w, r, piece);
}
}

#pragma once

#include "dsp/QRVRealtimeCircBuffer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

// The recent past of one signal of an algorithm's float network, written once per block. The network's fixed
// lines are taps on the ring of the signal that feeds them, read where the values lie: several lines fed by one
// signal share its ring, and no line copies its delayed block out before using it.
class VerbLineFeed
{
public:
    // Taps of up to maxDelay samples on blocks of up to blockSize samples.
    VerbLineFeed(unsigned maxDelay, unsigned blockSize);

    void write(const float* x, unsigned n) { ring.writeRun(x, n); }
    // After write of a block of n samples: y[i] = x[i - d] * s.
    void tapScaled(unsigned d, float s, float* y, unsigned n) const;
    // After write of a block of n samples: y[i] = s * x[i - d] + y[i].
    void tapMulAdd(unsigned d, float s, float* y, unsigned n) const;
    // The block of n samples written as floats from ints.
    void writeFloats(const int* x, unsigned n);
    void clear() { ring.clear(); }

    // One tap of a network line: x[i - delay] * scale, x the feed's signal.
    struct Tap
    {
        const VerbLineFeed* feed;
        unsigned delay;
        float scale;
    };
    // After the feeds' writes of a block of n samples, one pass over taps of any feeds: v = start(i, s_0 *
    // x_0[i - d_0]) (the first tap alone, or added to what start adds), then v = s_k * x_k[i - d_k] + v for the
    // taps after it, and finish(i, v). Each product and sum is rounded as the separate passes round them.
    template <unsigned K, typename Start, typename Finish>
    static void throughTaps(const Tap (&taps)[K], unsigned n, Start&& start, Finish&& finish);

    QRVRealtimeCircBufferSingle<float> ring;
};

template <unsigned K, typename Start, typename Finish>
void VerbLineFeed::throughTaps(const Tap (&taps)[K], unsigned n, Start&& start, Finish&& finish)
{
    // The taps unfolded at compile time: with a loop over them inside the loop over samples the compiler would not
    // vectorise the samples.
    [&]<std::size_t... k>(std::index_sequence<k...>) {
        QRVRingCursor<const float> at[K] = {taps[k].feed->ring.cursor(-static_cast<long>(n + taps[k].delay))...};
        const float s[K] = {taps[k].scale...};
        for (unsigned offset = 0; offset < n;)
        {
            unsigned piece = n - offset;
            ((piece = std::min(piece, at[k].room())), ...);
            const float* const t[K] = {at[k].p...};
            // The index in size_t: an unsigned sum that might wrap would keep the compiler from vectorising.
            for (std::size_t j = 0; j < piece; ++j)
            {
                const std::size_t i = offset + j;
                float v = start(i, s[0] * t[0][j]);
                ((v = k == 0 ? v : s[k] * t[k][j] + v), ...);
                finish(i, v);
            }
            (at[k].advance(piece), ...);
            offset += piece;
        }
    }(std::make_index_sequence<K>());
}

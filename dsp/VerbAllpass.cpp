#include "dsp/VerbAllpass.h"

#include "dsp/VerbArithmetic.h"

#include <algorithm>

namespace
{
template <typename T>
std::unique_ptr<QRVRealtimeCircBuffer<T>> makeRing(unsigned length, unsigned blockSize)
{
    if (blockSize == 1)
        return std::make_unique<QRVRealtimeCircBufferSingle<T>>(length);
    return std::make_unique<QRVRealtimeCircBufferContiguous<T>>(length);
}

template <typename T>
std::unique_ptr<QRVRealtimeCircBuffer<T>> copyRing(const QRVRealtimeCircBuffer<T>& ring, unsigned blockSize)
{
    if (blockSize == 1)
        return std::make_unique<QRVRealtimeCircBufferSingle<T>>(
            static_cast<const QRVRealtimeCircBufferSingle<T>&>(ring));
    return std::make_unique<QRVRealtimeCircBufferContiguous<T>>(
        static_cast<const QRVRealtimeCircBufferContiguous<T>&>(ring));
}

// Every algorithm divides by 2 or -2; a division by a known 2 compiles to shifts instead of a divide
// instruction, which otherwise dominates the all-pass stages.
inline int divide(int a, int g)
{
    if (g == 2)
        return a / 2;
    if (g == -2)
        return -(a / 2);
    return verb::wrapDiv(a, g);
}

inline int allpass(int x, int yd, int g, int xd)
{
    return verb::wrapAdd(divide(verb::wrapSub(x, yd), g), xd);
}

inline float allpass(float x, float yd, float g, float xd)
{
    return (x - yd) / g + xd;
}
}

template <typename T>
VerbAllpass<T>::VerbAllpass(unsigned ringLength, unsigned maxBlockSize)
    : blockSize(maxBlockSize), length(ringLength), inputHistory(makeRing<T>(ringLength, maxBlockSize)),
      outputHistory(makeRing<T>(ringLength, maxBlockSize))
{
}

template <typename T>
VerbAllpass<T>::VerbAllpass(const VerbAllpass& other)
    : gain(other.gain), blockSize(other.blockSize), delay(other.delay), length(other.length),
      inputHistory(copyRing(*other.inputHistory, other.blockSize)),
      outputHistory(copyRing(*other.outputHistory, other.blockSize))
{
}

template <typename T>
void VerbAllpass<T>::processBlock(T* b, unsigned n)
{
    const auto d = static_cast<unsigned>(delay);
    inputHistory->pushBlock(b, n);
    const T* xd = inputHistory->behind(d + n);

    // Pieces of at most D samples: every y[n - D] a piece reads is in the output ring before the piece starts.
    const unsigned chunk = std::min(d, n);
    for (unsigned o = 0; o < n; o += chunk)
    {
        const unsigned m = std::min(chunk, n - o);
        const T* yd = outputHistory->behind(d);
        for (unsigned j = 0; j < m; ++j)
            b[o + j] = allpass(b[o + j], yd[j], gain, xd[o + j]);
        outputHistory->pushBlock(b + o, m);
    }
}

template <typename T>
void VerbAllpass<T>::processSample(T& s)
{
    if (blockSize == 1)
    {
        // Per-sample stages own Single rings; naming the final type lets the calls inline.
        auto& in = static_cast<QRVRealtimeCircBufferSingle<T>&>(*inputHistory);
        auto& out = static_cast<QRVRealtimeCircBufferSingle<T>&>(*outputHistory);
        in.push(&s);
        const T xd = *in.behind(static_cast<unsigned>(delay) + 1);
        const T yd = *out.behind(static_cast<unsigned>(delay));
        s = allpass(s, yd, gain, xd);
        out.push(&s);
        return;
    }
    inputHistory->push(&s);
    const T xd = *inputHistory->behind(static_cast<unsigned>(delay) + 1);
    const T yd = *outputHistory->behind(static_cast<unsigned>(delay));
    s = allpass(s, yd, gain, xd);
    outputHistory->push(&s);
}

template <typename T>
void VerbAllpass<T>::clear()
{
    inputHistory->clear();
    outputHistory->clear();
}

template struct VerbAllpass<int>;
template struct VerbAllpass<float>;

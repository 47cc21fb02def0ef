#include "dsp/VerbAllpass.h"

#include "dsp/VerbArithmetic.h"

#include <algorithm>
#include <type_traits>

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

using verb::allpassStep;

// The block and the rings' storage never overlap; saying so lets the compiler vectorise the pieces.
template <typename T, typename G>
void allpassPieceWith(T* __restrict b, const T* __restrict yd, const T* __restrict xd, G g, unsigned m)
{
    for (unsigned j = 0; j < m; ++j)
        b[j] = allpassStep(b[j], yd[j], g, xd[j]);
}

// Every integer divisor of the algorithms is 2 or -2: known at compile time it becomes shifts.
void allpassPiece(int* b, const int* yd, const int* xd, int g, unsigned m)
{
    if (g == 2)
        allpassPieceWith(b, yd, xd, std::integral_constant<int, 2>(), m);
    else if (g == -2)
        allpassPieceWith(b, yd, xd, std::integral_constant<int, -2>(), m);
    else
        allpassPieceWith(b, yd, xd, g, m);
}

void allpassPiece(float* b, const float* yd, const float* xd, float g, unsigned m)
{
    allpassPieceWith(b, yd, xd, g, m);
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
        allpassPiece(b + o, yd, xd + o, gain, m);
        outputHistory->pushBlock(b + o, m);
    }
}

template <typename T>
void VerbAllpass<T>::clear()
{
    inputHistory->clear();
    outputHistory->clear();
}

template struct VerbAllpass<int>;
template struct VerbAllpass<float>;

#include "dsp/VerbAllpass.h"

#include "dsp/VerbArithmetic.h"

#include <algorithm>
#include <type_traits>

namespace
{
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
    inputHistory->writeRun(b, n);
    processBlockAfter(*inputHistory, b, n);
}

template <typename T>
void VerbAllpass<T>::processBlockAfter(const Ring& inputs, T* b, unsigned n)
{
    const auto d = static_cast<unsigned>(delay);
    // Pieces of at most D samples: every y[n - D] a piece reads is in the output ring before the piece starts.
    // With the block in `inputs`, x[n - D] of the piece's first sample lies n + D - o places behind its write
    // position; y[n - D] lies D places behind the output ring's.
    const unsigned chunk = std::min(d, n);
    for (unsigned o = 0; o < n; o += chunk)
    {
        const unsigned m = std::min(chunk, n - o);
        Ring::forRuns(inputs, n + d - o, *outputHistory, d, m,
                      [&](const T* xd, const T* yd, unsigned offset, unsigned count) {
                          allpassPiece(b + o + offset, yd, xd, gain, count);
                      });
        outputHistory->writeRun(b + o, m);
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

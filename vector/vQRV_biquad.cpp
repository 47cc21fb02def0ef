/*
 * Runs cascades of second-order sections over blocks in place, one at a time or two or four in
 * step. Until setCoefficients activates sections, process leaves the signal as it is. Block calls
 * go to the kernel in vQRV_simd; the pair and four forms first look at that kernel's type to
 * choose fused or rounded lanes, so that filtering in step gives what the kernel gives alone.
 * States carry over between calls, so the blocks of a signal must arrive in order.
 */
#include "vector/vQRV_biquad.h"

#include "vector/QRVAVX.h"
#include "vector/QRVAVX2FMA.h"
#include "vector/QRVAVXFMA.h"
#include "vector/QRVAVX512F.h"
#include "vector/QRVSSE41.h"
#include "vector/vQRV_simd.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

namespace vQRV_biquad
{
namespace
{
constexpr const char* tooManySectionsText = "vQRV_biquad: more sections than the cascade holds";

// The classes that round every product (QRVSSE41, QRVAVX); the baseline instruction set has all they need.
struct RoundedStep
{
    // y comes first, since both new states use it, and s1 is updated before s2, since it takes the
    // old s2. With zero states, u = 1, b = (1, 2, 1), a1 = −0.5 and a2 = 0.25, y is 1, s1 becomes
    // 2.5 and s2 0.75, so a following u = 0 gives 2.5.
    static __m128 section(__m128 u, __m128 b0, __m128 b1, __m128 b2, __m128 a1, __m128 a2, __m128& s1, __m128& s2)
    {
        const __m128 y = _mm_add_ps(_mm_mul_ps(u, b0), s1);
        s1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(u, b1), s2), _mm_mul_ps(y, a1));
        s2 = _mm_sub_ps(_mm_mul_ps(b2, u), _mm_mul_ps(y, a2));
        return y;
    }
};

#include "vector/vQRV_biquadLanesBody.inc"

template <unsigned S>
void roundedPair(float* x0, float* x1, unsigned n, const float* c0, float* d0, const float* c1, float* d1)
{
    pairInLanes<RoundedStep, S>(x0, x1, n, c0, d0, c1, d1);
}

template <unsigned S>
void roundedFour(float* const* x, unsigned n, const float* const* c, float* const* d, const unsigned* count)
{
    fourInLanes<RoundedStep, S>(x, n, c, d, count);
}

// Turns the run-time count into a template argument. For 0 or more than 4 sections it returns
// false with samples and states untouched.
bool roundedPairFor(unsigned sections, float* x0, float* x1, unsigned n, const float* c0, float* d0, const float* c1,
                    float* d1)
{
    switch (sections)
    {
        case 1: roundedPair<1>(x0, x1, n, c0, d0, c1, d1); return true;
        case 2: roundedPair<2>(x0, x1, n, c0, d0, c1, d1); return true;
        case 3: roundedPair<3>(x0, x1, n, c0, d0, c1, d1); return true;
        case 4: roundedPair<4>(x0, x1, n, c0, d0, c1, d1); return true;
        default: return false;
    }
}

template <typename T>
QRVArray<T> passThrough(unsigned maxSections)
{
    QRVArray<T> c(6 * maxSections, true);
    for (unsigned j = 0; j < maxSections; ++j)
    {
        // b0 is 1, and so is the fixed fourth slot of the six: for two sections the ones land at
        // 0, 3, 6 and 9.
        c[6 * j] = T(1);
        c[6 * j + 3] = T(1);
    }
    return c;
}
} // namespace

template <typename T>
Biquad<T>::Biquad(unsigned maxSections_)
    : maxSections(maxSections_), coefficients(passThrough<T>(maxSections_)), delays(2 * maxSections_, true)
{
}

template <typename T>
Biquad<T>::Biquad(const Biquad& other)
    : maxSections(other.maxSections), numSections(other.numSections), coefficients(other.coefficients),
      delays(2 * other.maxSections, true)
{
    other.getDelays(delays.data());
}

template <typename T>
Biquad<T>& Biquad<T>::operator=(const Biquad& other)
{
    // Without this, getDelays would memcpy the active states onto themselves, and memcpy does not
    // allow overlap.
    if (this == &other)
        return *this;
    if (maxSections != other.maxSections)
    {
        maxSections = other.maxSections;
        delays = QRVArray<T>(2 * maxSections, true);
    }
    numSections = other.numSections;
    coefficients = other.coefficients;
    other.getDelays(delays.data());
    return *this;
}

template <typename T>
Biquad<T>::~Biquad() = default;

template <typename T>
void Biquad<T>::clear()
{
    delays.clear();
}

template <typename T>
void Biquad<T>::copyDelays(const Biquad& other)
{
    // Zeroed first because getDelays may write fewer states than this cascade holds: two active
    // sections in the other write four values, and the later ones stay zero.
    clear();
    other.getDelays(delays.data());
}

// out needs room for 2 × maxSections values: with room for 4 sections, 2 active ones write 4
// values, but none active writes 8 zeros.
template <typename T>
void Biquad<T>::getDelays(T* out) const
{
    if (numSections > 0)
        std::memcpy(out, delays.data(), sizeof(T) * 2 * numSections);
    else if (maxSections > 0)
        std::memset(out, 0, sizeof(T) * 2 * maxSections);
}

template <typename T>
void Biquad<T>::process(T* x, unsigned n)
{
    if (numSections == 0)
        return;
    vQRV_simd->vBiquadProcess(x, n, coefficients.data(), delays.data(), numSections);
}

template <typename T>
void Biquad<T>::processPair(Biquad& a, T* xa, Biquad& b, T* xb, unsigned n)
{
    // The pair routine takes float alone, so the test is at compile time; double cascades and
    // unequal counts go through process one after the other.
    if constexpr (std::is_same_v<T, float>)
    {
        if (a.numSections == b.numSections)
        {
            vQRV_vBiquadProcessPair(xa, xb, n, a.coefficients.data(), a.delays.data(), b.coefficients.data(),
                                    b.delays.data(), a.numSections);
            return;
        }
    }
    a.process(xa, n);
    b.process(xb, n);
}

// Gathers pointers and counts and leaves the decision to vQRV_vBiquadProcessFour. On false, which
// double always gets, the caller still has to filter all four.
template <typename T>
bool Biquad<T>::processFour(Biquad* const* cascades, T* const* x, unsigned n)
{
    if constexpr (std::is_same_v<T, float>)
    {
        const float* c[4];
        float* d[4];
        unsigned sections[4];
        for (unsigned k = 0; k < 4; ++k)
        {
            c[k] = cascades[k]->coefficients.data();
            d[k] = cascades[k]->delays.data();
            sections[k] = cascades[k]->numSections;
        }
        return vQRV_vBiquadProcessFour(x, n, c, d, sections);
    }
    return false;
}

template <typename T>
void Biquad<T>::setCoefficients(unsigned k, const double* c)
{
    // Checked before anything is written, so a throw leaves the cascade as it was.
    if (k > maxSections)
        throw std::length_error(tooManySectionsText);
    if (k != numSections)
    {
        numSections = k;
        // Clears from section k to the end of the array: with room for 4 and k = 2, the four
        // states from index 4. A dropped section thus does not keep old states for a later call
        // that activates it again.
        std::memset(delays.data() + 2 * k, 0, sizeof(T) * 2 * (maxSections - k));
    }
    for (unsigned i = 0; i < k; ++i)
    {
        // Five values in, six out: section 1 reads c[5] to c[9] and fills slots 6 to 11, with the
        // constant 1 in slot 9.
        T* s = coefficients.data() + 6 * i;
        const double* in = c + 5 * i;
        s[0] = static_cast<T>(in[0]);
        s[1] = static_cast<T>(in[1]);
        s[2] = static_cast<T>(in[2]);
        s[3] = T(1);
        s[4] = static_cast<T>(in[3]);
        s[5] = static_cast<T>(in[4]);
    }
}

template <typename T>
void Biquad<T>::processSample(T* x)
{
    filterRun(x, 1);
}

template <typename T>
void Scalar<T>::processSample(T* x)
{
    Biquad<T>::processSample(x);
}

template <typename T>
Vectorized<T>::Vectorized() : workspace(std::make_unique<Workspace>())
{
}

template <typename T>
Vectorized<T>::Vectorized(unsigned maxSections_) : Biquad<T>(maxSections_), workspace(std::make_unique<Workspace>())
{
}

// A unique_ptr cannot be copied, so the copy makes its own workspace.
template <typename T>
Vectorized<T>::Vectorized(const Vectorized& other) : Biquad<T>(other), workspace(std::make_unique<Workspace>())
{
}

template <typename T>
Vectorized<T>& Vectorized<T>::operator=(const Vectorized& other)
{
    Biquad<T>::operator=(other);
    return *this;
}

template <typename T>
Vectorized<T>::~Vectorized() = default;

template <typename T>
void Vectorized<T>::clear()
{
    Biquad<T>::clear();
}

template <typename T>
void Vectorized<T>::copyDelays(const Biquad<T>& other)
{
    Biquad<T>::copyDelays(other);
}

template <typename T>
void Vectorized<T>::getDelays(T* out) const
{
    Biquad<T>::getDelays(out);
}

template <typename T>
void Vectorized<T>::process(T* x, unsigned n)
{
    Biquad<T>::process(x, n);
}

template <typename T>
void Vectorized<T>::setCoefficients(unsigned k, const double* c)
{
    Biquad<T>::setCoefficients(k, c);
}

template class Biquad<float>;
template class Biquad<double>;
template class Scalar<float>;
template class Scalar<double>;
template class Vectorized<float>;
template class Vectorized<double>;
} // namespace vQRV_biquad

void vQRV_vBiquadProcess(float* x, unsigned n, const float* coefficients, float* delays, unsigned numSections)
{
    if (numSections != 0)
        vQRV_simd->vBiquadProcess(x, n, coefficients, delays, numSections);
}

void vQRV_vBiquadProcessPair(float* x0, float* x1, unsigned n, const float* c0, float* d0, const float* c1, float* d1,
                             unsigned numSections)
{
    if (numSections == 0 || n == 0)
        return;
    // The pair must give what the running kernel gives, and the kernels differ only in whether the section
    // fuses its products; a kernel not listed here (a test's stand-in) filters the two on its own.
    const QRVSIMD& kernel = *vQRV_simd;
    // typeid gives the exact dynamic type, so a class derived from a listed kernel does not match
    // and takes the separate calls at the end.
    const std::type_info& kind = typeid(kernel);
    if (numSections <= 8 &&
        (kind == typeid(QRVAVX512F) || kind == typeid(QRVAVX2FMA) || kind == typeid(QRVAVXFMA)))
    {
        QRVAVXFMA::biquadProcessPair(x0, x1, n, c0, d0, c1, d1, numSections);
        return;
    }
    // The call in the condition does the filtering. The rounded lanes stop at 4 sections, the
    // fused ones at 8, so 6 sections under QRVAVX fall through to two separate runs.
    if ((kind == typeid(QRVAVX) || kind == typeid(QRVSSE41)) &&
        vQRV_biquad::roundedPairFor(numSections, x0, x1, n, c0, d0, c1, d1))
        return;
    kernel.vBiquadProcess(x0, n, c0, d0, numSections);
    kernel.vBiquadProcess(x1, n, c1, d1, numSections);
}

bool vQRV_vBiquadProcessFour(float* const* x, unsigned n, const float* const* coefficients, float* const* delays,
                             const unsigned* sections)
{
    // Counts 2, 2, 3, 3 pass; 2, 3, 2, 3 do not. From here on the counts lie within 1 to 4, which
    // the default case below relies on.
    if (sections[0] != sections[1] || sections[2] != sections[3] || sections[0] == 0 || sections[2] == 0 ||
        sections[0] > 4 || sections[2] > 4)
        return false;
    if (n == 0)
        return true;
    const std::type_info& kind = typeid(*vQRV_simd);
    if (kind == typeid(QRVAVX512F) || kind == typeid(QRVAVX2FMA) || kind == typeid(QRVAVXFMA))
    {
        QRVAVXFMA::biquadProcessFour(x, n, coefficients, delays, sections);
        return true;
    }
    if (kind == typeid(QRVAVX) || kind == typeid(QRVSSE41))
    {
        // The larger count sets the template argument: 1, 1, 3, 3 runs the three-section form.
        switch (std::max(sections[0], sections[2]))
        {
            case 1: vQRV_biquad::roundedFour<1>(x, n, coefficients, delays, sections); break;
            case 2: vQRV_biquad::roundedFour<2>(x, n, coefficients, delays, sections); break;
            case 3: vQRV_biquad::roundedFour<3>(x, n, coefficients, delays, sections); break;
            default: vQRV_biquad::roundedFour<4>(x, n, coefficients, delays, sections); break;
        }
        return true;
    }
    return false;
}

void vQRV_vBiquadProcess(double* x, unsigned n, const double* coefficients, double* delays, unsigned numSections)
{
    if (numSections != 0)
        vQRV_simd->vBiquadProcess(x, n, coefficients, delays, numSections);
}

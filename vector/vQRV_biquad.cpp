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

// The section of the classes that round every product (QRVSSE41, QRVAVX) for two cascades in the lanes of one
// vector; the baseline instruction set has all it needs.
template <unsigned S>
void roundedPair(float* x0, float* x1, unsigned n, const float* c0, float* d0, const float* c1, float* d1)
{
    __m128 b0[S], b1[S], b2[S], a1[S], a2[S], s1[S], s2[S];
    for (unsigned j = 0; j < S; ++j)
    {
        const float* p = c0 + 6 * j;
        const float* q = c1 + 6 * j;
        b0[j] = _mm_setr_ps(p[0], q[0], 0.0f, 0.0f);
        b1[j] = _mm_setr_ps(p[1], q[1], 0.0f, 0.0f);
        b2[j] = _mm_setr_ps(p[2], q[2], 0.0f, 0.0f);
        a1[j] = _mm_setr_ps(p[4], q[4], 0.0f, 0.0f);
        a2[j] = _mm_setr_ps(p[5], q[5], 0.0f, 0.0f);
        s1[j] = _mm_setr_ps(d0[2 * j], d1[2 * j], 0.0f, 0.0f);
        s2[j] = _mm_setr_ps(d0[2 * j + 1], d1[2 * j + 1], 0.0f, 0.0f);
    }
    for (unsigned k = 0; k < n; ++k)
    {
        __m128 u = _mm_unpacklo_ps(_mm_load_ss(x0 + k), _mm_load_ss(x1 + k));
        for (unsigned j = 0; j < S; ++j)
        {
            const __m128 y = _mm_add_ps(_mm_mul_ps(u, b0[j]), s1[j]);
            s1[j] = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(u, b1[j]), s2[j]), _mm_mul_ps(y, a1[j]));
            s2[j] = _mm_sub_ps(_mm_mul_ps(b2[j], u), _mm_mul_ps(y, a2[j]));
            u = y;
        }
        _mm_store_ss(x0 + k, u);
        _mm_store_ss(x1 + k, _mm_shuffle_ps(u, u, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    for (unsigned j = 0; j < S; ++j)
    {
        alignas(16) float t1[4], t2[4];
        _mm_store_ps(t1, s1[j]);
        _mm_store_ps(t2, s2[j]);
        d0[2 * j] = t1[0];
        d1[2 * j] = t1[1];
        d0[2 * j + 1] = t2[0];
        d1[2 * j + 1] = t2[1];
    }
}


// Four cascades in the lanes of one vector through S sections; a lane whose cascade is shorter takes its output
// after its own last section and keeps the states of its own sections only (the sections it runs beyond its
// count have zero coefficients and states, and their values are dropped).
template <unsigned S>
void roundedFour(float* const* x, unsigned n, const float* const* c, float* const* d, const unsigned* count)
{
    __m128 b0[S], b1[S], b2[S], a1[S], a2[S], s1[S], s2[S];
    const auto lane = [&](unsigned k, unsigned j, unsigned q, const float* const* from, unsigned stride) {
        return j < count[k] ? from[k][stride * j + q] : 0.0f;
    };
    for (unsigned j = 0; j < S; ++j)
    {
        const auto set = [&](unsigned q) {
            return _mm_setr_ps(lane(0, j, q, c, 6), lane(1, j, q, c, 6), lane(2, j, q, c, 6), lane(3, j, q, c, 6));
        };
        b0[j] = set(0);
        b1[j] = set(1);
        b2[j] = set(2);
        a1[j] = set(4);
        a2[j] = set(5);
        const float* const* states = d;
        s1[j] = _mm_setr_ps(lane(0, j, 0, states, 2), lane(1, j, 0, states, 2), lane(2, j, 0, states, 2),
                            lane(3, j, 0, states, 2));
        s2[j] = _mm_setr_ps(lane(0, j, 1, states, 2), lane(1, j, 1, states, 2), lane(2, j, 1, states, 2),
                            lane(3, j, 1, states, 2));
    }
    // The lanes of the shorter pair of cascades take the value after their last section.
    const unsigned shortPair = count[0] <= count[2] ? 0 : 2;
    const unsigned shortLast = count[shortPair] - 1;
    const __m128 takeEarly = shortPair == 0 ? _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0))
                                            : _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));
    float* const x0 = x[0];
    float* const x1 = x[1];
    float* const x2 = x[2];
    float* const x3 = x[3];
    for (unsigned k = 0; k < n; ++k)
    {
        __m128 u = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(x0 + k), _mm_load_ss(x1 + k)),
                                 _mm_unpacklo_ps(_mm_load_ss(x2 + k), _mm_load_ss(x3 + k)));
        __m128 early = u;
        for (unsigned j = 0; j < S; ++j)
        {
            const __m128 y = _mm_add_ps(_mm_mul_ps(u, b0[j]), s1[j]);
            s1[j] = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(u, b1[j]), s2[j]), _mm_mul_ps(y, a1[j]));
            s2[j] = _mm_sub_ps(_mm_mul_ps(b2[j], u), _mm_mul_ps(y, a2[j]));
            u = y;
            if (j == shortLast)
                early = y;
        }
        u = _mm_or_ps(_mm_and_ps(takeEarly, early), _mm_andnot_ps(takeEarly, u));
        alignas(16) float out[4];
        _mm_store_ps(out, u);
        x0[k] = out[0];
        x1[k] = out[1];
        x2[k] = out[2];
        x3[k] = out[3];
    }
    for (unsigned j = 0; j < S; ++j)
    {
        alignas(16) float t1[4], t2[4];
        _mm_store_ps(t1, s1[j]);
        _mm_store_ps(t2, s2[j]);
        for (unsigned k = 0; k < 4; ++k)
            if (j < count[k])
            {
                d[k][2 * j] = t1[k];
                d[k][2 * j + 1] = t2[k];
            }
    }
}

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
    clear();
    other.getDelays(delays.data());
}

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
    if (k > maxSections)
        throw std::length_error(tooManySectionsText);
    if (k != numSections)
    {
        numSections = k;
        std::memset(delays.data() + 2 * k, 0, sizeof(T) * 2 * (maxSections - k));
    }
    for (unsigned i = 0; i < k; ++i)
    {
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
    const std::type_info& kind = typeid(kernel);
    if (numSections <= 8 &&
        (kind == typeid(QRVAVX512F) || kind == typeid(QRVAVX2FMA) || kind == typeid(QRVAVXFMA)))
    {
        QRVAVXFMA::biquadProcessPair(x0, x1, n, c0, d0, c1, d1, numSections);
        return;
    }
    if ((kind == typeid(QRVAVX) || kind == typeid(QRVSSE41)) &&
        vQRV_biquad::roundedPairFor(numSections, x0, x1, n, c0, d0, c1, d1))
        return;
    kernel.vBiquadProcess(x0, n, c0, d0, numSections);
    kernel.vBiquadProcess(x1, n, c1, d1, numSections);
}

bool vQRV_vBiquadProcessFour(float* const* x, unsigned n, const float* const* coefficients, float* const* delays,
                             const unsigned* sections)
{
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

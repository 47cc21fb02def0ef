#include "vector/vQRV_biquad.h"

#include "vector/vQRV_simd.h"

#include <cstring>
#include <stdexcept>

namespace vQRV_biquad
{
namespace
{
constexpr const char* tooManySectionsText = "vQRV_biquad: more sections than the cascade holds";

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

void vQRV_vBiquadProcess(double* x, unsigned n, const double* coefficients, double* delays, unsigned numSections)
{
    if (numSections != 0)
        vQRV_simd->vBiquadProcess(x, n, coefficients, delays, numSections);
}

/*
 * Implements an owning array whose storage is aligned to what the installed kernel asks for.
 * Constructors, assignment and allocateArray obtain memory through allocate, and release returns
 * it and resets the array to empty. Zeroing and copying work on raw bytes, which suits the
 * arithmetic element types instantiated at the end.
 */
#include "vector/QRVArray.h"

#include "vector/vQRV_simd.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
constexpr const char* outOfRangeText = "QRVArray::at() : index is out of range";

// Used only while no kernel is installed, when no vector operation may run anyway.
constexpr unsigned fallbackAlignment = 64;

template <typename T>
void fillElements(T* y, T value, unsigned n)
{
    for (unsigned k = 0; k < n; ++k)
        y[k] = value;
}

// These exact-match overloads win over the template, so float and double arrays are filled by the
// kernel, which must be installed by then.
void fillElements(float* y, float value, unsigned n) { vQRV_simd->vFill(y, value, n); }
void fillElements(double* y, double value, unsigned n) { vQRV_simd->vFill(y, value, n); }

void fillElements(char* y, char value, unsigned n)
{
    if (n != 0)
        std::memset(y, value, n);
}
} // namespace

template <typename T>
void QRVArray<T>::allocate(unsigned n)
{
    // The alignment is read at each allocation, so a buffer keeps the one in force when it was
    // made.
    const std::size_t alignment = vQRV_simd ? vQRV_simd->getAlignment() : fallbackAlignment;
    void* p = nullptr;
    // n is widened before multiplying, since 2^30 doubles need 2^33 bytes, beyond 32 bits. The
    // members are set only after success, so a throw leaves them as they were.
    if (posix_memalign(&p, alignment, std::size_t{n} * sizeof(T)) != 0)
        throw std::bad_alloc();
    buffer = static_cast<T*>(p);
    count = n;
}

template <typename T>
void QRVArray<T>::release()
{
    count = 0;
    std::free(buffer);
    buffer = nullptr;
}

template <typename T>
QRVArray<T>::QRVArray(unsigned n, bool zero)
{
    if (n == 0)
        return;
    allocate(n);
    if (zero)
        std::memset(buffer, 0, std::size_t{n} * sizeof(T));
}

template <typename T>
QRVArray<T>::QRVArray(unsigned n, const T& value)
{
    if (n == 0)
        return;
    allocate(n);
    fillElements(buffer, value, count);
}

template <typename T>
QRVArray<T>::QRVArray(const QRVArray& other)
{
    if (other.count == 0)
        return;
    allocate(other.count);
    std::memcpy(buffer, other.buffer, std::size_t{count} * sizeof(T));
}

template <typename T>
QRVArray<T>& QRVArray<T>::operator=(const QRVArray& other)
{
    // Self-assignment always ends in this branch, so the release below cannot destroy the source.
    if (count == other.count)
    {
        if (count != 0 && buffer != other.buffer)
            std::memcpy(buffer, other.buffer, std::size_t{count} * sizeof(T));
        return *this;
    }
    // Freed before the new allocation: if that throws, the array is left empty and its old
    // contents are gone.
    release();
    if (other.count == 0)
        return *this;
    allocate(other.count);
    std::memcpy(buffer, other.buffer, std::size_t{count} * sizeof(T));
    return *this;
}

template <typename T>
QRVArray<T>::~QRVArray()
{
    std::free(buffer);
}

template <typename T>
int QRVArray<T>::allocateArray(unsigned n)
{
    // Even an unchanged size gets a fresh buffer, so pointers into the old one become invalid.
    release();
    if (n == 0)
        return 1;
    allocate(n);
    return 0;
}

template <typename T>
void QRVArray<T>::freeArray()
{
    release();
}

template <typename T>
void QRVArray<T>::clear()
{
    if (count > 0)
        std::memset(buffer, 0, std::size_t{count} * sizeof(T));
}

template <typename T>
void QRVArray<T>::fill(T value)
{
    fillElements(buffer, value, count);
}

template <typename T>
T& QRVArray<T>::at(unsigned long i)
{
    // The index is unsigned, so a negative argument turns into a huge value and is rejected; an
    // empty array rejects every index.
    if (i >= count)
        throw std::out_of_range(outOfRangeText);
    return buffer[i];
}

template <typename T>
const T& QRVArray<T>::at(unsigned long i) const
{
    if (i >= count)
        throw std::out_of_range(outOfRangeText);
    return buffer[i];
}

// The header declares these instantiations extern, so a further element type needs a line in both
// places.
template class QRVArray<float>;
template class QRVArray<double>;
template class QRVArray<unsigned int>;
template class QRVArray<int>;
template class QRVArray<char>;
template class QRVArray<short>;

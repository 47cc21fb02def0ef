#pragma once

#include <cstddef>
#include <type_traits>

// A fixed-size heap array whose buffer is aligned for the active kernel, so that buffers handed to the kernel
// take its aligned loops. Deep copies, no moves: assigning an array of another size reallocates, assigning
// one of the same size copies into the existing buffer. An array owning no buffer always has count 0.
// Built for float, double, unsigned int, int, char and short.
template <typename T>
class QRVArray
{
public:
    QRVArray() = default;
    QRVArray(unsigned n, bool zero);
    QRVArray(unsigned n, const T& value);
    // Lets a value of another arithmetic type (an int literal for a short array) pick the value constructor
    // rather than make the call ambiguous with the zeroing one.
    template <typename V>
        requires(std::is_arithmetic_v<V> && !std::is_same_v<V, bool> && !std::is_same_v<V, T>)
    QRVArray(unsigned n, V value) : QRVArray(n, static_cast<T>(value))
    {
    }
    QRVArray(const QRVArray& other);
    QRVArray& operator=(const QRVArray& other);
    ~QRVArray();

    // Releases the buffer and allocates n uninitialised elements; returns 1 (and owns nothing) for n = 0.
    int allocateArray(unsigned n);
    void freeArray();
    void clear();
    void fill(T value);

    T& operator[](unsigned long i) { return buffer[i]; }
    const T& operator[](unsigned long i) const { return buffer[i]; }
    T& at(unsigned long i);
    const T& at(unsigned long i) const;

    operator T*() & { return buffer; }
    operator const T*() const& { return buffer; }
    T* data() { return buffer; }
    const T* data() const { return buffer; }
    unsigned size() const { return count; }
    bool empty() const { return count == 0; }
    const T* begin() const { return buffer; }
    const T* end() const { return buffer + count; }
    T front() const { return buffer[0]; }
    T back() const { return buffer[count - 1]; }

private:
    void allocate(unsigned n);
    void release();

    unsigned count = 0;
    T* buffer = nullptr;
};

extern template class QRVArray<float>;
extern template class QRVArray<double>;
extern template class QRVArray<unsigned int>;
extern template class QRVArray<int>;
extern template class QRVArray<char>;
extern template class QRVArray<short>;

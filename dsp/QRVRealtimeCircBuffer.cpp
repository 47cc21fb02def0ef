/*
 * Keeps the write position of two kinds of ring and turns distances from it into addresses. The
 * write position lies on the oldest value, the next to be overwritten, so ahead counts from the
 * oldest and behind(1) is the newest. The single ring wraps each address; the contiguous one
 * stores each value twice, a ring length apart, and returns plain offsets.
 */
#include "dsp/QRVRealtimeCircBuffer.h"

#include "dsp/QRVSilence.h"

#include <cstring>
#include <type_traits>

template <typename T>
bool QRVRealtimeCircBuffer<T>::allBitsZero() const
{
    return qrvAllBitsZero(storage.data(), storage.size());
}

template <typename T>
bool QRVRealtimeCircBuffer<T>::allZero() const
{
    if constexpr (std::is_same_v<T, float>)
        return qrvAllZero(storage.data(), storage.size());
    else
        return allBitsZero();
}

template <typename T>
QRVRealtimeCircBufferSingle<T>::QRVRealtimeCircBufferSingle(unsigned ringLength)
    : QRVRealtimeCircBuffer<T>(ringLength, ringLength)
{
    if (ringLength > 0)
    {
        first = write = this->storage.data();
        last = first + ringLength - 1;
    }
}

template <typename T>
QRVRealtimeCircBufferSingle<T>::QRVRealtimeCircBufferSingle(const QRVRealtimeCircBufferSingle& other)
    : QRVRealtimeCircBuffer<T>(other)
{
    if (this->length > 0)
    {
        first = this->storage.data();
        last = first + this->length - 1;
        // Carried over as an offset, since the other ring's pointers lead into its own storage.
        write = first + (other.write - other.first);
    }
}

template <typename T>
void QRVRealtimeCircBufferSingle<T>::clear()
{
    if (this->length > 0)
    {
        first = write = this->storage.data();
        last = first + this->length - 1;
    }
    this->storage.clear();
}

template <typename T>
void QRVRealtimeCircBufferSingle<T>::pushBlock(const T* p, unsigned)
{
    push(p);
}

template <typename T>
T* QRVRealtimeCircBufferSingle<T>::ahead(unsigned k)
{
    // One subtraction is enough for k up to length: with length 8 and the write position at 6, k =
    // 3 gives 9, which wraps to 1.
    const auto offset = static_cast<long>(write - first) + static_cast<long>(k);
    return first + (offset >= static_cast<long>(this->length) ? offset - static_cast<long>(this->length) : offset);
}

template <typename T>
QRVRealtimeCircBufferContiguous<T>::QRVRealtimeCircBufferContiguous(unsigned ringLength)
    : QRVRealtimeCircBuffer<T>(ringLength, 2 * ringLength)
{
    if (ringLength > 0)
    {
        write = this->storage.data();
        mirror = write + ringLength;
    }
}

template <typename T>
QRVRealtimeCircBufferContiguous<T>::QRVRealtimeCircBufferContiguous(const QRVRealtimeCircBufferContiguous& other)
    : QRVRealtimeCircBuffer<T>(other)
{
    if (this->length > 0)
    {
        write = this->storage.data() + (other.write - other.storage.data());
        mirror = write + this->length;
    }
}

template <typename T>
void QRVRealtimeCircBufferContiguous<T>::clear()
{
    if (this->length > 0)
    {
        write = this->storage.data();
        mirror = write + this->length;
    }
    this->storage.clear();
}

template <typename T>
void QRVRealtimeCircBufferContiguous<T>::push(const T* p)
{
    *write++ = *p;
    *mirror++ = *p;
    T* start = this->storage.data();
    // mirror reaches the end of the storage in the same push, so one test wraps both.
    if (write == start + this->length)
    {
        write = start;
        mirror = start + this->length;
    }
}

template <typename T>
void QRVRealtimeCircBufferContiguous<T>::pushBlock(const T* p, unsigned n)
{
    T* start = this->storage.data();
    const unsigned ringLength = this->length;
    // n is at most length, so a run past the ring's end still lands inside the mirror half. With
    // length 8, write at 6 and n = 5, this fills 6 to 10 and r is 2; the branch below then copies
    // two values to 14 and 15 and three to 0 to 2, and write ends at 3.
    std::memcpy(write, p, n * sizeof(T));
    const auto r = static_cast<unsigned>(start + ringLength - write);
    if (r < n)
    {
        std::memcpy(mirror, p, r * sizeof(T));
        std::memcpy(start, p + r, (n - r) * sizeof(T));
        write = start + (n - r);
    }
    else
    {
        std::memcpy(mirror, p, n * sizeof(T));
        write += n;
        if (write == start + ringLength)
            write = start;
    }
    mirror = write + ringLength;
}

template <typename T>
T* QRVRealtimeCircBufferContiguous<T>::ahead(unsigned k)
{
    return write + k;
}

template <typename T>
T* QRVRealtimeCircBufferContiguous<T>::behind(unsigned k)
{
    // The values from here up to mirror - 1 are the latest k, oldest first, for k up to length.
    return mirror - k;
}

template class QRVRealtimeCircBuffer<int>;
template class QRVRealtimeCircBuffer<float>;
template class QRVRealtimeCircBufferSingle<int>;
template class QRVRealtimeCircBufferSingle<float>;
template class QRVRealtimeCircBufferContiguous<int>;
template class QRVRealtimeCircBufferContiguous<float>;

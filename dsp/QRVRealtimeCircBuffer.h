#pragma once

#include "vector/QRVArray.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

// Rings for the reverb's all-pass stages and loop delays. Single holds each sample once and is fed one sample at a
// time; Contiguous keeps a mirrored second copy so that any run of up to `length` samples ending at the newest one
// is readable without a wrap.
template <typename T>
class QRVRealtimeCircBuffer
{
public:
    explicit QRVRealtimeCircBuffer(unsigned ringLength, unsigned storageCount)
        : length(ringLength), storage(storageCount, true)
    {
    }
    QRVRealtimeCircBuffer(const QRVRealtimeCircBuffer&) = default;
    QRVRealtimeCircBuffer& operator=(const QRVRealtimeCircBuffer&) = delete;
    virtual ~QRVRealtimeCircBuffer() = default;

    virtual void clear() { storage.clear(); }
    // Every stored value is zero with all its bits (a negative zero counts as a value): reads at any position
    // then give the same.
    bool allBitsZero() const;
    // Every stored value is zero, a float zero of either sign: for rings whose zeros' signs never reach a sample.
    bool allZero() const;
    virtual void push(const T* p) = 0;
    virtual void pushBlock(const T* p, unsigned n) = 0;
    virtual T* ahead(unsigned k) = 0;
    virtual T* behind(unsigned k) = 0;

    unsigned length;
    QRVArray<T> storage;
};

// Copies n values of 32 bits. Short runs, as small blocks give, are copied inline: a call to the library's copy
// costs more than the copy itself there.
template <typename T>
void qrvCopySamples(const T* from, T* to, unsigned n)
{
    static_assert(sizeof(T) == 4, "32-bit samples");
    if (n > 64)
    {
        std::memcpy(to, from, std::size_t{n} * sizeof(T));
        return;
    }
    unsigned i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    for (; i < n; ++i)
        std::memcpy(to + i, from + i, sizeof(T));
}

// A place in a ring that moves forward along a run and wraps at the ring's end.
template <typename T>
struct QRVRingCursor
{
    T* p;
    T* first;
    T* last;

    // Values before the ring's end, this one included.
    unsigned room() const { return static_cast<unsigned>(last - p) + 1; }
    // k <= room().
    void advance(unsigned k) { p = k == room() ? first : p + k; }
};

// Cuts a run of m values into pieces in which no cursor crosses its ring's end, and no piece is longer than
// `longest`: f(offset, count, cursor pointers...) for each, the cursors moved on after it.
template <typename F, typename... C>
void qrvForRingPieces(unsigned m, unsigned longest, F&& f, C&... cursors)
{
    for (unsigned offset = 0; offset < m;)
    {
        unsigned piece = std::min(m - offset, longest);
        ((piece = std::min(piece, cursors.room())), ...);
        f(offset, piece, cursors.p...);
        (cursors.advance(piece), ...);
        offset += piece;
    }
}

template <typename T>
class QRVRealtimeCircBufferSingle final : public QRVRealtimeCircBuffer<T>
{
public:
    explicit QRVRealtimeCircBufferSingle(unsigned ringLength);
    QRVRealtimeCircBufferSingle(const QRVRealtimeCircBufferSingle& other);

    void clear() override;
    // Inline: the recirculating loop calls these several times per sample and channel.
    void push(const T* p) override
    {
        *write = *p;
        write = (write == last) ? first : write + 1;
    }
    void pushBlock(const T* p, unsigned n) override;
    T* ahead(unsigned k) override;
    T* behind(unsigned k) override
    {
        // Compared as offsets: a pointer before the storage does not exist.
        const auto offset = static_cast<long>(write - first) - static_cast<long>(k);
        return first + (offset < 0 ? offset + static_cast<long>(this->length) : offset);
    }

    // Copies the m values that follow the one k places behind the write position, wrapping at the ring's end.
    void readRun(unsigned k, T* out, unsigned m) const
    {
        copyRun(runStart(k), out, m);
    }
    // The same m values read in place: f(values, offset, count) for each piece, one piece or two where the run
    // crosses the end of the storage (m <= length).
    template <typename F>
    void forRun(unsigned k, unsigned m, F&& f) const
    {
        const T* from = runStart(k);
        const auto piece = std::min(m, static_cast<unsigned>(last - from) + 1);
        f(from, 0u, piece);
        if (piece < m)
            f(static_cast<const T*>(first), piece, m - piece);
    }
    // The pieces of two runs of m values at once, cut wherever either of them crosses its ring's end:
    // f(valuesA, valuesB, offset, count).
    template <typename F>
    static void forRuns(const QRVRealtimeCircBufferSingle& a, unsigned ka, const QRVRealtimeCircBufferSingle& b,
                        unsigned kb, unsigned m, F&& f)
    {
        const T* pa = a.runStart(ka);
        const T* pb = b.runStart(kb);
        for (unsigned offset = 0; offset < m;)
        {
            const auto piece = std::min({m - offset, static_cast<unsigned>(a.last - pa) + 1,
                                         static_cast<unsigned>(b.last - pb) + 1});
            f(pa, pb, offset, piece);
            offset += piece;
            pa = pa + piece > a.last ? a.first : pa + piece;
            pb = pb + piece > b.last ? b.first : pb + piece;
        }
    }
    // A cursor at the value `offset` places from the write position (negative: behind it), |offset| <= length.
    QRVRingCursor<T> cursor(long offset)
    {
        auto position = static_cast<long>(write - first) + offset;
        if (position < 0)
            position += static_cast<long>(this->length);
        else if (position >= static_cast<long>(this->length))
            position -= static_cast<long>(this->length);
        return {first + position, first, last};
    }
    QRVRingCursor<const T> cursor(long offset) const
    {
        const auto c = const_cast<QRVRealtimeCircBufferSingle*>(this)->cursor(offset);
        return {c.p, c.first, c.last};
    }
    // After m values were written at the write position through a cursor (m <= length).
    void advanceWrite(unsigned m) { write = cursor(static_cast<long>(m)).p; }

    // As m calls of push.
    void writeRun(const T* p, unsigned m)
    {
        const auto room = static_cast<unsigned>(last - write) + 1;
        if (m < room)
        {
            qrvCopySamples(p, write, m);
            write += m;
            return;
        }
        qrvCopySamples(p, write, room);
        m -= room;
        p += room;
        while (m >= this->length)
        {
            qrvCopySamples(p, first, this->length);
            m -= this->length;
            p += this->length;
        }
        qrvCopySamples(p, first, m);
        write = first + m;
    }

    T* write = nullptr;
    T* first = nullptr;
    T* last = nullptr;

private:
    const T* runStart(unsigned k) const
    {
        auto position = static_cast<long>(write - first) - static_cast<long>(k);
        if (position < 0)
            position += static_cast<long>(this->length);
        return first + position;
    }
    void copyRun(const T* from, T* out, unsigned m) const
    {
        while (m > 0)
        {
            const auto piece = std::min(m, static_cast<unsigned>(last - from) + 1);
            qrvCopySamples(from, out, piece);
            out += piece;
            m -= piece;
            from = first;
        }
    }
};

template <typename T>
class QRVRealtimeCircBufferContiguous final : public QRVRealtimeCircBuffer<T>
{
public:
    explicit QRVRealtimeCircBufferContiguous(unsigned ringLength);
    QRVRealtimeCircBufferContiguous(const QRVRealtimeCircBufferContiguous& other);

    void clear() override;
    void push(const T* p) override;
    void pushBlock(const T* p, unsigned n) override;
    T* ahead(unsigned k) override;
    T* behind(unsigned k) override;

    T* write = nullptr;
    T* mirror = nullptr;
};

extern template class QRVRealtimeCircBuffer<int>;
extern template class QRVRealtimeCircBuffer<float>;
extern template class QRVRealtimeCircBufferSingle<int>;
extern template class QRVRealtimeCircBufferSingle<float>;
extern template class QRVRealtimeCircBufferContiguous<int>;
extern template class QRVRealtimeCircBufferContiguous<float>;

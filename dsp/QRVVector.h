/*
 * Takes one aligned raw allocation in reserve and constructs elements into it one after another
 * with add. A full array throws instead of growing, which keeps addresses stable. Elements are
 * destroyed from the last to the first.
 */
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>

// Fixed-capacity array: elements never move once added, so the loop can hold on to them for the engine's life.
template <typename E>
class QRVVector
{
public:
    QRVVector() = default;
    QRVVector(const QRVVector&) = delete;
    QRVVector& operator=(const QRVVector&) = delete;
    ~QRVVector()
    {
        destroyElements();
        ::operator delete(elements, std::align_val_t(alignof(E)));
    }

    void reserve(std::size_t newCapacity)
    {
        // Runs even when the capacity stays the same, so references from earlier calls of add end
        // here.
        destroyElements();
        if (newCapacity != capacity)
        {
            ::operator delete(elements, std::align_val_t(alignof(E)));
            elements = nullptr;
            // Stays zero until the allocation succeeds: if it throws, the array is left empty and
            // usable.
            capacity = 0;
            if (newCapacity > 0)
                elements = static_cast<E*>(::operator new(newCapacity * sizeof(E), std::align_val_t(alignof(E))));
            capacity = newCapacity;
        }
    }

    template <typename... Args>
    E& add(Args&&... args)
    {
        if (count == capacity)
            throw std::runtime_error("QRVVector: init count exceeds capacity");
        E* e = new (elements + count) E(std::forward<Args>(args)...);
        // Counted after construction, so an element whose constructor throws is never destroyed.
        ++count;
        return *e;
    }

    E& operator[](std::size_t i) { return elements[i]; }
    const E& operator[](std::size_t i) const { return elements[i]; }
    std::size_t size() const { return count; }
    std::size_t getCapacity() const { return capacity; }
    const E* data() const { return elements; }

private:
    void destroyElements()
    {
        while (count > 0)
            elements[--count].~E();
    }

    E* elements = nullptr;
    std::size_t capacity = 0;
    std::size_t count = 0;
};

#pragma once

#include <stdexcept>
#include <utility>

// A value that may be missing. Reading a missing value is a programming error, reported by exception.
template <typename T>
class QRVChecked
{
public:
    static constexpr const char* notValidMessage = "QRVChecked: value not valid";

    QRVChecked() = default;
    QRVChecked(const T& v) : value(v), valid(true) {}
    QRVChecked(T&& v) : value(std::move(v)), valid(true) {}

    QRVChecked& operator=(const T& v)
    {
        value = v;
        valid = true;
        return *this;
    }

    QRVChecked& operator=(T&& v)
    {
        value = std::move(v);
        valid = true;
        return *this;
    }

    T get() const
    {
        if (!valid)
            throw std::runtime_error(notValidMessage);
        return value;
    }

    bool isValid() const { return valid; }

    // Back to missing; the old value is released.
    void clear()
    {
        value = T {};
        valid = false;
    }

    T value {};
    bool valid = false;
};

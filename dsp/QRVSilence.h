#pragma once

#include <cstdint>
#include <cstring>

// Whether n floats are all zero, of either sign.
inline bool qrvAllZero(const float* x, unsigned n)
{
    std::uint32_t any = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        std::uint32_t w;
        std::memcpy(&w, x + i, sizeof w);
        any |= w << 1;
    }
    return any == 0;
}

// Whether n values hold only zero bits: exact silence, a negative zero not counted as one. Blocks of four words
// at a time, so that the check stays small next to the work that produced the values.
template <typename T>
bool qrvAllBitsZero(const T* x, unsigned n)
{
    static_assert(sizeof(T) == 4, "32-bit samples");
    std::uint32_t any = 0;
    unsigned i = 0;
    for (; i + 4 <= n; i += 4)
    {
        std::uint32_t w[4];
        std::memcpy(w, x + i, sizeof w);
        any |= w[0] | w[1] | w[2] | w[3];
    }
    for (; i < n; ++i)
    {
        std::uint32_t w;
        std::memcpy(&w, x + i, sizeof w);
        any |= w;
    }
    return any == 0;
}

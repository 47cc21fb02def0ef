/*
 * Decodes a state's text in one pass and accepts it only if every step fits the size it names. The
 * size is parsed and bounded first, the number of characters is checked against it next, and only
 * then is memory reserved. The restorability answer decodes the same way, then hands the bytes to
 * the state check.
 */
#include "StateText.h"

#include "StateCheck.h"

#include <array>
#include <cstdint>

namespace orv::plugin
{
namespace
{
constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

constexpr std::array<std::int8_t, 256> valuesOfCharacters = [] {
    std::array<std::int8_t, 256> values {};
    values.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();
} // namespace

std::optional<std::vector<unsigned char>> decodeStateText(std::string_view text)
{
    const auto dot = text.find('.');
    if (dot == 0 || dot == std::string_view::npos)
        return std::nullopt;
    std::size_t size = 0;
    for (const char c : text.substr(0, dot))
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        size = size * 10 + static_cast<std::size_t>(c - '0');
        // Tested after each digit, so the next multiplication starts from at most 16777216 and
        // cannot overflow.
        if (size > largestStateText)
            return std::nullopt;
    }
    // One byte takes (8 + 5) / 6 = 2 characters, three take 4.
    const auto characters = text.substr(dot + 1);
    // The writer's count: every bit of the blob, in whole characters.
    if (characters.size() != (size * 8 + 5) / 6)
        return std::nullopt;

    std::vector<unsigned char> blob;
    blob.reserve(size + 1);
    // Bits enter at the top of what is waiting and leave from the bottom, the writer's order.
    std::uint32_t waiting = 0;
    int bits = 0;
    for (const char c : characters)
    {
        const int value = valuesOfCharacters[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        // "1.AA": 1, then 1 << 6, makes 65; that byte leaves and four zero bits remain.
        waiting |= static_cast<std::uint32_t>(value) << bits;
        bits += 6;
        if (bits >= 8)
        {
            blob.push_back(static_cast<unsigned char>(waiting & 0xffu));
            waiting >>= 8;
            bits -= 8;
        }
    }
    blob.resize(size);
    return blob;
}

bool isRestorableStateText(std::string_view text) noexcept
{
    // Decoding allocates and may throw, which would end the program in a noexcept function.
    try
    {
        const auto blob = decodeStateText(text);
        return blob && orv::state::isRestorable(blob->data(), blob->size());
    }
    catch (...)
    {
        return false;
    }
}
} // namespace orv::plugin

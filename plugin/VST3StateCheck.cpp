#include "VST3StateCheck.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace orv::plugin
{
namespace
{
constexpr std::string_view trailerMagic = "JUCEPrivateData";

// Reads the framework's private data as its writer lays it out: a value tree named as the magic, a few
// properties of plain values (the bypass, a truth value, is the one it writes), no children.
class PrivateDataReader
{
public:
    PrivateDataReader(const unsigned char* bytes, std::size_t size) : at(bytes), end(bytes + size) {}

    bool isWhatTheWriterWrites()
    {
        std::string_view type;
        if (!readString(type) || type != trailerMagic)
            return false;
        int properties = 0;
        if (!readCount(properties) || properties > maximumProperties)
            return false;
        for (int i = 0; i < properties; ++i)
        {
            std::string_view name;
            if (!readString(name) || name.empty() || !readPlainValue())
                return false;
        }
        int children = 0;
        return readCount(children) && children == 0 && at == end;
    }

private:
    static constexpr int maximumProperties = 16;

    // A name or type: printable ASCII up to its zero byte.
    bool readString(std::string_view& text)
    {
        const auto* start = at;
        while (at != end && *at != 0)
        {
            if (*at < 0x20 || *at > 0x7e)
                return false;
            ++at;
        }
        if (at == end)
            return false;
        text = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at - start));
        ++at;
        return true;
    }

    // The writer's compressed count: a byte that gives the number of little-endian bytes that follow (at most
    // four), its top bit the sign. Counts here are never negative.
    bool readCount(int& count)
    {
        if (at == end)
            return false;
        const unsigned lead = *at++;
        if ((lead & 0x80) != 0 || lead > 4 || static_cast<std::size_t>(end - at) < lead)
            return false;
        std::uint32_t value = 0;
        for (unsigned i = 0; i < lead; ++i)
            value |= static_cast<std::uint32_t>(*at++) << (8 * i);
        if (value > 0x7fffffffu)
            return false;
        count = static_cast<int>(value);
        return true;
    }

    // A value's size, then its kind and its bytes: a truth value, a number, or nothing. Texts, lists and
    // binary blocks are never written here, and their reader reserves what their sizes claim.
    bool readPlainValue()
    {
        int size = 0;
        if (!readCount(size) || size < 1 || at == end)
            return false;
        int expected = 0;
        switch (*at)
        {
            case 1: expected = 5; break;          // 32-bit integer
            case 2: case 3: expected = 1; break;  // true, false
            case 4: case 6: expected = 9; break;  // double, 64-bit integer
            case 9: expected = 1; break;          // nothing
            default: return false;
        }
        if (size != expected || static_cast<std::size_t>(end - at) < static_cast<std::size_t>(size))
            return false;
        at += size;
        return true;
    }

    const unsigned char* at;
    const unsigned char* const end;
};
} // namespace

std::optional<std::size_t> processorStateSize(const unsigned char* bytes, std::size_t size) noexcept
{
    if (bytes == nullptr || size == 0)
        return std::nullopt;
    const std::size_t tail = trailerMagic.size() + sizeof(std::uint64_t);
    if (size < trailerMagic.size() || std::memcmp(bytes + size - trailerMagic.size(), trailerMagic.data(), trailerMagic.size()) != 0)
        return std::nullopt;

    // The private data's length, then the eight bytes the writer puts before the private data.
    if (size < tail + sizeof(std::uint64_t))
        return std::nullopt;
    std::uint64_t privateSize = 0;
    for (std::size_t i = 0; i < sizeof(privateSize); ++i)
        privateSize |= static_cast<std::uint64_t>(bytes[size - tail + i]) << (8 * i);
    if (privateSize > size - tail - sizeof(std::uint64_t))
        return std::nullopt;
    const auto processorSize = size - tail - static_cast<std::size_t>(privateSize) - sizeof(std::uint64_t);
    if (processorSize == 0)
        return std::nullopt;
    const auto* privateData = bytes + processorSize + sizeof(std::uint64_t);
    if (privateSize > 0 && !PrivateDataReader(privateData, static_cast<std::size_t>(privateSize)).isWhatTheWriterWrites())
        return std::nullopt;
    return processorSize;
}
} // namespace orv::plugin

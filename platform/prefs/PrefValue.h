#pragma once

#include <cstdint>
#include <string>

namespace orv::prefs
{

// One value of the preference store. Numbers keep whatever the file held (a fraction, a value beyond 32 bits),
// so that a reader can tell an exact 32-bit integer from something it must not trust.
class PrefValue
{
public:
    enum class Kind
    {
        number,
        text,
        other, // booleans, lists, objects and null: kept in the file, never handed out as a number or a text
    };

    PrefValue() = default;

    static PrefValue fromInt(std::int32_t value);
    static PrefValue fromNumber(double value);
    static PrefValue fromText(std::string value);

    Kind kind() const noexcept { return valueKind; }
    double number() const noexcept { return numberValue; }
    const std::string& text() const noexcept { return textValue; }

    // False for a fraction, a value outside the 32-bit range, NaN or anything that is not a number.
    bool toInt32(std::int32_t& result) const noexcept;

    bool operator==(const PrefValue&) const = default;

private:
    Kind valueKind = Kind::other;
    double numberValue = 0.0;
    std::string textValue;
};

} // namespace orv::prefs

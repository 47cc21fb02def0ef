/*
 * Builds number and text values through factories that set the kind together with its field, and
 * narrows numbers to 32 bits only when exact.
 */
#include "PrefValue.h"

#include <cmath>
#include <utility>

namespace orv::prefs
{

PrefValue PrefValue::fromInt(std::int32_t value)
{
    return fromNumber(static_cast<double>(value));
}

PrefValue PrefValue::fromNumber(double value)
{
    PrefValue v;
    v.valueKind = Kind::number;
    v.numberValue = value;
    return v;
}

PrefValue PrefValue::fromText(std::string value)
{
    PrefValue v;
    v.valueKind = Kind::text;
    v.textValue = std::move(value);
    return v;
}

bool PrefValue::toInt32(std::int32_t& result) const noexcept
{
    if (valueKind != Kind::number || ! std::isfinite(numberValue) || numberValue != std::trunc(numberValue))
        return false;

    // Both limits are exact doubles, so the cast below cannot overflow; 2147483648.0 is refused
    // and result stays untouched.
    if (numberValue < -2147483648.0 || numberValue > 2147483647.0)
        return false;

    result = static_cast<std::int32_t>(numberValue);
    return true;
}

} // namespace orv::prefs

#include "glVersionAtLeast.h"

namespace
{
// Reads leading decimal digits, saturating instead of overflowing; false when there are none.
bool readNumber(const char*& p, long& value)
{
    if (*p < '0' || *p > '9')
        return false;
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < 1000000)
            value = value * 10 + (*p - '0');
    return true;
}
} // namespace

bool glVersionAtLeast(const char* text, int major, int minor)
{
    if (text == nullptr)
        return false;
    const char* p = text;
    long foundMajor = 0;
    long foundMinor = 0;
    if (!readNumber(p, foundMajor))
        return false;
    if (*p == '.')
    {
        ++p;
        if (!readNumber(p, foundMinor))
            return false;
    }
    // The version number ends at a blank, a further point (release number) or the end of the text.
    if (*p != '\0' && *p != ' ' && *p != '.')
        return false;
    return foundMajor != major ? foundMajor > major : foundMinor >= minor;
}

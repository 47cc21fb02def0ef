#include "NestingLimit.h"

namespace orv::nesting
{

bool jsonNestsWithin(std::string_view text, int limit) noexcept
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c)
        {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > limit)
                    return false;
                break;
            case ']':
            case '}':
                // A stray closer makes the text malformed, which the parser reports; it must not buy depth.
                if (depth > 0)
                    --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

} // namespace orv::nesting

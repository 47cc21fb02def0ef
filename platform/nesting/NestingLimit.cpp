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

bool xmlNestsWithin(std::string_view text, int limit) noexcept
{
    constexpr auto npos = std::string_view::npos;
    // The position just past the end of the first terminator at or after from, or npos when there is none.
    const auto pastNext = [text](std::size_t from, std::string_view terminator) {
        const auto at = text.find(terminator, from);
        return at == npos ? npos : at + terminator.size();
    };

    int depth = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != npos)
    {
        const auto rest = text.substr(i);
        if (rest.starts_with("<!--"))
            i = pastNext(i + 4, "-->");
        else if (rest.starts_with("<![CDATA["))
            i = pastNext(i + 9, "]]>");
        else if (rest.starts_with("<!"))
            return false;
        else if (rest.starts_with("<?"))
            i = pastNext(i + 2, "?>");
        else
        {
            // A tag: up to its closing bracket, which a quoted attribute value may hold.
            const bool closing = rest.starts_with("</");
            char quote = 0;
            std::size_t end = i + 1;
            for (; end < text.size(); ++end)
            {
                const char c = text[end];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (end >= text.size())
                return true; // cut short: the parser reports it
            if (closing)
            {
                if (depth > 0)
                    --depth;
            }
            else if (text[end - 1] != '/' && ++depth > limit)
                return false;
            i = end + 1;
        }
        if (i == npos)
            return true;
    }
    return true;
}

} // namespace orv::nesting

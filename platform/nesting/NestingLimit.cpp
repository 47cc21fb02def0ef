#include "NestingLimit.h"

#include <algorithm>
#include <unordered_set>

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

namespace
{
// What the walk over an XML text met.
enum class Walk
{
    finished,   // the text's end, outside any tag, comment or section
    cutShort,   // the text's end inside a tag, comment, section or instruction
    documentType,
    stopped     // the visitor asked to stop
};

enum class TagKind
{
    opening,
    closing,
    empty
};

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks an XML text as a parser meets it: onText with the text between tags, onTag with each element tag's kind and
// what stands between its brackets (a quoted attribute value may hold a '>'). Comments, CDATA sections and
// processing instructions are stepped over whole; a CDATA section counts as text. Either visitor returns false to
// stop the walk.
template <typename OnText, typename OnTag>
Walk walkXml(std::string_view text, OnText&& onText, OnTag&& onTag)
{
    constexpr auto npos = std::string_view::npos;
    std::size_t i = 0;
    for (;;)
    {
        const auto open = text.find('<', i);
        if (!onText(text.substr(i, open == npos ? npos : open - i)))
            return Walk::stopped;
        if (open == npos)
            return Walk::finished;
        const auto rest = text.substr(open);
        const auto skipPast = [&](std::size_t from, std::string_view terminator) {
            const auto at = text.find(terminator, from);
            i = at == npos ? npos : at + terminator.size();
        };
        if (rest.starts_with("<!--"))
            skipPast(open + 4, "-->");
        else if (rest.starts_with("<![CDATA["))
        {
            skipPast(open + 9, "]]>");
            if (i != npos && !onText(text.substr(open, i - open)))
                return Walk::stopped;
        }
        else if (rest.starts_with("<!"))
            return Walk::documentType;
        else if (rest.starts_with("<?"))
            skipPast(open + 2, "?>");
        else
        {
            char quote = 0;
            std::size_t end = open + 1;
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
                return Walk::cutShort;
            const bool closing = text[open + 1] == '/';
            const bool empty = !closing && text[end - 1] == '/';
            const auto kind = closing ? TagKind::closing : empty ? TagKind::empty : TagKind::opening;
            const auto inside = text.substr(open + (closing ? 2 : 1), end - open - (closing ? 2 : 1) - (empty ? 1 : 0));
            if (!onTag(kind, inside))
                return Walk::stopped;
            i = end + 1;
        }
        if (i == npos)
            return Walk::cutShort;
    }
}

// The characters the framework's parser takes into a name; any byte of a longer UTF-8 sequence is let through,
// since a name the parser then refuses fails the parse anyway.
bool isNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || u >= 0x80 || c == '_'
           || c == '-' || c == ':' || c == '.';
}

// A tag's name and attributes, none named twice; false for anything else, which the parser refuses or reads in
// part.
bool hasDistinctAttributes(std::string_view tag)
{
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < tag.size() && isXmlSpace(tag[i]))
            ++i;
    };
    const auto readName = [&] {
        const auto start = i;
        while (i < tag.size() && isNameChar(tag[i]))
            ++i;
        return tag.substr(start, i - start);
    };
    if (readName().empty())
        return false;
    // Our elements carry a few dozen attributes; a text that carries thousands is read once all the same.
    std::unordered_set<std::string_view> names;
    for (;;)
    {
        skipSpace();
        if (i == tag.size())
            return true;
        const auto name = readName();
        if (name.empty() || !names.insert(name).second)
            return false;
        skipSpace();
        if (i == tag.size() || tag[i] != '=')
            return false;
        ++i;
        skipSpace();
        if (i == tag.size() || (tag[i] != '"' && tag[i] != '\''))
            return false;
        const auto end = tag.find(tag[i], i + 1);
        if (end == std::string_view::npos)
            return false;
        i = end + 1;
    }
}
} // namespace

bool xmlNestsWithin(std::string_view text, int limit) noexcept
{
    int depth = 0;
    const auto walk = walkXml(
        text, [](std::string_view) { return true; },
        [&](TagKind kind, std::string_view) {
            // A stray closer makes the text malformed, which the parser reports; it must not buy depth.
            if (kind == TagKind::closing && depth > 0)
                --depth;
            return kind != TagKind::opening || ++depth <= limit;
        });
    // A text cut short is judged by xmlIsWhole or the parser.
    return walk == Walk::finished || walk == Walk::cutShort;
}

bool xmlIsWhole(std::string_view text)
{
    int depth = 0;
    bool rootClosed = false;
    const auto onText = [&](std::string_view between) {
        // Outside the root only white space stands.
        return depth > 0 || std::all_of(between.begin(), between.end(), isXmlSpace);
    };
    const auto onTag = [&](TagKind kind, std::string_view tag) {
        if (rootClosed)
            return false;
        if (kind == TagKind::closing)
        {
            if (depth == 0)
                return false;
            rootClosed = --depth == 0;
            return true;
        }
        if (!hasDistinctAttributes(tag))
            return false;
        if (kind == TagKind::opening)
            ++depth;
        else
            rootClosed = depth == 0;
        return true;
    };
    return walkXml(text, onText, onTag) == Walk::finished && rootClosed;
}

} // namespace orv::nesting

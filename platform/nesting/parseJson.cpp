/*
 * Parses JSON only after jsonNestsWithin has passed it, so text nested too deep throws the same
 * exception type as malformed text. When asked, it watches the parse through a callback to report
 * repeated keys.
 */
#include "parseJson.h"

#include "NestingLimit.h"

#include <set>
#include <vector>

namespace orv::nesting
{

nlohmann::json parseJson(const std::string& text, bool* doubledKey)
{
    using nlohmann::json;
    if (! jsonNestsWithin(text))
        throw json::parse_error::create(101, 0, "nesting deeper than " + std::to_string(maximumDepth) + " levels",
                                        nullptr);
    if (doubledKey == nullptr)
        return json::parse(text, nullptr, true, false);

    // The keys of every object still open, innermost last; the nesting limit above bounds the stack.
    *doubledKey = false;
    std::vector<std::set<std::string>> openObjects;
    const json::parser_callback_t noteKeys = [&](int, json::parse_event_t event, json& parsed) {
        switch (event)
        {
            case json::parse_event_t::object_start: openObjects.emplace_back(); break;
            case json::parse_event_t::object_end:
                if (! openObjects.empty())
                    openObjects.pop_back();
                break;
            case json::parse_event_t::key:
                // Keys are compared within the innermost open object only: {"a":{"a":1}} holds no
                // double, {"a":1,"a":2} does.
                if (! openObjects.empty() && parsed.is_string()
                    && ! openObjects.back().insert(parsed.get_ref<const std::string&>()).second)
                    *doubledKey = true;
                break;
            default: break;
        }
        // True keeps the parsed value; false would drop it from the result.
        return true;
    };
    return json::parse(text, noteKeys, true, false);
}

} // namespace orv::nesting

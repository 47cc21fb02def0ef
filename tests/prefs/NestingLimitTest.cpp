#include "NestingLimit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using orv::nesting::jsonNestsWithin;
using orv::nesting::maximumDepth;

std::string times(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string nestedObjects(int depth)
{
    return times("{\"a\":", depth) + "1" + times("}", depth);
}

TEST(NestingLimit, CountsBracketsOutsideStringsOnly)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool within;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"a scalar", "42", true},
        {"objects at the limit", nestedObjects(maximumDepth), true},
        {"objects one past the limit", nestedObjects(maximumDepth + 1), false},
        {"arrays one past the limit, never closed", times("[", maximumDepth + 1), false},
        {"mixed at the limit", times("[{\"k\":", maximumDepth / 2) + "0" + times("}]", maximumDepth / 2), true},
        {"siblings do not add up", std::string("[") + times("[[]],", 1000) + "[]]", true},
        {"brackets inside a string", std::string("[\"") + times("[{", 1000) + "\"]", true},
        {"an escaped quote keeps the string open", std::string("[\"\\\"") + times("[", 1000) + "\"]", true},
        {"an escaped backslash ends it", std::string("[\"\\\\\",") + times("[", maximumDepth) + "]", false},
        {"stray closers buy no depth", times("]}", 10) + times("[", maximumDepth + 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonNestsWithin(c.text), c.within) << c.name;
}

} // namespace

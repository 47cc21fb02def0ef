/*
 * Checks the functions that judge raw JSON and XML text for nesting depth, and XML for being one
 * whole document, without reading any file. Most texts are built by repeating a piece, so that
 * they land exactly on maximumDepth or one past it whatever its value is. The remaining rows hold
 * brackets and tags that do not count, or input that is cut or malformed.
 */
#include "NestingLimit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
namespace nesting_limit_test
{

using orv::nesting::jsonNestsWithin;
using orv::nesting::maximumDepth;
using orv::nesting::xmlIsWhole;
using orv::nesting::xmlNestsWithin;

// Gives an empty string when n is zero or negative.
std::string times(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A depth of 2 gives {"a":{"a":1}}; the number in the middle adds no level.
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
    // Each mixed pair is two levels, hence maximumDepth / 2 of them. In the row with the escaped
    // backslash the string closes, so the outer bracket and the maximumDepth inside it make one
    // too many. The stray closers would let a counter that goes below zero accept the text after
    // them.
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

TEST(NestingLimit, CountsElementsOutsideCommentsAndQuotesOnly)
{
    // Elements with an attribute, nested to the given depth around one text.
    const auto elements = [](int depth) { return times("<a x='1'>", depth) + "text" + times("</a>", depth); };
    struct Case
    {
        const char* name;
        std::string text;
        bool within;
    };
    // The root r is a level itself: with maximumDepth - 1 elements inside it the text is just
    // within the limit, with maximumDepth it is past. A document type is refused whatever the
    // visible depth, here a single element, since entities can expand to more than the text shows.
    const Case cases[] = {
        {"empty", "", true},
        {"our own kind of file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<P><V n=\"a\"><D t=\"1\"/></V></P>", true},
        {"at the limit", elements(maximumDepth), true},
        {"one past the limit", elements(maximumDepth + 1), false},
        {"one past the limit, never closed", times("<a>", maximumDepth + 1), false},
        {"empty elements do not nest", "<r>" + times("<e/><e x=\"/\" />", 1000) + "</r>", true},
        {"siblings do not add up", "<r>" + times("<a><b></b></a>", 1000) + "</r>", true},
        {"tags inside a comment", "<r><!--" + times("<a>", 1000) + "--></r>", true},
        {"tags inside CDATA", "<r><![CDATA[" + times("<a>", 1000) + "]]></r>", true},
        {"a bracket inside a quoted value", "<r " + times("x='>' ", 10) + ">" + elements(maximumDepth - 1) + "</r>", true},
        {"a bracket in a value hides no tag", "<r x=\"<a>\">" + elements(maximumDepth) + "</r>", false},
        {"a document type", "<!DOCTYPE r [<!ENTITY x \"&x;&x;\">]><r>&x;</r>", false},
        {"stray closers buy no depth", times("</a>", 10) + times("<a>", maximumDepth + 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlNestsWithin(c.text), c.within) << c.name;
}
// The framework's parser reads a text cut short, or with an attribute twice, as a whole document.
TEST(NestingLimit, WholeXmlDocuments)
{
    // Holds a > and a / inside quoted values and a tag inside CDATA, none of which may be taken
    // for markup. The rows below cut it at chosen places.
    const std::string whole = "<?xml version=\"1.0\"?>\n<r a=\"1\" b='>'>\n  <e x=\"/\"/>text<![CDATA[<x>]]></r>\n";
    struct Case
    {
        const char* name;
        std::string text;
        bool whole;
    };
    // The + 4 keeps b='> and drops the closing quote. Taking 3 characters off the end leaves the
    // text at </. Around the root, comments, instructions and white space are accepted, but no
    // text and no second root.
    const Case cases[] = {
        {"whole", whole, true},
        {"an empty root", "<r/>", true},
        {"comments and instructions around the root", "<!-- a --><?p?> <r/> <!-- b -->\n", true},
        {"empty", "", false},
        {"only a declaration", "<?xml version=\"1.0\"?>", false},
        {"cut in a value", whole.substr(0, whole.find("b='") + 4), false},
        {"cut after a child", whole.substr(0, whole.find("text")), false},
        {"the closing tag cut", whole.substr(0, whole.size() - 3), false},
        {"a comment never closed", "<r><!-- a", false},
        {"text after the root", whole + "x", false},
        {"a second root", whole + "<r/>", false},
        {"text before the root", "x<r/>", false},
        {"a stray closer", "</r><r/>", false},
        {"an attribute twice", "<r><e a=\"1\" b=\"2\" a=\"3\"/></r>", false},
        {"an attribute without a value", "<r a/>", false},
        {"a document type", "<!DOCTYPE r><r/>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlIsWhole(c.text), c.whole) << c.name;
}
} // namespace nesting_limit_test
} // namespace

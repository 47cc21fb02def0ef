#pragma once

#include <string_view>

namespace orv::nesting
{

// What we write nests a few levels. Copying, comparing and writing a parsed document take one stack frame per
// level, so a document from outside that nests deeper than this is refused before it is parsed, like any
// malformed one.
inline constexpr int maximumDepth = 64;

// True when no array or object of the JSON text opens more than limit levels deep. Brackets inside strings do
// not count; the text need not be valid JSON (the parser judges that), and the scan itself never recurses.
bool jsonNestsWithin(std::string_view text, int limit = maximumDepth) noexcept;

// The same for the elements of an XML text. Comments, CDATA sections, processing instructions and quoted
// attribute values are skipped. A document type is refused whatever the nesting: the framework's parser
// expands its entities recursively.
bool xmlNestsWithin(std::string_view text, int limit = maximumDepth) noexcept;

// True when the XML text is one whole document: before its root element and after it nothing but white space,
// comments and processing instructions, the root's end in the text, and no element naming an attribute twice.
// The framework's parser hands back an element cut short by the end of the text as if it were whole, and keeps
// both of two equal attributes. Refuses a document type as xmlNestsWithin does. Allocates (a set of names per
// element); the scan never recurses.
bool xmlIsWhole(std::string_view text);

} // namespace orv::nesting

#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace orv::nesting
{

// Strict JSON from outside (no comments), nested no deeper than maximumDepth; throws nlohmann::json::parse_error
// on anything else. A key written twice in one object keeps its last value, as the JSON library reads it;
// doubledKey (when given) says whether the text held one: a document read that way lost the earlier value, so
// it is never written back in the file's place.
nlohmann::json parseJson(const std::string& text, bool* doubledKey = nullptr);

} // namespace orv::nesting

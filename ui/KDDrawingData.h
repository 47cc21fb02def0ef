#pragma once

#include "KDDrawingJSON.h"
#include "KDDrawingLayer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string_view>

// A handle to the shared drawing document, and the reader that turns its element lists into layers.
class KDDrawingData
{
public:
    // The handle the layout components share: the live one, or a new one when nobody holds it.
    static std::shared_ptr<KDDrawingData> getInstance();

    KDDrawingData();
    explicit KDDrawingData(std::shared_ptr<KDDrawingJSON> drawing);

    const std::shared_ptr<KDDrawingJSON>& json() const { return drawing; }

    // Reads a list of elements (an array, or an object whose values are taken in key order) in the style
    // variant ("default" or "dark"; an element without the variant uses "default"). An element that lists
    // parameters under "hideIfParametersVisible" is kept only while all of them are hidden. An element that
    // is malformed (a value of the wrong type, too few numbers) is left out whole. Never throws.
    static KDDrawingLayer fromJSON(const nlohmann::json& node, std::string_view variant,
                                   const std::set<unsigned>& hiddenParameters);

    // The node at a path of keys, or null when any key is missing; the document is not changed.
    static const nlohmann::json& find(const nlohmann::json& root, std::initializer_list<std::string_view> keys);
    // The labels of a language in an entry keyed by language code, or the English ones where the language
    // has none to draw (no overlay installed, one we could not read, or one without this entry; an empty
    // code): English is the reference every window can fall back to.
    static const nlohmann::json& findLabels(const nlohmann::json& entry, std::string_view languageCode);

private:
    std::shared_ptr<KDDrawingJSON> drawing;
};

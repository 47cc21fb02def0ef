/*
 * A label is looked up by parameter index, then value, narrowed to a language and built as a
 * drawing layer for the light or dark variant. Its bounds are worked out separately from the
 * finished layer's elements.
 */
#include "getValueLabel.h"

#include "KDDrawingData.h"
#include "KDJLanguage.h"

#include <set>
#include <string>

namespace juce
{
KDDrawingLayer getValueLabel(const KDDrawingJSON& drawing, unsigned parameterIndex, int value, int language, int dark)
{
    const auto document = drawing.document();
    if (document == nullptr)
        return {};
    const std::string p = std::to_string(parameterIndex);
    const std::string v = std::to_string(value);
    // The numbers are turned into text because they serve as keys in the document; an entry that
    // is not an object ends in an empty layer.
    const auto& entry = KDDrawingData::find(*document, {"param-string-translations", p, v});
    if (!entry.is_object())
        return {};
    const std::string_view code = language == KDJLanguage::English
                                      ? std::string_view("en")
                                      : KDJLanguage::languageCode(static_cast<KDJLanguage::Language>(language));
    // Nothing is hidden in a label. The set is built once and never changed, so concurrent calls
    // can share it.
    static const std::set<unsigned> noHiddenParameters;
    return KDDrawingData::fromJSON(KDDrawingData::findLabels(entry, code), dark == 1 ? "dark" : "default",
                                   noHiddenParameters);
}

gfx::Rect labelBounds(const KDDrawingLayer& label)
{
    gfx::Rect joined;
    for (const auto& element : label.elements)
    {
        const auto& b = element.bounds;
        // One missing dimension is enough to fall back to the outline: declared bounds of 0 by 12
        // are not used.
        joined = joined.joined(b.width > 0.0f && b.height > 0.0f ? gfx::Rect::ofXYWH(b.x, b.y, b.width, b.height)
                                                                  : element.path.bounds());
    }
    return joined;
}
} // namespace juce

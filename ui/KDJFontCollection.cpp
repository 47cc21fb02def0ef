#include "KDJFontCollection.h"

#include "gfx/FontFallback.h"

#include <array>

namespace
{

constexpr std::array<unsigned, 12> registeredTypes { 0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 13, 11 };

} // namespace

std::shared_ptr<const KDJFontCollection> makeFontCollection()
{
    std::shared_ptr<KDJFontCollection> collection(new KDJFontCollection());
    for (unsigned type : registeredTypes)
    {
        // A face whose file is missing is replaced by the system's face of the type's weight: a paragraph
        // needs a face's line metrics, and a null face has none.
        KDJTypeface face = getTypeface(type);
        if (face == nullptr)
            face = gfx::FontFallback::instance().faceForFamily(getFontFamilyName(type), fontTypeWeight(type));
        collection->faces.emplace(getFontFamilyName(type), std::move(face));
    }
    return collection;
}

std::shared_ptr<const KDJFontCollection> KDJFontCollection::shared()
{
    static const std::shared_ptr<const KDJFontCollection> collection = makeFontCollection();
    return collection;
}

KDJTypeface KDJFontCollection::faceForFamily(const std::string& family) const
{
    if (auto it = faces.find(family); it != faces.end() && it->second != nullptr)
        return it->second;
    return gfx::FontFallback::instance().faceForFamily(family);
}

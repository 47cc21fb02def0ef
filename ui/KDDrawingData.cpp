/*
 * Turns drawing JSON into layers of styled elements and looks up nodes in that JSON. A layer is
 * read element by element: readElement checks visibility, reads the style and then the geometry
 * through small checked readers, which throw Malformed at the first bad value. The throw ends at
 * readElement, so one bad element is dropped while its neighbours are kept. Lookups that miss
 * answer with a shared null node, which fromJSON reads as an empty layer, so callers can chain the
 * two without a test in between.
 */
#include "KDDrawingData.h"

#include "gfx/Geometry.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{
juce::SpinLock instanceLock;
// Weak, so this global does not keep the data alive: once the last holder lets go it is freed, and
// the next getInstance builds it anew.
std::weak_ptr<KDDrawingData> liveInstance;

using json = nlohmann::json;

const json& nullNode()
{
    // Static because find hands out references to it, which must outlive the call.
    static const json null;
    return null;
}

// Thrown inside the reader only: the element being read is malformed and is left out whole.
struct Malformed
{
};

float number(const json& v)
{
    if (!v.is_number())
        throw Malformed {};
    // A number beyond float's range (an overlay is outside input) is malformed, not a conversion fault.
    const double d = v.get<double>();
    // Written as a negation so that NaN, for which every comparison is false, is rejected too.
    if (!(std::abs(d) <= double(std::numeric_limits<float>::max())))
        throw Malformed {};
    return static_cast<float>(d);
}

// Accepts whole numbers from 0 to 0xFFFFFFFF with alpha in the top byte: 4278190080 is 0xFF000000,
// opaque black. A value written as 255.0 is malformed.
gfx::Color colour(const json& v)
{
    if (v.is_number_integer())
    {
        const auto c = v.get<std::int64_t>();
        if (c >= 0 && c <= 0xFFFFFFFFll)
            return static_cast<gfx::Color>(c);
    }
    throw Malformed {};
}

// Returns the node it checked, so a check and an index fit in one expression. Extra entries are
// accepted and ignored; atLeast 0 checks the type only.
const json& array(const json& v, std::size_t atLeast)
{
    if (!v.is_array() || v.size() < atLeast)
        throw Malformed {};
    return v;
}

gfx::Point point(const json& v)
{
    const auto& a = array(v, 2);
    return {number(a[0]), number(a[1])};
}

std::uint8_t alphaOfOpacity(float opacity)
{
    // The negated test sends NaN to 0 along with zero and negative opacities.
    if (!(opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    // nearbyint rounds ties to even, as the artwork's opacities are meant
    return static_cast<std::uint8_t>(std::nearbyint(opacity * 255.0f));
}

// Fills e as it goes, so a throw can leave it half written; that is harmless only because
// readElement then discards it. Absent keys leave the element's defaults in place.
void readStyle(const json& style, KDDrawingElement& e)
{
    if (!style.is_object())
        throw Malformed {};

    if (const auto it = style.find("fill"); it != style.end())
    {
        const auto& fill = array(*it, 1);
        if (!fill[0].is_string())
            throw Malformed {};
        const auto& kind = fill[0].get_ref<const std::string&>();
        if (kind == "f")
        {
            e.fillColour = colour(array(fill, 2)[1]);
        }
        else if (kind == "g")
        {
            // Each stop is a colour followed by its point; only the first two stops are used.
            const auto& stops = array(array(fill, 2)[1], 2);
            const auto& s0 = array(stops[0], 2);
            const auto& s1 = array(stops[1], 2);
            e.fillShader = gfx::Shading::linearGradient(point(s0[1]), point(s1[1]), colour(s0[0]), colour(s1[0]));
        }
    }

    if (const auto it = style.find("stroke"); it != style.end())
    {
        const auto& s = array(*it, 2);
        // The JSON holds colour then width, the reverse of the order in Stroke.
        e.stroke = KDDrawingElement::Stroke {number(s[1]), colour(s[0])};
    }

    if (const auto it = style.find("dash"); it != style.end())
    {
        const auto& d = array(*it, 2);
        std::vector<float> intervals;
        for (const auto& n : array(d[0], 0))
            intervals.push_back(number(n));
        // A pattern the graphics layer rejects leaves the element without a dash.
        if (auto pattern = gfx::DashPattern::make(intervals, number(d[1])))
            e.pathEffect = std::make_shared<const gfx::OutlineEffect>(std::move(*pattern));
    }

    if (const auto it = style.find("shadow"); it != style.end())
    {
        const auto& s = array(*it, 4);
        const auto& clip = array(s[2], 4);
        KDDrawingElement::Shadow shadow;
        const float radius = number(s[0]);
        // Truncates towards zero, 7.9 to 7; a magnitude of a million or more becomes 0 instead of
        // making the element malformed.
        shadow.radius = std::isfinite(radius) && std::abs(radius) < 1.0e6f ? static_cast<int>(radius) : 0;
        // The opacity replaces the colour's own alpha: 0xFF102030 at opacity 0.5 becomes
        // 0x80102030, as 127.5 rounds to 128.
        shadow.colour = (colour(s[3]) & 0x00FFFFFFu) | (gfx::Color(alphaOfOpacity(number(s[1]))) << 24);
        auto whole = [](float v) { return std::isfinite(v) && std::abs(v) < 1.0e6f ? static_cast<int>(v) : 0; };
        e.shadowClip = {whole(number(clip[0])), whole(number(clip[1])), whole(number(clip[2])), whole(number(clip[3]))};
        e.shadow = shadow;
        // a shadow element draws only the blurred outline
        e.fillColour = 0;
    }
}

std::optional<KDDrawingElement> readElement(const json& el, std::string_view variant,
                                            const std::set<unsigned>& hidden)
{
    try
    {
        if (!el.is_object())
            return std::nullopt;

        if (const auto it = el.find("hideIfParametersVisible"); it != el.end())
        {
            for (const auto& index : array(*it, 0))
            {
                if (!index.is_number_integer())
                    throw Malformed {};
                const auto i = index.get<std::int64_t>();
                // The element is kept only when every listed parameter is hidden: with [3, 5] and
                // only 3 hidden, 5 drops it. An empty list drops nothing.
                if (i < 0 || !hidden.contains(static_cast<unsigned>(i)))
                    return std::nullopt;
            }
        }

        KDDrawingElement e;
        const auto own = el.find(variant);
        // A variant's style replaces the default one whole, with no merging of keys. With neither
        // present, at() throws and the element is left out.
        readStyle(own != el.end() ? *own : el.at("default"), e);

        if (const auto it = el.find("shake"); it != el.end())
        {
            const auto& s = array(*it, 2);
            // Runs after readStyle, so an element with both a dash and a shake keeps only the
            // shake.
            e.pathEffect = std::make_shared<const gfx::OutlineEffect>(gfx::Jitter {number(s[0]), number(s[1]), 0});
        }

        if (const auto it = el.find("blur"); it != el.end())
            e.fillMaskFilter = gfx::Blur {number(array(*it, 1)[0]) / 3.0f, true};

        if (const auto it = el.find("sk_pts"); it != el.end())
        {
            std::vector<gfx::Point> points;
            points.reserve(array(*it, 0).size());
            for (const auto& p : *it)
                points.push_back(point(p));
            std::vector<std::uint8_t> verbs;
            if (const auto v = el.find("sk_verbs"); v != el.end())
            {
                verbs.reserve(array(*v, 0).size());
                for (const auto& verb : *v)
                {
                    // Checked before narrowing, as 256 would otherwise wrap round to verb 0.
                    if (!verb.is_number_integer() || verb.get<std::int64_t>() < 0 || verb.get<std::int64_t>() > 255)
                        throw Malformed {};
                    verbs.push_back(static_cast<std::uint8_t>(verb.get<std::int64_t>()));
                }
            }
            // A verb list that does not fit its points gives an empty path, which draws nothing.
            e.path = gfx::Path::fromVerbs(points, verbs);
        }

        if (const auto it = el.find("bounds"); it != el.end())
        {
            const auto& b = array(*it, 4);
            e.bounds = {number(b[0]), number(b[1]), number(b[2]), number(b[3])};
        }
        return e;
    }
    catch (...)
    {
        return std::nullopt;
    }
}
} // namespace

std::shared_ptr<KDDrawingData> KDDrawingData::getInstance()
{
    // Held over both the look-up and the construction, so two threads cannot each make an
    // instance; others spin until the first is done.
    const juce::SpinLock::ScopedLockType lock(instanceLock);
    if (auto live = liveInstance.lock())
        return live;
    auto made = std::make_shared<KDDrawingData>();
    liveInstance = made;
    return made;
}

KDDrawingData::KDDrawingData() : drawing(KDDrawingJSON::getInstance()) {}

KDDrawingData::KDDrawingData(std::shared_ptr<KDDrawingJSON> d) : drawing(std::move(d)) {}

// Keeps the elements in the node's order; for an object, its values are read and its keys ignored.
KDDrawingLayer KDDrawingData::fromJSON(const nlohmann::json& node, std::string_view variant, const std::set<unsigned>& hidden)
{
    KDDrawingLayer layer;
    if (!node.is_array() && !node.is_object())
        return layer;
    try
    {
        for (const auto& el : node)
            if (auto e = readElement(el, variant, hidden))
                layer.elements.push_back(std::move(*e));
    }
    catch (...)
    {
        // Only allocation can fail here; what was read so far is kept.
    }
    return layer;
}

// The result refers into root, so it is valid only while root lives unchanged. With no keys it is
// root itself; arrays are not stepped into.
const nlohmann::json& KDDrawingData::find(const nlohmann::json& root, std::initializer_list<std::string_view> keys)
{
    const nlohmann::json* node = &root;
    for (const auto key : keys)
    {
        if (!node->is_object())
            return nullNode();
        const auto it = node->find(key);
        if (it == node->end())
            return nullNode();
        node = &*it;
    }
    return *node;
}

const nlohmann::json& KDDrawingData::findLabels(const nlohmann::json& entry, std::string_view languageCode)
{
    const auto& own = find(entry, {languageCode});
    // An entry of another type, such as a string, counts as missing and falls back to English, as
    // does an empty code. An empty array counts as the language's own labels.
    if (!languageCode.empty() && (own.is_array() || own.is_object()))
        return own;
    return find(entry, {"en"});
}

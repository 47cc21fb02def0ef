// Every slider's value badge over its whole range, taken from the geometry its painter draws from: it keeps
// clear of every label of its own cell or group, in every language, stays inside its cell, clear of the edge,
// and inside the box the artwork's generator keeps labels clear of. The layout is in window units, the same
// at every scale; the labels are read in both themes.

#include "ControlPicturesSupport.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace value_badge_layout_test
{
// How far a badge keeps from its cell's edge and from a label: a pixel or two at 100 % reads as touching.
constexpr float edgeClearance = 2.0f;
constexpr float labelClearance = 2.0f;
// A stand-alone slider's values, enough that a badge passes over every label under its track.
constexpr int valueSteps = 16;

struct Box
{
    std::string what;
    gfx::Rect rect;
};

gfx::Rect boundsOf(const nlohmann::json& element)
{
    const auto& b = element.at("bounds");
    return gfx::Rect::ofXYWH(b[0].get<float>(), b[1].get<float>(), b[2].get<float>(), b[3].get<float>());
}

bool intersects(const gfx::Rect& a, const gfx::Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string describe(const gfx::Rect& r)
{
    std::ostringstream s;
    s << "[" << r.left << ", " << r.top << " .. " << r.right << ", " << r.bottom << "]";
    return s.str();
}

const nlohmann::json& document()
{
    return *KDDrawingJSON::getInstance()->document();
}

// The embedded labels with the translations the bundles install merged in.
const nlohmann::json& everyLanguage()
{
    static const nlohmann::json merged = [] {
        std::ifstream in(ORV_GENERATED_OVERLAY, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto doc = document();
        doc.update(parseGzipJSON(bytes.data(), bytes.size()), true);
        return doc;
    }();
    return merged;
}

// The labels near a control in every language, in its own units: its own, its range partner's, and the group
// labels of the window.
std::vector<Box> labelsAround(const KDParameterDefinition& row)
{
    std::vector<Box> labels;
    const auto add = [&labels](const nlohmann::json& languages, const std::string& what, float dx, float dy) {
        if (!languages.is_object())
            return;
        for (const auto& [code, elements] : languages.items())
            if (elements.is_array())
                for (const auto& el : elements)
                    labels.push_back({what + " (" + code + ")", boundsOf(el).offset(dx, dy)});
    };
    for (const int index : {row.index, row.upperPartner})
        if (index >= 0)
            add(KDDrawingData::find(everyLanguage(), {"param-labels", std::to_string(index)}),
                "label of row " + std::to_string(index), 0.0f, 0.0f);
    for (const char* group : {"clump-labels", "clump-labels-adv"})
        add(KDDrawingData::find(everyLanguage(), {group}), group, -row.bounds.x, -row.bounds.y);
    return labels;
}

// The box the artwork says a control's badge covers at any value (its labels keep clear of it), if it says.
std::optional<gfx::Rect> declaredBadgeBox(const KDParameterDefinition& row)
{
    static const nlohmann::json layout = [] {
        std::ifstream in(ORV_ARTWORK_LAYOUT);
        return nlohmann::json::parse(in);
    }();
    const auto& control = layout.at("controls").at(std::to_string(row.index));
    if (!control.contains("badge"))
        return std::nullopt;
    const auto& b = control.at("badge");
    return gfx::Rect::ofXYWH(b[0].get<float>(), b[1].get<float>(), b[2].get<float>(), b[3].get<float>());
}

// The tile a control sits on, in its own units: its cell's edge, or its bounds where it draws no cell.
gfx::Rect cellOf(const KDParameterDefinition& row)
{
    const auto& cells = KDDrawingData::find(document(), {"param-bgs", std::to_string(row.index)});
    if (cells.is_array())
        for (const auto& el : cells)
            if (el.value("tag", "") == "parameter-edges")
                return boundsOf(el);
    return gfx::Rect::ofXYWH(0.0f, 0.0f, row.bounds.width, row.bounds.height);
}

struct Fixture
{
    Fixture()
    {
        for (unsigned i = 0; i < static_cast<unsigned>(kNumParameters); ++i)
        {
            owned.push_back(std::make_unique<KDJAudioParameter>(i, parameterDefinitions[i].defaultValue));
            pointers.push_back(owned.back().get());
        }
    }

    std::vector<std::unique_ptr<KDJAudioParameter>> owned;
    std::vector<KDJAudioParameter*> pointers;
};

// The badges a control shows, in its own units, with the values it was given.
std::vector<Box> badgesOf(juce::KDJComponent& control)
{
    std::vector<Box> badges;
    const auto add = [&badges](const juce::KDJSlider& slider, float dx, float dy) {
        badges.push_back({std::string(slider.getDefinition().name), slider.valueBadgeBounds().offset(dx, dy)});
    };
    if (auto* range = dynamic_cast<juce::KDJRangeControl*>(&control))
    {
        for (auto* handle : {&range->getLowHandle(), &range->getHighHandle()})
            add(*handle, static_cast<float>(handle->getX()), static_cast<float>(handle->getY()));
    }
    else if (auto* slider = dynamic_cast<juce::KDJSlider*>(&control))
    {
        add(*slider, 0.0f, 0.0f);
    }
    return badges;
}

void show(juce::KDJComponent& control, const std::vector<std::pair<unsigned, float>>& values, Fixture& f, int theme)
{
    for (const auto& [index, normalised] : values)
        f.pointers[index]->setValue(normalised);
    pictures::setDisplayOptions(control, theme);
    if (auto* range = dynamic_cast<juce::KDJRangeControl*>(&control))
    {
        for (auto* handle : {&range->getLowHandle(), &range->getHighHandle()})
            handle->setDisplayedValue(handle->getParameter()->getValue());
    }
    else if (auto* slider = dynamic_cast<juce::KDJSlider*>(&control))
    {
        slider->setDisplayedValue(slider->getParameter()->getValue());
    }
    pictures::settle(control);
}

TEST(ValueBadgeLayout, NoBadgeCoversALabelOrLeavesItsCellAtAnyValue)
{
    ASSERT_TRUE(KDDrawingData::find(everyLanguage(), {"clump-labels", "ja"}).is_array()) << "the overlay was read";
    const std::vector<float> ends {0.0f, 0.5f, 1.0f};
    std::vector<float> everyValue;
    for (int step = 0; step <= valueSteps; ++step)
        everyValue.push_back(static_cast<float>(step) / valueSteps);
    int checked = 0;
    for (const auto& row : parameterDefinitions)
    {
        const auto index = static_cast<unsigned>(row.index);
        if (row.controlKind != kControlSlider || row.lowerPartner >= 0)
            continue;
        const bool range = row.upperPartner >= 0;
        const auto labels = labelsAround(row);
        const auto cell = cellOf(row).outset(-edgeClearance, -edgeClearance);
        const auto declared = declaredBadgeBox(row);
        for (const int theme : {0, 1})
            for (const float low : range ? ends : everyValue)
                for (const float high : range ? ends : std::vector<float> {low})
                {
                    Fixture f;
                    auto control = pictures::makeControl(f.pointers, index);
                    ASSERT_NE(control, nullptr) << row.name;
                    std::vector<std::pair<unsigned, float>> values {{index, low}};
                    if (range)
                        values.emplace_back(static_cast<unsigned>(row.upperPartner), high);
                    show(*control, values, f, theme);
                    for (const auto& badge : badgesOf(*control))
                    {
                        SCOPED_TRACE(testing::Message() << badge.what << " at " << low << (range ? " / " : "")
                                                        << (range ? std::to_string(high) : std::string()) << ", theme "
                                                        << theme << ": badge " << describe(badge.rect));
                        ++checked;
                        EXPECT_FALSE(badge.rect.isEmpty());
                        EXPECT_GE(badge.rect.left, cell.left) << "cell " << describe(cellOf(row));
                        EXPECT_GE(badge.rect.top, cell.top) << "cell " << describe(cellOf(row));
                        EXPECT_LE(badge.rect.right, cell.right) << "cell " << describe(cellOf(row));
                        EXPECT_LE(badge.rect.bottom, cell.bottom) << "cell " << describe(cellOf(row));
                        if (declared)
                        {
                            EXPECT_TRUE(badge.rect.left >= declared->left && badge.rect.top >= declared->top
                                        && badge.rect.right <= declared->right && badge.rect.bottom <= declared->bottom)
                                << "the artwork's badge box " << describe(*declared);
                        }
                        for (const auto& label : labels)
                            EXPECT_FALSE(intersects(badge.rect, label.rect.outset(labelClearance, labelClearance)))
                                << label.what << " " << describe(label.rect);
                    }
                }
    }
    EXPECT_GT(checked, 50) << "every slider, the range's two handles and both themes";
}

// The window with every slider at its minimum and at its maximum, for people to look at (pictures/controls).
TEST(ValueBadgeLayout, PicturesOfEverySliderAtItsEnds)
{
    for (const float end : {0.0f, 1.0f})
        for (const int theme : {0, 1})
            for (const float scale : {1.0f, 2.0f})
            {
                auto surface = gfx::Surface::make(static_cast<int>(kEditorWidth * scale), static_cast<int>(kEditorHeight * scale));
                auto& canvas = surface->canvas();
                canvas.scale(scale, scale);
                pictures::drawWindowArtwork(canvas, theme);
                Fixture f;
                for (const auto& row : parameterDefinitions)
                {
                    // The note controls share their places with the time controls, which show by default.
                    if (row.controlKind != kControlSlider || row.lowerPartner >= 0 || row.index == 3 || row.index == 14)
                        continue;
                    auto control = pictures::makeControl(f.pointers, static_cast<unsigned>(row.index));
                    std::vector<std::pair<unsigned, float>> values {{static_cast<unsigned>(row.index), end}};
                    if (row.upperPartner >= 0)
                        values.emplace_back(static_cast<unsigned>(row.upperPartner), end);
                    show(*control, values, f, theme);
                    pictures::paintTree(canvas, *control, static_cast<float>(control->getX()), static_cast<float>(control->getY()));
                }
                const std::string name = std::string("sliders-at-") + (end == 0.0f ? "minimum-" : "maximum-")
                                       + (theme == 1 ? "dark" : "light") + (scale == 1.0f ? "-100" : "-200");
                EXPECT_TRUE(pictures::writePng(*surface, name));
            }
}

// A drag moves the value by the pointer's travel over the active area's length, so the handle as drawn must
// move as far as the pointer does: a handle that stops short of an end would show one place for many values.
TEST(ValueBadgeLayout, TheHandleMovesAsFarAsThePointerOverTheWholeRange)
{
    int checked = 0;
    for (const auto& row : parameterDefinitions)
    {
        const auto index = static_cast<unsigned>(row.index);
        if (row.controlKind != kControlSlider || row.lowerPartner >= 0 || row.upperPartner >= 0)
            continue;
        Fixture f;
        auto control = pictures::makeControl(f.pointers, index);
        auto* slider = dynamic_cast<juce::KDJSlider*>(control.get());
        ASSERT_NE(slider, nullptr) << row.name;
        const float length = row.horizontal ? row.activeArea.width : row.activeArea.height;
        const auto along = [&](float v) {
            show(*control, {{index, v}}, f, 0);
            const auto c = slider->handleCentre();
            return row.horizontal ? c.x : -c.y;
        };
        const float start = along(0.0f);
        for (int step = 1; step <= 8; ++step)
        {
            const float v = static_cast<float>(step) / 8.0f;
            ++checked;
            EXPECT_NEAR(along(v) - start, (row.reversed ? -v : v) * length, 0.01f)
                << row.name << " at " << v << ": the handle and the pointer part";
        }
    }
    EXPECT_GT(checked, 40);
}
} // namespace value_badge_layout_test
} // namespace

#include "LV2Host.h"

#include <lv2/instance-access/instance-access.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
// Brings Xlib too: after the test framework's headers, which its macros would break.
#include "HostXWindow.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The built LV2's editor embedded by a host of its own, called raw: the host's display scale handed to the editor
// as it opens (an option among its features) and while it is open (through its options interface), with scales
// no display has. Each opens a window of a size the editor offers, or leaves the window as it was.
namespace
{
namespace lv2_editor_scale_test
{
using namespace orv::e2e::lv2;
constexpr double rate = 48000.0;

using Size = std::pair<int, int>;

// The host's window the editor opens in, and the sizes the editor asks the host for.
class Host
{
public:
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HostXWindow window {100, 100};
    std::vector<Size> asked;
    LV2UI_Resize resize {this, [](LV2UI_Feature_Handle self, int width, int height) {
                             static_cast<Host*>(self)->asked.emplace_back(width, height);
                             return 0;
                         }};
};

// The editor of an instance, opened with the scale option when there is one.
class Editor
{
public:
    Editor(Plugin& plugin, Host& window, std::optional<float> scale) : host(window), map(plugin.urids())
    {
        scaleValue = scale.value_or(1.0f);
        const LV2_Options_Option hostOptions[] {
            {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_UI__scaleFactor), sizeof(float), map.map(LV2_ATOM__Float), &scaleValue},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature access {LV2_INSTANCE_ACCESS_URI, plugin.instance()};
        const LV2_Feature parent {LV2_UI__parent, host.window.parent()};
        const LV2_Feature mapFeature {LV2_URID__map, &map.feature};
        const LV2_Feature resize {LV2_UI__resize, &host.resize};
        const LV2_Feature optionsFeature {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(hostOptions)};
        std::vector<const LV2_Feature*> features {&access, &parent, &mapFeature, &resize};
        if (scale)
            features.push_back(&optionsFeature);
        features.push_back(nullptr);
        const auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
        handle = ui.instantiate(&ui, plugin.plugin().descriptor->URI, ORV_LV2_BUNDLE, write, nullptr, &widget,
                                features.data());
        if (handle == nullptr)
            throw std::runtime_error("no editor");
        idle = static_cast<const LV2UI_Idle_Interface*>(ui.extension_data(LV2_UI__idleInterface));
        options = static_cast<const LV2_Options_Interface*>(ui.extension_data(LV2_OPTIONS__interface));
        if (idle == nullptr || options == nullptr)
            throw std::runtime_error("no idle or options interface");
    }

    ~Editor() { ui.cleanup(handle); }

    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The host's idle calls until the window has the size (with a generous bound for a loaded machine), then for
    // a while longer: the editor draws at that size and has its chance to ask for another.
    Size settle(Size size)
    {
        idleWhile([&] { return window() != size; }, std::chrono::seconds(20));
        return idleFor(std::chrono::milliseconds(400));
    }

    Size idleFor(std::chrono::milliseconds time)
    {
        idleWhile([] { return true; }, time);
        return window();
    }

    void idleWhile(const std::function<bool()>& condition, std::chrono::milliseconds bound)
    {
        for (const auto end = std::chrono::steady_clock::now() + bound; condition() && std::chrono::steady_clock::now() < end;)
        {
            idle->idle(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    int resize(int width, int height)
    {
        const auto* const resizing = static_cast<const LV2UI_Resize*>(ui.extension_data(LV2_UI__resize));
        return resizing->ui_resize(handle, width, height);
    }

    Size window() const
    {
        return host.window.sizeOf(static_cast<Window>(reinterpret_cast<uintptr_t>(widget)));
    }

    // A list of the one option, set.
    uint32_t set(const LV2_Options_Option& option)
    {
        const LV2_Options_Option list[] {option, {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        return options->set(handle, list);
    }

    uint32_t setScale(float scale)
    {
        return set({LV2_OPTIONS_INSTANCE, 0, map.map(LV2_UI__scaleFactor), sizeof(float), map.map(LV2_ATOM__Float), &scale});
    }

    uint32_t setList(const LV2_Options_Option* list) { return options->set(handle, list); }

    // The scale the editor answers, and its status.
    std::pair<uint32_t, std::optional<float>> scale()
    {
        LV2_Options_Option list[] {{LV2_OPTIONS_INSTANCE, 0, map.map(LV2_UI__scaleFactor), 0, 0, nullptr},
                                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const auto status = options->get(handle, list);
        if (list[0].value == nullptr || list[0].type != map.map(LV2_ATOM__Float) || list[0].size != sizeof(float))
            return {status, std::nullopt};
        return {status, *static_cast<const float*>(list[0].value)};
    }

private:
    const LV2UI_Descriptor& ui = *Bundle::get().ui;
    Host& host;
    UridMap& map;
    float scaleValue = 1.0f;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    const LV2_Options_Interface* options = nullptr;
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The window at the scale, within a pixel of rounding either way.
Size at(float scale)
{
    return {static_cast<int>(std::lround(512.0f * scale)), static_cast<int>(std::lround(396.0f * scale))};
}

bool near(Size a, Size b)
{
    return std::abs(a.first - b.first) <= 1 && std::abs(a.second - b.second) <= 1;
}

bool within(Size a, Size b)
{
    return a.first <= b.first + 1 && a.second <= b.second + 1;
}

std::string text(Size size)
{
    return std::to_string(size.first) + " x " + std::to_string(size.second);
}

// The largest size the editor asked the host for.
Size largestAsked(const Host& host)
{
    Size largest {0, 0};
    for (const auto& size : host.asked)
        largest = {std::max(largest.first, size.first), std::max(largest.second, size.second)};
    return largest;
}

struct Opened
{
    Plugin plugin {rate, Maximum::of<int32_t>(LV2_ATOM__Int, 512)};
    Host host;
    Editor editor;

    explicit Opened(std::optional<float> scale) : editor(plugin, host, scale) {}
};

// The host's display scale, as the editor opens and while it is open: a scale the editor offers (80 % to 200 %)
// is taken, one beyond them is taken as the nearest it offers, and one that is no scale leaves the window at the
// size it has, refused by the options interface. The editor never asks the host for a larger window.
TEST(LV2EditorScale, AnyScaleFromTheHostOpensAWindowTheEditorOffers)
{
    const struct
    {
        float scale;
        // The scale the window shows; none for a scale that is none.
        std::optional<float> shown;
    } cases[] {{0.5f, 0.8f}, {2.0f, 2.0f}, {3.0f, 2.0f}, {32.0f, 2.0f}, {1.0e9f, 2.0f},
               {nan, std::nullopt}, {inf, std::nullopt}, {0.0f, std::nullopt}, {-1.0f, std::nullopt}};
    for (const auto& c : cases)
    {
        const auto name = std::to_string(c.scale);
        const auto expected = at(c.shown.value_or(1.0f));
        {
            Opened opened(c.scale);
            EXPECT_TRUE(near(opened.editor.settle(expected), expected)) << name << " as the editor opens: " << text(opened.editor.window());
            EXPECT_TRUE(within(largestAsked(opened.host), expected)) << name << " as the editor opens: asked " << text(largestAsked(opened.host));
        }
        {
            Opened opened(std::nullopt);
            ASSERT_TRUE(near(opened.editor.settle(at(1.0f)), at(1.0f))) << name;
            opened.host.asked.clear();
            EXPECT_EQ(opened.editor.setScale(c.scale), c.shown ? LV2_OPTIONS_SUCCESS : LV2_OPTIONS_ERR_BAD_VALUE) << name;
            EXPECT_TRUE(near(opened.editor.settle(expected), expected)) << name << " set: " << text(opened.editor.window());
            EXPECT_TRUE(within(largestAsked(opened.host), expected)) << name << " set: asked " << text(largestAsked(opened.host));
            // The host's own scale is what the editor answers, where it has one.
            const auto [status, scale] = opened.editor.scale();
            EXPECT_EQ(status, c.shown ? LV2_OPTIONS_SUCCESS : LV2_OPTIONS_ERR_UNKNOWN) << name;
            EXPECT_EQ(scale, c.shown ? std::optional<float>(c.scale) : std::nullopt) << name;
        }
    }
}

// Options the editor does not take are answered as refused, each for itself, and change nothing; an option it
// takes in the same list is taken.
TEST(LV2EditorScale, OptionsTheEditorDoesNotTakeAreRefused)
{
    Opened opened(std::nullopt);
    auto& editor = opened.editor;
    auto& map = opened.plugin.urids();
    ASSERT_TRUE(near(editor.settle(at(1.0f)), at(1.0f)));
    EXPECT_EQ(editor.scale(), std::make_pair(uint32_t {LV2_OPTIONS_ERR_UNKNOWN}, std::optional<float>()));

    const float two = 2.0f;
    const double twoDouble = 2.0;
    const LV2_URID scaleKey = map.map(LV2_UI__scaleFactor);
    const LV2_URID floatType = map.map(LV2_ATOM__Float);
    const struct
    {
        const char* name;
        LV2_Options_Option option;
        uint32_t status;
    } cases[] {
        {"a scale of another type", {LV2_OPTIONS_INSTANCE, 0, scaleKey, sizeof(double), map.map(LV2_ATOM__Double), &twoDouble},
         LV2_OPTIONS_ERR_BAD_VALUE},
        {"a scale of another size", {LV2_OPTIONS_INSTANCE, 0, scaleKey, 2, floatType, &two}, LV2_OPTIONS_ERR_BAD_VALUE},
        {"a scale without a value", {LV2_OPTIONS_INSTANCE, 0, scaleKey, sizeof(float), floatType, nullptr}, LV2_OPTIONS_ERR_BAD_VALUE},
        {"a scale of a port", {LV2_OPTIONS_INSTANCE, 1, scaleKey, sizeof(float), floatType, &two}, LV2_OPTIONS_ERR_BAD_SUBJECT},
        {"a scale of a resource", {LV2_OPTIONS_RESOURCE, 0, scaleKey, sizeof(float), floatType, &two}, LV2_OPTIONS_ERR_BAD_SUBJECT},
        {"another option", {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_UI__updateRate), sizeof(float), floatType, &two},
         LV2_OPTIONS_ERR_BAD_KEY},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(editor.set(c.option), c.status) << c.name;
        EXPECT_EQ(editor.settle(at(1.0f)), at(1.0f)) << c.name;
        EXPECT_EQ(editor.scale().second, std::nullopt) << c.name;
    }
    EXPECT_EQ(editor.setList(nullptr), LV2_OPTIONS_ERR_UNKNOWN);

    const LV2_Options_Option list[] {cases[0].option, {LV2_OPTIONS_INSTANCE, 0, scaleKey, sizeof(float), floatType, &two},
                                     cases[5].option, {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    EXPECT_EQ(editor.setList(list), LV2_OPTIONS_ERR_BAD_VALUE | LV2_OPTIONS_ERR_BAD_KEY);
    EXPECT_TRUE(near(editor.settle(at(2.0f)), at(2.0f))) << text(editor.window());
    EXPECT_EQ(editor.scale(), std::make_pair(uint32_t {LV2_OPTIONS_SUCCESS}, std::optional<float>(2.0f)));
}

// A size from the host through the editor's resize interface: one the editor takes becomes the nearest window
// scale; one beyond the largest window the editor takes (2,000 units wide at a display scale of 2) is bounded to
// it; one that is no size is refused and leaves the window as it is.
TEST(LV2EditorScale, AHostsSizeIsBoundedOrRefused)
{
    constexpr Size largest {4000, 3094};
    const struct
    {
        Size size;
        bool taken;
    } cases[] {{{600, 450}, true},          {{16000, 12000}, true},   {{33000, 33000}, true},
               {{100000, 100000}, true},    {{INT32_MAX, INT32_MAX}, true}, {{0, 0}, false},
               {{-5, 500}, false},          {{500, -5}, false},       {{INT32_MIN, INT32_MIN}, false}};
    Opened opened(std::nullopt);
    auto& editor = opened.editor;
    ASSERT_TRUE(near(editor.settle(at(1.0f)), at(1.0f)));
    for (const auto& c : cases)
    {
        const auto name = text(c.size);
        const auto before = editor.window();
        opened.host.asked.clear();
        EXPECT_EQ(editor.resize(c.size.first, c.size.second) == 0, c.taken) << name;
        const auto after = c.taken ? editor.idleFor(std::chrono::milliseconds(1500)) : editor.settle(before);
        if (!c.taken)
        {
            EXPECT_EQ(after, before) << name;
            continue;
        }
        EXPECT_LE(after.first, largest.first) << name;
        EXPECT_LE(after.second, largest.second) << name;
        EXPECT_LE(largestAsked(opened.host).first, largest.first) << name;
        EXPECT_LE(largestAsked(opened.host).second, largest.second) << name;
    }
}
} // namespace lv2_editor_scale_test
} // namespace

// The LV2 bundle's entry point: the framework's descriptor behind a thin layer of ours. Instantiation is refused
// for a rate the product is not built for and for a maximum block length that is no length; a longer maximum is
// announced to the framework as QRVHostConfig::largestPreparedBlock, since the framework sizes its buffers and
// prepares the processor for the announced length, and the processor takes longer blocks in runs of what it
// prepared. Whatever the framework throws becomes a refused call. The handle hosts get is the framework's own:
// its editor finds the instance through it.

#include "Guarded.h"
#include "QRVHostConfig.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

using orv::plugin::guarded;

// The framework's own entry point, renamed where its wrapper is compiled (CMakeLists.txt). Declared hidden here:
// the linker keeps the strictest visibility of a symbol, so hosts find only ours.
extern "C" __attribute__((visibility("hidden"))) const LV2_Descriptor* orvFrameworkLv2Descriptor(uint32_t index);

namespace
{
const LV2_Descriptor& framework()
{
    static const LV2_Descriptor* const descriptor = orvFrameworkLv2Descriptor(0);
    return *descriptor;
}

bool is(const LV2_Feature& feature, const char* uri)
{
    return feature.URI != nullptr && std::strcmp(feature.URI, uri) == 0;
}

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; *feature != nullptr; ++feature)
        if (is(**feature, uri))
            return (*feature)->data;
    return nullptr;
}

// The host's option for the key, as the framework finds it: the first, in a list that ends at an option without a
// value.
const LV2_Options_Option* findOption(const LV2_Options_Option* options, LV2_URID key)
{
    for (auto* option = options; option->value != nullptr; ++option)
        if (option->key == key)
            return option;
    return nullptr;
}

// An option's number, read as the framework reads it (a truth value, an integer of either width, a float of
// either width); none for any other type.
std::optional<double> numberOf(const LV2_Options_Option& option, LV2_URID_Map& map)
{
    const auto is = [&](const char* type, std::size_t size) {
        return option.type == map.map(map.handle, type) && option.size == size;
    };
    if (is(LV2_ATOM__Bool, sizeof(int32_t)) || is(LV2_ATOM__Int, sizeof(int32_t)))
        return *static_cast<const int32_t*>(option.value);
    if (is(LV2_ATOM__Long, sizeof(int64_t)))
        return static_cast<double>(*static_cast<const int64_t*>(option.value));
    if (is(LV2_ATOM__Float, sizeof(float)))
        return *static_cast<const float*>(option.value);
    if (is(LV2_ATOM__Double, sizeof(double)))
        return *static_cast<const double*>(option.value);
    return std::nullopt;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    // The reverb sizes its delay lines and tunes its filters from the rate.
    if (features == nullptr || !QRVHostConfig::isSupportedSampleRate(rate))
        return nullptr;
    return guarded<LV2_Handle>(nullptr, [&]() -> LV2_Handle {
        const auto forward = [&](const LV2_Feature* const* given) {
            return framework().instantiate(&framework(), rate, bundle, given);
        };
        auto* const map = static_cast<LV2_URID_Map*>(const_cast<void*>(featureData(features, LV2_URID__map)));
        const auto* const options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
        // Without these the framework refuses on its own.
        if (map == nullptr || options == nullptr)
            return forward(features);
        const auto* const option = findOption(options, map->map(map->handle, LV2_BUF_SIZE__maxBlockLength));
        const auto length = option != nullptr ? numberOf(*option, *map) : std::nullopt;
        if (!length)
            return forward(features);
        // The framework takes the whole samples of the option.
        const double samples = std::trunc(*length);
        if (!(samples >= 1.0))
            return nullptr;
        if (samples <= QRVHostConfig::largestPreparedBlock)
            return forward(features);

        // The host's lists again, the maximum block length bounded in them.
        static const int32_t bounded = QRVHostConfig::largestPreparedBlock;
        std::vector<LV2_Options_Option> boundedOptions;
        for (auto* given = options;; ++given)
        {
            auto& copy = boundedOptions.emplace_back(*given);
            if (given == option)
            {
                copy.size = sizeof(bounded);
                copy.type = map->map(map->handle, LV2_ATOM__Int);
                copy.value = &bounded;
            }
            if (given->value == nullptr)
                break;
        }
        const LV2_Feature optionsFeature {LV2_OPTIONS__options, boundedOptions.data()};
        std::vector<const LV2_Feature*> boundedFeatures;
        for (auto* const* feature = features; *feature != nullptr; ++feature)
            boundedFeatures.push_back(is(**feature, LV2_OPTIONS__options) ? &optionsFeature : *feature);
        boundedFeatures.push_back(nullptr);
        return forward(boundedFeatures.data());
    });
}

void connectPort(LV2_Handle instance, uint32_t port, void* data)
{
    guarded([&] { framework().connect_port(instance, port, data); });
}

void activate(LV2_Handle instance)
{
    if (framework().activate != nullptr)
        guarded([&] { framework().activate(instance); });
}

void run(LV2_Handle instance, uint32_t samples)
{
    guarded([&] { framework().run(instance, samples); });
}

void deactivate(LV2_Handle instance)
{
    if (framework().deactivate != nullptr)
        guarded([&] { framework().deactivate(instance); });
}

void cleanup(LV2_Handle instance)
{
    guarded([&] { framework().cleanup(instance); });
}

const LV2_State_Interface* frameworkState()
{
    static const auto* const state =
        static_cast<const LV2_State_Interface*>(framework().extension_data(LV2_STATE__interface));
    return state;
}

LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                      const LV2_Feature* const* features)
{
    return guarded(LV2_STATE_ERR_UNKNOWN, [&] { return frameworkState()->save(instance, store, handle, flags, features); });
}

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                         uint32_t flags, const LV2_Feature* const* features)
{
    return guarded(LV2_STATE_ERR_UNKNOWN,
                   [&] { return frameworkState()->restore(instance, retrieve, handle, flags, features); });
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state {save, restore};
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0)
        return guarded<const LV2_State_Interface*>(nullptr, [] { return frameworkState(); }) != nullptr ? &state : nullptr;
    return guarded<const void*>(nullptr, [&] { return framework().extension_data(uri); });
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    return guarded<const LV2_Descriptor*>(nullptr, [] {
        static const LV2_Descriptor descriptor {framework().URI, instantiate, connectPort, activate, run, deactivate,
                                                cleanup, extensionData};
        return &descriptor;
    });
}

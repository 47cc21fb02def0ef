// The LV2 bundle's entry points: the framework's plug-in and editor descriptors behind a thin layer of ours.
// Instantiation is refused for a rate the product is not built for and for a maximum block length that is no
// length; a longer maximum is announced to the framework as QRVHostConfig::largestPreparedBlock, since the framework
// sizes its buffers and prepares the processor for the announced length. Runs of any length reach the framework in
// pieces it can take (SplittingLV2Instance), so the handle hosts get is ours; the editor's descriptor hands the
// framework's own handle on to the framework's editor, which finds its instance through it, and holds the editor
// behind a handle of ours too, whose options interface answers each option for itself and whose resize interface
// bounds a host's size. A state is checked before the framework reads it, a program before it selects it, and a
// save answers what the host's store did. Features without a URI never reach the framework, and whatever it throws
// becomes a refused call.

#include "Guarded.h"
#include "MadeProcessor.h"
#include "QRVHostConfig.h"
#include "SplittingLV2Instance.h"
#include "StateText.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using orv::plugin::guarded;
using orv::plugin::SplittingLV2Instance;

// The framework's own entry points, renamed where its wrapper is compiled (CMakeLists.txt). Declared hidden here:
// the linker keeps the strictest visibility of a symbol, so hosts find only ours.
extern "C" __attribute__((visibility("hidden"))) const LV2_Descriptor* orvFrameworkLv2Descriptor(uint32_t index);
extern "C" __attribute__((visibility("hidden"))) const LV2UI_Descriptor* orvFrameworkLv2UiDescriptor(uint32_t index);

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

// The host's features that name themselves, in its order, the list's end included: the framework compares every
// feature's URI.
std::vector<const LV2_Feature*> namedFeatures(const LV2_Feature* const* features)
{
    std::vector<const LV2_Feature*> named;
    for (auto* const* feature = features; *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr)
            named.push_back(*feature);
    named.push_back(nullptr);
    return named;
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
std::optional<double> numberOf(const LV2_Options_Option& option, const LV2_URID_Map& map)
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

// Ours: the instance that runs in pieces, and what the state's restore asks the host for.
struct Instance
{
    SplittingLV2Instance pieces;
    // The processor's programs, numbered from 0.
    const int programs;
    const LV2_URID program;
    const LV2_URID state;
    const LV2_URID atomInt;
    const LV2_URID atomString;
};

Instance& instanceOf(LV2_Handle handle)
{
    return *static_cast<Instance*>(handle);
}

LV2_Handle frameworkHandleOf(LV2_Handle handle)
{
    return instanceOf(handle).pieces.frameworkHandle();
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* given)
{
    // The reverb sizes its delay lines and tunes its filters from the rate.
    if (given == nullptr || !QRVHostConfig::isSupportedSampleRate(rate))
        return nullptr;
    return guarded<LV2_Handle>(nullptr, [&]() -> LV2_Handle {
        auto features = namedFeatures(given);
        const auto* const map = static_cast<const LV2_URID_Map*>(featureData(features.data(), LV2_URID__map));
        const auto* const options = static_cast<const LV2_Options_Option*>(featureData(features.data(), LV2_OPTIONS__options));
        // The framework refuses without these, and without a maximum block length of a type it reads.
        if (map == nullptr || options == nullptr)
            return nullptr;
        const auto mapped = [map](const char* uri) { return map->map(map->handle, uri); };
        const auto* const option = findOption(options, mapped(LV2_BUF_SIZE__maxBlockLength));
        const auto length = option != nullptr ? numberOf(*option, *map) : std::nullopt;
        if (!length)
            return nullptr;
        // The framework takes the whole samples of the option.
        const double samples = std::trunc(*length);
        if (!(samples >= 1.0))
            return nullptr;
        const auto largest = QRVHostConfig::largestPreparedBlock;
        const auto prepared = samples <= largest ? static_cast<uint32_t>(samples) : static_cast<uint32_t>(largest);

        // The host's options again, the maximum block length bounded in them.
        static const int32_t bounded = largest;
        std::vector<LV2_Options_Option> boundedOptions;
        LV2_Feature optionsFeature {LV2_OPTIONS__options, nullptr};
        if (samples > largest)
        {
            for (auto* each = options;; ++each)
            {
                auto& copy = boundedOptions.emplace_back(*each);
                if (each == option)
                {
                    copy.size = sizeof(bounded);
                    copy.type = mapped(LV2_ATOM__Int);
                    copy.value = &bounded;
                }
                if (each->value == nullptr)
                    break;
            }
            optionsFeature.data = boundedOptions.data();
            for (auto& feature : features)
                if (feature != nullptr && is(*feature, LV2_OPTIONS__options))
                    feature = &optionsFeature;
        }

        // The framework makes its processor inside its instantiate, on this thread.
        orv::plugin::takeMadeProcessor();
        const auto release = [](LV2_Handle handle) { framework().cleanup(handle); };
        std::unique_ptr<void, decltype(release)> made(framework().instantiate(&framework(), rate, bundle, features.data()),
                                                      release);
        auto* const processor = orv::plugin::takeMadeProcessor();
        if (made == nullptr || processor == nullptr)
            return nullptr;

        const auto* const sequenceOption = findOption(options, mapped(LV2_BUF_SIZE__sequenceSize));
        const double sequenceSize =
            sequenceOption != nullptr ? numberOf(*sequenceOption, *map).value_or(0.0) : 0.0;
        SplittingLV2Instance::Setup setup;
        setup.framework = &framework();
        setup.handle = made.get();
        setup.processor = processor;
        setup.prepared = prepared;
        setup.sampleRate = rate;
        setup.map = map;
        setup.audioInputs = static_cast<uint32_t>(orv::plugin::inputChannelsOf(*processor));
        setup.audioOutputs = static_cast<uint32_t>(orv::plugin::outputChannelsOf(*processor));
        // Beyond what the layer takes, a size is as good as none.
        setup.sequenceSize = sequenceSize >= 1.0 && sequenceSize <= 1.0e9 ? static_cast<std::size_t>(sequenceSize) : 0;
        const std::string uri = framework().URI;
        auto* const instance = new Instance {SplittingLV2Instance(setup), orv::plugin::programsOf(*processor),
                                             mapped((uri + ":Program").c_str()),
                                             mapped((uri + ":StateString").c_str()), mapped(LV2_ATOM__Int),
                                             mapped(LV2_ATOM__String)};
        made.release();
        return instance;
    });
}

void connectPort(LV2_Handle instance, uint32_t port, void* data)
{
    if (instance != nullptr)
        guarded([&] { instanceOf(instance).pieces.connect(port, data); });
}

void activate(LV2_Handle instance)
{
    if (instance != nullptr && framework().activate != nullptr)
        guarded([&] { framework().activate(frameworkHandleOf(instance)); });
}

void run(LV2_Handle instance, uint32_t samples)
{
    if (instance != nullptr)
        guarded([&] { instanceOf(instance).pieces.run(samples); });
}

void deactivate(LV2_Handle instance)
{
    if (instance != nullptr && framework().deactivate != nullptr)
        guarded([&] { framework().deactivate(frameworkHandleOf(instance)); });
}

void cleanup(LV2_Handle instance)
{
    if (instance == nullptr)
        return;
    guarded([&] {
        const auto handle = frameworkHandleOf(instance);
        delete &instanceOf(instance);
        framework().cleanup(handle);
    });
}

const LV2_State_Interface* frameworkState()
{
    static const auto* const state =
        static_cast<const LV2_State_Interface*>(framework().extension_data(LV2_STATE__interface));
    return state;
}

// The host's store as the framework's save sees it. The framework answers success whatever the store answered,
// and stores under whatever number the host's map gave its key and type: the save answers what the store did
// instead, and a number 0, which names nothing, is never stored under.
struct Store
{
    LV2_State_Store_Function hostStore;
    LV2_State_Handle hostHandle;
    // Until a value is stored, there is no state saved.
    LV2_State_Status status = LV2_STATE_ERR_UNKNOWN;
    bool failed = false;

    static LV2_State_Status store(LV2_State_Handle relay, uint32_t key, const void* value, std::size_t size, uint32_t type,
                                  uint32_t flags)
    {
        auto& self = *static_cast<Store*>(relay);
        // What follows a value the host did not keep would be a state in part.
        if (self.failed)
            return self.status;
        self.status = key == 0 || type == 0 ? LV2_STATE_ERR_UNKNOWN : self.hostStore(self.hostHandle, key, value, size, type, flags);
        self.failed = self.status != LV2_STATE_SUCCESS;
        return self.status;
    }
};

LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                      const LV2_Feature* const* features)
{
    if (instance == nullptr || store == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    return guarded(LV2_STATE_ERR_UNKNOWN, [&] {
        Store relay {store, handle};
        const auto status = frameworkState()->save(frameworkHandleOf(instance), Store::store, &relay, flags, features);
        return status != LV2_STATE_SUCCESS ? status : relay.status;
    });
}

// What the host answered for one key, handed to the framework as it was checked: a host that answers a second
// call otherwise cannot slip an unchecked state past the check.
struct Answer
{
    const void* value = nullptr;
    std::size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
};

struct CheckedAnswers
{
    LV2_URID program;
    Answer programAnswer;
    LV2_URID state;
    Answer stateAnswer;

    static const void* retrieve(LV2_State_Handle handle, uint32_t key, std::size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& self = *static_cast<const CheckedAnswers*>(handle);
        const Answer none;
        const Answer& answer = key == self.program ? self.programAnswer : key == self.state ? self.stateAnswer : none;
        *size = answer.size;
        *type = answer.type;
        *flags = answer.flags;
        return answer.value;
    }
};

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                         uint32_t flags, const LV2_Feature* const* features)
{
    if (instance == nullptr || retrieve == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    return guarded(LV2_STATE_ERR_UNKNOWN, [&] {
        const auto& self = instanceOf(instance);
        CheckedAnswers answers {self.program, {}, self.state, {}};
        const auto ask = [&](LV2_URID key, Answer& answer) {
            answer.value = retrieve(handle, key, &answer.size, &answer.type, &answer.flags);
        };
        const auto forward = [&] {
            return frameworkState()->restore(self.pieces.frameworkHandle(), CheckedAnswers::retrieve, &answers, flags, features);
        };

        // A program preset names one of the programs; the framework selects it, and would answer success for a
        // number the processor has no program for.
        ask(self.program, answers.programAnswer);
        const auto& program = answers.programAnswer;
        if (program.value != nullptr && program.type == self.atomInt && program.size == sizeof(int32_t))
        {
            int32_t index = 0;
            std::memcpy(&index, program.value, sizeof(index));
            return index >= 0 && index < self.programs ? forward() : LV2_STATE_ERR_UNKNOWN;
        }

        ask(self.state, answers.stateAnswer);
        const auto& state = answers.stateAnswer;
        if (state.value == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (state.type != self.atomString)
            return LV2_STATE_ERR_BAD_TYPE;
        // The framework reads the text up to its first zero or its size.
        const auto* const text = static_cast<const char*>(state.value);
        if (!orv::plugin::isRestorableStateText(std::string_view(text, strnlen(text, state.size))))
            return LV2_STATE_ERR_UNKNOWN;
        return forward();
    });
}

const void* extensionData(const char* uri)
{
    if (uri == nullptr)
        return nullptr;
    static const LV2_State_Interface state {save, restore};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return guarded<const LV2_State_Interface*>(nullptr, [] { return frameworkState(); }) != nullptr ? &state : nullptr;
    return guarded<const void*>(nullptr, [&] { return framework().extension_data(uri); });
}

const LV2UI_Descriptor& frameworkUi()
{
    static const LV2UI_Descriptor* const descriptor = orvFrameworkLv2UiDescriptor(0);
    return *descriptor;
}

// Ours: the framework's editor, and what the host's options are read by. The host holds this handle, so every
// interface of the editor is ours too, handing the framework's handle on.
struct Ui
{
    LV2UI_Handle framework;
    // 0 without the host's map: then no option is taken.
    LV2_URID scaleFactor;
    LV2_URID atomFloat;
};

Ui& uiOf(LV2UI_Handle handle)
{
    return *static_cast<Ui*>(handle);
}

// The framework's editor finds its instance through the instance-access feature: it gets the framework's handle
// behind ours.
LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* given)
{
    if (given == nullptr)
        return nullptr;
    return guarded<LV2UI_Handle>(nullptr, [&]() -> LV2UI_Handle {
        auto features = namedFeatures(given);
        LV2_Feature access {LV2_INSTANCE_ACCESS_URI, nullptr};
        for (auto& feature : features)
            if (feature != nullptr && is(*feature, LV2_INSTANCE_ACCESS_URI))
            {
                if (feature->data != nullptr)
                    access.data = frameworkHandleOf(feature->data);
                feature = &access;
                break;
            }
        const auto* const map = static_cast<const LV2_URID_Map*>(featureData(features.data(), LV2_URID__map));
        auto ui = std::make_unique<Ui>(Ui {nullptr, map != nullptr ? map->map(map->handle, LV2_UI__scaleFactor) : 0,
                                           map != nullptr ? map->map(map->handle, LV2_ATOM__Float) : 0});
        ui->framework = frameworkUi().instantiate(&frameworkUi(), pluginUri, bundle, write, controller, widget, features.data());
        return ui->framework != nullptr ? ui.release() : nullptr;
    });
}

void cleanupUi(LV2UI_Handle ui)
{
    if (ui == nullptr)
        return;
    guarded([&] {
        const auto framework = uiOf(ui).framework;
        delete &uiOf(ui);
        frameworkUi().cleanup(framework);
    });
}

void portEvent(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (ui != nullptr)
        guarded([&] { frameworkUi().port_event(uiOf(ui).framework, port, size, format, buffer); });
}

template <typename Interface>
const Interface* frameworkUiInterface(const char* uri)
{
    return static_cast<const Interface*>(frameworkUi().extension_data(uri));
}

int idle(LV2UI_Handle ui)
{
    static const auto* const framework = frameworkUiInterface<LV2UI_Idle_Interface>(LV2_UI__idleInterface);
    // Anything but 0 tells the host the editor has closed.
    if (ui == nullptr)
        return 1;
    return guarded(1, [&] { return framework->idle(uiOf(ui).framework); });
}

int resizeUi(LV2UI_Feature_Handle ui, int width, int height)
{
    static const auto* const framework = frameworkUiInterface<LV2UI_Resize>(LV2_UI__resize);
    // The framework's window takes any size a host gives it and draws all of it: 100,000 pixels square ended
    // the process. One beyond the largest the editor takes is bounded to it, and the editor then takes the
    // nearest size it offers and asks the host for it; one that is no size is refused.
    if (ui == nullptr || width < 1 || height < 1)
        return 1;
    const auto [widest, tallest] = orv::plugin::largestEditorWindow();
    return guarded(1, [&] { return framework->ui_resize(uiOf(ui).framework, std::min(width, widest), std::min(height, tallest)); });
}

// Whether the option names what the editor has: the host's scale, for the editor itself.
uint32_t names(const Ui& ui, const LV2_Options_Option& option)
{
    if (option.context != LV2_OPTIONS_INSTANCE || option.subject != 0)
        return LV2_OPTIONS_ERR_BAD_SUBJECT;
    return option.key == ui.scaleFactor ? LV2_OPTIONS_SUCCESS : LV2_OPTIONS_ERR_BAD_KEY;
}

// Whether the option's value is a scale, of the one type the framework reads. The editor bounds any such scale to
// the scales it offers.
bool isScale(const Ui& ui, const LV2_Options_Option& option)
{
    if (option.type != ui.atomFloat || option.size != sizeof(float) || option.value == nullptr)
        return false;
    const float scale = *static_cast<const float*>(option.value);
    return std::isfinite(scale) && scale > 0.0f;
}

// The framework's options interface answers success for every option, whether or not it took it or had a value
// for it: each option is answered here for itself, and only those it takes reach it. Lists end at an option of
// key 0, as the framework reads them.
uint32_t getOptions(LV2UI_Handle ui, LV2_Options_Option* options)
{
    static const auto* const framework = frameworkUiInterface<LV2_Options_Interface>(LV2_OPTIONS__interface);
    if (ui == nullptr || options == nullptr)
        return LV2_OPTIONS_ERR_UNKNOWN;
    return guarded<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN, [&] {
        const auto& self = uiOf(ui);
        uint32_t status = LV2_OPTIONS_SUCCESS;
        for (auto* option = options; option->key != 0; ++option)
        {
            if (const auto named = names(self, *option); named != LV2_OPTIONS_SUCCESS)
            {
                status |= named;
                continue;
            }
            LV2_Options_Option asked[] {{option->context, option->subject, option->key, 0, 0, nullptr}, {}};
            framework->get(self.framework, asked);
            // The editor has a scale only where the host gave it one.
            if (!isScale(self, asked[0]))
            {
                status |= LV2_OPTIONS_ERR_UNKNOWN;
                continue;
            }
            *option = asked[0];
        }
        return status;
    });
}

uint32_t setOptions(LV2UI_Handle ui, const LV2_Options_Option* options)
{
    static const auto* const framework = frameworkUiInterface<LV2_Options_Interface>(LV2_OPTIONS__interface);
    if (ui == nullptr || options == nullptr)
        return LV2_OPTIONS_ERR_UNKNOWN;
    return guarded<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN, [&] {
        const auto& self = uiOf(ui);
        uint32_t status = LV2_OPTIONS_SUCCESS;
        std::vector<LV2_Options_Option> taken;
        for (auto* option = options; option->key != 0; ++option)
        {
            auto answer = names(self, *option);
            if (answer == LV2_OPTIONS_SUCCESS && !isScale(self, *option))
                answer = LV2_OPTIONS_ERR_BAD_VALUE;
            status |= answer;
            if (answer == LV2_OPTIONS_SUCCESS)
                taken.push_back(*option);
        }
        if (!taken.empty())
        {
            taken.push_back({});
            status |= framework->set(self.framework, taken.data());
        }
        return status;
    });
}

const void* uiExtensionData(const char* uri)
{
    if (uri == nullptr)
        return nullptr;
    static const LV2UI_Idle_Interface idleInterface {idle};
    static const LV2UI_Resize resizeInterface {nullptr, resizeUi};
    static const LV2_Options_Interface optionsInterface {getOptions, setOptions};
    return guarded<const void*>(nullptr, [&]() -> const void* {
        // Only where the framework offers the interface too.
        if (frameworkUi().extension_data(uri) == nullptr)
            return nullptr;
        if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp(uri, LV2_UI__resize) == 0)
            return &resizeInterface;
        if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
            return &optionsInterface;
        // Any other would be handed our handle and take it for the framework's.
        return nullptr;
    });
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

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    return guarded<const LV2UI_Descriptor*>(nullptr, [] {
        static const LV2UI_Descriptor descriptor {frameworkUi().URI, instantiateUi, cleanupUi, portEvent, uiExtensionData};
        return &descriptor;
    });
}

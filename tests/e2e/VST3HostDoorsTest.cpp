#include "../plugin/VST3HostLists.h"
#include "VST3RawHost.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
// Brings Xlib too: after the test framework's headers, which its macros would break.
#include "HostXWindow.h"
#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Every call a host makes to the built VST3's controller, its editor's view and the messages between the two
// halves, made as a host of its own makes them (VST3RawHost.h), with what hosts get wrong: out-of-range
// indices, values that are no numbers, broken UTF-16, halves let go in any order, a message naming a controller
// by any number, states cut short, streams that take less than asked, views closed in either order on one run
// loop, scales and sizes far beyond the window's. One table: a case per kind of door. The cases without a view
// run under valgrind too.
namespace
{
namespace vst3_host_doors_test
{
using namespace Steinberg;
using namespace orv::vst3raw;
using orv::vst3host::Changes;
using orv::vst3host::Stream;
using Bytes = std::vector<unsigned char>;

constexpr double rate = 48000.0;
constexpr int32 blockLength = 256;

Module& module()
{
    return Module::get(ORV_VST3_BUNDLE);
}

template <typename Interface>
Interface* faceOf(FUnknown* object)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid, &found) != kResultOk)
        return nullptr;
    // The object is held by whoever asked: the face shares its count.
    static_cast<Interface*>(found)->release();
    return static_cast<Interface*>(found);
}

// One instance of the plug-in as a host makes it: the component and the controller, initialised and paired,
// directly or through relays that only hand messages on. Each half can be terminated and let go on its own.
class Instance
{
public:
    enum class Pairing
    {
        direct,
        relayed,
        none
    };

    explicit Instance(Pairing pairing = Pairing::direct)
        : component(module().create<Vst::IComponent>(kVstAudioEffectClass)),
          controller(module().create<Vst::IEditController>(kVstComponentControllerClass))
    {
        EXPECT_EQ(component->initialize(&host), kResultOk);
        EXPECT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        auto* const componentPoint = faceOf<Vst::IConnectionPoint>(component);
        auto* const controllerPoint = faceOf<Vst::IConnectionPoint>(controller);
        if (pairing == Pairing::direct)
        {
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }
        else if (pairing == Pairing::relayed)
        {
            toController.to = controllerPoint;
            toComponent.to = componentPoint;
            componentPoint->connect(&toController);
            controllerPoint->connect(&toComponent);
        }
        auto* const processor = faceOf<Vst::IAudioProcessor>(component);
        Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, blockLength, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultTrue);
        component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        EXPECT_EQ(component->setActive(true), kResultOk);
        processor->setProcessing(true);
    }

    ~Instance()
    {
        disconnect();
        if (controller != nullptr)
        {
            controller->terminate();
            releaseController();
        }
        if (component != nullptr)
        {
            component->setActive(false);
            component->terminate();
            releaseComponent();
        }
    }

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void disconnect()
    {
        auto* const componentPoint = faceOf<Vst::IConnectionPoint>(component);
        auto* const controllerPoint = faceOf<Vst::IConnectionPoint>(controller);
        if (componentPoint != nullptr)
            componentPoint->disconnect(toController.to != nullptr ? &toController : controllerPoint);
        if (controllerPoint != nullptr)
            controllerPoint->disconnect(toComponent.to != nullptr ? &toComponent : componentPoint);
        toController.to = toComponent.to = nullptr;
    }
    void releaseController()
    {
        controller->release();
        controller = nullptr;
        toController.to = nullptr;
    }
    void releaseComponent()
    {
        component->release();
        component = nullptr;
        toComponent.to = nullptr;
    }

    // One block of silence, with the changes at its start.
    tresult block(const std::vector<std::pair<Vst::ParamID, double>>& changes = {})
    {
        std::vector<float> samples(4 * blockLength, 0.0f);
        float* in[2] {samples.data(), samples.data() + blockLength};
        float* out[2] {samples.data() + 2 * blockLength, samples.data() + 3 * blockLength};
        Vst::AudioBusBuffers input {};
        input.numChannels = 2;
        input.channelBuffers32 = in;
        Vst::AudioBusBuffers output {};
        output.numChannels = 2;
        output.channelBuffers32 = out;
        Changes parameterChanges;
        for (const auto& [id, value] : changes)
            parameterChanges.add(id, 0, value);
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockLength;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = &parameterChanges;
        return faceOf<Vst::IAudioProcessor>(component)->process(data);
    }

    Bytes saved()
    {
        Stream stream;
        EXPECT_EQ(component->getState(&stream), kResultOk);
        return stream.bytes;
    }
    tresult restore(Stream& stream) { return component->setState(&stream); }
    tresult restore(const Bytes& bytes)
    {
        Stream stream(bytes);
        return restore(stream);
    }

    HostApplication host;
    ComponentHandler handler;
    Relay toController, toComponent;
    Vst::IComponent* component;
    Vst::IEditController* controller;
};

struct Parameters
{
    std::vector<Vst::ParamID> product; // the product's own, bypass last
    Vst::ParamID bypass = 0;
    std::set<Vst::ParamID> midi; // those that stand for MIDI controllers
};

Parameters parametersOf(Vst::IEditController& controller)
{
    Parameters found;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        EXPECT_EQ(controller.getParameterInfo(i, info), kResultOk);
        if (std::u16string(reinterpret_cast<const char16_t*>(info.title)).starts_with(u"MIDI CC "))
            found.midi.insert(info.id);
        else if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            found.bypass = info.id;
        else
            found.product.push_back(info.id);
    }
    found.product.push_back(found.bypass);
    return found;
}

// --- The controller ----------------------------------------------------------------------------------------

// A text buffer as a host gives one, with guard words behind it that the plug-in must leave alone.
struct GuardedText
{
    static constexpr std::uint32_t mark = 0xdeadbeef;
    GuardedText() { guard.fill(mark); }
    bool intact() const
    {
        return std::all_of(guard.begin(), guard.end(), [](std::uint32_t w) { return w == mark; })
            && std::find(std::begin(text), std::end(text), 0) != std::end(text);
    }
    Vst::String128 text {};
    std::array<std::uint32_t, 256> guard;
};

// Every controller call with indices outside the list, values that are no numbers or far outside 0..1, texts that
// are no numbers or broken UTF-16, and every MIDI bus, channel and controller number around those mapped; before
// and after terminate. Nothing throws, nothing is written past the host's text, every value held is within 0..1.
void controllerCalls()
{
    Instance instance;
    auto& controller = *instance.controller;
    const auto parameters = parametersOf(controller);
    const auto count = controller.getParameterCount();
    ASSERT_EQ(parameters.midi.size(), 16u * Vst::kCountCtrlNumber);
    std::vector<Vst::ParamID> ids = parameters.product;
    ids.insert(ids.end(), {*parameters.midi.begin(), *parameters.midi.rbegin(), 0xffffffffu, 0x7fffffffu});

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double values[] {0.0, 0.5, 1.0, -1.0, 2.0, 1e122, 1e124, 1e300, -1e300, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::lowest(), inf, -inf, nan, std::numeric_limits<double>::denorm_min()};
    const std::u16string texts[] {u"0.5", u"nan", u"NaN", u"inf", u"-inf", u"1e38", u"-1e38", u"1e400", u"", u"abc",
                                  u"\xd800", u"\xdc00", u"0.5\xd800", u"\xd800" u"0.5", u"\xdbff\xdbff",
                                  std::u16string(200, u'9')};
    auto* const midi = faceOf<Vst::IMidiMapping>(&controller);
    auto* const units = faceOf<Vst::IUnitInfo>(&controller);
    ASSERT_NE(midi, nullptr);
    ASSERT_NE(units, nullptr);

    for (const bool terminated : {false, true})
    {
        SCOPED_TRACE(terminated ? "after terminate" : "before terminate");
        if (terminated)
        {
            EXPECT_EQ(controller.terminate(), kResultOk);
        }

        for (const int32 index : {-1, count, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min(), 0})
        {
            Vst::ParameterInfo info {};
            tresult result = kResultOk;
            EXPECT_NO_THROW(result = controller.getParameterInfo(index, info)) << index;
            EXPECT_EQ(result == kResultOk, index == 0 && !terminated) << index;
        }

        for (const auto id : ids)
        {
            for (const double value : values)
            {
                GuardedText text;
                EXPECT_NO_THROW(controller.getParamStringByValue(id, value, text.text)) << id << " " << value;
                EXPECT_TRUE(text.intact()) << id << " " << value;
            }
            for (auto text : texts)
            {
                text.push_back(0);
                Vst::ParamValue value = 0.25;
                tresult result = kResultFalse;
                EXPECT_NO_THROW(result = controller.getParamValueByString(id, reinterpret_cast<Vst::TChar*>(text.data()), value))
                    << id;
                if (result == kResultOk)
                {
                    EXPECT_TRUE(value >= 0.0 && value <= 1.0) << id << " " << value;
                }
            }
            for (const double value : values)
            {
                EXPECT_NO_THROW(controller.setParamNormalized(id, value)) << id << " " << value;
                double answer = nan;
                EXPECT_NO_THROW(answer = controller.getParamNormalized(id)) << id;
                EXPECT_TRUE(answer >= 0.0 && answer <= 1.0) << id << " after " << value << ": " << answer;
                EXPECT_NO_THROW(answer = controller.plainParamToNormalized(id, value)) << id;
                EXPECT_TRUE(answer >= 0.0 && answer <= 1.0) << id << " " << value << ": " << answer;
                EXPECT_NO_THROW(controller.normalizedParamToPlain(id, value)) << id;
            }
        }

        // Answered for the one event bus, its 16 channels and the controller numbers the product maps, each to a
        // parameter of its own that stands for it; for nothing else, and for nothing once terminated.
        std::set<Vst::ParamID> answered;
        const std::vector<int32> buses {-1, 0, 1, std::numeric_limits<int32>::max()};
        std::vector<int16> channels {std::numeric_limits<int16>::min(), std::numeric_limits<int16>::max()};
        for (int16 c = -1; c <= 16; ++c)
            channels.push_back(c);
        std::vector<int16> numbers {std::numeric_limits<int16>::min(), 1000, std::numeric_limits<int16>::max()};
        for (int16 n = -1; n <= 132; ++n)
            numbers.push_back(n);
        for (const auto bus : buses)
            for (const auto channel : channels)
                for (const auto number : numbers)
                {
                    Vst::ParamID id = 0xabcdef;
                    tresult result = kResultOk;
                    EXPECT_NO_THROW(result = midi->getMidiControllerAssignment(bus, channel, number, id));
                    const bool mapped = !terminated && bus == 0 && channel >= 0 && channel < 16 && number >= 0
                                     && number < Vst::kCountCtrlNumber;
                    EXPECT_EQ(result == kResultOk, mapped) << bus << " " << channel << " " << number;
                    if (result == kResultOk)
                    {
                        EXPECT_TRUE(parameters.midi.contains(id)) << channel << " " << number << ": " << id;
                        EXPECT_TRUE(answered.insert(id).second) << channel << " " << number << ": " << id;
                    }
                }
        EXPECT_EQ(answered.size(), terminated ? 0u : parameters.midi.size());

        for (const int32 index : {-1, 1, 1000, std::numeric_limits<int32>::min()})
        {
            Vst::UnitInfo unit {};
            Vst::ProgramListInfo list {};
            GuardedText name;
            EXPECT_NO_THROW(units->getUnitInfo(index, unit)) << index;
            EXPECT_NO_THROW(units->getProgramListInfo(index, list)) << index;
            EXPECT_NO_THROW(units->getProgramName(index, index, name.text)) << index;
            EXPECT_NO_THROW(units->getProgramPitchName(index, index, -1, name.text)) << index;
            EXPECT_TRUE(name.intact()) << index;
        }
        for (const char* name : {static_cast<const char*>(nullptr), "", "nonsense"})
        {
            IPlugView* view = nullptr;
            EXPECT_NO_THROW(view = controller.createView(name));
            EXPECT_EQ(view, nullptr);
        }
    }
}

// --- The two halves, and the messages between them ---------------------------------------------------------

// A host's steps on the halves, one letter each: d disconnect both, t terminate the controller, r let the
// controller go, T terminate the component, R let the component go. After each, whatever half is left is used:
// the component processes a bypass change and restores a state with bypass on, the controller sets and reads
// the bypass.
void halvesLetGoInEveryOrder()
{
    Parameters parameters;
    Bytes bypassed;
    {
        Instance reference;
        parameters = parametersOf(*reference.controller);
        reference.block({{parameters.bypass, 1.0}});
        bypassed = reference.saved();
    }
    const char* orders[] {"dtrTR", "trTR", "rTR", "TRtr", "Rtr", "TtRr", "tTrR", "dRr", "dTtrR", "TtrR", "tTRr"};
    for (const auto pairing : {Instance::Pairing::direct, Instance::Pairing::relayed})
        for (const std::string order : orders)
        {
            SCOPED_TRACE((pairing == Instance::Pairing::direct ? "direct " : "relayed ") + order);
            auto instance = std::make_unique<Instance>(pairing);
            bool bypass = false;
            for (const char step : order)
            {
                switch (step)
                {
                    case 'd': instance->disconnect(); break;
                    case 't': instance->controller->terminate(); break;
                    case 'r': instance->releaseController(); break;
                    case 'T': instance->component->setActive(false); instance->component->terminate(); break;
                    case 'R': instance->releaseComponent(); break;
                    default: FAIL() << step;
                }
                if (instance->component != nullptr)
                {
                    bypass = !bypass;
                    EXPECT_NO_THROW(instance->block({{parameters.bypass, bypass ? 1.0 : 0.0}})) << step;
                    EXPECT_NO_THROW(instance->restore(bypassed)) << step;
                }
                if (instance->controller != nullptr)
                {
                    EXPECT_NO_THROW(instance->controller->setParamNormalized(parameters.bypass, 1.0)) << step;
                    EXPECT_NO_THROW(instance->controller->getParamNormalized(parameters.bypass)) << step;
                }
            }
        }
}

// A message with the framework's attribute for its controller's address: any number but the address of one of
// the library's live controllers is ignored, and the pairing through a relay, which sends the real one, holds.
void messagesNamingAController()
{
    Instance relayed(Instance::Pairing::relayed);
    EXPECT_GT(relayed.controller->getParameterCount(), 0) << "paired through the relay";

    Instance alone(Instance::Pairing::none);
    const auto before = alone.saved();
    auto* const point = faceOf<Vst::IConnectionPoint>(alone.component);
    int local = 0;
    const std::int64_t numbers[] {0,
                                  1,
                                  -1,
                                  8,
                                  0xdeadbeef,
                                  std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max(),
                                  reinterpret_cast<std::intptr_t>(&local),
                                  reinterpret_cast<std::intptr_t>(alone.component),
                                  reinterpret_cast<std::intptr_t>(alone.controller),
                                  reinterpret_cast<std::intptr_t>(relayed.controller),
                                  reinterpret_cast<std::intptr_t>(relayed.component)};
    for (const auto number : numbers)
    {
        auto* message = new Message;
        message->setMessageID("JuceVST3EditController");
        message->getAttributes()->setInt("JuceVST3EditController", number);
        tresult result = kResultOk;
        EXPECT_NO_THROW(result = point->notify(message)) << number;
        EXPECT_NE(result, kResultOk) << number;
        message->release();
    }
    auto* bare = new Message;
    bare->attributes->release();
    bare->attributes = nullptr;
    EXPECT_NO_THROW(point->notify(bare));
    EXPECT_NO_THROW(faceOf<Vst::IConnectionPoint>(alone.controller)->notify(bare));
    bare->release();
    EXPECT_NO_THROW(point->notify(nullptr));

    // Both instances go on as they were.
    EXPECT_EQ(alone.block(), kResultOk);
    EXPECT_EQ(alone.saved(), before);
    EXPECT_EQ(relayed.block(), kResultOk);
}

// --- States --------------------------------------------------------------------------------------------------

// A saved state, bypass on and off, cut at every length and read by a stream that fails before its end: each is
// restored whole (the target then saves what the source saved) or refused with nothing changed.
void cutStates()
{
    for (const bool bypass : {true, false})
    {
        SCOPED_TRACE(bypass ? "bypass on" : "bypass off");
        Instance source;
        const auto parameters = parametersOf(*source.controller);
        std::vector<std::pair<Vst::ParamID, double>> changes;
        for (const auto id : parameters.product)
            changes.emplace_back(id, id == parameters.bypass ? (bypass ? 1.0 : 0.0) : 0.25);
        source.block(changes);
        const auto good = source.saved();

        Instance target;
        for (auto& change : changes)
            change.second = change.first == parameters.bypass ? (bypass ? 0.0 : 1.0) : 0.77;
        target.block(changes);
        const auto before = target.saved();
        ASSERT_NE(before, good);

        std::vector<std::pair<std::string, Stream>> streams;
        for (std::size_t cut = 1; cut < good.size(); ++cut)
            streams.emplace_back("cut to " + std::to_string(cut), Stream(Bytes(good.begin(), good.begin() + static_cast<long>(cut))));
        for (const std::size_t fails : {std::size_t {0}, good.size() / 2, good.size() - 3, good.size() - 1})
        {
            Stream failing(good);
            failing.readFailsAt = fails;
            streams.emplace_back("read fails at " + std::to_string(fails), failing);
        }
        for (auto& [name, stream] : streams)
        {
            const auto result = target.restore(stream);
            const auto after = target.saved();
            if (result == kResultTrue)
            {
                EXPECT_EQ(after, good) << name;
                ASSERT_EQ(target.restore(before), kResultTrue) << name;
            }
            else
            {
                EXPECT_EQ(result, kResultFalse) << name;
                EXPECT_EQ(after, before) << name;
            }
        }
        EXPECT_EQ(target.restore(good), kResultTrue);
        EXPECT_EQ(target.saved(), good);
    }
}

// A stream that takes fewer bytes than asked, answering success: the save is refused.
void shortWrites()
{
    Instance instance;
    const auto whole = instance.saved();
    for (const std::size_t takes : {std::size_t {0}, std::size_t {100}, whole.size() / 2, whole.size() - 1})
    {
        Stream stream;
        stream.writeTakes = takes;
        EXPECT_EQ(instance.component->getState(&stream), kResultFalse) << takes;
    }
    Stream stream;
    EXPECT_EQ(instance.component->getState(&stream), kResultOk);
    EXPECT_EQ(stream.bytes, whole);
    EXPECT_EQ(instance.component->getState(nullptr), kInvalidArgument);
}

// --- Views ---------------------------------------------------------------------------------------------------

// What a desktop's window manager has made known before any plug-in starts: the framework in the plug-in looks
// these up, without making them, as it starts.
void prepareDesktop()
{
    static const bool prepared = [] {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            throw std::runtime_error("no display");
        const char* names[] {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                             "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS",
                             "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS"};
        for (const char* name : names)
            XInternAtom(display, name, False);
        // Kept open: a display server forgets its atoms when its last client leaves.
        XSync(display, False);
        return true;
    }();
    (void) prepared;
}

// An editor view of an instance, in its own host window and frame.
struct OpenView
{
    OpenView(Instance& instance, RunLoop& loop) : frame(loop), view(instance.controller->createView(Vst::ViewType::kEditor))
    {
        if (view == nullptr)
            throw std::runtime_error("no view");
        EXPECT_EQ(view->setFrame(&frame), kResultTrue);
        EXPECT_EQ(view->attached(window.parent(), kPlatformTypeX11EmbedWindowID), kResultTrue);
    }
    ~OpenView()
    {
        if (view != nullptr)
            view->release();
    }
    OpenView(const OpenView&) = delete;
    OpenView& operator=(const OpenView&) = delete;

    // Closed as a host closes it, the run loop let go of with the frame; or let go without either.
    enum class Closing
    {
        removedFirst,
        frameFirst,
        justReleased
    };
    void close(Closing closing)
    {
        switch (closing)
        {
            case Closing::removedFirst:
                view->removed();
                view->setFrame(nullptr);
                frame.loop.dropped = true;
                break;
            case Closing::frameFirst:
                view->setFrame(nullptr);
                frame.loop.dropped = true;
                view->removed();
                break;
            case Closing::justReleased: break;
        }
        view->release();
        view = nullptr;
        frame.loop.dropped = true;
    }

    HostXWindow window {1200, 900};
    Frame frame;
    IPlugView* view;
};

// Two instances' editors on one host run loop, or each on its own; the first closed in each way a host closes
// one. The other keeps its callbacks, a run loop let go of is never called again, and an editor opened after gets
// the callbacks once the other closes too.
void editorsOnRunLoops()
{
    prepareDesktop();
    for (const bool shared : {true, false})
        for (const auto closing : {OpenView::Closing::removedFirst, OpenView::Closing::frameFirst, OpenView::Closing::justReleased})
        {
            SCOPED_TRACE(std::string(shared ? "one run loop, " : "a run loop each, ") + "closing "
                         + std::to_string(static_cast<int>(closing)));
            Instance first, second;
            RunLoop loops[3];
            auto& loopA = loops[0];
            auto& loopB = shared ? loops[0] : loops[1];
            auto& loopC = shared ? loops[0] : loops[2];
            auto a = std::make_unique<OpenView>(first, loopA);
            auto b = std::make_unique<OpenView>(second, loopB);
            loopA.pump(300);
            loopB.pump(300);

            a->close(closing);
            const auto beforeB = loopB.callbacks;
            loopB.pump(1000);
            EXPECT_GT(loopB.callbacks - beforeB, 3) << "the second editor's callbacks after the first closed";

            // Another editor, then the second closes: the newest keeps going.
            loops[0].dropped = shared ? false : loops[0].dropped;
            auto c = std::make_unique<OpenView>(first, loopC);
            b->close(closing);
            loopC.dropped = false;
            const auto beforeC = loopC.callbacks;
            loopC.pump(1000);
            EXPECT_GT(loopC.callbacks - beforeC, 3) << "the third editor's callbacks after the second closed";
            c->close(closing);

            for (auto* loop : {&loopA, &loopB, &loopC})
            {
                EXPECT_TRUE(loop->handlers.empty()) << "registrations left on a run loop no view holds";
                if (!shared)
                {
                    EXPECT_EQ(loop->callsAfterDropped, 0) << "calls on a run loop after its view let it go";
                }
            }
        }
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The host's display scale, held to the scales the editor offers; sizes beyond the window's constraint, which
// the window does not take. Every view call with what a host can get wrong.
void scalesAndSizes()
{
    prepareDesktop();
    Instance instance;
    RunLoop loop;
    OpenView open(instance, loop);
    auto& view = *open.view;
    auto* const scaling = faceOf<IPlugViewContentScaleSupport>(&view);
    ASSERT_NE(scaling, nullptr);
    loop.pump(300);
    ViewRect base {};
    ASSERT_EQ(view.getSize(&base), kResultTrue);
    const auto peak = peakKilobytes();

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    float kept = 1.0f;
    for (const float factor : {2.0f, 0.5f, 3.0f, 1000.0f, 1e9f, nan, std::numeric_limits<float>::infinity(), 0.0f, -1.0f,
                               std::numeric_limits<float>::max(), 1.0f})
    {
        open.frame.asked.clear();
        open.frame.askedBy.clear();
        EXPECT_NO_THROW(scaling->setContentScaleFactor(factor)) << factor;
        loop.pump(50);
        if (std::isfinite(factor) && factor > 0.0f)
            kept = std::clamp(factor, 0.8f, 2.0f);
        ViewRect now {};
        ASSERT_EQ(view.getSize(&now), kResultTrue) << factor;
        EXPECT_NEAR(now.getWidth(), base.getWidth() * kept, 2.0) << factor;
        EXPECT_NEAR(now.getHeight(), base.getHeight() * kept, 2.0) << factor;
        for (const auto& asked : open.frame.asked)
        {
            EXPECT_LE(asked.getWidth(), base.getWidth() * 2 + 2) << factor;
            EXPECT_LE(asked.getHeight(), base.getHeight() * 2 + 2) << factor;
        }
        for (auto* asker : open.frame.askedBy)
            EXPECT_EQ(asker, &view) << "a resize asked for another view than the host's";
    }

    ViewRect own {};
    ASSERT_EQ(view.getSize(&own), kResultTrue);
    constexpr int32 most = std::numeric_limits<int32>::max();
    const ViewRect sizes[] {{0, 0, 100000, 100000}, {0, 0, 33000, 33000}, {0, 0, 16000, 12000}, {0, 0, 1, 1},
                            {0, 0, 0, 0},           {0, 0, -500, -500},   {most - 10, most - 10, most, most},
                            {-most, -most, most, most}};
    for (auto size : sizes)
    {
        const std::string name = std::to_string(size.getWidth()) + " x " + std::to_string(size.getHeight());
        EXPECT_NO_THROW(view.onSize(&size)) << name;
        loop.pump(50);
        const auto [width, height] = open.window.childSize();
        EXPECT_LE(width, own.getWidth()) << name;
        EXPECT_LE(height, own.getHeight()) << name;
        ViewRect now {};
        EXPECT_EQ(view.getSize(&now), kResultTrue) << name;
        EXPECT_EQ(now.getWidth(), own.getWidth()) << name;
    }
    EXPECT_LT(peakKilobytes() - peak, 300L * 1024) << "memory the sizes took";

    EXPECT_NO_THROW(view.onSize(nullptr));
    EXPECT_NO_THROW(view.getSize(nullptr));
    EXPECT_NO_THROW(view.checkSizeConstraint(nullptr));
    EXPECT_NO_THROW(view.isPlatformTypeSupported(nullptr));
    EXPECT_NO_THROW(view.isPlatformTypeSupported("nonsense"));
    EXPECT_NO_THROW(view.onWheel(nan));
    EXPECT_NO_THROW(view.onKeyDown(0, -1, -1));
    EXPECT_NO_THROW(view.onKeyUp(0xd800, std::numeric_limits<int16>::max(), std::numeric_limits<int16>::min()));
    EXPECT_NO_THROW(view.onFocus(true));
    EXPECT_NO_THROW(view.canResize());
    loop.pump(50);
    open.close(OpenView::Closing::removedFirst);
}

struct Door
{
    const char* name;
    std::function<void()> run;
};

void PrintTo(const Door& door, std::ostream* os)
{
    *os << door.name;
}

class VST3HostDoors : public ::testing::TestWithParam<Door>
{
};

TEST_P(VST3HostDoors, HoldWhatAHostSends)
{
    GetParam().run();
}

// The cases with a view need a display and are left out under valgrind by their names.
INSTANTIATE_TEST_SUITE_P(Table, VST3HostDoors,
                         ::testing::Values(Door {"controller_calls_before_and_after_terminate", controllerCalls},
                                           Door {"halves_let_go_in_every_order", halvesLetGoInEveryOrder},
                                           Door {"messages_naming_a_controller", messagesNamingAController},
                                           Door {"cut_states", cutStates},
                                           Door {"short_writes", shortWrites},
                                           Door {"view_editors_on_run_loops", editorsOnRunLoops},
                                           Door {"view_scales_and_sizes", scalesAndSizes}),
                         [](const auto& door) { return std::string(door.param.name); });
} // namespace vst3_host_doors_test
} // namespace

#include "GuardedVST3Controller.h"

#include "Guarded.h"
#include "GuardedVST3View.h"
#include "SplittingVST3Component.h"
#include "VST3Controllers.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Steinberg;
using orv::plugin::guarded;
using orv::plugin::orRefused;

namespace
{
// A normalised value as the processor holds one: within 0..1, and 0 for one that is no number.
Vst::ParamValue held(Vst::ParamValue value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// The one event bus and the 16 channels the product's controller parameters stand for, each with every
// controller number the framework maps (the 128 controllers, channel pressure and pitch bend).
constexpr int16 midiChannels = 16;
} // namespace

GuardedVST3Controller::GuardedVST3Controller(IPtr<Vst::IEditController> framework, const TUID classId)
    : GuardedUnitInfo(FUnknownPtr<Vst::IUnitInfo>(framework)),
      controller(std::move(framework)),
      controller2(FUnknownPtr<Vst::IEditController2>(controller)),
      midiMapping(FUnknownPtr<Vst::IMidiMapping>(controller)),
      connection(FUnknownPtr<Vst::IConnectionPoint>(controller)),
      infoListener(FUnknownPtr<Vst::ChannelContext::IInfoListener>(controller))
{
    // Asked as the class it was made as, the framework's controller answers with the address it sends.
    void* self = nullptr;
    if (controller->queryInterface(classId, &self) == kResultOk && self != nullptr)
    {
        // One count shared by all its faces: the one the answer added goes back through this one.
        controller->release();
        address = self;
        orv::plugin::vst3controllers::add(address, controller.get());
    }
}

GuardedVST3Controller::~GuardedVST3Controller()
{
    // A host that lets a controller go without terminating it would leave it listening to the processor.
    if (!terminated)
        guarded([this] { controller->terminate(); });
    if (address != nullptr)
        orv::plugin::vst3controllers::remove(address);
}

tresult PLUGIN_API GuardedVST3Controller::queryInterface(const TUID wanted, void** obj)
{
    const auto answer = [obj, this](auto* face) {
        *obj = face;
        addRef();
        return kResultOk;
    };
    using FUnknownPrivate::iidEqual;
    if (iidEqual(wanted, FUnknown::iid) || iidEqual(wanted, IPluginBase::iid) || iidEqual(wanted, Vst::IEditController::iid))
        return answer(static_cast<Vst::IEditController*>(this));
    if (iidEqual(wanted, Vst::IEditController2::iid) && controller2)
        return answer(static_cast<Vst::IEditController2*>(this));
    if (iidEqual(wanted, Vst::IMidiMapping::iid) && midiMapping)
        return answer(static_cast<Vst::IMidiMapping*>(this));
    if (iidEqual(wanted, Vst::IUnitInfo::iid) && units)
        return answer(static_cast<Vst::IUnitInfo*>(this));
    if (iidEqual(wanted, Vst::IConnectionPoint::iid) && connection)
        return answer(static_cast<Vst::IConnectionPoint*>(this));
    if (iidEqual(wanted, Vst::ChannelContext::IInfoListener::iid) && infoListener)
        return answer(static_cast<Vst::ChannelContext::IInfoListener*>(this));
    *obj = nullptr;
    return guarded<tresult>(kNoInterface, [&] { return controller->queryInterface(wanted, obj); });
}

uint32 PLUGIN_API GuardedVST3Controller::addRef()
{
    return ++references;
}

uint32 PLUGIN_API GuardedVST3Controller::release()
{
    const uint32 left = --references;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API GuardedVST3Controller::initialize(FUnknown* context)
{
    terminated = false;
    return orRefused([&] { return controller->initialize(context); });
}

tresult PLUGIN_API GuardedVST3Controller::terminate()
{
    const auto result = orRefused([&] { return controller->terminate(); });
    terminated = true;
    return result;
}

tresult PLUGIN_API GuardedVST3Controller::setComponentState(IBStream* state)
{
    return orRefused([&] { return controller->setComponentState(state); });
}

tresult PLUGIN_API GuardedVST3Controller::setState(IBStream* state)
{
    return orRefused([&] { return controller->setState(state); });
}

tresult PLUGIN_API GuardedVST3Controller::getState(IBStream* state)
{
    return orRefused([&] { return controller->getState(state); });
}

int32 PLUGIN_API GuardedVST3Controller::getParameterCount()
{
    return guarded<int32>(0, [&] { return std::max(controller->getParameterCount(), int32 {0}); });
}

tresult PLUGIN_API GuardedVST3Controller::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info)
{
    return orRefused([&]() -> tresult {
        // The framework looks an index up unchecked (with a lookup that throws).
        if (paramIndex < 0 || paramIndex >= controller->getParameterCount())
            return kInvalidArgument;
        return controller->getParameterInfo(paramIndex, info);
    });
}

tresult PLUGIN_API GuardedVST3Controller::getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                                Vst::String128 string)
{
    if (string == nullptr)
        return kInvalidArgument;
    return orRefused([&]() -> tresult {
        // The framework formats a number into the buffer it is given as long as the number is (over 300
        // characters for the largest value), whatever room the host gave; it writes into room enough for any,
        // and the host gets what its 128 characters hold.
        std::array<Vst::TChar, 1024> text {};
        const auto result = controller->getParamStringByValue(id, valueNormalized, text.data());
        if (result != kResultOk)
            return result;
        constexpr std::size_t room = sizeof(Vst::String128) / sizeof(Vst::TChar);
        const auto length = static_cast<std::size_t>(std::find(text.begin(), text.begin() + room - 1, 0) - text.begin());
        std::copy_n(text.begin(), length, string);
        string[length] = 0;
        return result;
    });
}

tresult PLUGIN_API GuardedVST3Controller::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                                Vst::ParamValue& valueNormalized)
{
    if (string == nullptr)
        return kInvalidArgument;
    return orRefused([&]() -> tresult {
        Vst::ParamValue value = 0.0;
        const auto result = controller->getParamValueByString(id, string, value);
        if (result != kResultOk)
            return result;
        if (std::isnan(value))
            return kResultFalse;
        valueNormalized = std::clamp(value, 0.0, 1.0);
        return result;
    });
}

Vst::ParamValue PLUGIN_API GuardedVST3Controller::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    return guarded<Vst::ParamValue>(0.0, [&] { return controller->normalizedParamToPlain(id, held(valueNormalized)); });
}

Vst::ParamValue PLUGIN_API GuardedVST3Controller::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue)
{
    return guarded<Vst::ParamValue>(0.0, [&] { return held(controller->plainParamToNormalized(id, plainValue)); });
}

Vst::ParamValue PLUGIN_API GuardedVST3Controller::getParamNormalized(Vst::ParamID id)
{
    return guarded<Vst::ParamValue>(0.0, [&] { return held(controller->getParamNormalized(id)); });
}

tresult PLUGIN_API GuardedVST3Controller::setParamNormalized(Vst::ParamID id, Vst::ParamValue value)
{
    // The framework keeps a value that is no number as it comes, while the processor takes it for its minimum.
    if (std::isnan(value))
        return kInvalidArgument;
    return orRefused([&] { return controller->setParamNormalized(id, std::clamp(value, 0.0, 1.0)); });
}

tresult PLUGIN_API GuardedVST3Controller::setComponentHandler(Vst::IComponentHandler* handler)
{
    return orRefused([&] { return controller->setComponentHandler(handler); });
}

IPlugView* PLUGIN_API GuardedVST3Controller::createView(FIDString name)
{
    return guarded<IPlugView*>(nullptr, [&]() -> IPlugView* {
        auto view = owned(controller->createView(name));
        if (!view)
            return nullptr;
        return new GuardedVST3View(std::move(view));
    });
}

tresult PLUGIN_API GuardedVST3Controller::setKnobMode(Vst::KnobMode mode)
{
    return orRefused([&] { return controller2->setKnobMode(mode); });
}

tresult PLUGIN_API GuardedVST3Controller::openHelp(TBool onlyCheck)
{
    return orRefused([&] { return controller2->openHelp(onlyCheck); });
}

tresult PLUGIN_API GuardedVST3Controller::openAboutBox(TBool onlyCheck)
{
    return orRefused([&] { return controller2->openAboutBox(onlyCheck); });
}

tresult PLUGIN_API GuardedVST3Controller::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                                      Vst::CtrlNumber midiControllerNumber, Vst::ParamID& id)
{
    // The framework reads its table at whatever bus, channel and number it is asked, and answers from a table it
    // fills only once it has its parameters (and empties of them at terminate).
    if (busIndex != 0 || channel < 0 || channel >= midiChannels || midiControllerNumber < 0
        || midiControllerNumber >= Vst::kCountCtrlNumber)
        return kResultFalse;
    return orRefused([&]() -> tresult {
        if (controller->getParameterCount() <= 0)
            return kResultFalse;
        Vst::ParamID found = 0;
        const auto result = midiMapping->getMidiControllerAssignment(busIndex, channel, midiControllerNumber, found);
        if (result == kResultOk)
            id = found;
        return result;
    });
}

tresult PLUGIN_API GuardedVST3Controller::connect(Vst::IConnectionPoint* other)
{
    return orRefused([&] {
        terminated = false;
        const auto result = connection->connect(other);
        // Paired straight with a component's layer, the framework's controller now listens to that component's
        // processor, and must live as long as it.
        if (auto* const layer = SplittingVST3Component::layerOf(other))
            layer->keep(controller);
        return result;
    });
}

tresult PLUGIN_API GuardedVST3Controller::disconnect(Vst::IConnectionPoint* other)
{
    return orRefused([&] { return connection->disconnect(other); });
}

tresult PLUGIN_API GuardedVST3Controller::notify(Vst::IMessage* message)
{
    if (message != nullptr && message->getAttributes() == nullptr)
        return kInvalidArgument;
    return orRefused([&] { return connection->notify(message); });
}

tresult PLUGIN_API GuardedVST3Controller::setChannelContextInfos(Vst::IAttributeList* list)
{
    return orRefused([&] { return infoListener->setChannelContextInfos(list); });
}

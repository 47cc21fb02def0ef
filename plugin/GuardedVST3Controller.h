#pragma once

#include "GuardedUnitInfo.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>

// The VST3 edit controller hosts see: the framework's own controller behind a thin layer of ours, as the
// component is behind SplittingVST3Component. Every call goes through, but:
// - nothing the framework throws leaves a call: it becomes a refused call, or none of what was asked;
// - a parameter index outside the list, or any after terminate, is refused before the framework looks it up;
// - a value is held and answered only within 0..1 (a value that is no number is refused), and a parameter's text
//   is written into the host's 128 characters whatever length the framework's formatting reaches;
// - a MIDI controller is answered only for the one event bus, the 16 channels and the controller numbers the
//   product maps to parameters, and only while the controller has its parameters;
// - the views it makes are behind GuardedVST3View;
// - the framework's controller is listed (VST3Controllers.h) while the layer holds it, so the component knows it
//   by the number it sends; paired directly with a component layer, that layer keeps it alive as long as the
//   processor it listens to (SplittingVST3Component::keep). A controller let go without terminate is terminated,
//   so the processor keeps no listener that points at it.
class GuardedVST3Controller final : public Steinberg::Vst::IEditController,
                                    public Steinberg::Vst::IEditController2,
                                    public Steinberg::Vst::IMidiMapping,
                                    public orv::plugin::GuardedUnitInfo,
                                    public Steinberg::Vst::IConnectionPoint,
                                    public Steinberg::Vst::ChannelContext::IInfoListener
{
public:
    // Takes the framework's controller; `classId` is the class it was made as, which the framework's controller
    // also answers to with its own address.
    GuardedVST3Controller(Steinberg::IPtr<Steinberg::Vst::IEditController> framework, const Steinberg::TUID classId);
    virtual ~GuardedVST3Controller();
    GuardedVST3Controller(const GuardedVST3Controller&) = delete;
    GuardedVST3Controller& operator=(const GuardedVST3Controller&) = delete;

    // FUnknown: the interfaces above answer from this object when the framework's controller has them; any
    // other (the framework's private ones) from the framework's controller.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode(Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp(Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // IInfoListener
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

private:
    std::atomic<Steinberg::uint32> references {1};
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IEditController2> controller2;
    Steinberg::IPtr<Steinberg::Vst::IMidiMapping> midiMapping;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> connection;
    Steinberg::IPtr<Steinberg::Vst::ChannelContext::IInfoListener> infoListener;
    // What the framework's controller names itself by in its messages; null when it did not say.
    const void* address = nullptr;
    // Whether the framework's controller has been terminated since it was made, connected or initialised.
    bool terminated = false;
};

#pragma once

#include "GuardedUnitInfo.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// The VST3 component hosts see: the framework's own component behind a thin layer of ours. Every call goes
// through unchanged but these. The framework's wrapper copies each block into buffers sized when the host
// prepares, so a block longer than prepared would write past them; the layer hands it on in pieces no longer
// than prepared, with parameter changes, events and the transport moved into the piece they fall in. A negative
// length is refused and touches nothing. setupProcessing refuses a rate the product is not built for and no
// block length, and prepares the framework for at most QRVHostConfig::largestPreparedBlock samples whatever
// the host announces. setState reads the host's stream (never past orv::plugin::largestVST3State) and hands
// it on only when it has a shape the framework reads safely and the processor restores it whole; anything else
// is refused with nothing changed. getState answers kResultFalse when the host's stream takes fewer bytes than the
// state holds. A message naming a controller by number is handed on only when the number is one of this
// library's live controllers (VST3Controllers.h). Whatever the framework throws becomes a refused call.
//
// The framework's controller listens to the bypass of the processor it is paired with and never stops; the layer
// keeps every controller paired with its processor alive until the framework's component, and with it the
// processor, is gone.
class SplittingVST3Component final : public Steinberg::Vst::IComponent,
                                     public Steinberg::Vst::IAudioProcessor,
                                     public orv::plugin::GuardedUnitInfo,
                                     public Steinberg::Vst::IConnectionPoint,
                                     public Steinberg::Vst::IProcessContextRequirements
{
public:
    // Whether the processor restores a state blob (the stream's part before the framework's trailer) whole.
    using StateCheck = bool (*)(const void* data, std::size_t size) noexcept;

    // Takes the framework's component; the layer answers for the interfaces that component has.
    SplittingVST3Component(Steinberg::IPtr<Steinberg::Vst::IComponent> framework, StateCheck isRestorable);
    virtual ~SplittingVST3Component();
    SplittingVST3Component(const SplittingVST3Component&) = delete;
    SplittingVST3Component& operator=(const SplittingVST3Component&) = delete;

    // The layer behind an object a host hands over, when it is one; null for anything else (a host's relay).
    static SplittingVST3Component* layerOf(Steinberg::FUnknown* object) noexcept;

    // Keeps a framework controller that may listen to this instance's processor alive for as long as the layer.
    void keep(Steinberg::IPtr<Steinberg::Vst::IEditController> controller);

    // FUnknown: the interfaces above answer from this object; any other (the framework's private ones)
    // from the framework's component.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

private:
    class Pieces;

    const StateCheck isRestorable;
    std::atomic<Steinberg::uint32> references {1};
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> connection;
    Steinberg::IPtr<Steinberg::Vst::IProcessContextRequirements> requirements;
    // The longest block the framework's buffers hold: the (bounded) length of the last setup the framework
    // accepted, and until then the one it assumes itself.
    std::atomic<Steinberg::int32> preparedLength {1024};
    std::atomic<Steinberg::int32> sampleSize {Steinberg::Vst::kSample32};
    std::unique_ptr<Pieces> pieces;
    std::mutex keptLock;
    std::vector<Steinberg::IPtr<Steinberg::Vst::IEditController>> kept;
};

#pragma once

#include "Guarded.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <utility>

namespace orv::plugin
{
// A VST3 call the framework answers, refused where it throws.
template <typename Call>
Steinberg::tresult orRefused(Call&& call) noexcept
{
    return guarded<Steinberg::tresult>(Steinberg::kResultFalse, std::forward<Call>(call));
}

// The units and programs of a framework object that one of our layers stands in front of, handed on with nothing
// thrown at the host. The layer answers for this interface only while `units` is set.
class GuardedUnitInfo : public Steinberg::Vst::IUnitInfo
{
public:
    explicit GuardedUnitInfo(Steinberg::IPtr<Steinberg::Vst::IUnitInfo> framework) : units(std::move(framework)) {}

    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                     Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::CString attributeId,
                                                 Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                      Steinberg::int16 midiPitch, Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 busIndex, Steinberg::int32 channel,
                                               Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                     Steinberg::IBStream* data) override;

protected:
    // Not virtual: the layers end through release(), never through this base.
    ~GuardedUnitInfo() = default;

    Steinberg::IPtr<Steinberg::Vst::IUnitInfo> units;
};
} // namespace orv::plugin

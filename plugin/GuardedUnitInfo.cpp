/*
 * Passes a VST3 host's questions about units and program lists on to the framework object held in
 * `units`, and turns an exception into an ordinary answer. Calls that return a tresult go through
 * orRefused and come back as kResultFalse on a throw; the others name their own fallback to
 * guarded. Without a throw, the framework's result is returned unchanged. `units` is used without
 * a null check, so a layer must offer IUnitInfo only when it is set.
 */
#include "GuardedUnitInfo.h"

using namespace Steinberg;

namespace orv::plugin
{
int32 PLUGIN_API GuardedUnitInfo::getUnitCount()
{
    // With 0 as the fallback, a host looping over the count asks for no unit at all.
    return guarded<int32>(0, [&] { return units->getUnitCount(); });
}

tresult PLUGIN_API GuardedUnitInfo::getUnitInfo(int32 unitIndex, Vst::UnitInfo& info)
{
    // The index is not range-checked here: a lookup that throws on it ends as kResultFalse, while
    // `info` keeps whatever was written before the throw.
    return orRefused([&] { return units->getUnitInfo(unitIndex, info); });
}

int32 PLUGIN_API GuardedUnitInfo::getProgramListCount()
{
    return guarded<int32>(0, [&] { return units->getProgramListCount(); });
}

tresult PLUGIN_API GuardedUnitInfo::getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info)
{
    return orRefused([&] { return units->getProgramListInfo(listIndex, info); });
}

tresult PLUGIN_API GuardedUnitInfo::getProgramName(Vst::ProgramListID listId, int32 programIndex, Vst::String128 name)
{
    return orRefused([&] { return units->getProgramName(listId, programIndex, name); });
}

tresult PLUGIN_API GuardedUnitInfo::getProgramInfo(Vst::ProgramListID listId, int32 programIndex,
                                                  Vst::CString attributeId, Vst::String128 attributeValue)
{
    return orRefused([&] { return units->getProgramInfo(listId, programIndex, attributeId, attributeValue); });
}

tresult PLUGIN_API GuardedUnitInfo::hasProgramPitchNames(Vst::ProgramListID listId, int32 programIndex)
{
    return orRefused([&] { return units->hasProgramPitchNames(listId, programIndex); });
}

tresult PLUGIN_API GuardedUnitInfo::getProgramPitchName(Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                       Vst::String128 name)
{
    return orRefused([&] { return units->getProgramPitchName(listId, programIndex, midiPitch, name); });
}

Vst::UnitID PLUGIN_API GuardedUnitInfo::getSelectedUnit()
{
    // A unit ID has no failure code, so a throw answers with the root unit.
    return guarded<Vst::UnitID>(Vst::kRootUnitId, [&] { return units->getSelectedUnit(); });
}

tresult PLUGIN_API GuardedUnitInfo::selectUnit(Vst::UnitID unitId)
{
    return orRefused([&] { return units->selectUnit(unitId); });
}

tresult PLUGIN_API GuardedUnitInfo::getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 busIndex,
                                                int32 channel, Vst::UnitID& unitId)
{
    return orRefused([&] { return units->getUnitByBus(type, dir, busIndex, channel, unitId); });
}

tresult PLUGIN_API GuardedUnitInfo::setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    // A throw partway through reading does not rewind `data`.
    return orRefused([&] { return units->setUnitProgramData(listOrUnitId, programIndex, data); });
}
} // namespace orv::plugin

#pragma once

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>

// The framework's edit controllers this library has made and not yet let go, by the address the framework's
// wrapper gives itself in its messages. When a host puts a relay between the two halves of an instance, the
// wrapper's controller names itself to the component by that address, as a number anyone can send; the
// component uses a number only when it is found here.
namespace orv::plugin::vst3controllers
{
// `address` is what the framework's controller names itself by; `controller` stays alive while listed.
void add(const void* address, Steinberg::Vst::IEditController* controller);
void remove(const void* address) noexcept;
// The listed controller with that address, held for the caller; none for any other number.
Steinberg::IPtr<Steinberg::Vst::IEditController> find(std::int64_t address) noexcept;
} // namespace orv::plugin::vst3controllers

/*
 * Keeps a mutex-guarded map from addresses to controllers, so a number is looked up and never
 * dereferenced. The map holds plain pointers without references; a lookup adds a reference for its
 * caller before the mutex is released.
 */
#include "VST3Controllers.h"

#include <map>
#include <mutex>

namespace orv::plugin::vst3controllers
{
namespace
{
std::mutex lock;

// Call only with the mutex held; the map is built on first use.
std::map<std::intptr_t, Steinberg::Vst::IEditController*>& listed()
{
    static std::map<std::intptr_t, Steinberg::Vst::IEditController*> controllers;
    return controllers;
}
} // namespace

void add(const void* address, Steinberg::Vst::IEditController* controller)
{
    const std::lock_guard guard(lock);
    // Adding an address again replaces its controller.
    listed()[reinterpret_cast<std::intptr_t>(address)] = controller;
}

void remove(const void* address) noexcept
{
    const std::lock_guard guard(lock);
    listed().erase(reinterpret_cast<std::intptr_t>(address));
}

Steinberg::IPtr<Steinberg::Vst::IEditController> find(std::int64_t address) noexcept
{
    const std::lock_guard guard(lock);
    const auto found = listed().find(static_cast<std::intptr_t>(address));
    // Taken while listed: whoever removes it holds it until it is off the list.
    return found != listed().end() ? Steinberg::IPtr<Steinberg::Vst::IEditController>(found->second) : nullptr;
}
} // namespace orv::plugin::vst3controllers

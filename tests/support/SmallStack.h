#pragma once

// Work run on a thread with the stack a host may give the threads it calls a plug-in on. Deep recursion
// there ends the whole test program, as it would end the host.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace testsupport
{
constexpr std::size_t hostStackBytes = 1024 * 1024;

// Runs work on a new thread with a stack of stackBytes and waits for it.
inline void runOnSmallStack(const std::function<void()>& work, std::size_t stackBytes = hostStackBytes)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread {};
    const auto body = [](void* task) -> void* {
        (*static_cast<const std::function<void()>*>(task))();
        return nullptr;
    };
    const int failed = pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    if (failed != 0)
        throw std::runtime_error("cannot start a thread");
    pthread_join(thread, nullptr);
}
} // namespace testsupport

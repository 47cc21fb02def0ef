#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace juce
{
namespace KDJHelpers
{
// A call made once, later, on the message thread: started like a timer, it stops itself and then calls the
// function. Its owner holds it by value, so destroying the owner stops a call that is still pending.
class AsyncFunction : public Timer
{
public:
    explicit AsyncFunction(std::function<void()> function) : call(std::move(function)) {}
    ~AsyncFunction() override { stopTimer(); }

    void timerCallback() override
    {
        stopTimer();
        if (call)
            call();
    }

private:
    std::function<void()> call;
};
} // namespace KDJHelpers
} // namespace juce

// Every kind of control on show at once, as the editor's timer ticks them. Needs a display (xvfb-run).

#include "../processor/AllocationCounter.h"
#include "ControlPicturesSupport.h"
#include "ControlWindowFixture.h"

#include <memory>
#include <vector>

using controltest::ControlWindow;

namespace
{
namespace control_kinds_window_test
{
using Kinds = ControlWindow;

// Every control the editor builds, shown and at rest: ticking them all allocates nothing and asks for no
// frame; a change asks for one frame of that control only.
TEST_F(Kinds, IdleTicksAllocateNothing)
{
    const std::vector<KDJAudioParameter*> parameters(processor->parameters.begin(), processor->parameters.end());
    std::vector<juce::KDJComponent*> shown;
    juce::KDJControl* detection = nullptr;
    for (unsigned i = 0; i < static_cast<unsigned>(kNumParameters); ++i)
    {
        if (auto control = pictures::makeControl(parameters, i))
        {
            auto& added = add(std::move(control), i);
            pictures::setDisplayOptions(added, 0);
            pictures::settle(added);
            shown.push_back(&added);
            if (i == 27)
                detection = dynamic_cast<juce::KDJControl*>(&added);
        }
    }
    for (int frame = 0; frame < 3; ++frame)
        for (auto* c : shown)
            c->tick(false);

    int repaints = 0;
    startCountingAllocations();
    for (int frame = 0; frame < 100; ++frame)
        for (auto* c : shown)
            repaints += c->tick(false) ? 1 : 0;
    const long allocations = stopCountingAllocations();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(repaints, 0);

    // Gate Detection shows a new choice.
    ASSERT_NE(detection, nullptr);
    detection->setDisplayedValue(1.0f);
    repaints = 0;
    for (auto* c : shown)
        repaints += c->tick(false) ? 1 : 0;
    EXPECT_EQ(repaints, 1);
}
} // namespace control_kinds_window_test
} // namespace

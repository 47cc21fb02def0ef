#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
// The framework's message manager with the test thread as its message thread: the visuals take mouse
// events and talk to controls, which need it even without a window.
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace
